// libFuzzer target: command texts against one device with a song open.
#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  brisola::fuzz::initMciFuzz();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  brisola::fuzz::runMciInput(data, size);
  return 0;
}
