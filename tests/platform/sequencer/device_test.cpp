#include "platform/sequencer/device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/sequencer/engine/engine.h"
#include "tests/platform/sequencer/test_audio.h"
#include "tests/platform/sequencer/test_song.h"
#include "tests/support/config_home.h"
#include "tests/support/scratch_folder.h"

namespace brisola::sequencer {
namespace {

using test::kSmallSoundFont;
using testing::chords;
using testing::TestSong;

class OfflineDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::useOfflineEngine();
    OpenResult opened = Device::open(chords(10));
    ASSERT_EQ(opened.failure, OpenFailure::None) << opened.reason;
    device = std::move(opened.device);
  }
  std::unique_ptr<Device> device;
};

TEST_F(OfflineDeviceTest, OpensStoppedAtTheStartAndPlaysToTheEndByItself) {
  EXPECT_EQ(device->mode(), Mode::Stopped);
  EXPECT_EQ(device->positionMs(), 0u);
  EXPECT_EQ(device->lengthMs(), 10000u);
  advanceOffline(500);  // a stopped device keeps its place
  EXPECT_EQ(device->positionMs(), 0u);

  device->play();
  EXPECT_EQ(device->mode(), Mode::Playing);
  advanceOffline(1000);
  // The clock starts on the synth's next 64-frame block, at most 1.5 ms late.
  EXPECT_GE(device->positionMs(), 998u);
  EXPECT_LE(device->positionMs(), 1000u);
  advanceOffline(8990);
  EXPECT_EQ(device->mode(), Mode::Playing);
  advanceOffline(20);
  EXPECT_EQ(device->mode(), Mode::Stopped);
  EXPECT_EQ(device->positionMs(), 10000u);
  device->play();  // from the end: nothing left to play
  advanceOffline(10);
  EXPECT_EQ(device->mode(), Mode::Stopped);
  EXPECT_EQ(device->positionMs(), 10000u);
}

TEST_F(OfflineDeviceTest, PauseResumeStopAndSeekKeepOrMoveThePosition) {
  device->play();
  advanceOffline(2000);
  device->pause();
  EXPECT_EQ(device->mode(), Mode::Paused);
  const uint32_t paused = device->positionMs();
  advanceOffline(1000);
  EXPECT_EQ(device->positionMs(), paused);

  device->resume();
  EXPECT_EQ(device->mode(), Mode::Playing);
  advanceOffline(1000);
  EXPECT_NEAR(device->positionMs(), paused + 1000.0, 2);

  device->stop();
  EXPECT_EQ(device->mode(), Mode::Stopped);
  const uint32_t stopped = device->positionMs();
  device->resume();  // not paused: nothing happens
  EXPECT_EQ(device->mode(), Mode::Stopped);
  advanceOffline(500);
  EXPECT_EQ(device->positionMs(), stopped);

  device->play();
  advanceOffline(100);
  device->seek(1234);  // while playing: stopped at the target
  EXPECT_EQ(device->mode(), Mode::Stopped);
  EXPECT_EQ(device->positionMs(), 1234u);
  advanceOffline(100);
  EXPECT_EQ(device->positionMs(), 1234u);

  device->seek(99999);
  EXPECT_EQ(device->positionMs(), 10000u);
  device->seek(0);
  EXPECT_EQ(device->positionMs(), 0u);
  EXPECT_EQ(device->mode(), Mode::Stopped);
}

TEST_F(OfflineDeviceTest, PlaysFromAndToAGivenPlace) {
  device->play(3000, 4500);
  EXPECT_EQ(device->positionMs(), 3000u);
  advanceOffline(1400);
  EXPECT_EQ(device->mode(), Mode::Playing);
  advanceOffline(200);
  EXPECT_EQ(device->mode(), Mode::Stopped);
  EXPECT_EQ(device->positionMs(), 4500u);

  device->play(6000, 5000);  // an end before the start: nothing plays
  EXPECT_EQ(device->mode(), Mode::Stopped);
  EXPECT_EQ(device->positionMs(), 6000u);

  device->play(9000, 20000);  // an end past the song: the song's end
  advanceOffline(1100);
  EXPECT_EQ(device->positionMs(), 10000u);
}

