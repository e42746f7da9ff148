#pragma once
// What the window's tests share: the real player and sequencer on the offline output, a
// folder of the test's own for its songs, the command strings the window sends (through the
// trace) and the window itself, started as if from the command line. The test's own thread.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/file_arguments.h"
#include "platform/kernel/command_line.h"
#include "platform/mci/mci.h"
#include "tests/support/offline_engine.h"
#include "tests/support/scratch_folder.h"
#include "window/frmmain.h"

namespace brisola::test {

class WindowFixture : public ::testing::Test {
 protected:
  // 'prefix' names the test's folder under the system's temporary folder.
  explicit WindowFixture(const std::string& prefix) : scratch_(prefix) {}

  static void SetUpTestSuite() { useOfflineEngine(); }

  void SetUp() override {
    mci::setTraceSink([this](const mci::TraceEntry& entry) {
      if (!quiet_) trace_.push_back(entry.command);
    });
  }

  void TearDown() override {
    window_.reset();
    mci::setTraceSink({});
    char nothing[1];
    mciSendStringA("close midifile", nothing, 0, 0);
  }

  // Starts the program's window as if given these arguments after the program's name.
  void start(const std::vector<std::string>& arguments) {
    window_.reset();
    trace_.clear();
    std::vector<const char*> argv{"brisola"};
    for (const auto& argument : arguments) argv.push_back(argument.c_str());
    kernel::setCommandLine(static_cast<int>(argv.size()), argv.data());
    window_ =
        std::make_unique<frmmain>(desktop::filesFromArguments(kernel::commandLineArgumentList()));
    window_->show();
  }

  // Runs the event loop until 'done' holds; false when it still does not after the time.
  bool waitFor(const std::function<bool()>& done, int timeoutMs = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > timeoutMs) return false;
      QTest::qWait(2);
    }
    return true;
  }

  // How many times the window has sent 'command' since it started.
  int count(const std::string& command) const {
    return static_cast<int>(std::count(trace_.begin(), trace_.end(), command));
  }

  ScratchFolder scratch_;
  const std::filesystem::path dir_ = scratch_.folder();
  std::vector<std::string> trace_;
  bool quiet_ = false;  // while set, what is sent is left out of the trace
  std::unique_ptr<frmmain> window_;
};

}  // namespace brisola::test
