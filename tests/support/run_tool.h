#pragma once
// The console tool run as a process, as people and scripts run it: for the tests of the tool
// and of what it writes. Every test program knows where the build put it (BRISOLA_BINARY_DIR).
// The test's own thread.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/offline_engine.h"
#include "tests/support/scratch_folder.h"

namespace brisola::test {

inline const std::string kConsoleTool = std::string(BRISOLA_BINARY_DIR) + "/tools/brisola-mci";

struct ToolRun {
  std::string output;
  int exitStatus = -1;
};

// Runs a shell command line and collects what it prints.
inline ToolRun run(const std::string& commandLine) {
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

// The same in a child whose files may grow to 'fileSizeLimit' bytes at most, as on a disk that
// is full; writing past it fails with EFBIG instead of raising SIGXFSZ.
inline ToolRun runWithFileSizeLimit(const std::string& commandLine, rlim_t fileSizeLimit) {
  ToolRun result;
  int out[2];
  if (pipe(out) != 0) return result;
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    const rlimit limit{fileSizeLimit, fileSizeLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_IGN);
    execl("/bin/sh", "sh", "-c", commandLine.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char chunk[4096];
  ssize_t got;
  while ((got = read(out[0], chunk, sizeof chunk)) > 0) result.output.append(chunk, got);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A scratch folder with a song in it for the tool to play.
class ConsoleToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two seconds of one held note (see platform/mci/mci_test.cpp for the layout).
    const unsigned char song[] = {
        'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,    0,    1,    0x01, 0xE0, 'M',
        'T',  'r',  'k',  0,    0,    0,    23,   0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00,
        0xC0, 0x00, 0x00, 0x90, 0x3C, 0x64, 0x8F, 0x00, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    song_ = (dir_ / "song.mid").string();
    std::ofstream(song_, std::ios::binary).write(reinterpret_cast<const char*>(song), sizeof song);
  }

  std::string offline() const {
    return kConsoleTool + " --wav /dev/null --soundfont " + kSmallSoundFont;
  }

  ScratchFolder scratch_{"brisola-tool"};
  const std::filesystem::path dir_ = scratch_.folder();
  std::string song_;
};

}  // namespace brisola::test