TEST_F(OfflineDeviceTest, OneSongAtATime) {
  OpenResult second = Device::open(chords(1));
  EXPECT_EQ(second.failure, OpenFailure::InUse);
  EXPECT_EQ(second.device, nullptr);
  EXPECT_FALSE(second.reason.empty());
  device.reset();
  OpenResult third = Device::open(chords(1));
  EXPECT_EQ(third.failure, OpenFailure::None);
  EXPECT_EQ(third.device->positionMs(), 0u);
}

// The chords' four channels, each its own key: which of them the synth is sent note-ons of.
struct ChannelsStruck {
  uint16_t channels = 0;
  static void observe(void* context, const MidiMessage& message) {
    if ((message.status & 0xF0) == 0x90 && message.data2 != 0)
      static_cast<ChannelsStruck*>(context)->channels |=
          static_cast<uint16_t>(1u << (message.status & 0x0F));
  }
};

TEST_F(OfflineDeviceTest, MuteAndSoloHoldForTheSongOpenAndEachChannelIsSetAlone) {
  ChannelsStruck struck;
  Engine::instance().synth()->setObserver(&ChannelsStruck::observe, &struck);
  const auto strikesOver = [&](uint32_t ms) {
    struck = {};
    advanceOffline(ms);
    return struck.channels;
  };
  device->play();
  EXPECT_EQ(strikesOver(500), 0x000F);
  setChannelMuted(1, true);
  setChannelMuted(3, true);
  setChannelMuted(16, true);  // no such channel: nothing changes
  EXPECT_EQ(mutedChannels(), 0x000A);
  EXPECT_EQ(strikesOver(500), 0x0005);
  setChannelSoloed(0, true);
  EXPECT_EQ(soloedChannels(), 0x0001);
  EXPECT_EQ(strikesOver(500), 0x0001);
  setChannelSoloed(1, true);  // soloed and muted: still not heard
  EXPECT_EQ(strikesOver(500), 0x0001);
  setMutedChannels(0);
  EXPECT_EQ(strikesOver(500), 0x0003);
  setSoloedChannels(0);
  setChannelMuted(2, true);
  setChannelMuted(2, false);
  EXPECT_EQ(strikesOver(500), 0x000F);
  // Another song opened plays every channel.
  setMutedChannels(0x00F0);
  setSoloedChannels(0x0003);
  Engine::instance().synth()->setObserver(nullptr, nullptr);
  device.reset();
  EXPECT_EQ(mutedChannels(), 0);
  EXPECT_EQ(soloedChannels(), 0);
  setMutedChannels(0x0001);  // nothing open: nothing kept
  OpenResult opened = Device::open(chords(2));
  ASSERT_TRUE(opened.device);
  EXPECT_EQ(mutedChannels(), 0);
  EXPECT_EQ(soloedChannels(), 0);
}

TEST_F(OfflineDeviceTest, AnABLoopIsSetEndByEndAndTheSongLoopsBetweenThem) {
  EXPECT_FALSE(loopState().looping);
  setLoopEnd(3000);  // B alone: not yet a loop
  EXPECT_FALSE(loopState().looping);
  setLoopStart(2000);
  LoopState state = loopState();
  EXPECT_EQ(state.startMs, 2000u);
  EXPECT_EQ(state.endMs, 3000u);
  EXPECT_TRUE(state.looping);
  EXPECT_FALSE(state.songStartMs);
  EXPECT_FALSE(state.songLoopInUse);
  device->play();
  advanceOffline(2900);
  EXPECT_NEAR(device->positionMs(), 2900, 2);
  advanceOffline(600);  // 100 ms to B, then 500 from A
  EXPECT_NEAR(device->positionMs(), 2500, 2);
  EXPECT_EQ(device->mode(), Mode::Playing);
  // B set where the song stands loops back at once; A after B is no loop.
  setLoopStart(1000);
  setLoopEnd(device->positionMs());
  EXPECT_NEAR(device->positionMs(), 1000, 2);
  setLoopStart(2600);
  EXPECT_FALSE(loopState().looping);
  clearLoop();
  state = loopState();
  EXPECT_FALSE(state.startMs || state.endMs || state.looping);
  advanceOffline(2000);
  EXPECT_NEAR(device->positionMs(), 3000, 2);
}

