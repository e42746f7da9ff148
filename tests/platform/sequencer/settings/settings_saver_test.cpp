// The saver that spaces the settings file's writes out: a slider's many changes make one write
// of the last, after a quiet spell or when the saver goes.
#include "platform/sequencer/settings/settings_saver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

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

}  // namespace
}  // namespace brisola::sequencer
