// From nothing to a song ready to play: the SoundFont loaded, the dense piece opened and its
// samples read, as a player does when it starts with a file. Reports the font's bytes read
// (the samples, and the preset data) and the memory resident once the song is open. Each
// run builds the engine anew, reading FluidR3_GM (or BRISOLA_BENCH_SOUNDFONT) from the page
// cache.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/process_memory.h"
#include "platform/sequencer/device.h"
#include "platform/sequencer/engine/engine.h"
#include "platform/sequencer/reader/song_reader.h"
#include "platform/sequencer/soundfont/soundfont_loader.h"
#include "tests/support/bench_inputs.h"

namespace {

using namespace brisola::sequencer;

std::string soundFont() {
  if (const char* named = std::getenv("BRISOLA_BENCH_SOUNDFONT")) return named;
  return "/usr/share/sounds/sf2/FluidR3_GM.sf2";
}

void BM_SoundFontAndSongReady(benchmark::State& state) {
  const std::string font = soundFont();
  if (!std::filesystem::exists(font)) {
    state.SkipWithError("SoundFont not installed");
    return;
  }
  static const auto bytes = brisola::bench::densePiece().bytes;
  // The same file under two names, so that each run configures a new engine.
  const std::string names[] = {font, std::filesystem::path(font).parent_path().string() + "/./" +
                                         std::filesystem::path(font).filename().string()};
  long residentKb = 0;
  uint64_t readBytes = 0;
  int turn = 0;
  for (auto _ : state) {
    const uint64_t readBefore = soundFontBytesRead();
    const auto start = std::chrono::steady_clock::now();
    configureEngine({OutputKind::Offline, names[turn++ % 2], ""});
    preloadSoundFont();
    ReadResult read = readSong(bytes);
    OpenResult open = Device::open(read.song);
    const auto ready = std::chrono::steady_clock::now();
    if (!open.device) {
      state.SkipWithError(open.reason.c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(ready - start).count());
    readBytes = soundFontBytesRead() - readBefore;
    ::malloc_trim(0);
    residentKb = brisola::bench::statusKb("VmRSS:");
    open.device.reset();
  }
  state.counters["font_read_MB"] = static_cast<double>(readBytes) / (1 << 20);
  state.counters["resident_MB"] = residentKb / 1024.0;
  state.SetLabel(std::filesystem::path(font).filename().string());
}
BENCHMARK(BM_SoundFontAndSongReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
