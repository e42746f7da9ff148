// Opens one MIDI file through the command-string interface and prints how long the open took
// and how much memory it added, with the SoundFont loaded beforehand so that only the song
// is counted: "open_ms=.. peak_bytes=.. kept_bytes=.. length_ms=.. sample_bytes=..". An open
// reads the samples of the instruments the song plays: those bytes are given apart
// (sample_bytes) and left out of peak_bytes and kept_bytes, which are the song's own.
// Usage: open_probe [--soundfont FILE] FILE.mid

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/process_memory.h"
#include "platform/mci/mci.h"
#include "platform/sequencer/device.h"
#include "platform/sequencer/engine/engine.h"
#include "platform/sequencer/soundfont/soundfont_loader.h"

using brisola::bench::statusKb;

int main(int argc, char** argv) {
  namespace sequencer = brisola::sequencer;
  sequencer::EngineOptions options;
  options.output = sequencer::OutputKind::Null;
  int at = 1;
  if (argc > 2 && std::string(argv[1]) == "--soundfont") {
    options.soundFontPath = argv[2];
    at = 3;
  }
  if (at + 1 != argc) {
    std::fprintf(stderr, "usage: open_probe [--soundfont FILE] FILE.mid\n");
    return 2;
  }
  sequencer::configureEngine(options);
  std::string reason;
  if (!sequencer::Engine::instance().waitUntilReady(reason)) {
    std::fprintf(stderr, "open_probe: %s\n", reason.c_str());
    return 1;
  }
  ::malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak resident size
  const long before = statusKb("VmRSS:");
  const uint64_t samplesBefore = sequencer::soundFontBytesRead();
  const std::string command = std::string("open \"") + argv[at] + "\" type sequencer alias m";
  const auto start = std::chrono::steady_clock::now();
  const uint32_t result = mciSendStringA(command.c_str(), nullptr, 0, 0);
  const auto end = std::chrono::steady_clock::now();
  if (result != 0) {
    char text[256];
    mciGetErrorStringA(result, text, sizeof text);
    std::fprintf(stderr, "open_probe: %s\n", text);
    return 1;
  }
  const long peak = statusKb("VmHWM:"), kept = statusKb("VmRSS:");
  const long samples = static_cast<long>(sequencer::soundFontBytesRead() - samplesBefore);
  char length[64] = {};
  mciSendStringA("status m length", length, sizeof length, 0);
  std::printf("open_ms=%.3f peak_bytes=%ld kept_bytes=%ld length_ms=%s sample_bytes=%ld\n",
              std::chrono::duration<double, std::milli>(end - start).count(),
              (peak - before) * 1024 - samples, (kept - before) * 1024 - samples, length, samples);
  mciSendStringA("close m", nullptr, 0, 0);
  return 0;
}
