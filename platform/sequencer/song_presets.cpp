/*
 * Passes once over a song's setup messages, collecting for each channel the bank numbers and
 * programs it names, then crosses the two sets into a sorted preset list. The crossing forgets the
 * order of messages, so a program is paired even with banks named after it. Drum use is gathered
 * in the same pass and settled only when it is over.
 */
#include "platform/sequencer/song_presets.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <limits>
#include <set>

namespace brisola::sequencer {

namespace {
constexpr int kChannels = 16;
constexpr int kDrumChannel = 9;
constexpr uint8_t kBankSelectMsb = 0;
constexpr uint8_t kBankSelectLsb = 32;
// XG switches a channel to drums when its bank MSB reaches 120 (126 and 127 are the kits).
constexpr uint8_t kXgFirstDrumBankMsb = 120;

struct ChannelUse {
  int msb = 0;
  int lsb = 0;
  std::set<int> banks{0};
  std::bitset<128> programs{1};  // program 0: the power-on preset
  bool mayPlayDrums = false;
};
}  // namespace

std::vector<PresetId> presetsSongCanSelect(const Song& song) {
  std::array<ChannelUse, kChannels> channels;
  channels[kDrumChannel].mayPlayDrums = true;
  bool hasSysex = false;
  song.forEachSetupBefore(std::numeric_limits<uint64_t>::max(), [&](const TimedMessage& timed) {
    const MidiMessage& message = timed.message;
    if (message.status == 0xF0) {
      // Only noted here and applied to every channel after the pass, so the message counts
      // wherever it stands in the song.
      hasSysex = true;
      return;
    }
    ChannelUse& use = channels[message.status & 0x0F];
    switch (message.status & 0xF0) {
      case 0xB0:
        if (message.data1 == kBankSelectMsb) {
          use.msb = message.data2 & 0x7F;
          use.banks.insert(use.msb);
          if (use.msb >= kXgFirstDrumBankMsb) use.mayPlayDrums = true;
        } else if (message.data1 == kBankSelectLsb) {
          use.lsb = message.data2 & 0x7F;
          use.banks.insert(use.lsb);
        }
        break;
      case 0xC0:
        use.programs.set(message.data1 & 0x7F);
        // The halves are combined only at a program change, with the values held then: MSB 1 and
        // LSB 2 give 1 * 128 + 2 = 130, beside banks 1 and 2 already added.
        use.banks.insert(use.msb << 7 | use.lsb);
        break;
    }
  });

  std::vector<PresetId> presets;
  for (ChannelUse& use : channels) {
    // A GS "use for rhythm part" message can make any channel a drum part.
    if (hasSysex) use.mayPlayDrums = true;
    for (int program = 0; program < 128; ++program) {
      if (!use.programs.test(program)) continue;
      for (int bank : use.banks) presets.push_back({bank, program});
      if (use.mayPlayDrums) presets.push_back({kDrumBank, program});
    }
  }
  std::sort(presets.begin(), presets.end());
  presets.erase(std::unique(presets.begin(), presets.end()), presets.end());
  return presets;
}

}  // namespace brisola::sequencer
