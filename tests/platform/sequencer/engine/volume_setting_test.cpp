// The settings the engine takes from its settings file and remembers there: what a file's
// volume, speed, transpose and repeat give the engine, and changes written off the caller's
// thread. How each key is read and written is the settings file's test (settings/).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/sequencer/device.h"
#include "platform/sequencer/engine/engine.h"
#include "platform/sequencer/settings/settings_rewrite.h"
#include "platform/sequencer/settings/settings_saver.h"
#include "tests/platform/sequencer/test_song.h"
#include "tests/support/config_home.h"
#include "tests/support/offline_engine.h"
#include "tests/support/row_name.h"

namespace brisola::sequencer {
namespace {

using testing::TestSong;

std::string contentsOf(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The gain once the engine has started and read the settings file (off the caller's thread).
float startedGain() {
  std::string reason;
  EXPECT_TRUE(Engine::instance().waitUntilReady(reason)) << reason;
  return synthGain();
}

struct VolumeRow {
  const char* name;
  const char* contents;  // null: no file
  float gain;
};

const VolumeRow kVolumeRows[] = {
    {"absent", nullptr, kStartingGain},
    {"no volume line", "soundfont = /fonts/a.sf2\n", kStartingGain},
    {"a word", "volume = loud\n", kStartingGain},
    {"a number with more after it", "volume = 0.5x\n", kStartingGain},
    {"a decimal comma", "volume = 0,5\n", kStartingGain},
    {"empty", "volume =\n", kStartingGain},
    {"not a number", "volume = nan\n", kStartingGain},
    {"infinite", "volume = inf\n", kStartingGain},
    {"below the range", "volume = -0.1\n", kStartingGain},
    {"above the range", "volume = 10.5\n", kStartingGain},
    {"garbled bytes", "volume = \xff\xfe\x01\n", kStartingGain},
    {"good", "volume = 0.05\n", 0.05f},
    {"silent", "volume = 0\n", 0.0f},
    {"the top of the range", "volume = 10\n", 10.0f},
    {"spaces, CRLF and other keys", "# mine\r\nreverb = large\r\n  volume\t=  0.7  \r\n", 0.7f},
    {"a bad line after a good one leaves the good one", "volume = 0.3\nvolume = loud\n", 0.3f},
};

class VolumeInTheFile : public ::testing::TestWithParam<VolumeRow> {};

// The engine starts with the file's volume, also under a SoundFont named on the command line
// (as brisola-mci --soundfont runs it), and plays with it.
TEST_P(VolumeInTheFile, GivesTheEngineItsGainAtStart) {
  const VolumeRow& row = GetParam();
  test::ConfigHome config;
  if (row.contents) std::ofstream(config.settingsFile(), std::ios::binary) << row.contents;
  test::useOfflineEngine();
  EXPECT_FLOAT_EQ(startedGain(), row.gain);
  OpenResult opened = Device::open(TestSong().at(0, 0xC0, 0).length(1000).done());
  ASSERT_EQ(opened.failure, OpenFailure::None) << opened.reason;
  EXPECT_FLOAT_EQ(fluid_synth_get_gain(Engine::instance().synth()->fluid()), row.gain);
  opened.device.reset();
  EXPECT_EQ(contentsOf(config.settingsFile()), row.contents ? row.contents : "")
      << "reading writes nothing";
}

INSTANTIATE_TEST_SUITE_P(Rows, VolumeInTheFile, ::testing::ValuesIn(kVolumeRows), test::rowName);

// The engine starts with the file's speed, transpose and repeat, and remembers what is set.
TEST(PlayingSettings, TheEngineStartsWithThemAndRemembersChanges) {
  test::ConfigHome config;
  std::ofstream(config.settingsFile()) << "speed = 1.25\ntranspose = 5\nrepeat = song\n";
  test::useOfflineEngine();
  std::string reason;
  ASSERT_TRUE(Engine::instance().waitUntilReady(reason)) << reason;
  EXPECT_EQ(playbackSpeed(), 1250000u);
  EXPECT_EQ(transposition(), 5);
  EXPECT_EQ(repeatSetting(), Repeat::Song);
  OpenResult opened = Device::open(TestSong().at(0, 0xC0, 0).length(1000).done());
  ASSERT_EQ(opened.failure, OpenFailure::None) << opened.reason;
  EXPECT_EQ(Engine::instance().scheduler()->speed(), 1250000u);
  EXPECT_EQ(Engine::instance().scheduler()->transpose(), 5);
  setPlaybackSpeed(9000000);  // clamped
  setTransposition(-20);
  setRepeatSetting(Repeat::Off);
  EXPECT_EQ(Engine::instance().scheduler()->speed(), kFastestSpeed);
  EXPECT_EQ(Engine::instance().scheduler()->transpose(), -12);
  opened.device.reset();
  Engine::instance().saveControlsNow();
  EXPECT_EQ(contentsOf(config.settingsFile()), "speed = 4\ntranspose = -12\nrepeat = off\n");
  setPlaybackSpeed(kNormalSpeed);
  setTransposition(0);
  Engine::instance().saveControlsNow();
}

// The device's gain is the one written: a change reaches the file with the SoundFont choice
// kept, and a later start (another settings place, then this one again) reads it back.
TEST(VolumeSetting, TheDevicesGainIsRememberedForTheNextStart) {
  test::ConfigHome config;
  std::ofstream(config.settingsFile()) << "soundfont = /fonts/a.sf2\n";
  test::useOfflineEngine();
  const auto start = std::chrono::steady_clock::now();
  for (int step = 1; step <= 50; ++step) setSynthGain(step / 100.0f);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
      << "changes return without waiting for the disk";
  Engine::instance().saveGainNow();
  EXPECT_EQ(contentsOf(config.settingsFile()), "soundfont = /fonts/a.sf2\nvolume = 0.5\n");
  {
    test::ConfigHome elsewhere;
    test::useOfflineEngine();
    EXPECT_FLOAT_EQ(startedGain(), kStartingGain);
  }
  test::useOfflineEngine();
  EXPECT_FLOAT_EQ(startedGain(), 0.5f);
  setSynthGain(kStartingGain);
  Engine::instance().saveGainNow();
}

// A volume set over the media controls while the file cannot be read (too large to be a
// settings file, which stops root too) leaves every byte of it as it was, plays on at the
// volume set, and says why it is not remembered.
TEST(VolumeSetting, AFileThatCannotBeReadIsNotWrittenOverAndTheVolumeHoldsAllTheSame) {
  test::ConfigHome config;
  std::string huge = "soundfont = /fonts/a.sf2\nvolume = 0.05\n";
  while (huge.size() <= kMaxSettingsFileBytes) huge += "# padding\n";
  std::ofstream(config.settingsFile(), std::ios::binary) << huge;
  test::useOfflineEngine();
  EXPECT_FLOAT_EQ(startedGain(), kStartingGain) << "refused whole, never read in part";
  setSynthGain(0.37f);
  Engine::instance().saveGainNow();
  EXPECT_TRUE(contentsOf(config.settingsFile()) == huge) << "the file was written over";
  EXPECT_NE(
      Engine::instance().volumeNotRemembered().find(config.settingsFile() + " is larger than"),
      std::string::npos)
      << Engine::instance().volumeNotRemembered();
  EXPECT_FLOAT_EQ(synthGain(), 0.37f);
  OpenResult opened = Device::open(TestSong().at(0, 0xC0, 0).length(1000).done());
  ASSERT_EQ(opened.failure, OpenFailure::None) << opened.reason;
  EXPECT_FLOAT_EQ(fluid_synth_get_gain(Engine::instance().synth()->fluid()), 0.37f);
  opened.device.reset();
  setSynthGain(kStartingGain);
  Engine::instance().saveGainNow();
}

// A disk that does not answer: every save stops once it holds the file's lock, until the test
// lets it go.
std::atomic<bool> holdSaves{false};
std::atomic<bool> saveHeld{false};
void holdAtTheLock(RewriteStep step) {
  if (step != RewriteStep::Locked) return;
  saveHeld = true;
  while (holdSaves) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// While a save waits on the disk, what the UI thread calls returns: the volume set and read,
// a SoundFont chosen. (Were any of them to wait for the disk, the test would never end.)
TEST(VolumeSetting, ASaveHeldUpOnTheDiskHoldsUpNoCallOfTheUiThread) {
  test::ConfigHome config;
  std::ofstream(config.settingsFile()) << "# mine\n";
  test::useOfflineEngine();
  std::string reason;
  ASSERT_TRUE(Engine::instance().waitUntilReady(reason)) << reason;
  holdSaves = true;
  setRewriteHook(holdAtTheLock);
  SettingsSaver other(std::chrono::milliseconds(1));  // another writer, stuck on the disk
  other.save(config.settingsFile(), {.volume = 0.9f});
  while (!saveHeld) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  setSynthGain(0.3f);
  EXPECT_FLOAT_EQ(synthGain(), 0.3f);
  Engine::instance().chooseSoundFont(test::kSmallSoundFont);
  EXPECT_EQ(contentsOf(config.settingsFile()), "# mine\n") << "nothing is written meanwhile";

  holdSaves = false;
  other.flush();
  Engine::instance().waitForSoundFont();
  Engine::instance().saveGainNow();
  setRewriteHook(nullptr);
  EXPECT_EQ(Engine::instance().soundFontState().notRemembered, "");
  EXPECT_EQ(contentsOf(config.settingsFile()),
            "# mine\nvolume = 0.3\nsoundfont = " + test::kSmallSoundFont + "\n")
      << "the held save went first, then the others, each onto what it left";
  setSynthGain(kStartingGain);
  Engine::instance().saveGainNow();
}

}  // namespace
}  // namespace brisola::sequencer
