// The engine through the Device API with the offline output: how much faster than real time
// it renders the dense General MIDI piece, and how long a seek plus play in a 10-million-note
// song takes to make sound. Plays with FluidR3_GM where it is installed (else the system's
// GM SoundFont); BRISOLA_BENCH_SOUNDFONT names another.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_memory.h"
#include "platform/sequencer/device.h"
#include "platform/sequencer/reader/song_reader.h"
#include "platform/sequencer/reader/song_store.h"
#include "platform/sequencer/soundfont/song_presets.h"
#include "tests/support/bench_inputs.h"

namespace {

using namespace brisola::sequencer;

std::string soundFont() {
  if (const char* named = std::getenv("BRISOLA_BENCH_SOUNDFONT")) return named;
  const char* fluidR3 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
  return std::filesystem::exists(fluidR3) ? fluidR3 : "";
}

std::unique_ptr<Device> openSong(benchmark::State& state, const brisola::test::Bytes& bytes,
                                 const std::string& wavPath,
                                 OutputKind output = OutputKind::Offline) {
  EngineOptions options;
  options.output = output;
  options.soundFontPath = soundFont();
  options.wavPath = wavPath;
  configureEngine(options);
  ReadResult read = readSong(bytes);
  if (!read.song) {
    state.SkipWithError(read.error.message.c_str());
    return nullptr;
  }
  OpenResult open = Device::open(read.song);
  if (!open.device) state.SkipWithError(open.reason.c_str());
  return std::move(open.device);
}

// Seconds of music rendered per second of wall time; the SoundFont is loaded beforehand.
void BM_RenderDensePiece(benchmark::State& state) {
  static const auto bytes = brisola::bench::densePiece().bytes;
  auto device = openSong(state, bytes, "");
  if (!device) return;
  const uint32_t length = device->lengthMs();
  for (auto _ : state) {
    device->play(0);
    for (uint32_t done = 0; done < length; done += 1000) advanceOffline(1000);
  }
  state.counters["x_realtime"] =
      benchmark::Counter(length / 1000.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderDensePiece)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Reads the samples the offline output appended to its WAV file since the last call.
class WavTail {
 public:
  explicit WavTail(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY)) {}
  ~WavTail() {
    if (fd_ >= 0) ::close(fd_);
  }
  void skipToEnd() { offset_ = size(); }
  bool newSound() {
    const off_t end = size();
    bool loud = false;
    while (offset_ < end) {
      const ssize_t got = ::pread(fd_, buffer_, sizeof buffer_, offset_);
      if (got <= 0) break;
      for (ssize_t i = 0; i + 1 < got; i += 2)
        loud |= static_cast<int16_t>(buffer_[i] | buffer_[i + 1] << 8) != 0;
      offset_ += got;
    }
    return loud;
  }

 private:
  off_t size() const {
    struct stat info {};
    return ::fstat(fd_, &info) == 0 ? info.st_size : 0;
  }
  int fd_;
  off_t offset_ = 44;  // past the header
  uint8_t buffer_[8192];
};

// The offline output's WAV file of the seek benchmark: one for the process, since the engine
// keeps it open from one run of the benchmark to the next.
const std::string& seekWavPath() {
  static const std::string path =
      (std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path()) /
      ("bench_device_" + std::to_string(::getpid()) + ".wav");
  return path;
}

// From a random position: seek, play, then one millisecond of sound at a time until the first
// sample that is not silent.
void BM_SeekToSound(benchmark::State& state) {
  const auto notes = static_cast<uint64_t>(state.range(0));
  static const auto bytes = brisola::test::denseSong(notes, 16);
  const std::string& wav = seekWavPath();
  {
    auto device = openSong(state, bytes, wav);
    if (!device) return;
    WavTail tail(wav);
    std::mt19937 random(3);
    const uint32_t length = device->lengthMs();
    double msToSound = 0, seekMs = 0, playMs = 0, soundMs = 0;
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) {
      return std::chrono::duration<double, std::milli>(d).count();
    };
    int64_t silentRounds = 0;
    for (auto _ : state) {
      const uint32_t at = random() % (length - 1000);
      const auto start = Clock::now();
      device->seek(at);
      const auto sought = Clock::now();
      device->play();
      const auto playing = Clock::now();
      tail.skipToEnd();
      uint32_t waited = 0;
      while (!tail.newSound() && waited < 1000) advanceOffline(1), ++waited;
      seekMs += ms(sought - start);
      playMs += ms(playing - sought);
      soundMs += ms(Clock::now() - playing);
      msToSound += waited;
      if (waited >= 1000) ++silentRounds;
    }
    state.counters["song_ms_to_sound"] = msToSound / double(state.iterations());
    state.counters["silent_rounds"] = double(silentRounds);
    // Where the time goes: the seek itself, the play, rendering up to the first sound.
    state.counters["seek_ms"] = seekMs / double(state.iterations());
    state.counters["play_ms"] = playMs / double(state.iterations());
    state.counters["render_ms"] = soundMs / double(state.iterations());
    device->stop();
  }
}
BENCHMARK(BM_SeekToSound)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The heavy songs: every transport command on them, each timed on its own. The offline output
// renders on this thread, so a command's time is its own work under the engine's lock, which
// the audio thread would wait for.
using SongMaker = brisola::bench::GeneratedSong (*)();