TEST(DeviceOpen, TheSongsOwnLoopPointsLoopItWhileRepeatPlaysThisSong) {
  test::useOfflineEngine();
  const Repeat before = repeatSetting();
  setRepeatSetting(Repeat::Off);
  TestSong song;
  for (uint64_t frame = 0; frame < 4 * 44100; frame += 11025)
    song.at(frame, 0x90, 60, 90).at(frame + 9000, 0x80, 60, 0);
  OpenResult opened = Device::open(song.length(4 * 44100).loop(44100, 3 * 44100).done());
  ASSERT_TRUE(opened.device) << opened.reason;
  LoopState state = loopState();
  EXPECT_EQ(state.songStartMs, 1000u);
  EXPECT_EQ(state.songEndMs, 3000u);
  EXPECT_FALSE(state.songLoopInUse);
  setRepeatSetting(Repeat::Song);
  EXPECT_TRUE(loopState().songLoopInUse);
  opened.device->play();
  advanceOffline(3500);
  EXPECT_NEAR(opened.device->positionMs(), 1500, 2);
  // An A-B loop is over the song's own (its end set before where the song is: back at once).
  setLoopStart(200);
  setLoopEnd(400);
  EXPECT_NEAR(opened.device->positionMs(), 200, 2);
  EXPECT_FALSE(loopState().songLoopInUse);
  clearLoop();
  EXPECT_TRUE(loopState().songLoopInUse);
  setRepeatSetting(Repeat::Off);  // through the song's points to its end
  advanceOffline(3900);
  EXPECT_EQ(opened.device->mode(), Mode::Stopped);
  setRepeatSetting(before);
}

TEST(DeviceOpen, FailsWithoutASoundFont) {
  configureEngine({OutputKind::Offline, "/nonexistent/none.sf2", ""});
  OpenResult opened = Device::open(chords(1));
  EXPECT_EQ(opened.failure, OpenFailure::NoSoundFont);
  EXPECT_EQ(opened.device, nullptr);
  EXPECT_NE(opened.reason.find("none.sf2"), std::string::npos) << opened.reason;
  test::useOfflineEngine();
  EXPECT_EQ(Device::open(chords(1)).failure, OpenFailure::None);
}

// The loudest sample of a 16-bit WAV file's data between two times.
int loudestBetween(const std::vector<char>& wav, uint32_t fromMs, uint32_t toMs) {
  int loudest = 0;
  for (size_t i = 44 + fromMs * 176400ull / 1000;
       i + 1 < std::min<size_t>(wav.size(), 44 + toMs * 176400ull / 1000); i += 2) {
    int16_t sample;
    std::memcpy(&sample, wav.data() + i, 2);
    loudest = std::max(loudest, std::abs(int(sample)));
  }
  return loudest;
}

TEST(DeviceOpen, TheSynthGainChangesTheSoundAtOnceAndStaysForLaterSongs) {
  test::ConfigHome config;  // the gain is remembered there
  const brisola::test::ScratchFolder scratch("brisola_engine_gain");
  const std::filesystem::path path = scratch.path("sound.wav");
  configureEngine({OutputKind::Offline, kSmallSoundFont, path.string()});
  const float before = synthGain();
  EXPECT_FLOAT_EQ(before, kStartingGain) << "the player's own";
  {
    OpenResult opened = Device::open(chords(2));
    ASSERT_EQ(opened.failure, OpenFailure::None);
    opened.device->play();
    advanceOffline(1000);
    setSynthGain(before / 4);
    advanceOffline(1000);
  }
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> wav((std::istreambuf_iterator<char>(file)), {});
  const int loud = loudestBetween(wav, 0, 1000), quiet = loudestBetween(wav, 1010, 2000);
  EXPECT_GT(loud, 1000);
  EXPECT_NEAR(double(quiet) / loud, 0.25, 0.05) << loud << " then " << quiet;

  // A rebuilt synth (another configuration) gets the gain too; out of range is clamped.
  test::useOfflineEngine();
  {
    OpenResult opened = Device::open(chords(1));
    ASSERT_EQ(opened.failure, OpenFailure::None);
    EXPECT_FLOAT_EQ(fluid_synth_get_gain(Engine::instance().synth()->fluid()), before / 4);
    for (const float wild : {-1.0f, std::nanf(""), 50.0f}) {
      setSynthGain(wild);
      EXPECT_GE(synthGain(), 0.0f) << wild;
      EXPECT_LE(synthGain(), 10.0f) << wild;
    }
  }
  setSynthGain(before);
  Engine::instance().saveGainNow();
}

