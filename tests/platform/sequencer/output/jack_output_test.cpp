// The audio output on a real JACK server of the test's own (jackd's dummy driver, a private
// server name): the client and its ports as JACK shows them, the song's frames at the server's
// rate, and the sound back on JACK after its server was killed and started again. Skipped where
// jackd is not installed.

#include <fluidsynth.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sequencer/output/audio_output.h"
#include "platform/sequencer/output/jack_driver.h"
#include "platform/sequencer/reader/song.h"
#include "tests/support/own_jack_server.h"

namespace brisola::sequencer {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  for (auto end = Clock::now() + limit; Clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// Counts the frames the device took, and writes a steady level into them.
class LevelRenderer final : public Renderer {
 public:
  bool renderOrSilence(float* left, float* right, size_t frames) noexcept override {
    for (size_t i = 0; i < frames; ++i) left[i] = right[i] = 0.25f;
    heard_.fetch_add(frames);
    return true;
  }
  void renderWaiting(float* left, float* right, size_t frames) override {
    for (size_t i = 0; i < frames; ++i) left[i] = right[i] = 0.0f;
  }
  bool idle() const override { return false; }
  bool playing() const override { return true; }
  uint64_t heard() const { return heard_.load(); }

 private:
  std::atomic<uint64_t> heard_{0};
};

// A 1 kHz sine at the song's rate, in both channels.
class SineRenderer final : public Renderer {
 public:
  bool renderOrSilence(float* left, float* right, size_t frames) noexcept override {
    for (size_t i = 0; i < frames; ++i, ++at_)
      left[i] = right[i] = static_cast<float>(
          0.5 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(at_) / kSampleRate));
    return true;
  }
  void renderWaiting(float* left, float* right, size_t frames) override {
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
  }
  bool idle() const override { return false; }
  bool playing() const override { return true; }

 private:
  uint64_t at_ = 0;
};

// Records Brisola:left from its next cycle on, as a client of its own.
class Recorder {
 public:
  explicit Recorder(size_t frames) : samples_(frames) {
    jack_status_t status{};
    client_ = jack_client_open("brisola-recorder", JackNoStartServer, &status);
    if (client_ == nullptr) return;
    port_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, &Recorder::recordThePlayersPorts, this);
    ok_ = jack_activate(client_) == 0 &&
          jack_connect(client_, "Brisola:left", jack_port_name(port_)) == 0;
  }
  ~Recorder() {
    if (client_ == nullptr) return;
    jack_deactivate(client_);
    jack_client_close(client_);
  }
  bool ok() const { return ok_; }
  bool full() const { return count_.load() == samples_.size(); }
  const std::vector<float>& samples() const { return samples_; }

 private:
  static int recordThePlayersPorts(jack_nframes_t frames, void* data) {
    auto& self = *static_cast<Recorder*>(data);
    const auto* in = static_cast<const float*>(jack_port_get_buffer(self.port_, frames));
    const size_t count = self.count_.load(std::memory_order_relaxed);
    const size_t take = std::min<size_t>(frames, self.samples_.size() - count);
    std::copy(in, in + take, self.samples_.begin() + static_cast<std::ptrdiff_t>(count));
    self.count_.store(count + take, std::memory_order_release);
    return 0;
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  std::vector<float> samples_;
  std::atomic<size_t> count_{0};
  bool ok_ = false;
};

// Asks the server as a client of its own.
class Observer {
 public:
  Observer() {
    jack_status_t status{};
    client_ = jack_client_open("brisola-observer", JackNoStartServer, &status);
  }
  ~Observer() {
    if (client_ != nullptr) jack_client_close(client_);
  }
  bool ok() const { return client_ != nullptr; }
  // Every port 'port' is connected to.
  std::vector<std::string> connections(const std::string& port) const {
    std::vector<std::string> found;
    jack_port_t* handle = jack_port_by_name(client_, port.c_str());
    if (handle == nullptr) return found;
    if (const char** names = jack_port_get_all_connections(client_, handle)) {
      for (const char** name = names; *name != nullptr; ++name) found.emplace_back(*name);
      jack_free(names);
    }
    return found;
  }
  jack_nframes_t frameTime() const { return jack_frame_time(client_); }

 private:
  jack_client_t* client_ = nullptr;
};

class JackOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::OwnJackServer::installed()) GTEST_SKIP() << "jackd is not installed";
    // No sound server and no sound card of the user's: the default way goes nowhere.
    ::setenv("PULSE_SERVER", "unix:/nonexistent/brisola-test-no-server", 1);
    settings_ = new_fluid_settings();
    fluid_settings_setstr(settings_, "audio.driver", "file");
  }
  void TearDown() override {
    if (settings_ != nullptr) delete_fluid_settings(settings_);
  }

  test::OwnJackServer server_;
  LevelRenderer renderer_;
  fluid_settings_t* settings_ = nullptr;
};

bool soundWithin(const LevelRenderer& renderer, std::chrono::milliseconds limit) {
  const uint64_t from = renderer.heard();
  return waitUntil([&] { return renderer.heard() >= from + kSampleRate / 5; }, limit);
}

