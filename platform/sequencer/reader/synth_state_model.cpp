/*
 * Replays the channel and system exclusive messages of a song against a small copy of the synth's
 * state and reports through StateEffects which slots each one reads, writes or resets. Every
 * message enters through apply, which splits it by status; controllers, data entry and exclusive
 * messages go on to their own methods. The per-channel banks, drum flags and parameter selections
 * kept here decide where later messages land, so messages must arrive in song order. Note on and
 * note off fall through the switch and report nothing.
 */
#include "platform/sequencer/reader/synth_state_model.h"

namespace brisola::sequencer {

namespace {
constexpr int kAllDevices = 0x7F;
constexpr uint32_t kGenCoarseTune = 51;
constexpr uint32_t kGenFineTune = 52;
constexpr uint8_t kSoundFontNrpn = 120;

// Slots lie channel after channel, kPerChannel (331) apart: the bank slot, 322, of channel 2 is 2
// * 331 + 322 = 984.
constexpr uint32_t at(int channel, uint32_t slot) {
  return static_cast<uint32_t>(channel) * slot::kPerChannel + slot;
}

// The controllers that "reset all controllers" sets (all but bank select, volume, pan, the
// sound controllers and the effect depths).
struct Span {
  // Half open: {1, 7} stands for controllers 1 to 6, so 'end' less 'first' is the count passed to
  // write.
  uint8_t first, end;
};
constexpr Span kResetControllers[] = {{1, 7},   {8, 10},  {11, 32}, {33, 39},
                                      {40, 42}, {43, 70}, {80, 91}, {96, 120}};
}  // namespace

// The constructor calls this directly, having no effects to report; reset calls it for a message.
// It also clears opaque_, so a reset makes the model followable again.
void SynthStateModel::powerOn(BankStyle style) {
  style_ = style;
  opaque_ = false;
  for (int c = 0; c < kMidiChannels; ++c) {
    channels_[c] = Channel{};
    channels_[c].drums = c == kDrumChannel;
    channels_[c].bank = c == kDrumChannel ? kDrumBank : 0;
  }
}

// Reported as one reset rather than as a write of each slot.
void SynthStateModel::reset(BankStyle style, StateEffects& effects) {
  powerOn(style);
  effects.reset();
}

void SynthStateModel::apply(const MidiMessage& message, StateEffects& effects) {
  const int channel = message.status & 0x0F;
  // FluidSynth refuses data bytes out of range without changing anything.
  if (message.status < 0xF0 && (message.data1 > 127 || message.data2 > 127)) return;
  switch (message.status & 0xF0) {
    case 0xA0:
      effects.write(at(channel, slot::kKeyPressure + message.data1));
      break;
    case 0xB0:
      controller(channel, message.data1, message.data2, effects);
      break;
    case 0xC0:
      programChange(channel, message.data1, effects);
      break;
    case 0xD0:
      effects.write(at(channel, slot::kChannelPressure));
      break;
    case 0xE0:
      effects.write(at(channel, slot::kPitchBend));
      break;
    case 0xF0:
      if (message.status == 0xF0) systemExclusive(message, effects);
      break;
  }
}

// The preset chosen depends on the drum flag and the bank, so both count as read. A drum channel
// looks in kDrumBank whatever bank was stored for it.
void SynthStateModel::programChange(int channel, uint8_t program, StateEffects& effects) {
  Channel& c = channels_[channel];
  effects.read(at(channel, slot::kDrums));
  effects.read(at(channel, slot::kBank));
  effects.write(at(channel, slot::kPreset));
  effects.selectPreset(channel, c.drums ? kDrumBank : c.bank, program);
}

void SynthStateModel::controller(int channel, uint8_t number, uint8_t value,
                                 StateEffects& effects) {
  Channel& c = channels_[channel];
  effects.write(at(channel, slot::kController + number));
  switch (number) {
    case 0:  // bank select MSB
      // In XG style the MSB only decides whether the channel is a drum part (120 and up) and the
      // LSB gives the bank. In GS style the MSB is the bank, but a drum channel ignores it. In GM
      // style neither changes the bank.
      if (style_ == BankStyle::Xg) {
        effects.write(at(channel, slot::kDrums));
        c.drums = value >= 120;
      } else if (style_ == BankStyle::Gs) {
        effects.read(at(channel, slot::kDrums));
        if (!c.drums) {
          effects.write(at(channel, slot::kBank));
          c.bank = value;
        }
      }
      break;
    case 32:  // bank select LSB
      if (style_ == BankStyle::Xg) {
        effects.write(at(channel, slot::kBank));
        c.bank = value;
      }
      break;
    case 6:  // data entry MSB
      dataEntry(channel, effects);
      break;
    case 2:  // breath: FluidSynth keeps its value apart too, where resetting controllers leaves it
      effects.write(at(channel, slot::kPreviousBreath));
      break;
    case 66:  // sostenuto
      // Only pressing the pedal touches this slot; a release writes just the controller's own.
      if (value >= 64) effects.write(at(channel, slot::kSostenutoOrder));
      break;
    case 98:  // NRPN LSB
      c.nrpnLsb = value;
      effects.read(at(channel, slot::kController + 99));
      // SoundFont parameter numbers add up over several LSB messages: 100, 101 and 102 add 100,
      // 1000 and 10000, a lower value adds itself. The slot is read before it is written because
      // the new sum builds on the old one.
      if (c.nrpnMsb == kSoundFontNrpn && value <= 102) {
        effects.read(at(channel, slot::kNrpnSelect));
        effects.write(at(channel, slot::kNrpnSelect));
        c.nrpnSelect += value == 100 ? 100 : value == 101 ? 1000 : value == 102 ? 10000 : value;
      }
      effects.write(at(channel, slot::kNrpnActive));
      c.nrpnActive = true;
      break;
    case 99:  // NRPN MSB: the LSB and the SoundFont parameter start afresh
      c.nrpnMsb = value;
      c.nrpnLsb = 0;
      c.nrpnSelect = 0;
      c.nrpnActive = true;
      effects.write(at(channel, slot::kController + 98));
      effects.write(at(channel, slot::kNrpnSelect));
      effects.write(at(channel, slot::kNrpnActive));
      break;
    case 100:
    case 101:
      (number == 100 ? c.rpnLsb : c.rpnMsb) = value;
      // Choosing an RPN number ends the NRPN selection, so the next data entry goes to the RPN
      // branch of dataEntry.
      c.nrpnActive = false;
      effects.write(at(channel, slot::kNrpnActive));
      break;
    case 121:  // reset all controllers
      for (const Span& span : kResetControllers)
        effects.write(at(channel, slot::kController + span.first), span.end - span.first);
      effects.write(at(channel, slot::kKeyPressure), 128);
      effects.write(at(channel, slot::kGenerator), slot::kGenerators);
      effects.write(at(channel, slot::kPitchBend));
      effects.write(at(channel, slot::kChannelPressure));
      // Matches the slots of controllers 98 to 101, which the last range covers. With these at
      // 127, a data entry sets no parameter until a new one is selected.
      c.rpnMsb = c.rpnLsb = c.nrpnMsb = c.nrpnLsb = 127;
      break;
    case 124:
    case 125:
    case 126:
    case 127:
      opaque_ = true;
      effects.opaque();
      break;
  }
}

// Reads are reported only as far as the decision gets, so a message depends on no more slots than
// it used. An active NRPN never falls through to the RPN part, even when its number is not a
// SoundFont one.
void SynthStateModel::dataEntry(int channel, StateEffects& effects) {
  Channel& c = channels_[channel];
  effects.read(at(channel, slot::kNrpnActive));
  if (c.nrpnActive) {
    effects.read(at(channel, slot::kController + 99));
    effects.read(at(channel, slot::kController + 98));
    // An LSB of 100 or more only builds up the number; a value below 100 must complete it before
    // data entry acts.
    if (c.nrpnMsb == kSoundFontNrpn && c.nrpnLsb < 100) {
      effects.read(at(channel, slot::kNrpnSelect));
      effects.read(at(channel, slot::kController + 38));
      if (c.nrpnSelect >= 0 && c.nrpnSelect < slot::kGenerators)
        effects.write(at(channel, slot::kGenerator + static_cast<uint32_t>(c.nrpnSelect)));
      effects.write(at(channel, slot::kNrpnSelect));
      // The sum is spent by one data entry: after LSB 51 the first writes generator 51, and a
      // second without a new LSB writes generator 0.
      c.nrpnSelect = 0;
    }
    return;
  }
  effects.read(at(channel, slot::kController + 101));
  if (c.rpnMsb != 0) return;
  effects.read(at(channel, slot::kController + 100));
  switch (c.rpnLsb) {
    case 0:
      effects.write(at(channel, slot::kBendRange));
      break;
    case 1:
      // Of the RPN cases, only fine tuning also depends on the data entry LSB, controller 38.
      effects.read(at(channel, slot::kController + 38));
      effects.write(at(channel, slot::kGenerator + kGenFineTune));
      break;
    case 2:
      effects.write(at(channel, slot::kGenerator + kGenCoarseTune));
      break;
    case 3:
      effects.read(at(channel, slot::kTuningBank));
      effects.write(at(channel, slot::kTuning));
      break;
    case 4:
      effects.write(at(channel, slot::kTuningBank));
      break;
  }
}

// The bytes start after F0 and leave out the closing F7, as the lengths tested show: an XG reset
// is exactly 7 bytes, 43 10 4C 00 00 7E 00.
void SynthStateModel::systemExclusive(const MidiMessage& message, StateEffects& effects) {
  if (!message.sysex || message.sysexLength == 0) return;
  // FluidSynth reads the bytes as (signed) char.
  const auto* data = reinterpret_cast<const int8_t*>(message.sysex);
  const int length = static_cast<int>(message.sysexLength);
  // MIDI Tuning messages never reach the synth (see Synth::send).
  if (length >= 3 && (message.sysex[0] == 0x7E || message.sysex[0] == 0x7F) &&
      message.sysex[2] == 0x08)
    return;
  if (length < 4) return;
  const bool forUs = data[1] == kSynthDeviceId || data[1] == kAllDevices;
  if (!forUs) return;
  if (data[0] == 0x7E && data[2] == 0x09) {  // GM system on, GM2 system on
    if (data[3] == 0x01 || data[3] == 0x03) reset(BankStyle::Gm, effects);
    return;
  }
  if (data[0] == 0x41 && data[2] == 0x42 && data[3] == 0x12) {  // Roland GS, data set 1
    rolandDt1(data, length, effects);
    return;
  }
  if (data[0] == 0x43 && data[2] == 0x4C) {  // Yamaha XG
    if (length < 7) return;
    const int address = data[3] << 16 | data[4] << 8 | data[5];
    if ((address == 0x7E || address == 0x7F) && length == 7 && data[6] == 0)
      reset(BankStyle::Xg, effects);
  }
}

void SynthStateModel::rolandDt1(const int8_t* data, int length, StateEffects& effects) {
  if (length < 9) return;
  const bool oneValue = length == 9;
  const int address = data[4] << 16 | data[5] << 8 | data[6];
  int sum = 0;
  for (int i = 4; i < length - 1; ++i) sum += data[i];
  // The checksum brings the address and data bytes to a multiple of 128. For a GS reset, 40 00 7F
  // 00 sum to 191, 191 & 7F is 63, and 128 - 63 = 65 (0x41) must be the last byte.
  if (0x80 - (sum & 0x7F) != data[length - 1]) return;
  if (address == 0x40007F) {  // GS reset (0) or GS off (7F)
    if (!oneValue || (data[7] != 0 && data[7] != 0x7F)) return;
    reset(data[7] == 0 ? BankStyle::Gs : BankStyle::Gm, effects);
    return;
  }
  if (style_ != BankStyle::Gs) return;
  // The mask drops the part number, the low digit of the middle byte. Part 0 is the drum channel,
  // parts 1 to 9 are channels 0 to 8, and A to F keep their number: 0x401315 is part 3, channel 2.
  if ((address & 0xFFF0FF) == 0x401015) {  // use for rhythm part, then program 0
    if (!oneValue || data[7] > 0x02) return;
    int part = (address >> 8) & 0x0F;
    const int channel = part >= 0x0A ? part : part == 0 ? kDrumChannel : part - 1;
    effects.write(at(channel, slot::kDrums));
    channels_[channel].drums = data[7] != 0;
    // The flag must be set first, since programChange picks the bank from it.
    programChange(channel, 0, effects);
  }
}

}  // namespace brisola::sequencer
