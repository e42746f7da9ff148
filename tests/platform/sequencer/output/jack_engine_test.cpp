// The engine on JACK audio, chosen, on a JACK server of the test's own: a listener of the
// test's own on Brisola's ports measures, in JACK's own frames, when a pause, a play and a
// stop are heard. Skipped where jackd is not installed.

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/sequencer/device.h"
#include "platform/sequencer/engine/engine.h"
#include "tests/support/offline_engine.h"
#include "tests/support/own_jack_server.h"
#include "tests/support/scratch_folder.h"

namespace brisola::sequencer {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr jack_nframes_t kPeriod = 256;

// A G major organ chord held for a minute.
const test::Bytes kHeldChord = {
    'M', 'T',  'h',  'd', 0, 0,    0,    6,    0,    0,    0,    1,    0,    96, 'M',  'T',
    'r', 'k',  0,    0,   0, 39,   0,    0xff, 0x51, 3,    7,    0xa1, 0x20, 0,  0xc0, 19,
    0,   0x90, 67,   100, 0, 0x90, 71,   100,  0,    0x90, 74,   100,  0xda, 0,  0x80, 67,
    0,   0,    0x80, 71,  0, 0,    0x80, 74,   0,    0,    0xff, 0x2f, 0};

// Listens to Brisola's two ports: the loudest sample of each cycle, with the cycle's first
// frame. The process thread writes, the test reads what it has published.
class Listener {
 public:
  struct Cycle {
    jack_nframes_t frame = 0;
    float peak = 0;
  };
  static constexpr size_t kCycles = 1 << 15;  // 190 s of cycles

  bool open() {
    jack_status_t status{};
    client_ = jack_client_open("brisola-listener", JackNoStartServer, &status);
    if (client_ == nullptr) return false;
    for (int i = 0; i < 2; ++i)
      ports_[i] = jack_port_register(client_, i == 0 ? "left" : "right", JACK_DEFAULT_AUDIO_TYPE,
                                     JackPortIsInput, 0);
    jack_set_process_callback(client_, &Listener::listenToThePlayersPorts, this);
    return jack_activate(client_) == 0 &&
           jack_connect(client_, "Brisola:left", jack_port_name(ports_[0])) == 0 &&
           jack_connect(client_, "Brisola:right", jack_port_name(ports_[1])) == 0;
  }
  ~Listener() {
    if (client_ == nullptr) return;
    jack_deactivate(client_);
    jack_client_close(client_);
  }
  jack_nframes_t now() const { return jack_frame_time(client_); }
  // The first cycle that begins at or after 'frame' and meets 'test'; none within 'limit'.
  std::optional<Cycle> firstCycle(jack_nframes_t frame, const std::function<bool(float)>& test,
                                  std::chrono::milliseconds limit) const {
    for (auto end = Clock::now() + limit;;) {
      const size_t count = count_.load(std::memory_order_acquire);
      for (size_t i = count > kCycles ? count - kCycles : 0; i < count; ++i) {
        const Cycle& cycle = cycles_[i % kCycles];
        if (static_cast<int32_t>(cycle.frame - frame) >= 0 && test(cycle.peak)) return cycle;
      }
      if (Clock::now() > end) return std::nullopt;
      std::this_thread::sleep_for(5ms);
    }
  }

 private:
  static int listenToThePlayersPorts(jack_nframes_t frames, void* data) {
    auto& self = *static_cast<Listener*>(data);
    float peak = 0;
    for (jack_port_t* port : self.ports_) {
      const auto* samples = static_cast<const float*>(jack_port_get_buffer(port, frames));
      for (jack_nframes_t i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(samples[i]));
    }
    const size_t count = self.count_.load(std::memory_order_relaxed);
    self.cycles_[count % kCycles] = {jack_last_frame_time(self.client_), peak};
    self.count_.store(count + 1, std::memory_order_release);
    return 0;
  }

  jack_client_t* client_ = nullptr;
  std::array<jack_port_t*, 2> ports_{};
  std::array<Cycle, kCycles> cycles_{};
  std::atomic<size_t> count_{0};
};

bool sounds(float peak) { return peak > 0.01f; }
bool silent(float peak) { return peak < 1e-4f; }

class JackEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::OwnJackServer::installed()) GTEST_SKIP() << "jackd is not installed";
    ::setenv("PULSE_SERVER", "unix:/nonexistent/brisola-test-no-server", 1);
    ASSERT_TRUE(server_.start(44100));
    EngineOptions options;
    options.soundFontPath = test::kSmallSoundFont;
    options.audioOutput = std::string("jack");
    configureEngine(options);
    OpenResult opened = Device::open(folder_.write("chord.mid", kHeldChord));
    ASSERT_EQ(opened.failure, OpenFailure::None) << opened.reason;
    device_ = std::move(opened.device);
  }
  void TearDown() override {
    device_.reset();
    test::useOfflineEngine();
  }

  test::ScratchFolder folder_{"brisola-jack-engine"};
  test::OwnJackServer server_;
  std::unique_ptr<Device> device_;
};

TEST_F(JackEngineTest, PausePlayAndStopAreHeardWithinAPeriod) {
  device_->play();
  Listener listener;
  ASSERT_TRUE(listener.open());
  ASSERT_TRUE(listener.firstCycle(listener.now(), sounds, 3s)) << "the chord is never heard";
  std::this_thread::sleep_for(300ms);
  const auto playing = listener.firstCycle(listener.now(), sounds, 1s);
  ASSERT_TRUE(playing);
  // From the command's return to the first cycle that meets 'test', in frames; -1: none.
  auto heardAfter = [&](const std::function<void()>& command,
                        const std::function<bool(float)>& test, long* silentAfter = nullptr) {
    command();
    const jack_nframes_t given = listener.now();
    const auto cycle = listener.firstCycle(given, test, 1s);
    if (silentAfter) {
      const auto quiet = listener.firstCycle(given, silent, 1s);
      *silentAfter = quiet ? static_cast<long>(quiet->frame - given) : -1;
    }
    return cycle ? static_cast<long>(cycle->frame - given) : -1L;
  };
  // A pause or a stop is heard once the sound falls (a fade may take it the rest of the way).
  const auto falls = [&](float peak) { return peak < playing->peak / 2; };
  long pauseSilent = 0, stopSilent = 0;
  const long pause = heardAfter([&] { device_->pause(); }, falls, &pauseSilent);
  std::this_thread::sleep_for(300ms);
  // The chord began before the pause: it sounds again from the start.
  device_->seek(0);
  const long play = heardAfter([&] { device_->play(); }, sounds);
  std::this_thread::sleep_for(300ms);
  const long stop = heardAfter([&] { device_->stop(); }, falls, &stopSilent);
  std::printf(
      "heard after (frames at 44.1 kHz, period %u): pause %ld (silent %ld), play %ld, "
      "stop %ld (silent %ld)\n",
      kPeriod, pause, pauseSilent, play, stop, stopSilent);
  // The cycle after the command hears it: no more than a period later, with a period's slack
  // for the command returning while a cycle is under way.
  for (long frames : {pause, play, stop}) {
    EXPECT_GE(frames, 0) << "never heard";
    EXPECT_LE(frames, static_cast<long>(2 * kPeriod));
  }
  // Nothing sounds 50 ms after a pause or a stop.
  for (long frames : {pauseSilent, stopSilent}) {
    EXPECT_GE(frames, 0) << "never silent";
    EXPECT_LE(frames, 2205);
  }
  EXPECT_EQ(Engine::instance().underruns(), 0u);
}

}  // namespace
}  // namespace brisola::sequencer
