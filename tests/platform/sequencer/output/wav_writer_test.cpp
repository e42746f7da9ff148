// The WAV file the offline output writes: whole and playable as the engine renders into it,
// and still whole, its header counting what it holds, where a write fails. The second runs the
// console tool, as people and scripts write sound files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sequencer/device.h"
#include "tests/platform/sequencer/test_song.h"
#include "tests/support/offline_engine.h"
#include "tests/support/run_tool.h"
#include "tests/support/scratch_folder.h"

namespace brisola::sequencer {
namespace {

using test::kConsoleTool;
using test::kSmallSoundFont;
using test::run;
using test::runWithFileSizeLimit;
using test::ToolRun;
using testing::chords;

TEST(WavWriter, OfflineOutputWritesTheSoundToAWavFile) {
  const brisola::test::ScratchFolder scratch("brisola_engine_test");
  const std::filesystem::path path = scratch.path("sound.wav");
  configureEngine({OutputKind::Offline, kSmallSoundFont, path.string()});
  {
    OpenResult opened = Device::open(chords(2));
    ASSERT_EQ(opened.failure, OpenFailure::None);
    opened.device->play();
    advanceOffline(1000);
  }
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), {});
  ASSERT_EQ(bytes.size(), 44u + 44100u * 4);
  EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
  EXPECT_EQ(std::string(bytes.data() + 8, 8), "WAVEfmt ");
  uint32_t dataSize = 0;
  std::memcpy(&dataSize, bytes.data() + 40, 4);
  EXPECT_EQ(dataSize, 44100u * 4);
  int loudest = 0;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
    int16_t sample;
    std::memcpy(&sample, bytes.data() + i, 2);
    loudest = std::max(loudest, std::abs(int(sample)));
  }
  EXPECT_GT(loudest, 1000);
  test::useOfflineEngine();
}

uint32_t le32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

class WavWriterFromTheTool : public test::ConsoleToolTest {};

// A WAV file that cannot be written, at its open or partway, is an error that names the file
// and the reason; whatever reached the file is a WAV file whose header counts what it holds.
TEST_F(WavWriterFromTheTool, AWavFileThatCannotBeWrittenIsAnErrorAndWhatWasWrittenIsWhole) {
  const std::string folder = dir_.string();
  struct Case {
    const char* name;
    std::string wav;
    std::string reason;      // empty: whatever the system says
    rlim_t sizeLimit = 0;    // 0: none
    int64_t fileBytes = -1;  // the file's size afterwards; -1: not a file of ours
    int exitStatus = 1;
    bool ringsOut = false;  // the song's last note rings out after it: the file is longer
  } cases[] = {
      {"a writable file", folder + "/fine.wav", "", 0, 44 + 2 * 44100 * 4, 0, true},
      {"a device that is always full", "/dev/full", "No space left on device"},
      {"a missing folder", folder + "/no such folder/out.wav", "No such file or directory"},
      {"a folder", folder, "Is a directory"},
      {"a file of the kernel's", "/proc/version", ""},
      // Frames are 4 bytes: the limit cuts one, which is dropped.
      {"a disk that fills up", folder + "/full.wav", "File too large", 100003, 100000},
      {"a disk too full for the header", folder + "/empty.wav", "File too large", 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string commandLine = kConsoleTool + " --soundfont " + kSmallSoundFont + " --wav '" +
                                    c.wav + "' 'open " + song_ +
                                    " type sequencer alias m' 'play m' " + "wait 2>&1";
    ToolRun result =
        c.sizeLimit ? runWithFileSizeLimit(commandLine, c.sizeLimit) : run(commandLine);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << result.output;
    if (c.exitStatus != 0) {
      const std::string said = "brisola-mci: cannot write " + c.wav + ": ";
      const size_t at = result.output.find(said);
      ASSERT_NE(at, std::string::npos) << result.output;
      // The message is the tool's last line.
      const std::string reason = result.output.substr(at + said.size());
      ASSERT_GT(reason.size(), 1u);
      EXPECT_EQ(reason.find('\n'), reason.size() - 1) << reason;
      if (!c.reason.empty()) {
        EXPECT_EQ(reason, c.reason + "\n");
      }
    }
    if (c.fileBytes < 0) continue;
    std::ifstream file(c.wav, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    if (c.ringsOut) {
      ASSERT_GT(static_cast<int64_t>(bytes.size()), c.fileBytes);
      ASSERT_LE(static_cast<int64_t>(bytes.size()), c.fileBytes + 10 * 44100 * 4);
    } else {
      ASSERT_EQ(static_cast<int64_t>(bytes.size()), c.fileBytes);
    }
    if (bytes.empty()) continue;
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(le32(bytes, 40), bytes.size() - 44);
  }
}

int16_t sampleAt(const std::string& bytes, size_t frame, size_t channel) {
  int16_t sample = 0;
  std::memcpy(&sample, bytes.data() + 44 + frame * 4 + channel * 2, 2);
  return sample;
}

int loudestIn(const std::string& bytes, size_t from, size_t to) {
  int loudest = 0;
  for (size_t frame = from; frame < to; ++frame)
    for (size_t channel = 0; channel < 2; ++channel)
      loudest = std::max(loudest, std::abs(int(sampleAt(bytes, frame, channel))));
  return loudest;
}

// The song's last note still sounds at its end (its note-off is the last event): the render
// goes on until its release has fallen silent, so the file ends in silence rather than on a
// cut, while the song's length and the tool's wait stay the song's own.
TEST_F(WavWriterFromTheTool, ARenderEndsWhenTheSoundEndsNotAtTheLastEvent) {
  const std::string wav = (dir_ / "tail.wav").string();
  for (const char* close : {"close m", ""}) {
    SCOPED_TRACE(*close ? "closed" : "left open at the tool's end");
    const ToolRun result = run(
        kConsoleTool + " --soundfont " + kSmallSoundFont + " --wav '" + wav + "' 'open " + song_ +
        " type sequencer alias m' 'play m' wait 'status m position' 'status m length' '" + close +
        "' 2>&1");
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find("\n2000\n2000\n"), std::string::npos) << result.output;
    std::ifstream file(wav, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    ASSERT_GE(bytes.size(), 44u);
    const size_t frames = (bytes.size() - 44) / 4;
    const size_t songFrames = 2 * 44100;
    ASSERT_GT(frames, songFrames + 4410) << "no tail after the song's end";
    EXPECT_LE(frames, songFrames + 10 * 44100) << "the tail goes on past its bound";
    // Still sounding at the song's end (the small font's piano has decayed to about -50 dBFS
    // by then), silent at the file's: -90 dBFS is about one step of a 16-bit sample.
    EXPECT_GT(loudestIn(bytes, songFrames - 441, songFrames), 30);
    EXPECT_LE(loudestIn(bytes, frames - 441, frames), 1);
    std::printf("tail %zu frames; loudest %d at the song's end, %d at the file's\n",
                frames - songFrames, loudestIn(bytes, songFrames - 441, songFrames),
                loudestIn(bytes, frames - 441, frames));
  }
}

}  // namespace
}  // namespace brisola::sequencer
