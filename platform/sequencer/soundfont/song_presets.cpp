#include "platform/sequencer/soundfont/song_presets.h"

#include <bitset>
#include <cstdint>
#include <limits>
#include <memory>

#include "platform/sequencer/reader/synth_state_model.h"

namespace brisola::sequencer {

namespace {
constexpr int kBanks = 1 << 14;

// Follows the song's banks and drum flags as the synth would and marks each instrument a
// program change looks up.
class PresetScan final : public StateEffects {
 public:
  PresetScan() : selected_(std::make_unique<std::bitset<kBanks * 128>>()) {
    mark(0, 0);  // the power-on presets
    mark(kDrumBank, 0);
  }

  void message(const MidiMessage& message) {
    model_.apply(message, *this);
    if (model_.followable()) return;
    // After a channel mode message a bank select may reach other channels than its own: every
    // bank named since the last reset goes with every program.
    const uint8_t kind = message.status & 0xF0;
    if (kind == 0xB0 && (message.data1 == 0 || message.data1 == 32) && message.data2 < 128)
      banksNamed_.set(message.data2);
    if (kind == 0xC0 && message.data1 < 128) {
      for (int bank = 0; bank < 128; ++bank)
        if (banksNamed_.test(bank)) mark(bank, message.data1);
      mark(kDrumBank, message.data1);
    }
  }

  std::vector<PresetId> presets() const {
    std::vector<PresetId> result;
    for (size_t i = selected_->_Find_first(); i < selected_->size(); i = selected_->_Find_next(i))
      result.push_back({static_cast<int>(i / 128), static_cast<int>(i % 128)});
    return result;
  }

  void read(uint32_t) override {}
  void write(uint32_t, uint32_t) override {}
  void reset() override { banksNamed_.reset(); }
  void selectPreset(int, int bank, int program) override {
    mark(bank, program);
    // The synth falls back to bank 0 for a melodic instrument it lacks (a missing drum kit
    // falls back to the standard one, marked already).
    if (bank != kDrumBank) mark(0, program);
  }

 private:
  void mark(int bank, int program) {
    if (bank >= 0 && bank < kBanks && program >= 0 && program < 128)
      selected_->set(static_cast<size_t>(bank) * 128 + program);
  }

  SynthStateModel model_;
  std::unique_ptr<std::bitset<kBanks * 128>> selected_;  // 256 kB: off the stack
  std::bitset<128> banksNamed_;
};
}  // namespace

std::vector<PresetId> presetsSongCanSelect(const Song& song) {
  PresetScan scan;
  song.forEachSetupBefore(std::numeric_limits<uint64_t>::max(),
                          [&](const TimedMessage& timed) { scan.message(timed.message); });
  return scan.presets();
}

}  // namespace brisola::sequencer
