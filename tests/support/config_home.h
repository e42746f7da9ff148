#pragma once
// Points XDG_CONFIG_HOME at a scratch folder of the test's own for the object's life, so
// that what the test writes in the sequencer's settings never reaches the user's file, and
// gives the previous value back after. The test's own thread.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/scratch_folder.h"

namespace brisola::test {

class ConfigHome {
 public:
  ConfigHome() : folder_("brisola-config") {
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) saved_ = config;
    ::setenv("XDG_CONFIG_HOME", folder_.folder().c_str(), 1);
    std::filesystem::create_directories(folder_.folder() / "brisola");
  }
  ~ConfigHome() {
    if (saved_) {
      ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
  }
  ConfigHome(const ConfigHome&) = delete;
  ConfigHome& operator=(const ConfigHome&) = delete;

  // The sequencer's settings file in it.
  std::string settingsFile() const { return folder_.path("brisola/sequencer.conf"); }

 private:
  ScratchFolder folder_;
  std::optional<std::string> saved_;
};

}  // namespace brisola::test
