#pragma once
// A JACK server of the test's own: jackd with its dummy driver (no sound card), under a server
// name of the test process's own, which every client of the process finds through
// JACK_DEFAULT_SERVER. The test's own thread.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/sequencer/output/jack_driver.h"

namespace brisola::test {

// jackd with the dummy driver under a name of the test's own, which every client of this
// process finds through JACK_DEFAULT_SERVER. Ended by its pid, as it ends normally: JACK keeps
// a machine-wide table of a few servers, and a server killed outright holds its row until one
// of its name starts again (which the test that kills it does).
class OwnJackServer {
 public:
  OwnJackServer() : name_("brisola-test-" + std::to_string(::getpid())) {
    ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
  }
  ~OwnJackServer() { stop(); }

  static bool installed() {
    for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
      if (::access((std::string(folder) + "jackd").c_str(), X_OK) == 0) return true;
    return false;
  }

  bool start(int rate) {
    const std::string rateText = std::to_string(rate);
    std::vector<std::string> words = {"jackd", "-n",     name_, "-d", "dummy",
                                      "-r",    rateText, "-p",  "256"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // Forked rather than spawned, so that the server ends with the test even when the test is
    // killed or aborts (a sanitizer's report): left running, it would hold a row of JACK's
    // table of servers, which has only a few, and later tests' servers would find none free.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) {
      pid_ = 0;
      return false;
    }
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(127);  // the test ended before the line above
      const int quiet = ::open("/dev/null", O_WRONLY);
      ::dup2(quiet, 1);
      ::dup2(quiet, 2);
      ::execvp("jackd", argv.data());
      ::_exit(127);
    }
    for (int tries = 0; tries < 1000; ++tries) {
      if (sequencer::jackServerAnswers()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Sends 'signal' and goes on (SIGSTOP, SIGCONT).
  void signal(int signal) {
    if (pid_ != 0) ::kill(pid_, signal);
  }

  void stop(int signal = SIGTERM) {
    if (pid_ == 0) return;
    ::kill(pid_, signal);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  std::string name_;
  pid_t pid_ = 0;
};

}  // namespace brisola::test
