// The sound files the console tool renders with --render: each kind decodes (through
// libsndfile, as players read them) to the sound of the --wav render, titled after the song;
// a name of no kind it writes is refused before anything runs; a file that cannot be written
// is removed and the reason said.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sequencer/sound_files.h"
#include "tests/support/decoded_sound.h"
#include "tests/support/run_tool.h"

namespace brisola::sequencer {
namespace {

namespace fs = std::filesystem;
using test::DecodedSound;
using test::decodeSound;
using test::kConsoleTool;
using test::kSmallSoundFont;
using test::run;
using test::runWithFileSizeLimit;
using test::ToolRun;

const std::string kDemo = BRISOLA_SOURCE_DIR "/assets/demo.mid";

class SoundFileFromTheTool : public test::ConsoleToolTest {
 protected:
  // The tool's render of 'song' from its start to its end, into 'option' (--wav FILE,
  // --render=FILE...).
  ToolRun render(const std::string& option, const std::string& song = kDemo) {
    return run(kConsoleTool + " --soundfont " + kSmallSoundFont + " " + option + " 'open " + song +
               " alias s' 'play s' wait 'close s' 2>&1");
  }
};

// The longest a codec's frame is, in seconds: what its decoded length may differ by.
double codecFrameSeconds(SoundFileFormat format) {
  switch (format) {
    case SoundFileFormat::OggVorbis:
      return 2048.0 / 44100;
    case SoundFileFormat::Opus:
      return 960.0 / 48000;
    case SoundFileFormat::Mp3:
      return 1152.0 / 44100;
    default:
      return 0;
  }
}

TEST_F(SoundFileFromTheTool, EachKindHoldsTheSoundOfTheWavRenderAndTheSongsTitle) {
  const std::string reference = (dir_ / "reference.wav").string();
  ASSERT_EQ(render("--wav " + reference).exitStatus, 0);
  const DecodedSound wav = decodeSound(reference);
  ASSERT_TRUE(wav.opened);
  ASSERT_GT(wav.seconds(), 20.0);
  EXPECT_EQ(wav.title, "") << "--wav writes the sound alone";

  const std::vector<SoundFileType>& types = writableSoundFileTypes();
  ASSERT_GE(types.size(), 4u) << "Debian's libsndfile writes WAV, FLAC, Ogg Vorbis and Opus";
  bool joined = false;
  for (const SoundFileType& type : types) {
    SCOPED_TRACE(type.name);
    const std::string path = (dir_ / ("demo." + type.extension)).string();
    // Both forms of the option.
    const ToolRun result = render((joined ? "--render=" : "--render ") + path);
    joined = !joined;
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    const DecodedSound sound = decodeSound(path);
    ASSERT_TRUE(sound.opened);
    EXPECT_EQ(sound.title, "Brisola demo");
    EXPECT_EQ(sound.channels, 2);
    const double frame = codecFrameSeconds(type.format);
    if (frame == 0) {
      EXPECT_EQ(sound.rate, 44100);
      EXPECT_TRUE(sound.pcm == wav.pcm) << "not the --wav render's samples";
    } else {
      EXPECT_NEAR(sound.seconds(), wav.seconds(), frame);
      EXPECT_NEAR(sound.rmsDb(), wav.rmsDb(), 0.5);
    }
    std::printf("%-10s %8.4f s %7.2f dB RMS (WAV: %.4f s, %.2f dB), %ju bytes\n", type.name.c_str(),
                sound.seconds(), sound.rmsDb(), wav.seconds(), wav.rmsDb(),
                static_cast<uintmax_t>(fs::file_size(path)));
  }
  // A WAV file that stays under 4 GB is a plain one, which every player reads.
  std::ifstream file(dir_ / "demo.wav", std::ios::binary);
  char head[4] = {};
  file.read(head, 4);
  EXPECT_EQ(std::string(head, 4), "RIFF");
}

// Nothing runs, nothing is made: the tool says which kinds it writes.
TEST_F(SoundFileFromTheTool, ANameOfNoKindItWritesIsRefusedBeforeAnything) {
  const std::string kinds = "name it .flac, .ogg, .opus, ";
  const struct {
    const char* name;
    std::string file;
    std::string said;
  } cases[] = {
      {"an extension of no sound file", "song.txt",
       "brisola-mci: cannot write sound files of the kind .txt ({dir}/song.txt): "},
      {"a kind it reads but does not write", "song.aiff",
       "brisola-mci: cannot write sound files of the kind .aiff ({dir}/song.aiff): "},
      {"no extension", "song",
       "brisola-mci: cannot tell the kind of sound file {dir}/song without an extension: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir_ / c.file).string();
    const ToolRun result = run(kConsoleTool + " --render " + path + " 'open " + song_ +
                               " alias s' 'play s' wait 2>&1");
    EXPECT_EQ(result.exitStatus, 2);
    std::string said = c.said;
    said.replace(said.find("{dir}"), 5, dir_.string());
    EXPECT_EQ(result.output.rfind(said + kinds, 0), 0u) << result.output;
    EXPECT_NE(result.output.find("usage: brisola-mci"), std::string::npos);
    EXPECT_FALSE(fs::exists(path));
  }
  // The extension's case does not matter.
  const std::string upper = (dir_ / "SONG.FLAC").string();
  EXPECT_EQ(render("--render " + upper, song_).exitStatus, 0);
  EXPECT_EQ(decodeSound(upper).rate, 44100);
}

// A disk that fills up partway, or a folder that is not there: the tool says why in its last
// line and ends with status 1, and no part of the file is left behind.
TEST_F(SoundFileFromTheTool, AFileThatCannotBeWrittenIsRemovedAndTheReasonSaid) {
  const struct {
    const char* name;
    std::string file;
    rlim_t sizeLimit;  // 0: none
    std::string reason;
  } cases[] = {
      {"FLAC on a disk that fills up", "full.flac", 100000, "File too large"},
      {"WAV on a disk that fills up", "full.wav", 100000, "File too large"},
      {"Ogg on a disk that fills up", "full.ogg", 20000, "File too large"},
      {"Opus on a disk too full for its header", "full.opus", 10, "File too large"},
      {"a folder that is not there", "no such folder/out.flac", 0, "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir_ / c.file).string();
    const std::string commandLine = kConsoleTool + " --soundfont " + kSmallSoundFont +
                                    " --render '" + path + "' 'open " + kDemo +
                                    " alias s' 'play s' wait 'close s' 2>&1";
    const ToolRun result =
        c.sizeLimit ? runWithFileSizeLimit(commandLine, c.sizeLimit) : run(commandLine);
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    const std::string said = "brisola-mci: cannot write " + path + ": " + c.reason + "\n";
    ASSERT_GE(result.output.size(), said.size());
    EXPECT_EQ(result.output.substr(result.output.size() - said.size()), said) << result.output;
    EXPECT_FALSE(fs::exists(path));
  }
}

// Down a pipe, which cannot be rewound for a header's sizes, the sound goes as it comes and
// nothing is written twice: a reader on the other end decodes the samples of a file's render.
TEST_F(SoundFileFromTheTool, APipeTakesTheSoundAsItComes) {
  const std::string reference = (dir_ / "reference.wav").string();
  ASSERT_EQ(render("--wav " + reference, song_).exitStatus, 0);
  const DecodedSound file = decodeSound(reference);
  ASSERT_GT(file.frames(), 2u * 44100);
  for (const char* option : {"--wav", "--render"}) {
    for (const char* kind : {"wav", "flac"}) {
      if (std::string(option) == "--wav" && std::string(kind) != "wav") continue;
      SCOPED_TRACE(std::string(option) + " " + kind);
      const std::string pipe = (dir_ / (std::string("pipe.") + kind)).string();
      const std::string out = (dir_ / (std::string("out.") + kind)).string();
      ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
      const ToolRun result = run("cat " + pipe + " > " + out + " & " + kConsoleTool +
                                 " --soundfont " + kSmallSoundFont + " " + option + " " + pipe +
                                 " 'open " + song_ + " alias s' 'play s' wait 'close s'; wait");
      EXPECT_EQ(result.exitStatus, 0) << result.output;
      const DecodedSound sound = decodeSound(out);
      EXPECT_TRUE(sound.pcm == file.pcm) << sound.frames() << " frames, not the file's";
      fs::remove(pipe);
    }
  }
}

}  // namespace
}  // namespace brisola::sequencer
