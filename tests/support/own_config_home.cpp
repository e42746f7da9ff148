// Every test program runs with a settings folder of its own (XDG_CONFIG_HOME), made fresh
// before main() and removed when the program ends: Qt's file dialogs keep their history
// there (QtProject.conf) and the sound server's client library its cookie, so nothing a
// test does reaches the user's own ~/.config. A test that wants a settings file of its own
// still makes one with ConfigHome.
//
// Nor does a test that opens a real audio device play into the user's sound server: the
// run-time folder (XDG_RUNTIME_DIR, where a desktop's PulseAudio and PipeWire have their
// sockets) is the program's own too, and PULSE_SERVER names a socket in it where nothing
// listens, so the device opens ALSA's, or none. hear_test.sh (BRISOLA_HEAR_TEST) gives the
// program a sound server of its own to play into, and that one is kept.
#include <stdlib.h>
#include <sys/stat.h>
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
        (std::filesystem::temp_directory_path(error) / "brisola-test-home-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ::abort();  // no test may run on the user's
    folder_ = pattern;
    const std::string config = (folder_ / "config").string();
    const std::string run = (folder_ / "run").string();
    if (::mkdir(config.c_str(), 0700) != 0 || ::mkdir(run.c_str(), 0700) != 0) ::abort();
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    if (std::getenv("BRISOLA_HEAR_TEST") == nullptr) {
      ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
      ::setenv("PULSE_SERVER", ("unix:" + run + "/no-sound-server").c_str(), 1);
    }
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