// Times each transport command on 'device' over the benchmark's iterations; 'between(ms)'
// lets the song go on for a while between commands (rendered, or played by the card).
template <class Between>
void timeTransportCommands(benchmark::State& state, Device& device, Between&& between) {
  const uint32_t length = device.lengthMs();
  std::mt19937 random(5);
  using Clock = std::chrono::steady_clock;
  struct Timing {
    const char* name;
    double total = 0, worst = 0;
  };
  Timing timings[] = {{"play_from"}, {"pause"}, {"resume"}, {"seek"}, {"play"}, {"stop"}};
  auto timed = [&](Timing& t, auto&& command) {
    const auto start = Clock::now();
    command();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    t.total += ms;
    t.worst = std::max(t.worst, ms);
  };
  for (auto _ : state) {
    // Starting just before a second in, the chord song's notes fall in the first stretch.
    const uint32_t from = state.iterations() % 2 ? 950 : random() % (length - 1000);
    timed(timings[0], [&] { device.play(from); });
    between(0);
    timed(timings[1], [&] { device.pause(); });
    timed(timings[2], [&] { device.resume(); });
    between(1);
    timed(timings[3], [&] { device.seek(random() % length); });
    timed(timings[4], [&] { device.play(); });
    between(2);
    timed(timings[5], [&] { device.stop(); });
  }
  for (const Timing& t : timings) {
    state.counters[std::string(t.name) + "_ms"] = t.total / double(state.iterations());
    state.counters[std::string(t.name) + "_worst_ms"] = t.worst;
  }
}

void BM_TransportCommands(benchmark::State& state, SongMaker make) {
  const auto bytes = make().bytes;
  auto device = openSong(state, bytes, "");
  if (!device) return;
  using Clock = std::chrono::steady_clock;
  double renderWorst = 0;
  timeTransportCommands(state, *device, [&](int stretch) {
    static constexpr uint32_t kRenderMs[] = {100, 50, 20};
    const auto start = Clock::now();
    advanceOffline(kRenderMs[stretch]);
    renderWorst = std::max(renderWorst,
                           std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  });
  state.counters["render_worst_ms"] = renderWorst;
}
BENCHMARK_CAPTURE(BM_TransportCommands, resets, brisola::bench::resetStorm)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_TransportCommands, banks_programs, brisola::bench::everyBankEveryProgram)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_TransportCommands, million_chord, brisola::bench::millionNoteChord)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->UseRealTime();

