// libFuzzer target: the SoundFont's preset data read and cut to a song.
#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  brisola::fuzz::runSoundFontInput(data, size);
  return 0;
}
