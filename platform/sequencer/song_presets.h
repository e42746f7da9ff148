#pragma once
// Internal to the sequencer library and its tests.
// Which instruments a song can make the synth select, found before it plays: the synth loads
// an instrument's samples from the SoundFont when a program change selects it, and the audio
// thread, which sends the song's program changes, must never read a file. Any thread.

#include <vector>

#include "platform/sequencer/song.h"

namespace brisola::sequencer {

struct PresetId {
  int bank = 0;
  int program = 0;
  friend bool operator==(const PresetId&, const PresetId&) = default;
  friend auto operator<=>(const PresetId&, const PresetId&) = default;
};

// The SoundFont bank of the percussion kits.
constexpr int kDrumBank = 128;

// Every (bank, program) the song can select on any channel, sorted, without repeats. Liberal
// by design: per channel, each program it names with each bank it names (bank select MSB,
// LSB and both combined, as the GS, XG and MMA bank-select styles read them) and bank 0, the
// power-on presets (bank 0 program 0, the standard drum kit), and the drum bank for every
// program of a channel that can play drums (channel 10; any channel a system exclusive
// message or an XG drum bank may turn into a drum part). The synth's own fallbacks (bank 0
// for a missing bank, program 0 for a missing program) are among them.
std::vector<PresetId> presetsSongCanSelect(const Song& song);

}  // namespace brisola::sequencer
