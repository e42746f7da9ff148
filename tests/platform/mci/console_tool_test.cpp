// The console tool run as a process, as people and scripts run it.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/mci/error_codes.h"
#include "tests/support/offline_engine.h"

namespace fs = std::filesystem;
namespace err = brisola::mci::err;

namespace {

const std::string kTool = std::string(BRISOLA_BINARY_DIR) + "/tools/brisola-mci";

struct ToolRun {
  std::string output;
  int exitStatus = -1;
};

// Runs a shell command line and collects what it prints.
ToolRun run(const std::string& commandLine) {
  ToolRun result;
  FILE* pipe = popen(commandLine.c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) result.output.append(chunk, got);
  int status = pclose(pipe);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class ConsoleTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("brisola-tool-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    // Two seconds of one held note (see mci_test.cpp for the layout).
    const unsigned char song[] = {
        'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,    0,    1,    0x01, 0xE0, 'M',
        'T',  'r',  'k',  0,    0,    0,    23,   0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00,
        0xC0, 0x00, 0x00, 0x90, 0x3C, 0x64, 0x8F, 0x00, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    song_ = (dir_ / "song.mid").string();
    std::ofstream(song_, std::ios::binary).write(reinterpret_cast<const char*>(song), sizeof song);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string offline() const {
    return kTool + " --wav /dev/null --soundfont " + brisola::test::kSmallSoundFont;
  }

  fs::path dir_;
  std::string song_;
};

TEST_F(ConsoleTool, PrintsOneLinePerCommandAndLetsDeviceTimePassOnlyInWait) {
  ToolRun result = run(offline() + " 'open " + song_ + " type sequencer alias m' 'play m' " +
                       "'status m position' 'wait 1000' 'status m position' 'frobnicate m' " +
                       "'status m mode' wait 'status m mode' 'status m position'");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, "\n\n0\n\n1000\nerror " + std::to_string(err::kUnrecognizedCommand) +
                               ": The driver cannot recognize the specified command.\n" +
                               "playing\n\nstopped\n2000\n");
}

TEST_F(ConsoleTool, ReadsCommandsFromStandardInputAndWritesTheWav) {
  std::string wav = (dir_ / "out.wav").string();
  std::string script = (dir_ / "script.txt").string();
  std::ofstream(script) << "# a comment\nopen " << song_ << " alias m\r\n\nplay m from 1500\n"
                        << "wait\nstatus m mode\nwait abc\nstatus m length\n";
  ToolRun result = run(kTool + " --wav " + wav + " --soundfont " + brisola::test::kSmallSoundFont +
                       " < " + script);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, "\n\n\nstopped\nerror " + std::to_string(err::kBadInteger) +
                               ": The specified integer is missing or invalid for this command.\n" +
                               "2000\n");
  // Half a second of 16-bit stereo at 44.1 kHz, at least.
  EXPECT_GT(fs::file_size(wav), 44100u * 4 / 2);
}

TEST_F(ConsoleTool, FailsOnlyForItsOwnBadArguments) {
  EXPECT_EQ(run(kTool + " --wav 2>/dev/null").exitStatus, 2);
  EXPECT_EQ(run(kTool + " --bogus 2>/dev/null").exitStatus, 2);
  ToolRun help = run(kTool + " --help");
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_NE(help.output.find("usage: brisola-mci"), std::string::npos);
  // A command that fails is an error line, not a failure of the tool.
  ToolRun failed = run(offline() + " 'play nothing'");
  EXPECT_EQ(failed.exitStatus, 0);
  EXPECT_EQ(failed.output.rfind("error " + std::to_string(err::kAliasNotOpen) + ": ", 0), 0u);
}

}  // namespace
