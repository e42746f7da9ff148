// The saver that spaces the settings file's writes out: a slider's many changes make one write
// of the last, after a quiet spell or when the saver goes.
#include "platform/sequencer/settings/settings_saver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/config_home.h"

namespace brisola::sequencer {
namespace {

TEST(SettingsSaver, ManyChangesInAQuietSpellMakeOneWriteOfTheLast) {
  test::ConfigHome config;
  const std::string file = config.settingsFile();
  {
    SettingsSaver saver(std::chrono::hours(1));
    for (int step = 0; step <= 100; ++step) saver.save(file, {.volume = step / 100.0f});
    EXPECT_EQ(saver.writes(), 0u) << "a slider being dragged";
    EXPECT_FALSE(std::filesystem::exists(file));
  }  // the program ends: what is pending is written
  EXPECT_EQ(readSequencerSettings(file).volume, 1.0f);

  SettingsSaver saver(std::chrono::milliseconds(20));
  saver.save(file, {.volume = 0.3f});
  saver.save(file, {.volume = 0.4f});
  for (int wait = 0; wait < 500 && saver.writes() == 0; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(saver.writes(), 1u) << "written by itself once the changes stop";
  EXPECT_EQ(readSequencerSettings(file).volume, 0.4f);
  saver.flush();  // nothing pending: returns at once
  EXPECT_EQ(saver.writes(), 1u);
}

// Each write that fails is told as it fails, and the one made as the saver goes says so. While
// another program holds the file's lock, that one gives up within a second or two: the
// program's end is not held up for long.
TEST(SettingsSaver, AFailedWriteIsToldAndOneAtTheEndWaitsForTheLockBriefly) {
  test::ConfigHome config;
  const std::string file = config.settingsFile();
  struct Told {
    std::string reason;
    bool atEnd;
  };
  std::vector<Told> told;
  const auto tell = [&](const std::string& reason, bool atEnd) { told.push_back({reason, atEnd}); };

  std::filesystem::create_directories(file);  // a folder in its place
  {
    SettingsSaver saver(std::chrono::milliseconds(1), SettingsSaver::Quiet::AfterLastChange, tell);
    saver.save(file, {.volume = 0.3f});
    saver.flush();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].reason.find("is a folder"), std::string::npos) << told[0].reason;
    EXPECT_FALSE(told[0].atEnd);
  }
  EXPECT_EQ(told.size(), 1u) << "nothing left to write at the end";
  std::filesystem::remove(file);

  told.clear();
  const std::string lockFile = std::filesystem::path(file).parent_path() / ".sequencer.conf.lock";
  const int held = ::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);  // another program's, as flock tells descriptors apart
  const auto start = std::chrono::steady_clock::now();
  {
    SettingsSaver saver(std::chrono::hours(1), SettingsSaver::Quiet::AfterLastChange, tell);
    saver.save(file, {.speed = 1250000});
  }  // the program ends
  const auto waited = std::chrono::steady_clock::now() - start;
  ::close(held);
  EXPECT_LT(waited, std::chrono::seconds(3));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].atEnd);
  EXPECT_NE(told[0].reason.find("held by another writer"), std::string::npos) << told[0].reason;
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace brisola::sequencer
