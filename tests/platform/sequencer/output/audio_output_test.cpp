// The audio output's watcher against a sound card the test controls: a stalled sound server
// that continues, one that is restarted, a card that fails; opens that hang; a teardown while
// the server is frozen. The renderer only counts frames, and who asked for them.

#include "platform/sequencer/output/audio_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sequencer/reader/song.h"

namespace brisola::sequencer {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Counts the frames rendered by the device (heard) and by the silent clock, and every time
// two renderers were inside at once.
class CountingRenderer final : public Renderer {
 public:
  bool renderOrSilence(float* left, float* right, size_t frames) noexcept override {
    render(left, right, frames, heard_);
    return true;
  }
  void renderWaiting(float* left, float* right, size_t frames) override {
    render(left, right, frames, silent_);
  }
  bool idle() const override { return !playing_.load(); }
  void consumerChanged() override { consumerChanges_.fetch_add(1); }
  bool playing() const override { return playing_.load(); }

  void setPlaying(bool playing) { playing_.store(playing); }
  uint64_t heard() const { return heard_.load(); }
  uint64_t silent() const { return silent_.load(); }
  uint64_t overlaps() const { return overlaps_.load(); }
  // Times the watcher said a renderer's frames were stale.
  uint64_t consumerChanges() const { return consumerChanges_.load(); }

 private:
  void render(float* left, float* right, size_t frames, std::atomic<uint64_t>& count) {
    if (inside_.exchange(true)) overlaps_.fetch_add(1);
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    count.fetch_add(frames);
    inside_.store(false);
  }

  std::atomic<bool> playing_{false};
  std::atomic<bool> inside_{false};
  std::atomic<uint64_t> heard_{0};
  std::atomic<uint64_t> silent_{0};
  std::atomic<uint64_t> overlaps_{0};
  std::atomic<uint64_t> consumerChanges_{0};
};

// A sound server with one thread per open driver, calling for a period of 256 frames in real
// time. Frozen, its drivers stop calling, opening hangs, and closing waits (as joining a thread
// stuck in poll does) until it continues. Killed, its drivers' threads end and new opens fail
// until it is started again. With its graph stopped behind a front that still answers (as
// pipewire-pulse does while PipeWire's core is stopped), its drivers stop calling and opening
// hangs too, but a driver whose buffer is thrown away asks at once for a buffer-full again.
class FakeServer final : public AudioDrivers {
 public:
  static constexpr int kFillCalls = 5;     // a new stream's first buffer, and one period more
  static constexpr int kRefillCalls = 21;  // what the stream's server asks for after a flush

  ~FakeServer() override { thaw(); }

  void* open(DriverSlot& slot) override {
    std::unique_lock lock(mutex_);
    ++opens_;
    changed_.wait(lock, [&] { return !frozen_ && !graphStopped_; });
    if (down_) return nullptr;
    auto* driver = new Driver{&slot, generation_, false, {}, {}, slot.discards()};
    drivers_.push_back(driver);
    ++running_;
    driver->thread = std::thread([this, driver] { run(*driver); });
    return driver;
  }

  void close(void* handle) override {
    auto* driver = static_cast<Driver*>(handle);
    {
      std::lock_guard lock(mutex_);
      driver->closing = true;
    }
    changed_.notify_all();
    driver->thread.join();
    std::lock_guard lock(mutex_);
    drivers_.erase(std::find(drivers_.begin(), drivers_.end(), driver));
    delete driver;
  }

