#pragma once
// Internal to the sequencer library and its tests.
// FluidSynth's SoundFont loader with file access of our own. FluidSynth opens the SoundFont at
// load and again whenever an instrument's samples have to be read; through this loader it
// reads a file that is held open (see HeldSoundFont), so a SoundFont replaced, truncated or
// turned into a FIFO under its path can neither hang the reader nor feed it another file.
// Every open is counted, which lets tests see that playing reads nothing. Any thread.

#include <fluidsynth.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/regular_file.h"

namespace brisola::sequencer {

// A SoundFont file open for reading, with what it looked like when it was opened.
struct HeldSoundFont {
  int fd = -1;
  kernel::FileStamp stamp;
  // Opens and reads that failed, or found the file changed since it was opened.
  std::atomic<uint32_t> failures{0};

  // Whether the file was written to since it was opened (its size or modification time).
  bool changed() const;
};

// The name under which the loader finds 'file' until unregisterHeldSoundFont(); FluidSynth is
// given this name instead of the path.
std::string registerHeldSoundFont(std::shared_ptr<HeldSoundFont> file);
// The name of a SoundFont made of the first 'keptBytes' of 'file' and then 'tail', with the
// RIFF form's size made to match: a cut of the file (see soundfont_cut.h), whose samples
// are read from the held file where they are.
std::string registerSoundFontCut(std::shared_ptr<HeldSoundFont> file, uint64_t keptBytes,
                                 std::vector<uint8_t> tail);
// Forgets either kind of name.
void unregisterHeldSoundFont(const std::string& name);

// A SoundFont 2 loader for fluid_synth_add_sfloader(), which takes ownership of it.
fluid_sfloader_t* newCountingSoundFontLoader(fluid_settings_t* settings);

// SoundFont files opened so far by every synth of the process.
uint64_t soundFontFileOpens();
// Bytes read from SoundFont files (or their cuts) so far by every synth of the process.
uint64_t soundFontBytesRead();

}  // namespace brisola::sequencer
