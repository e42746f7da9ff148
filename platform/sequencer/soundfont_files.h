#pragma once
// Internal to the sequencer library and its tests.
// FluidSynth's SoundFont loader with file access that counts every time it opens a SoundFont
// file: at load, and again whenever an instrument's samples have to be read. Lets tests see
// that playing reads nothing. Any thread (the count is atomic).

#include <fluidsynth.h>

#include <cstdint>

namespace brisola::sequencer {

// A SoundFont 2 loader for fluid_synth_add_sfloader(), which takes ownership of it.
fluid_sfloader_t* newCountingSoundFontLoader(fluid_settings_t* settings);

// SoundFont files opened so far by every synth of the process.
uint64_t soundFontFileOpens();

}  // namespace brisola::sequencer