  // A frozen server does not answer; a killed one is not there.
  ServerAnswer askServer(std::chrono::milliseconds /*patience*/) override {
    std::lock_guard lock(mutex_);
    ServerAnswer answer;
    if (down_) return answer;
    answer.kind =
        frozen_ || graphStopped_ ? ServerAnswer::Kind::NoAnswer : ServerAnswer::Kind::Answered;
    answer.streams = running_;
    const auto now = Clock::now();
    for (const Driver* driver : drivers_) {
      if (driver->heldUntil > now)
        answer.latency = std::max(
            answer.latency,
            std::chrono::duration_cast<std::chrono::microseconds>(driver->heldUntil - now));
    }
    return answer;
  }
  // A sink with a long latency, as a bare null sink has: each new stream fills its buffer at
  // once and then waits 'latency' before it is called in time.
  void startStreamsLate(std::chrono::milliseconds latency) {
    set([&] { startLatency_ = latency; });
  }
  // The sink makes every stream wait 'latency' from now, and tells so when asked.
  void holdStreams(std::chrono::milliseconds latency) {
    set([&] {
      for (Driver* driver : drivers_) driver->heldUntil = Clock::now() + latency;
    });
  }

  void freeze() {
    set([&] { frozen_ = true; });
  }
  void thaw() {
    set([&] { frozen_ = graphStopped_ = false; });
  }
  void stopGraph() {
    set([&] { graphStopped_ = true; });
  }
  void kill() {
    set([&] {
      down_ = true;
      ++generation_;
    });
  }
  void start() {
    set([&] { down_ = false; });
  }
  int opens() {
    std::lock_guard lock(mutex_);
    return opens_;
  }
  // Driver threads still running, closed or not.
  int running() {
    std::lock_guard lock(mutex_);
    return running_;
  }

 private:
  struct Driver {
    DriverSlot* slot;
    int generation;
    bool closing = false;
    std::thread thread;
    Clock::time_point heldUntil{};
    uint32_t discards = 0;  // the slot's, when the driver last looked
  };

  void set(const std::function<void()>& change) {
    {
      std::lock_guard lock(mutex_);
      change();
    }
    changed_.notify_all();
  }

  void run(Driver& driver) {
    float left[256], right[256];
    int calls = 0;
    const auto period = std::chrono::microseconds(256 * 1000000 / kSampleRate);
    auto next = Clock::now();
    std::unique_lock lock(mutex_);
    for (;;) {
      if (frozen_) {
        changed_.wait(lock);
        next = Clock::now();
        continue;
      }
      if (driver.closing || driver.generation != generation_) break;
      if (graphStopped_) {
        const uint32_t discards = driver.slot->discards();
        if (discards != std::exchange(driver.discards, discards)) {
          lock.unlock();
          for (int i = 0; i < kRefillCalls; ++i) driver.slot->serve(left, right, 256);
          lock.lock();
        }
        changed_.wait_for(lock, 5ms);
        next = Clock::now();
        continue;
      }
      if (Clock::now() < driver.heldUntil) {
        changed_.wait_until(lock, driver.heldUntil);
        next = Clock::now();
        continue;
      }
      driver.discards = driver.slot->discards();
      lock.unlock();
      driver.slot->serve(left, right, 256);
      next += period;
      lock.lock();
      if (++calls == kFillCalls && startLatency_.count() > 0)
        driver.heldUntil = Clock::now() + startLatency_;
      if (calls > kFillCalls || startLatency_.count() == 0) changed_.wait_until(lock, next);
    }
    --running_;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool frozen_ = false;
  bool graphStopped_ = false;
  bool down_ = false;
  int generation_ = 0;
  std::chrono::milliseconds startLatency_{0};
  std::vector<Driver*> drivers_;
  int opens_ = 0;
  int running_ = 0;
};

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  for (auto end = Clock::now() + limit; Clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

// Waits until the device renders again: a tenth of a second of sound heard.
bool soundWithin(const CountingRenderer& renderer, std::chrono::milliseconds limit) {
  const uint64_t from = renderer.heard();
  return waitUntil([&] { return renderer.heard() >= from + kSampleRate / 10; }, limit);
}

double seconds(Clock::duration span) { return std::chrono::duration<double>(span).count(); }

class AudioOutputTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
  CountingRenderer renderer;
};

struct Fault {
  const char* name;
  std::function<void(FakeServer&, AudioOutput&)> strike;
  std::function<void(FakeServer&)> heal;
  std::chrono::milliseconds soundBackWithin;  // from the heal
};

class AudioOutputFaultTest : public AudioOutputTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(AudioOutputFaultTest, TheClockGoesOnInSilenceAndTheSoundComesBack) {
  const Fault& fault = GetParam();
  auto output = std::make_unique<AudioOutput>(server, renderer);
  renderer.setPlaying(true);
  output->wake();
  const auto start = Clock::now();
  ASSERT_TRUE(soundWithin(renderer, 2000ms)) << "the card never played";
  std::this_thread::sleep_for(300ms);