TEST(DeviceOpen, WithoutASoundCardTheClockRunsInRealTime) {
  // The player's output: where no audio device opens (as on a machine without a sound card)
  // the engine falls back to the null output, whose clock still runs.
  for (OutputKind kind : {OutputKind::Audio, OutputKind::Null}) {
    configureEngine({kind, kSmallSoundFont, ""});
    OpenResult opened = Device::open(chords(10));
    ASSERT_EQ(opened.failure, OpenFailure::None);
    Device& device = *opened.device;
    device.play();
    // The clock starts once the engine has given up on the card, which a loaded machine may
    // delay; from then on it keeps the wall clock's pace.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (device.positionMs() == 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto since = Clock::now();
    const uint32_t start = device.positionMs();
    ASSERT_GT(start, 0u) << "the clock never started";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const uint32_t advanced = device.positionMs() - start;
    const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since);
    EXPECT_GT(advanced, 250u);
    EXPECT_LE(advanced, static_cast<uint32_t>(wall.count()) + 250u);
    opened.device->stop();
    EXPECT_EQ(opened.device->mode(), Mode::Stopped);
    const uint32_t stopped = opened.device->positionMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(opened.device->positionMs(), stopped);
  }
  test::useOfflineEngine();
}

TEST(DeviceOpen, CommandsWhilePlayingNeverStarveARealTimeOutput) {
  // The null output renders against the wall clock as a sound card would; a command that held
  // the engine for longer than a card's buffer while the song played would show as an
  // underrun.
  configureEngine({OutputKind::Null, kSmallSoundFont, ""});
  OpenResult opened = Device::open(chords(30));
  ASSERT_EQ(opened.failure, OpenFailure::None);
  Device& device = *opened.device;
  device.play();
  for (int i = 0; i < 60; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    switch (i % 4) {
      case 0:
        device.pause();
        break;
      case 1:
        device.resume();
        break;
      case 2:
        device.seek(static_cast<uint32_t>(i * 137 % 20000));
        break;
      case 3:
        device.play();
        break;
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(device.mode(), Mode::Playing);
  // A loaded test machine may hold the thread back once or twice on its own; a command that
  // starves the output does so at every turn.
  EXPECT_LE(Engine::instance().underruns(), 2u);
  device.stop();
  opened.device.reset();
  test::useOfflineEngine();
}

// Run with --gtest_also_run_disabled_tests to measure offline rendering speed.
TEST(DeviceOpen, DISABLED_MeasureOfflineRenderSpeedOfADensePiece) {
  TestSong song;
  // 16 channels, a note on each every 1/16 s, 60 s.
  for (uint8_t channel = 0; channel < 16; ++channel) {
    song.at(0, 0xC0 | channel, channel * 8);
    for (uint64_t frame = channel * 37; frame < 60 * 44100ull; frame += 2756) {
      const uint8_t key = 40 + (frame / 2756 * 7 + channel * 3) % 48;
      song.at(frame, 0x90 | channel, key, 100).at(frame + 8000, 0x80 | channel, key, 0);
    }
  }
  const auto piece = song.length(60 * 44100).done();
  for (int cores : {1, 2, 4}) {
    Synth synth(cores);
    std::string error;
    ASSERT_TRUE(synth.loadSoundFont(kSmallSoundFont, error));
    Scheduler scheduler(synth);
    scheduler.load(piece);
    scheduler.play();
    std::vector<float> left(4096), right(4096);
    const auto start = std::chrono::steady_clock::now();
    while (scheduler.mode() == Mode::Playing) scheduler.render(left.data(), right.data(), 4096);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("[ measure ] 60 s dense piece, %d core(s): %.2f s, %.1fx real time\n", cores,
                seconds, 60.0 / seconds);
  }
}

// The player's start: preload at process start, open the file, play. With the full default
// font (FluidR3, 145 MB) the sound must start within 200 ms.
TEST(DeviceOpen, DISABLED_MeasureStartUpWithTheDefaultSoundFont) {
  configureEngine({OutputKind::Null, "", ""});
  const auto start = std::chrono::steady_clock::now();
  preloadSoundFont();
  OpenResult opened = Device::open(BRISOLA_SOURCE_DIR "/assets/demo.mid");
  ASSERT_EQ(opened.failure, OpenFailure::None) << opened.reason;
  opened.device->play();
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("[ measure ] preload, open and play with the default SoundFont: %.0f ms\n", ms);
  opened.device.reset();
  test::useOfflineEngine();
}

}  // namespace
}  // namespace brisola::sequencer
