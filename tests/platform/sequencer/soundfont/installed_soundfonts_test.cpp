// The default SoundFont and the installed ones are found where the system keeps them: in the
// XDG data folders, the user's first, with Debian's SF3 default when it is all there is.
#include "platform/sequencer/soundfont/installed_soundfonts.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/sequencer/engine/preferred_sound.h"
#include "platform/sequencer/engine/synth.h"
#include "tests/support/offline_engine.h"
#include "tests/support/scratch_folder.h"

namespace brisola::sequencer {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the object's life (unset when 'value' is empty).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value.empty()) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value.c_str(), 1);
    }
  }
  ~ScopedEnv() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

struct System {
  const char* name;
  const char* dataHome;            // under the scratch folder; empty: unset
  const char* dataDirs;            // ':'-separated, each under the scratch folder unless relative
  std::vector<const char*> fonts;  // copies of the small GM font, under the scratch folder
  const char* inUse;               // the default played with, under the scratch folder
};

TEST(InstalledSoundFonts, TheDefaultIsTheFirstOfTheXdgDataFoldersAndEveryFontThereIsListed) {
  if (!fs::exists(test::kSmallSoundFont)) GTEST_SKIP() << test::kSmallSoundFont << " is missing";
  const std::vector<System> systems = {
      {"only an SF3 default",
       "home",
       "sys",
       {"sys/sounds/sf3/default-GM.sf3"},
       "sys/sounds/sf3/default-GM.sf3"},
      {"the user's data home before the system's",
       "home",
       "sys",
       {"home/sounds/sf2/TimGM6mb.sf2", "sys/sounds/sf3/default-GM.sf3"},
       "home/sounds/sf2/TimGM6mb.sf2"},
      {"the SF2 default before the SF3 one in a folder",
       "home",
       "sys",
       {"sys/sounds/sf3/default-GM.sf3", "sys/sounds/sf2/default-GM.sf2"},
       "sys/sounds/sf2/default-GM.sf2"},
      {"data folders in their order, a relative one passed over",
       "home",
       "relative:first:sys",
       {"relative/sounds/sf2/FluidR3_GM.sf2", "first/sounds/sf2/FluidR3_GM.sf2",
        "sys/sounds/sf2/default-GM.sf2"},
       "first/sounds/sf2/FluidR3_GM.sf2"},
      {"without XDG_DATA_HOME, ~/.local/share",
       "",
       "sys",
       {"user/.local/share/sounds/sf3/default-GM.sf3", "sys/sounds/sf2/TimGM6mb.sf2"},
       "user/.local/share/sounds/sf3/default-GM.sf3"},
  };
  Synth synth;
  for (const System& system : systems) {
    SCOPED_TRACE(system.name);
    test::ScratchFolder scratch("brisola-fonts");
    const fs::path root = scratch.folder();
    auto inside = [&](const std::string& path) { return (root / path).string(); };
    std::string dataDirs;
    for (std::string rest = system.dataDirs; !rest.empty();) {
      const size_t colon = rest.find(':');
      const std::string entry = rest.substr(0, colon);
      if (!dataDirs.empty()) dataDirs += ':';
      dataDirs += entry == "relative" ? entry : inside(entry);
      rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    ScopedEnv home("HOME", inside("user"));
    ScopedEnv dataHome("XDG_DATA_HOME", *system.dataHome ? inside(system.dataHome) : "");
    ScopedEnv dirs("XDG_DATA_DIRS", dataDirs);
    std::vector<std::string> expectedListed;
    for (const char* font : system.fonts) {
      fs::create_directories((root / font).parent_path());
      fs::copy_file(test::kSmallSoundFont, root / font);
      // Debian's default-GM alternatives stand for the default and are not listed; a
      // relative data folder is no folder.
      const bool relative = std::string(font).rfind("relative/", 0) == 0;
      if (fs::path(font).stem() != "default-GM" && !relative)
        expectedListed.push_back(inside(font));
    }
    std::sort(expectedListed.begin(), expectedListed.end());  // one title: by path

    std::string cause;
    auto sound = loadPreferredSound(synth, "", false, cause);
    ASSERT_NE(sound, nullptr) << cause;
    EXPECT_EQ(sound->path(), inside(system.inUse));

    std::vector<std::string> listed;
    for (const InstalledSoundFont& font : installedSoundFonts()) {
      if (font.path.rfind(root.string(), 0) == 0) listed.push_back(font.path);
    }
    EXPECT_EQ(listed, expectedListed);
  }
}

// Titles stand alone where they are one font's; where fonts share one, each says as little of
// its path as tells it from the others.
TEST(InstalledSoundFonts, CaptionsTellFontsOfOneTitleApartByAsLittleOfTheirPathsAsItTakes) {
  struct Case {
    const char* name;
    std::vector<InstalledSoundFont> fonts;
    std::vector<std::string> captions;
  };
  const std::vector<Case> cases = {
      {"titles of their own",
       {{"/usr/share/sounds/sf2/FluidR3_GM.sf2", "Fluid R3 GM"},
        {"/usr/share/sounds/sf2/TimGM6mb.sf2", "TimGM6mb"}},
       {"Fluid R3 GM", "TimGM6mb"}},
      {"one title, two file names",
       {{"/usr/share/sounds/sf2/FluidR3_GM.sf2", "Fluid R3 GM"},
        {"/usr/share/sounds/sf3/FluidR3_GM.sf3", "Fluid R3 GM"},
        {"/usr/share/sounds/sf2/TimGM6mb.sf2", "TimGM6mb"}},
       {"Fluid R3 GM (FluidR3_GM.sf2)", "Fluid R3 GM (FluidR3_GM.sf3)", "TimGM6mb"}},
      {"one title and file name in two folders",
       {{"/home/u/.local/share/sounds/sf2/GM.sf2", "GM"}, {"/usr/share/sounds/sf3/GM.sf2", "GM"}},
       {"GM (…/sf2/GM.sf2)", "GM (…/sf3/GM.sf2)"}},
      {"folders of one name in two data folders",
       {{"/home/u/.local/share/sounds/sf2/GM.sf2", "GM"},
        {"/usr/share/sounds/sf2/GM.sf2", "GM"},
        {"/usr/share/sounds/sf2/Other.sf2", "GM"}},
       {"GM (…/.local/share/sounds/sf2/GM.sf2)", "GM (/usr/share/sounds/sf2/GM.sf2)",
        "GM (Other.sf2)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(soundFontCaptions(c.fonts), c.captions) << c.name;
}

}  // namespace
}  // namespace brisola::sequencer
