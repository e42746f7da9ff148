// Which SoundFont the engine plays with: the fallback among the installed ones, the settings
// file that remembers a choice, and a change of SoundFont while a song plays.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sequencer/device.h"
#include "platform/sequencer/engine/engine.h"
#include "platform/sequencer/engine/preferred_sound.h"
#include "platform/sequencer/settings/sequencer_settings.h"
#include "tests/platform/sequencer/test_audio.h"
#include "tests/platform/sequencer/test_song.h"
#include "tests/support/scratch_folder.h"

namespace brisola::sequencer {
namespace {

namespace fs = std::filesystem;
using test::kSmallSoundFont;
using testing::peak;
using testing::renderMono;
using testing::TestSong;

constexpr const char* kDefaultSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";
constexpr const char* kSf3SoundFont = "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3";

// A scratch folder, and the settings file where the test says (XDG_CONFIG_HOME).
class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config) savedConfig_ = config;
    hadConfig_ = config != nullptr;
  }
  void TearDown() override {
    if (hadConfig_) {
      ::setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    test::useOfflineEngine();
  }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
    return (folder_ / name).string();
  }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // The engine reads its settings from 'name'/brisola/sequencer.conf in the scratch folder.
  std::string useSettingsIn(const std::string& name) {
    ::setenv("XDG_CONFIG_HOME", (folder_ / name).c_str(), 1);
    fs::create_directories(folder_ / name / "brisola");
    return (folder_ / name / "brisola" / "sequencer.conf").string();
  }
  brisola::test::ScratchFolder scratch_{"brisola-soundfont"};
  const fs::path folder_ = scratch_.folder();
  std::string savedConfig_;
  bool hadConfig_ = false;
};

