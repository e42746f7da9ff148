#pragma once
// Internal to the sequencer library and its tests.
// What each setup message does to the synth's state, as FluidSynth 2.3 handles it: which parts
// of the state ("slots") it reads, so that it acts the same again only where they hold the same
// values, and which it overwrites whatever they held. The chase index uses it to replay only the
// messages whose effect still stands; the preset scan uses it to follow each channel's bank and
// drum flag to the instruments its program changes select. The model tracks only the values
// that decide what a message does (bank-select style, banks, drum flags, the RPN and NRPN
// selection). Any thread.

#include <array>
#include <cstdint>

#include "platform/sequencer/reader/song.h"

namespace brisola::sequencer {

// The device number the synth answers to: Roland and Yamaha reset messages name device 16
// (0x10), and system exclusive messages for another device are ignored.
constexpr int kSynthDeviceId = 16;

namespace slot {
// Per channel, from channel * kPerChannel.
constexpr uint32_t kController = 0;     // + controller number
constexpr uint32_t kKeyPressure = 128;  // + key
constexpr uint32_t kGenerator = 256;    // + SoundFont generator (FluidSynth has 63)
constexpr uint32_t kGenerators = 63;
constexpr uint32_t kPitchBend = kGenerator + kGenerators;
constexpr uint32_t kChannelPressure = kPitchBend + 1;
constexpr uint32_t kBendRange = kPitchBend + 2;
constexpr uint32_t kBank = kPitchBend + 3;
constexpr uint32_t kDrums = kPitchBend + 4;
constexpr uint32_t kPreset = kPitchBend + 5;
constexpr uint32_t kNrpnSelect = kPitchBend + 6;
constexpr uint32_t kNrpnActive = kPitchBend + 7;
constexpr uint32_t kTuningBank = kPitchBend + 8;
constexpr uint32_t kTuning = kPitchBend + 9;
constexpr uint32_t kSostenutoOrder = kPitchBend + 10;
constexpr uint32_t kPreviousBreath = kPitchBend + 11;  // the breath controller, kept apart
constexpr uint32_t kPerChannel = kPitchBend + 12;
// The whole synth, as a reset leaves it.
constexpr uint32_t kReset = kMidiChannels * kPerChannel;
constexpr uint32_t kCount = kReset + 1;
}  // namespace slot

// How a bank select is read: GS (FluidSynth's default and the power-on state here), or as a GM
// or XG reset message switched it to.
enum class BankStyle : uint8_t { Gm, Gs, Xg };

// Receives the effects of one message, reads before writes.
class StateEffects {
 public:
  virtual void read(uint32_t slot) = 0;
  virtual void write(uint32_t firstSlot, uint32_t count = 1) = 0;
  // Every slot is back to the power-on state.
  virtual void reset() {}
  // A channel mode message (omni, mono, poly): it changes which channels respond and how, which
  // the model does not follow; its values stay right only for channels it leaves alone.
  virtual void opaque() {}
  // A program change looks up this instrument (before the synth's own fallbacks).
  virtual void selectPreset(int channel, int bank, int program) {}

 protected:
  ~StateEffects() = default;
};

class SynthStateModel {
 public:
  SynthStateModel() { powerOn(BankStyle::Gs); }
  void apply(const MidiMessage& message, StateEffects& effects);
  // False once a channel mode message came after the last reset.
  bool followable() const { return !opaque_; }

 private:
  struct Channel {
    int bank = 0;
    bool drums = false;
    uint8_t rpnMsb = 127, rpnLsb = 127, nrpnMsb = 127, nrpnLsb = 127;
    bool nrpnActive = false;
    int64_t nrpnSelect = 0;
  };
  void powerOn(BankStyle style);
  void controller(int channel, uint8_t number, uint8_t value, StateEffects& effects);
  void dataEntry(int channel, StateEffects& effects);
  void programChange(int channel, uint8_t program, StateEffects& effects);
  void systemExclusive(const MidiMessage& message, StateEffects& effects);
  void rolandDt1(const int8_t* data, int length, StateEffects& effects);
  void reset(BankStyle style, StateEffects& effects);

  BankStyle style_ = BankStyle::Gs;
  bool opaque_ = false;
  std::array<Channel, kMidiChannels> channels_{};
};

}  // namespace brisola::sequencer
