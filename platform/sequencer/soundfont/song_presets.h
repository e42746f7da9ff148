#pragma once
// Internal to the sequencer library and its tests.
// Which instruments a song can make the synth select, found before it plays: the synth loads
// an instrument's samples from the SoundFont when a program change selects it, and the audio
// thread, which sends the song's program changes, must never read a file. Any thread.

#include <vector>

#include "platform/sequencer/reader/song.h"

namespace brisola::sequencer {

struct PresetId {
  int bank = 0;
  int program = 0;
  friend bool operator==(const PresetId&, const PresetId&) = default;
  friend auto operator<=>(const PresetId&, const PresetId&) = default;
};

// Every (bank, program) the song can make the synth look up, sorted, without repeats: each
// program change with the bank its channel has then, as the synth reads bank selects (GS, or
// GM or XG after such a reset message) and the drum bank on a drum part (channel 10, a GS
// rhythm part, an XG drum bank); the power-on presets (bank 0 program 0, the standard drum
// kit); and the synth's own fallback to bank 0 for a melodic instrument it lacks.
std::vector<PresetId> presetsSongCanSelect(const Song& song);

}  // namespace brisola::sequencer