// A damaged or missing preferred SoundFont gives way to the next one installed.
using DefaultSoundFonts = ScratchFolder;
TEST_F(DefaultSoundFonts, TheFirstThatLoadsIsPlayedWithAndTheCauseNamesTheFirstFailure) {
  const std::string damaged = write("damaged.sf2", std::string("RIFF\x04\0\0\0sfbk", 12));
  const std::string song = write("song.mid", std::string("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14));
  const std::string missing = (folder_ / "none.sf2").string();
  struct Row {
    const char* name;
    std::string chosen;
    bool onlyChosen;
    std::vector<std::string> defaults;
    std::string inUse;  // empty: none loads
    std::string cause;
  };
  const std::vector<Row> rows = {
      {"the first default is damaged", "", false, {damaged, kSmallSoundFont}, kSmallSoundFont, ""},
      {"the first default is a MIDI file", "", false, {song, kSmallSoundFont}, kSmallSoundFont, ""},
      {"defaults not installed are passed over",
       "",
       false,
       {missing, kSmallSoundFont},
       kSmallSoundFont,
       ""},
      {"nothing installed", "", false, {missing, missing}, "", noSoundFontInstalledCause()},
      {"installed but damaged",
       "",
       false,
       {missing, damaged},
       "",
       damaged + " is damaged: its contents cannot be read as a SoundFont."},
      {"a chosen font that fails gives way to the defaults",
       missing,
       false,
       {kSmallSoundFont},
       kSmallSoundFont,
       ""},
      {"one named on a command line does not",
       missing,
       true,
       {kSmallSoundFont},
       "",
       missing + " does not exist."},
  };
  Synth synth;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string cause;
    auto sound = loadPreferredSound(synth, row.chosen, row.onlyChosen, cause, row.defaults);
    EXPECT_EQ(sound ? sound->path() : std::string(), row.inUse);
    if (!sound) {
      EXPECT_EQ(cause, row.cause);
    }
  }
}

using SettingsFile = ScratchFolder;
TEST_F(SettingsFile, ItsContentsDecideWhatTheEnginePlaysWith) {
  const std::string song = write("song.mid", std::string("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14));
  struct Row {
    const char* name;
    std::string contents;  // none: no file
    std::string inUse;
    std::string chosen;   // the choice in force, which the menu ticks; empty: the default
    std::string refused;  // a saved font that could not be used, told with its reason
  };
  const std::string gone = "/nowhere/none.sf2";
  std::vector<Row> rows = {
      {"absent", "", kDefaultSoundFont, "", ""},
      {"empty", "\n", kDefaultSoundFont, "", ""},
      {"garbled bytes", std::string("\xff\xfe\0soundfont\0=\x01\n=\n===", 21), kDefaultSoundFont,
       "", ""},
      {"a missing font", "soundfont = " + gone + "\n", kDefaultSoundFont, "", gone},
      {"a font that is not one", "soundfont = " + song + "\n", kDefaultSoundFont, "", song},
      {"a relative path", "soundfont = TimGM6mb.sf2\n", kDefaultSoundFont, "", ""},
      {"a good SF2", "soundfont = " + kSmallSoundFont + "\n", kSmallSoundFont, kSmallSoundFont, ""},
      {"unknown keys, comments, spaces and CRLF",
       "# chosen by hand\r\nreverb = large\r\n\r\n  soundfont\t=  " + kSmallSoundFont +
           "  \r\nchorus=off\r\n",
       kSmallSoundFont, kSmallSoundFont, ""},
      {"the last soundfont line wins",
       "soundfont = " + gone + "\nsoundfont = " + kSmallSoundFont + "\n", kSmallSoundFont,
       kSmallSoundFont, ""},
  };
  if (fs::exists(kSf3SoundFont))
    rows.push_back({"a good SF3", std::string("soundfont = ") + kSf3SoundFont + "\n", kSf3SoundFont,
                    kSf3SoundFont, ""});
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = useSettingsIn("config" + std::to_string(index++));
    if (std::string(row.name) != "absent") std::ofstream(file, std::ios::binary) << row.contents;
    configureEngine({OutputKind::Offline, "", ""});
    OpenResult opened = Device::open(TestSong().at(0, 0xC0, 0).length(1000).done());
    ASSERT_EQ(opened.failure, OpenFailure::None) << opened.reason;
    const Engine::SoundFontState state = Engine::instance().soundFontState();
    EXPECT_EQ(state.inUse, row.inUse);
    EXPECT_EQ(state.chosen, row.chosen);
    EXPECT_EQ(state.failedPath, row.refused);
    EXPECT_EQ(state.failure.empty(), row.refused.empty()) << state.failure;
    // As brisola-mci tells it: the settings file, the font it names and why.
    const std::string told = settingsNotTaken();
    EXPECT_EQ(told.empty(), row.refused.empty()) << told;
    if (!row.refused.empty()) {
      EXPECT_NE(told.find(file), std::string::npos) << told;
      EXPECT_NE(told.find(state.failure), std::string::npos) << told;
    }
  }
  // A FIFO in its place is not waited on.
  ASSERT_EQ(::mkfifo(useSettingsIn("fifo").c_str(), 0600), 0);
  configureEngine({OutputKind::Offline, "", ""});
  std::string reason;
  EXPECT_TRUE(Engine::instance().waitUntilReady(reason)) << reason;
  EXPECT_EQ(Engine::instance().soundFontState().inUse, kDefaultSoundFont);
  // A SoundFont named on the command line wins over the file.
  std::ofstream(useSettingsIn("chosen")) << "soundfont = " << kSf3SoundFont << "\n";
  test::useOfflineEngine();
  EXPECT_TRUE(Engine::instance().waitUntilReady(reason)) << reason;
  EXPECT_EQ(Engine::instance().soundFontState().inUse, kSmallSoundFont);
}

TEST_F(SettingsFile, ARewriteKeepsEveryOtherLineAndAFailedOneLosesNothing) {
  const std::string file = (folder_ / "brisola" / "sequencer.conf").string();
  std::string error;
  // No folder yet: it is made.
  ASSERT_TRUE(writeSequencerSettings(file, {.soundFont = "/fonts/a.sf2"}, error)) << error;
  EXPECT_EQ(read(file), "soundfont = /fonts/a.sf2\n");
  write("brisola/sequencer.conf", "# mine\nreverb = large\nsoundfont = /fonts/a.sf2\nbad line\n");
  ASSERT_TRUE(writeSequencerSettings(file, {.soundFont = "/fonts/b.sf3"}, error)) << error;
  EXPECT_EQ(read(file), "# mine\nreverb = large\nsoundfont = /fonts/b.sf3\nbad line\n");
  EXPECT_EQ(readSequencerSettings(file).soundFont, "/fonts/b.sf3");
  ASSERT_TRUE(writeSequencerSettings(file, {.soundFont = ""}, error))
      << error;  // back to the default
  EXPECT_EQ(read(file), "# mine\nreverb = large\nbad line\n");
  EXPECT_EQ(readSequencerSettings(file).soundFont, "");

  const std::string before = "soundfont = /fonts/kept.sf2\n";
  write("brisola/sequencer.conf", before);
  // A full disk: the write stops after a few bytes.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit tiny = saved;
  tiny.rlim_cur = 8;
  ::setrlimit(RLIMIT_FSIZE, &tiny);
  const bool written =
      writeSequencerSettings(file, {.soundFont = "/fonts/a-much-longer-name.sf2"}, error);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(written);
  EXPECT_NE(error.find(file), std::string::npos) << error;
  EXPECT_EQ(read(file), before);
  // A read-only folder (root writes there all the same).
  if (::geteuid() != 0) {
    fs::permissions(folder_ / "brisola", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(writeSequencerSettings(file, {.soundFont = "/fonts/c.sf2"}, error));
    EXPECT_EQ(read(file), before);
    fs::permissions(folder_ / "brisola", fs::perms::owner_all);
  }
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(folder_ / "brisola"))
    entries += entry.path().filename() != ".sequencer.conf.lock";
  EXPECT_EQ(entries, 1u) << "a temporary file was left behind";
}

TEST(SettingsPath, FollowsXdgConfigHomeElseTheHomeFolder) {
  const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string keep = savedConfig ? savedConfig : "";
  ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
  EXPECT_EQ(sequencerSettingsPath(), "/x/config/brisola/sequencer.conf");
  ::setenv("XDG_CONFIG_HOME", "", 1);
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  if (!home.empty()) {
    EXPECT_EQ(sequencerSettingsPath(), home + "/.config/brisola/sequencer.conf");
  }
  if (savedConfig) {
    ::setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

// Long notes struck again and again on three instruments, so that any moment has some
// sounding and some starting.
std::shared_ptr<const TestSong> ensemble() {
  TestSong song;
  song.at(0, 0xC0, 0).at(0, 0xC1, 48).at(0, 0xC2, 73);
  for (uint64_t at = 0; at < 8 * kSampleRate; at += kSampleRate / 4) {
    for (uint8_t channel = 0; channel < 3; ++channel) {
      const uint8_t key = static_cast<uint8_t>(60 + channel * 5 + (at / kSampleRate) % 5);
      song.at(at, 0x90 | channel, key, 90).at(at + kSampleRate / 5, 0x80 | channel, key, 0);
    }
  }
  return song.length(8 * kSampleRate).done();
}

std::vector<float> renderEngine(size_t frames) {
  std::vector<float> sound;
  Engine::instance().command(
      [&](Scheduler& scheduler) { sound = renderMono(scheduler, frames, {256}); });
  return sound;
}

// The same song through a synth of its own with 'font', playing from 'frame'.
std::vector<float> referenceFrom(const std::shared_ptr<const TestSong>& song,
                                 const std::string& font, uint64_t frame, size_t frames) {
  Synth synth(4);
  std::string error;
  EXPECT_TRUE(synth.loadSoundFont(font, error)) << error;
  synth.keepLoaded(presetsSongCanSelect(*song));
  synth.setGain(synthGain());  // as loud as the engine plays
  Scheduler scheduler(synth);
  scheduler.load(song);
  scheduler.play(frame);
  return renderMono(scheduler, frames, {256});
}

double rmsDifference(const std::vector<float>& a, const std::vector<float>& b) {
  double sum = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(sum / static_cast<double>(std::min(a.size(), b.size())));
}

double rms(const std::vector<float>& a) { return rmsDifference(a, std::vector<float>(a.size())); }

class SoundFontChange : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    settings_ = useSettingsIn("config");
    configureEngine({OutputKind::Offline, "", ""});
  }
  static void choose(const std::string& font) {
    Engine::instance().chooseSoundFont(font);
    Engine::instance().waitForSoundFont();
  }
  std::string settings_;
};

TEST_F(SoundFontChange, WhilePlayingTheSongGoesOnWithTheNewSoundFromWhereItStands) {
  if (!fs::exists(kSf3SoundFont)) GTEST_SKIP() << "no SF3 SoundFont installed";
  choose(kSmallSoundFont);
  auto song = ensemble();
  OpenResult opened = Device::open(song);
  ASSERT_EQ(opened.failure, OpenFailure::None) << opened.reason;
  opened.device->play();
  renderEngine(kSampleRate);  // one second with the old font
  const SynthSound* old = Engine::instance().synth()->sound();

  choose(kSf3SoundFont);
  const Engine::SoundFontState state = Engine::instance().soundFontState();
  EXPECT_EQ(state.inUse, kSf3SoundFont);
  EXPECT_EQ(state.failure, "");
  EXPECT_NE(Engine::instance().synth()->sound(), old);
  EXPECT_EQ(opened.device->mode(), Mode::Playing);
  const uint64_t frame = Engine::instance().scheduler()->frame();
  EXPECT_GE(frame, kSampleRate);
  const size_t frames = 2 * kSampleRate;
  const auto after = renderEngine(frames);
  const auto withNew = referenceFrom(song, kSf3SoundFont, frame, frames);
  const auto withOld = referenceFrom(song, kSmallSoundFont, frame, frames);
  ASSERT_GT(rms(withNew), 0.01);
  // The same sound as a song started with the new font there, and not the old font's. The
  // reference synth has rendered a little silence before (its chorus is elsewhere in its
  // sweep), hence the tolerance.
  EXPECT_LT(rmsDifference(after, withNew), rms(withNew) * 0.1);
  EXPECT_GT(rmsDifference(after, withOld), rms(withNew) * 0.5);
  // Remembered for the next start.
  EXPECT_EQ(readSequencerSettings(settings_).soundFont, kSf3SoundFont);
  opened.device.reset();
}

// A chord held across the change goes on with the new sound: no silence where the music has
// none, and nothing struck twice or left sounding after the chord ends.
TEST_F(SoundFontChange, AChordHeldAcrossTheChangeGoesOnWithoutAGap) {
  choose("/usr/share/sounds/sf2/FluidR3_GM.sf2");
  TestSong chord;
  chord.at(0, 0xC0, 19).at(0, 0xB0, 64, 127);  // an organ, the pedal down
  for (uint8_t key : {60, 64, 67}) chord.at(0, 0x90, key, 100);
  chord.at(kSampleRate / 2, 0x80, 64, 0);  // one key up: the pedal holds it
  for (uint8_t key : {60, 67}) chord.at(3 * kSampleRate, 0x80, key, 0);
  chord.at(3 * kSampleRate, 0xB0, 64, 0);
  OpenResult opened = Device::open(chord.length(8 * kSampleRate).done());
  ASSERT_EQ(opened.failure, OpenFailure::None) << opened.reason;
  opened.device->play();
  renderEngine(kSampleRate + 123);
  choose(kSmallSoundFont);
  const auto held = renderEngine(kSampleRate);
  size_t quiet = 0, longestQuiet = 0;
  for (float sample : held) {
    quiet = std::abs(sample) < 1e-3f ? quiet + 1 : 0;
    longestQuiet = std::max(longestQuiet, quiet);
  }
  EXPECT_LT(longestQuiet, kSampleRate / 100) << "a gap of " << longestQuiet << " frames";
  renderEngine(3 * kSampleRate);  // the chord and its pedal end at 3 s
  EXPECT_EQ(opened.device->mode(), Mode::Playing);
  EXPECT_EQ(fluid_synth_get_active_voice_count(Engine::instance().synth()->fluid()), 0)
      << "a note left sounding";
  opened.device.reset();
}

// The SoundFont in use chosen again, by its name or as the default it is, is not loaded again.
TEST_F(SoundFontChange, ChoosingTheSoundFontInUseChangesNothingButTheChoice) {
  std::string firstDefault;
  for (const std::string& font : defaultSoundFonts())
    if (firstDefault.empty() && fs::exists(font)) firstDefault = font;
  ASSERT_FALSE(firstDefault.empty());
  for (const auto& [playing, chosen] :
       {std::pair{std::string(kSmallSoundFont), std::string(kSmallSoundFont)},
        std::pair{firstDefault, std::string()}}) {
    SCOPED_TRACE(playing + " chosen as \"" + chosen + "\"");
    choose(playing);
    OpenResult opened = Device::open(ensemble());
    ASSERT_EQ(opened.failure, OpenFailure::None) << opened.reason;
    opened.device->play();
    renderEngine(kSampleRate / 4);
    const SynthSound* sound = Engine::instance().synth()->sound();
    choose(chosen);
    EXPECT_EQ(Engine::instance().synth()->sound(), sound) << "loaded again";
    EXPECT_EQ(Engine::instance().soundFontState().chosen, chosen);
    EXPECT_EQ(readSequencerSettings(settings_).soundFont, chosen);
    opened.device.reset();
  }
}

TEST_F(SoundFontChange, TheNewSoundPlaysAsLoudAsTheVolumeSet) {
  choose(kSmallSoundFont);
  setSynthGain(0.05f);
  OpenResult opened = Device::open(ensemble());
  ASSERT_EQ(opened.failure, OpenFailure::None) << opened.reason;
  opened.device->play();
  renderEngine(kSampleRate / 4);
  choose("/usr/share/sounds/sf2/FluidR3_GM.sf2");
  EXPECT_FLOAT_EQ(fluid_synth_get_gain(Engine::instance().synth()->fluid()), 0.05f);
  setSynthGain(kStartingGain);
  opened.device.reset();
}

TEST_F(SoundFontChange, ABadChoiceLeavesTheCurrentOnePlayingAndIsNotRemembered) {
  choose(kSmallSoundFont);
  const std::string remembered = read(settings_);
  auto song = ensemble();
  OpenResult opened = Device::open(song);
  ASSERT_EQ(opened.failure, OpenFailure::None) << opened.reason;
  opened.device->play();
  renderEngine(kSampleRate / 2);
  const std::string empty = write("empty.sf2", "");
  choose(empty);
  const Engine::SoundFontState state = Engine::instance().soundFontState();
  EXPECT_EQ(state.inUse, kSmallSoundFont);
  EXPECT_EQ(state.failedPath, empty);
  EXPECT_EQ(state.failure, empty + " is empty.");
  EXPECT_EQ(read(settings_), remembered);
  EXPECT_GT(peak(renderEngine(kSampleRate), 0, kSampleRate), 0.05f);
  opened.device.reset();
}

// A settings file that cannot be read (a folder in its place, which stops root too) is never
// written over: the choice plays, is told as not remembered, and holds for an engine built
// again at the same place.
TEST_F(SoundFontChange, AChoiceTheFileCannotTakeHoldsForTheProgramsLifeAndIsToldSo) {
  fs::create_directories(settings_);
  std::string reason;
  ASSERT_TRUE(Engine::instance().waitUntilReady(reason)) << reason;
  EXPECT_NE(settingsNotTaken().find("The settings file " + settings_ + " is a folder."),
            std::string::npos)
      << settingsNotTaken();
  choose(kSmallSoundFont);
  const Engine::SoundFontState state = Engine::instance().soundFontState();
  EXPECT_EQ(state.inUse, kSmallSoundFont);
  EXPECT_EQ(state.failure, "");
  EXPECT_NE(state.notRemembered.find(settings_ + " is a folder. It is left as it is."),
            std::string::npos)
      << state.notRemembered;
  EXPECT_TRUE(fs::is_directory(settings_));
  configureEngine({OutputKind::Offline, "", "", true});  // other options: built again
  ASSERT_TRUE(Engine::instance().waitUntilReady(reason)) << reason;
  EXPECT_EQ(Engine::instance().soundFontState().inUse, kSmallSoundFont);
  EXPECT_EQ(Engine::instance().soundFontState().chosen, kSmallSoundFont);
}

TEST_F(SoundFontChange, ChoicesMadeFasterThanTheyLoadEndWithTheLastAndNoStuckNote) {
  auto song = ensemble();
  OpenResult opened = Device::open(song);
  ASSERT_EQ(opened.failure, OpenFailure::None) << opened.reason;
  opened.device->play();
  for (const std::string& font : {std::string("/usr/share/sounds/sf2/FluidR3_GM.sf2"),
                                  std::string(kSf3SoundFont), std::string(), kSmallSoundFont}) {
    Engine::instance().chooseSoundFont(font);
    renderEngine(kSampleRate / 20);  // the old sound plays on meanwhile
  }
  Engine::instance().waitForSoundFont();
  EXPECT_EQ(Engine::instance().soundFontState().inUse, kSmallSoundFont);
  EXPECT_EQ(readSequencerSettings(settings_).soundFont, kSmallSoundFont);
  // Stopped, nothing rings on: no note of any sound was left behind.
  opened.device->stop();
  const auto tail = renderEngine(kSampleRate / 2);
  EXPECT_LT(peak(tail, 0, tail.size()), 1e-4f);
  EXPECT_EQ(fluid_synth_get_active_voice_count(Engine::instance().synth()->fluid()), 0);
  opened.device.reset();
}

}  // namespace
}  // namespace brisola::sequencer
