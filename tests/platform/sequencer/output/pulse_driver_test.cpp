// The sound server's stream, the first of the backends, as the engine plays a song through it.
// Runs inside hear_test.sh, which starts a private PulseAudio server with a null sink and
// listens to it; skipped elsewhere.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/sequencer/device.h"
#include "platform/sequencer/engine/engine.h"
#include "tests/platform/sequencer/test_audio.h"

namespace brisola::sequencer {
namespace {

using namespace std::chrono_literals;
using test::kSmallSoundFont;

class PulseDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("BRISOLA_HEAR_TEST")) GTEST_SKIP() << "runs inside hear_test.sh only";
    configureEngine({OutputKind::Audio, kSmallSoundFont, ""});
    OpenResult opened = Device::open(BRISOLA_SOURCE_DIR "/assets/demo.mid");
    ASSERT_EQ(opened.failure, OpenFailure::None) << opened.reason;
    device = std::move(opened.device);
    ASSERT_EQ(Engine::instance().activeOutput(), OutputKind::Audio) << "no audio device opened";
  }
  void TearDown() override {
    device.reset();
    test::useOfflineEngine();
  }
  std::unique_ptr<Device> device;
};

TEST_F(PulseDriverTest, PlaysTheSongThroughTheSoundCard) {
  device->play();
  std::this_thread::sleep_for(3s);
  // The device's clock is the sound card's: it ran for about the time that passed.
  EXPECT_GT(device->positionMs(), 2500u);
  EXPECT_LT(device->positionMs(), 3500u);
  EXPECT_EQ(device->mode(), Mode::Playing);
  device->stop();
  EXPECT_EQ(Engine::instance().activeOutput(), OutputKind::Audio);
}

TEST_F(PulseDriverTest, TheDeviceSleepsWhileNothingPlaysAndWakesToPlay) {
  device->play();
  std::this_thread::sleep_for(500ms);
  device->pause();
  const uint32_t paused = device->positionMs();
  std::this_thread::sleep_for(3s);
  EXPECT_TRUE(Engine::instance().audioDeviceAsleep()) << "idle for three seconds";
  EXPECT_EQ(device->positionMs(), paused);
  device->resume();
  EXPECT_FALSE(Engine::instance().audioDeviceAsleep());
  std::this_thread::sleep_for(1s);
  EXPECT_GT(device->positionMs(), paused + 700) << "the woken device drives the clock";
  EXPECT_EQ(Engine::instance().activeOutput(), OutputKind::Audio);
  device->stop();
}

TEST_F(PulseDriverTest, TheClockGoesOnWhenTheDeviceFailsMidSongAndTheSoundComesBack) {
  device->play(10000);
  std::this_thread::sleep_for(300ms);
  Engine::instance().simulateAudioDeviceFailure();
  uint32_t last = device->positionMs();
  const uint32_t atFailure = last;
  bool silent = false;
  for (int i = 0; i < 100; ++i) {  // 2 s
    std::this_thread::sleep_for(20ms);
    const uint32_t now = device->positionMs();
    ASSERT_GE(now, last) << "the position went back";
    last = now;
    silent = silent || soundOutputLost();
  }
  EXPECT_TRUE(silent) << "the failure was never noticed";
  EXPECT_FALSE(soundOutputLost());
  EXPECT_EQ(Engine::instance().activeOutput(), OutputKind::Audio) << "the device was not reopened";
  // The stall is noticed within half a second, and the clock kept real time throughout.
  EXPECT_GT(last, atFailure + 1300);
  EXPECT_EQ(device->mode(), Mode::Playing);
  device->stop();
  EXPECT_EQ(device->mode(), Mode::Stopped);
}

}  // namespace
}  // namespace brisola::sequencer
