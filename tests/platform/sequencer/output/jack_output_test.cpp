// The audio output on a real JACK server of the test's own (jackd's dummy driver, a private
// server name): the client and its ports as JACK shows them, the song's frames at the server's
// rate, and the sound back on JACK after its server was killed and started again. Skipped where
// jackd is not installed.

#include <fluidsynth.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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
