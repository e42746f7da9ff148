// Every test program runs with a settings folder of its own (XDG_CONFIG_HOME), made fresh
// before main() and removed when the program ends: Qt's file dialogs keep their history
// there (QtProject.conf) and the sound server's client library its cookie, so nothing a
// test does reaches the user's own ~/.config. A test that wants a settings file of its own
// still makes one with ConfigHome.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

class OwnConfigHome {
 public:
  OwnConfigHome() : owner_(::getpid()) {
    std::error_code error;
    std::string pattern =
        (std::filesystem::temp_directory_path(error) / "brisola-test-config-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ::abort();  // no test may run on the user's
    folder_ = pattern;
    ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
  }
  ~OwnConfigHome() {
    // A forked child that ends through exit() must not take its parent's folder with it.
    if (::getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  OwnConfigHome(const OwnConfigHome&) = delete;
  OwnConfigHome& operator=(const OwnConfigHome&) = delete;

 private:
  pid_t owner_;
  std::filesystem::path folder_;
};

const OwnConfigHome ownConfigHome;

}  // namespace