// The same commands while the song plays through the sound card's output (the silent clock
// stands in where no sound server runs): the renderer works ahead of the card on a thread of
// its own, so a command's time includes any wait for the renderer to let go of the song.
void BM_TransportCommandsPlaying(benchmark::State& state, SongMaker make) {
  const auto bytes = make().bytes;
  auto device = openSong(state, bytes, "", OutputKind::Audio);
  if (!device) return;
  timeTransportCommands(state, *device, [](int stretch) {
    // The chord song's notes sound from 50 ms on.
    static constexpr int kPlayMs[] = {60, 30, 2};
    std::this_thread::sleep_for(std::chrono::milliseconds(kPlayMs[stretch]));
  });
}
BENCHMARK_CAPTURE(BM_TransportCommandsPlaying, resets, brisola::bench::resetStorm)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_TransportCommandsPlaying, banks_programs,
                  brisola::bench::everyBankEveryProgram)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_TransportCommandsPlaying, million_chord, brisola::bench::millionNoteChord)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->UseRealTime();

// The memory an open takes at its peak (the file's bytes, the song, its chase index, the
// instrument list, the samples read), against a plain song of notes of the same file size.
// With 'withSamples' false, only the song's own part: reading it (its chase index with it) and
// listing the instruments it can select.
long openPeakKb(benchmark::State& state, const brisola::test::Bytes& bytes, bool withSamples) {
  ::malloc_trim(0);
  brisola::bench::resetPeak();
  const long before = brisola::bench::statusKb("VmRSS:");
  {
    const brisola::test::Bytes file = bytes;  // as the reader holds the file while it reads
    ReadResult read = readSong(file);
    if (!read.song) {
      state.SkipWithError(read.error.message.c_str());
      return 0;
    }
    if (withSamples) {
      OpenResult open = Device::open(read.song);
      if (!open.device) state.SkipWithError(open.reason.c_str());
    } else {
      benchmark::DoNotOptimize(presetsSongCanSelect(*read.song));
    }
  }
  return brisola::bench::statusKb("VmHWM:") - before;
}

void BM_OpenPeakMemory(benchmark::State& state, SongMaker make) {
  const auto bytes = make().bytes;
  const auto plain = brisola::test::denseSong(bytes.size() / 6, 16);
  // The SoundFont is loaded before anything is measured.
  openSong(state, brisola::test::denseSong(100, 1), "").reset();
  long peak = 0, plainPeak = 0, songPeak = 0, plainSongPeak = 0;
  for (auto _ : state) {
    plainSongPeak = openPeakKb(state, plain, false);
    songPeak = openPeakKb(state, bytes, false);
    plainPeak = openPeakKb(state, plain, true);
    peak = openPeakKb(state, bytes, true);
  }
  state.counters["file_MB"] = bytes.size() / 1e6;
  // The whole open, with the samples of every instrument the song can select.
  state.counters["peak_MB"] = peak / 1024.0;
  state.counters["plain_peak_MB"] = plainPeak / 1024.0;
  state.counters["ratio"] = plainPeak ? double(peak) / double(plainPeak) : 0;
  state.counters["song_peak_MB"] = songPeak / 1024.0;
  state.counters["plain_song_peak_MB"] = plainSongPeak / 1024.0;
  state.counters["song_ratio"] = plainSongPeak ? double(songPeak) / double(plainSongPeak) : 0;
  if (auto song = std::dynamic_pointer_cast<const SongStore>(readSong(bytes).song))
    state.counters["chase_index_MB"] = song->chaseIndex().bytes() / 1e6;
}
BENCHMARK_CAPTURE(BM_OpenPeakMemory, resets, brisola::bench::resetStorm)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_OpenPeakMemory, banks_programs, brisola::bench::everyBankEveryProgram)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_OpenPeakMemory, million_chord, brisola::bench::millionNoteChord)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(seekWavPath());
  return 0;
}