  fault.strike(*server, *output);
  const int opensBefore = server->opens();
  // Once told, the loss is told steadily: it does not flip while the fault lasts.
  bool noticed = false, lost = false;
  int flips = 0;
  for (auto end = Clock::now() + 1500ms; Clock::now() < end;) {
    const bool nowLost = output->soundLost();
    flips += noticed && !lost && nowLost;
    lost = nowLost;
    noticed = noticed || (nowLost && output->kind() == OutputKind::Null);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(noticed) << "no sound output, and nothing said so";
  EXPECT_EQ(flips, 0) << "told as lost again and again while the fault lasted";
  // Tries again, but never in a tight loop: 100 ms, then doubling up to 250 ms apart.
  EXPECT_LE(server->opens() - opensBefore, 7);

  fault.heal(*server);
  const auto healed = Clock::now();
  // Back once, the output stays back: it does not flip between sound and none.
  const uint64_t heardBefore = renderer.heard();
  flips = 0;
  lost = true;
  bool back = false;
  for (auto end = healed + fault.soundBackWithin; Clock::now() < end && !back;) {
    const bool nowLost = output->soundLost();
    flips += !lost && nowLost;
    lost = nowLost;
    back = renderer.heard() >= heardBefore + kSampleRate / 10;
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(back) << "no sound " << seconds(Clock::now() - healed) << " s after the fault ended";
  EXPECT_EQ(flips, 0) << "told as lost again after it came back";
  EXPECT_TRUE(waitUntil([&] { return !output->soundLost(); }, 500ms));
  EXPECT_EQ(output->kind(), OutputKind::Audio);

  // One renderer at a time, and together they kept real time: the silent clock took over in
  // less than half a second, and nothing was rendered twice.
  const double elapsed = seconds(Clock::now() - start);
  const double rendered = double(renderer.heard() + renderer.silent()) / kSampleRate;
  EXPECT_EQ(renderer.overlaps(), 0u);
  // Told at each switch, to the silent clock and back, so that neither plays stale frames.
  EXPECT_GE(renderer.consumerChanges(), 2u);
  EXPECT_LT(rendered, elapsed + 0.1);
  EXPECT_GT(rendered, elapsed - 0.8);
  output.reset();
  EXPECT_EQ(server->running(), 0) << "a driver was left running";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AudioOutputFaultTest,
    ::testing::Values(
        Fault{"StalledServerContinues", [](FakeServer& server, AudioOutput&) { server.freeze(); },
              [](FakeServer& server) { server.thaw(); }, 1500ms},
        // PipeWire's core stopped, pipewire-pulse still up.
        Fault{"ServerGraphStalls", [](FakeServer& server, AudioOutput&) { server.stopGraph(); },
              [](FakeServer& server) { server.thaw(); }, 1500ms},
        Fault{"ServerRestarted", [](FakeServer& server, AudioOutput&) { server.kill(); },
              [](FakeServer& server) { server.start(); }, 500ms},
        // The new server's sink runs at a long latency, as a bare null sink does.
        Fault{"ServerRestartedWithALatentSink",
              [](FakeServer& server, AudioOutput&) { server.kill(); },
              [](FakeServer& server) {
                server.startStreamsLate(1450ms);
                server.start();
              },
              2200ms},
        Fault{"CardFails", [](FakeServer&, AudioOutput& output) { output.simulateDeviceFailure(); },
              [](FakeServer&) {}, 1500ms}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

// A server whose sink runs at a long latency (a bare null sink) makes a new stream wait after
// its first buffer, and now and then one that plays; it says so when asked. Neither is a lost
// device: the clock runs on in silence meanwhile, and one stream is all there is.
TEST_F(AudioOutputTest, AStreamItsServerMakesWaitIsNoLostDevice) {
  server->startStreamsLate(1450ms);
  auto output = std::make_unique<AudioOutput>(server, renderer);
  renderer.setPlaying(true);
  output->wake();
  const auto start = Clock::now();
  bool lost = false;
  int most = 0;
  auto watch = [&](std::chrono::milliseconds span) {
    for (auto end = Clock::now() + span; Clock::now() < end;) {
      lost = lost || output->soundLost() || output->kind() != OutputKind::Audio;
      most = std::max(most, server->running());
      std::this_thread::sleep_for(5ms);
    }
  };
  watch(1000ms);
  EXPECT_TRUE(soundWithin(renderer, 1500ms)) << "the stream never started";
  server->holdStreams(1500ms);
  watch(1700ms);
  EXPECT_TRUE(soundWithin(renderer, 1000ms)) << "the stream never went on";
  EXPECT_FALSE(lost) << "a waiting stream was told as no sound output";
  EXPECT_EQ(most, 1) << "more than one stream at once";
  EXPECT_EQ(server->opens(), 1);
  const double elapsed = seconds(Clock::now() - start);
  const double rendered = double(renderer.heard() + renderer.silent()) / kSampleRate;
  EXPECT_EQ(renderer.overlaps(), 0u);
  // A clock that stood while the stream waited would have lost about 3 s.
  EXPECT_GT(rendered, elapsed - 0.8) << "the clock stood still while the stream waited";
  EXPECT_LT(rendered, elapsed + 0.1);
}

TEST_F(AudioOutputTest, AnOpenThatHangsLetsTheClockRunInSilenceUntilTheServerAnswers) {
  server->freeze();
  auto output = std::make_unique<AudioOutput>(server, renderer);
  renderer.setPlaying(true);
  output->wake();
  EXPECT_TRUE(waitUntil([&] { return output->soundLost(); }, 1500ms));
  EXPECT_TRUE(waitUntil([&] { return renderer.silent() > kSampleRate / 10; }, 1500ms))
      << "the clock stood still";
  server->thaw();
  EXPECT_TRUE(soundWithin(renderer, 1500ms));
  EXPECT_EQ(renderer.overlaps(), 0u);
}

TEST_F(AudioOutputTest, TeardownLeavesAFrozenServerBehindAndNothingRendersAfterIt) {
  auto output = std::make_unique<AudioOutput>(server, renderer);
  renderer.setPlaying(true);
  output->wake();
  ASSERT_TRUE(soundWithin(renderer, 2000ms));
  server->freeze();
  std::this_thread::sleep_for(100ms);
  const auto start = Clock::now();
  output.reset();
  EXPECT_LT(seconds(Clock::now() - start), 2.5) << "teardown waited for the frozen server";
  const uint64_t rendered = renderer.heard() + renderer.silent();
  server->thaw();  // the driver left behind calls again, and is closed at last
  EXPECT_TRUE(waitUntil([&] { return server->running() == 0; }, 2000ms));
  EXPECT_EQ(renderer.heard() + renderer.silent(), rendered) << "rendered after the teardown";
}

TEST_F(AudioOutputTest, IdleTheCardIsClosedAndPlayingOpensItAgain) {
  auto output = std::make_unique<AudioOutput>(server, renderer);
  renderer.setPlaying(true);
  output->wake();
  ASSERT_TRUE(soundWithin(renderer, 2000ms));
  renderer.setPlaying(false);
  EXPECT_TRUE(waitUntil([&] { return output->asleep() && server->running() == 0; }, 2500ms));
  renderer.setPlaying(true);
  output->wake();
  EXPECT_FALSE(output->asleep());
  EXPECT_TRUE(soundWithin(renderer, 1500ms));
  EXPECT_FALSE(output->soundLost());
  EXPECT_EQ(renderer.consumerChanges(), 0u)
      << "a device just opened threw away what was rendered for it while it opened";
}

}  // namespace
}  // namespace brisola::sequencer
