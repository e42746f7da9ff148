// The reader on dense "black MIDI" songs: open time, memory per note, seek-to-sound latency.
// Memory is the process's peak resident size during the read, less what it was before
// (Linux: the peak is reset through /proc/self/clear_refs); the song bytes are resident
// already and not counted, the file-reading variant counts its own copy of them.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "bench/process_memory.h"
#include "platform/sequencer/reader/song_reader.h"
#include "tests/support/smf_builder.h"

namespace {

using brisola::bench::resetPeak;
using brisola::bench::statusKb;

using namespace brisola::sequencer;

const brisola::test::Bytes& song(uint64_t notes) {
  static std::map<uint64_t, brisola::test::Bytes> cache;
  auto [it, fresh] = cache.try_emplace(notes);
  if (fresh) it->second = brisola::test::denseSong(notes, 16);
  return it->second;
}

template <class Read>
void measureOpen(benchmark::State& state, uint64_t notes, Read read) {
  double peakBytes = 0, keptBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ::malloc_trim(0);  // give back what the last round freed, so that it is counted again
    resetPeak();
    long before = statusKb("VmRSS:");
    state.ResumeTiming();
    ReadResult result = read();
    state.PauseTiming();
    if (!result.song) state.SkipWithError(result.error.message.c_str());
    peakBytes = 1024.0 * (statusKb("VmHWM:") - before);
    keptBytes = 1024.0 * (statusKb("VmRSS:") - before);
    result.song.reset();
    state.ResumeTiming();
  }
  state.counters["peak_B_per_note"] = peakBytes / double(notes);
  state.counters["kept_B_per_note"] = keptBytes / double(notes);
  state.counters["file_MB"] = double(song(notes).size()) / 1e6;
}

void BM_OpenFromMemory(benchmark::State& state) {
  uint64_t notes = static_cast<uint64_t>(state.range(0));
  const auto& bytes = song(notes);
  measureOpen(state, notes, [&] { return readSong(bytes); });
}
BENCHMARK(BM_OpenFromMemory)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_OpenFile(benchmark::State& state) {
  uint64_t notes = static_cast<uint64_t>(state.range(0));
  std::string path = (std::filesystem::temp_directory_path() /
                      ("bench_reader_" + std::to_string(::getpid()) + ".mid"))
                         .string();
  brisola::test::writeFile(path, song(notes));
  measureOpen(state, notes, [&] { return readSongFile(path); });
  std::remove(path.c_str());
}
BENCHMARK(BM_OpenFile)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// From a random position to the first note-on: seek, replay the setup, pull messages.
void BM_SeekToSound(benchmark::State& state) {
  ReadResult result = readSong(song(static_cast<uint64_t>(state.range(0))));
  auto cursor = result.song->makeCursor();
  std::mt19937_64 random(1);
  uint64_t sink = 0;
  for (auto _ : state) {
    uint64_t frame = random() % result.song->lengthFrames();
    cursor->seek(frame);
    result.song->forEachSetupBefore(frame, [&](const TimedMessage& m) { sink += m.message.data1; });
    uint64_t at = 0;
    while (cursor->peek(at)) {
      TimedMessage m = cursor->next();
      if ((m.message.status & 0xF0) == 0x90) break;
    }
    benchmark::DoNotOptimize(sink += at);
  }
}
BENCHMARK(BM_SeekToSound)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);

// Messages a second the cursor delivers while playing.
void BM_CursorThroughput(benchmark::State& state) {
  ReadResult result = readSong(song(1'000'000));
  auto cursor = result.song->makeCursor();
  uint64_t at = 0, sink = 0;
  for (auto _ : state) {
    if (!cursor->peek(at)) cursor->seek(0);
    TimedMessage m = cursor->next();
    benchmark::DoNotOptimize(sink += m.message.data1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CursorThroughput);

}  // namespace

BENCHMARK_MAIN();