TEST_F(JackOutputTest, PlaysAsBrisolaIntoTheSystemsPlaybackPortsAtTheServersRate) {
  for (int rate : {44100, 48000}) {
    SCOPED_TRACE(rate);
    ASSERT_TRUE(server_.start(rate));
    {
      AudioOutput output(settings_, renderer_, "jack");
      ASSERT_TRUE(soundWithin(renderer_, 3s));
      Observer observer;
      ASSERT_TRUE(observer.ok());
      EXPECT_EQ(observer.connections("Brisola:left"),
                std::vector<std::string>{"system:playback_1"});
      EXPECT_EQ(observer.connections("Brisola:right"),
                std::vector<std::string>{"system:playback_2"});
      // The song's frames go at the song's rate whatever the server's: over a second of the
      // server's frames, the song's 44,100 within a period or two.
      const jack_nframes_t since = observer.frameTime();
      const uint64_t from = renderer_.heard();
      std::this_thread::sleep_for(1s);
      const double serverSeconds = (observer.frameTime() - since) / static_cast<double>(rate);
      const double songSeconds = (renderer_.heard() - from) / static_cast<double>(kSampleRate);
      EXPECT_NEAR(songSeconds, serverSeconds, 2.0 * 256 / rate + 0.01);
      EXPECT_EQ(output.kind(), OutputKind::Audio);
    }
    server_.stop();
  }
}

TEST_F(JackOutputTest, AtAnotherRateASineKeepsItsPitchAndItsLevel) {
  constexpr int kRate = 48000;
  ASSERT_TRUE(server_.start(kRate));
  SineRenderer sine;
  AudioOutput output(settings_, sine, "jack");
  Observer observer;
  ASSERT_TRUE(waitUntil([&] { return observer.connections("Brisola:left").size() == 1; }, 3s));
  std::this_thread::sleep_for(200ms);
  // The cycles before the recorder's connection took hold are left out.
  constexpr size_t kSettle = 4096;
  Recorder recorder(kSettle + kRate);
  ASSERT_TRUE(recorder.ok());
  ASSERT_TRUE(waitUntil([&] { return recorder.full(); }, 3s));
  const std::vector<float> heard(recorder.samples().begin() + kSettle, recorder.samples().end());
  // A second of the server's frames: 1,000 cycles, each rising through zero once, at the
  // sine's level (the curve through the song's frames neither loses nor adds to it).
  int rises = 0;
  float peak = 0;
  for (size_t i = 1; i < heard.size(); ++i) {
    rises += heard[i - 1] < 0 && heard[i] >= 0;
    peak = std::max(peak, std::fabs(heard[i]));
  }
  // A cycle the machine missed under load may cut the sine once or twice: a few frames.
  EXPECT_NEAR(rises, 1000, 12);
  EXPECT_NEAR(peak, 0.5f, 0.005f);
  // Each server frame lies on the sine, as the curve through the song's frames puts it: far
  // nearer than a straight line between them would (about 7e-4 off at worst).
  const double w = 2 * M_PI * 1000.0 / kRate;
  int off = 0;
  double worst = 0;
  for (size_t i = 1; i + 1 < heard.size(); ++i) {
    // A sine satisfies y[i-1] + y[i+1] = 2 cos(w) y[i].
    const double residual = std::fabs(heard[i - 1] + heard[i + 1] - 2 * std::cos(w) * heard[i]);
    off += residual > 1e-4;
    if (residual <= 1e-4) worst = std::max(worst, residual);
  }
  EXPECT_LE(off, 8);
  std::printf("1 kHz at 48 kHz: %d rises, peak %.4f, %d frames off the sine, else within %.2e\n",
              rises, peak, off, worst);
}

TEST_F(JackOutputTest, ACycleMissedIsCountedAndPlayingGoesOn) {
  ASSERT_TRUE(server_.start(44100));
  AudioOutput output(settings_, renderer_, "jack");
  ASSERT_TRUE(soundWithin(renderer_, 3s));
  EXPECT_EQ(output.underruns(), 0u);
  // A server held up for less than the watcher's patience: its cycles come late.
  server_.signal(SIGSTOP);
  std::this_thread::sleep_for(100ms);
  server_.signal(SIGCONT);
  EXPECT_TRUE(soundWithin(renderer_, 2s));
  EXPECT_TRUE(waitUntil([&] { return output.underruns() > 0; }, 2s));
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(output.soundLost());
  EXPECT_TRUE(soundWithin(renderer_, 1s));
}

TEST_F(JackOutputTest, ChosenOnlyWhereChosen) {
  ASSERT_TRUE(server_.start(44100));
  AudioOutput output(settings_, renderer_);
  std::this_thread::sleep_for(1s);
  Observer observer;
  ASSERT_TRUE(observer.ok());
  EXPECT_TRUE(observer.connections("system:playback_1").empty());
  // Chosen while it plays the default way (here: nowhere), the sound moves to JACK.
  output.chooseOutput("jack");
  EXPECT_TRUE(waitUntil([&] { return observer.connections("system:playback_1").size() == 1; }, 3s));
  EXPECT_TRUE(soundWithin(renderer_, 3s));
}

TEST_F(JackOutputTest, TheSoundComesBackWithAServerStartedAgain) {
  ASSERT_TRUE(server_.start(44100));
  AudioOutput output(settings_, renderer_, "jack");
  ASSERT_TRUE(soundWithin(renderer_, 3s));
  server_.stop(SIGKILL);
  EXPECT_TRUE(waitUntil([&] { return output.soundLost(); }, 2s));
  ASSERT_TRUE(server_.start(44100));
  const auto started = Clock::now();
  EXPECT_TRUE(waitUntil([&] { return !output.soundLost(); }, 5s));
  EXPECT_TRUE(soundWithin(renderer_, 3s));
  std::printf("sound back on JACK %.0f ms after its server answered again\n",
              std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  Observer observer;
  EXPECT_EQ(observer.connections("Brisola:left"), std::vector<std::string>{"system:playback_1"});
}

}  // namespace
}  // namespace brisola::sequencer
