// The engine through the Device API with the offline output: how much faster than real time
// it renders the dense General MIDI piece, and how long a seek plus play in a 10-million-note
// song takes to make sound. Plays with FluidR3_GM where it is installed (else the system's
// GM SoundFont); BRISOLA_BENCH_SOUNDFONT names another.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_inputs.h"
#include "platform/sequencer/device.h"
#include "platform/sequencer/song_reader.h"

namespace {

using namespace brisola::sequencer;

std::string soundFont() {
  if (const char* named = std::getenv("BRISOLA_BENCH_SOUNDFONT")) return named;
  const char* fluidR3 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
  return std::filesystem::exists(fluidR3) ? fluidR3 : "";
}

std::unique_ptr<Device> openSong(benchmark::State& state, const brisola::test::Bytes& bytes,
                                 const std::string& wavPath) {
  EngineOptions options;
  options.output = OutputKind::Offline;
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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(seekWavPath());
  return 0;
}
