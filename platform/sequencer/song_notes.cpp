#include "platform/sequencer/song_notes.h"

#include <array>
#include <map>

namespace brisola::sequencer {

namespace {
constexpr int kChannels = 16;
constexpr int kDrumChannel = 9;
constexpr uint8_t kFirstModeController = 124;  // omni off, omni on, mono, poly
}  // namespace

SongNotes songNotes(const Song& song, std::vector<PresetId> presets) {
  SongNotes result;
  result.presets = std::move(presets);
  // The programs each channel may have now: 0 at power-on and after a reset message.
  std::array<std::bitset<128>, kChannels> programs;
  for (auto& channel : programs) channel.set(0);
  std::map<int, NoteSet> played;  // by channel * 128 + program
  bool hasSysex = false;
  auto cursor = song.makeCursor();
  cursor->seek(0);
  for (uint64_t frame = 0; cursor->peek(frame);) {
    const MidiMessage message = cursor->next().message;
    const int channel = message.status & 0x0F;
    switch (message.status & 0xF0) {
      case 0x90:
        if (message.data2 == 0) break;
        for (int program = 0; program < 128; ++program) {
          if (programs[channel].test(program))
            played[channel * 128 + program].add(message.data1, message.data2);
        }
        break;
      case 0xB0:
        if (message.data1 >= kFirstModeController) result.anyChannel = true;
        break;
      case 0xC0:
        // After a mode message a program change may not reach its channel.
        if (!result.anyChannel) programs[channel].reset();
        programs[channel].set(message.data1 & 0x7F);
        break;
      case 0xF0:
        if (message.status != 0xF0) break;
        // A GM, GS or XG reset sets every program to 0; a GS message may make any channel a
        // drum part, and XG bank selects too once an XG reset has been received.
        hasSysex = true;
        for (auto& channel : programs) channel.set(0);
        break;
    }
  }
  for (auto& [key, notes] : played) result.played.push_back({key / 128, key % 128, notes});
  for (int channel = 0; channel < kChannels; ++channel) {
    result.drums[channel] = hasSysex || channel == kDrumChannel;
    result.melodic[channel] = hasSysex || channel != kDrumChannel;
  }
  return result;
}

SoundFontUse soundFontUse(const SongNotes& notes, const SoundFontHydra& hydra) {
  SoundFontUse use;
  // The presets selected, and those FluidSynth falls back to when the font lacks one: bank 0
  // of the program, then program 0 (melodic); the standard kit (drums).
  for (const PresetId& preset : notes.presets) {
    use[preset];
    if (hydra.has(preset)) continue;
    if (preset.bank == kDrumBank) {
      use[{kDrumBank, 0}];
    } else {
      use[{0, preset.program}];
      if (!hydra.has({0, preset.program})) use[{0, 0}];
    }
  }
  if (notes.anyChannel) {
    NoteSet all;
    for (const SongNotes::Played& played : notes.played) all |= played.notes;
    for (auto& [preset, set] : use) set = all;
    return use;
  }
  for (const SongNotes::Played& played : notes.played) {
    const bool drums = notes.drums.test(played.channel);
    const bool melodic = notes.melodic.test(played.channel);
    for (auto& [preset, set] : use) {
      bool reached = false;
      if (preset.program == played.program) {
        // A melodic channel may select any bank; a drum part always selects the drum bank.
        reached = melodic || (drums && preset.bank == kDrumBank);
      } else if (preset.program == 0) {
        reached = (melodic && preset.bank == 0 && !hydra.has({0, played.program})) ||
                  (drums && preset.bank == kDrumBank && !hydra.has({kDrumBank, played.program}));
      }
      if (reached) set |= played.notes;
    }
  }
  return use;
}

}  // namespace brisola::sequencer
