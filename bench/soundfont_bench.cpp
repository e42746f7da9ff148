// Choosing another SoundFont while the dense piece plays: the time from the choice to the
// first block rendered with the new sound, and the memory while the two sounds overlap. The
// settings file goes to a scratch folder (XDG_CONFIG_HOME), not the user's.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench/process_memory.h"
#include "platform/sequencer/device.h"
#include "platform/sequencer/engine/engine.h"
#include "platform/sequencer/reader/song_reader.h"
#include "tests/support/bench_inputs.h"

namespace {

using namespace brisola::sequencer;
namespace memory = brisola::bench;

const char* const kFonts[] = {
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3",
};
// The sound playing before each choice, and again between choices.
constexpr const char* kBaseFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

void BM_ChooseSoundFontWhilePlaying(benchmark::State& state) {
  const std::string font = kFonts[state.range(0)];
  if (!std::filesystem::exists(font)) {
    state.SkipWithError("SoundFont not installed");
    return;
  }
  const std::string config = std::filesystem::temp_directory_path() / "brisola-bench-config";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  configureEngine({OutputKind::Offline, kBaseFont, ""});
  static const auto bytes = brisola::bench::densePiece().bytes;
  ReadResult read = readSong(bytes);
  OpenResult open = Device::open(read.song);
  if (!open.device) {
    state.SkipWithError(open.reason.c_str());
    return;
  }
  Engine& engine = Engine::instance();
  open.device->play(0);
  advanceOffline(2000);
  long overlapKb = 0, keptKb = 0;
  for (auto _ : state) {
    const long before = memory::statusKb("VmRSS:");
    memory::resetPeak();
    const auto start = std::chrono::steady_clock::now();
    engine.chooseSoundFont(font);
    engine.waitForSoundFont();  // exchanged: the next block rendered is the new sound's
    const auto heard = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(heard - start).count());
    overlapKb = std::max(overlapKb, memory::statusKb("VmHWM:") - before);
    state.PauseTiming();
    advanceOffline(100);
    engine.chooseSoundFont(kBaseFont);
    engine.waitForSoundFont();
    advanceOffline(100);
    keptKb = std::max(keptKb, memory::statusKb("VmRSS:") - before);
    state.ResumeTiming();
  }
  state.counters["overlap_MB"] = overlapKb / 1024.0;
  state.counters["kept_after_MB"] = keptKb / 1024.0;
  state.SetLabel(std::filesystem::path(font).filename().string());
  open.device.reset();
  configureEngine({OutputKind::Offline, kBaseFont, ""});
  std::filesystem::remove_all(config);
}
BENCHMARK(BM_ChooseSoundFontWhilePlaying)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
