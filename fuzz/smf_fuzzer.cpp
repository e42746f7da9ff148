// libFuzzer target: the MIDI file reader and, where built, the engine playing what it read.
#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  brisola::fuzz::runSmfInput(data, size);
  return 0;
}
