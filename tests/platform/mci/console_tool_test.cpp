// The console tool run as a process, as people and scripts run it.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/mci/error_codes.h"
#include "tests/support/offline_engine.h"
#include "tests/support/run_tool.h"
#include "tests/support/smf_builder.h"

namespace fs = std::filesystem;
namespace err = brisola::mci::err;
using brisola::test::kConsoleTool;
using brisola::test::run;
using brisola::test::ToolRun;
using brisola::test::TrackBuilder;

namespace {

class ConsoleTool : public brisola::test::ConsoleToolTest {};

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
  ToolRun result = run(kConsoleTool + " --wav " + wav + " --soundfont " +
                       brisola::test::kSmallSoundFont + " < " + script);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, "\n\n\nstopped\nerror " + std::to_string(err::kBadInteger) +
                               ": The specified integer is missing or invalid for this command.\n" +
                               "2000\n");
  // Half a second of 16-bit stereo at 44.1 kHz, at least.
  EXPECT_GT(fs::file_size(wav), 44100u * 4 / 2);
}

// With --lyrics each line of the words is printed once, after its song time, as the song
// reaches it; a seek goes on from the line at or after where the song then stands.
TEST_F(ConsoleTool, PrintsTheWordsAsTheyAreSung) {
  // 480 ticks a beat at 120 beats a minute; lines at 0.5, 1.25 and 2.5 s, 3 s long.
  TrackBuilder words;
  words.meta(0, 0x03, {'W'})
      .meta(480, 0x05, {'o', 'n', 'e', ' '})
      .meta(240, 0x05, {'t', 'w', 'o', '\n'})
      .meta(480, 0x05, {'t', 'h', 'r', 'e', 'e', '\n'})
      .meta(1200, 0x05, {'f', 'o', 'u', 'r'})
      .endOfTrack(480);
  const std::string path = (dir_ / "words.mid").string();
  brisola::test::writeFile(path, brisola::test::buildSmf(0, 480, {words}));
  ToolRun result = run(offline() + " --lyrics 'open " + path + " alias w' 'play w' 'wait 1000' " +
                       "'seek w to 2000' 'play w' wait 'seek w to 0' 'play w' 'wait 600'");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output,
            "\n\n[00:00.50]one two\n\n"    // open, play, the first line in its wait
            "\n\n[00:02.50]four\n\n"       // seek, play, wait: the next after the seek
            "\n\n[00:00.50]one two\n\n");  // again from the start
  // Without the option, the words are not printed.
  EXPECT_EQ(run(offline() + " 'open " + path + " alias w' 'play w' wait").output, "\n\n\n");
}

std::string errorLine(uint32_t code, const std::string& text) {
  return "error " + std::to_string(code) + ": " + text + "\n";
}

// Every option in both its forms, the tool's own answers, and each exit status: what it
// prints on each stream. "{song}", "{sf}" and "{out}" stand for the test song, the small
// SoundFont and a WAV file in the scratch folder, "{dir}" for that folder.
TEST_F(ConsoleTool, EachArgumentHasItsOutcome) {
  const std::string usage = run(kConsoleTool + " --help").output;
  ASSERT_EQ(usage.rfind("usage: brisola-mci ", 0), 0u) << usage;
  const std::string notSpecified =
      errorLine(err::kMissingCommandString, "No command was specified.");
  const std::string unknownCommand =
      errorLine(err::kUnrecognizedCommand, "The driver cannot recognize the specified command.");
  const std::string open = " 'open {song} type sequencer alias m'";
  const std::string twoSeconds = open + " 'play m' wait";
  struct Row {
    const char* name;
    std::string arguments;
    int exitStatus;
    std::string out;        // all of standard output
    std::string err;        // all of standard error
    int64_t wavBytes = -1;  // the song's size in {out} afterwards; -1: none is written
  } rows[] = {
      {"--help", "--help", 0, usage, ""},
      {"-h", "-h", 0, usage, ""},
      {"--help before anything else", "--help --bogus 'play m'", 0, usage, ""},
      {"--version", "--version", 0, "brisola-mci (Brisola) 0.0.0.1\n", ""},
      {"--version with a value", "--version=2", 2, "",
       "brisola-mci: --version takes no value\n" + usage},
      {"--help with a value", "--help=all", 2, "", "brisola-mci: --help takes no value\n" + usage},
      {"an unknown option", "--bogus", 2, "", "brisola-mci: unknown option --bogus\n" + usage},
      {"an option that only starts like one", "--wavfile=x.wav", 2, "",
       "brisola-mci: unknown option --wavfile=x.wav\n" + usage},
      {"--wav with no file", "--wav", 2, "", "brisola-mci: --wav needs a file name\n" + usage},
      {"--wav= with no file", "--wav= 'close all'", 2, "",
       "brisola-mci: --wav needs a file name\n" + usage},
      {"--wav with an empty file", "--wav '' 'close all'", 2, "",
       "brisola-mci: --wav needs a file name\n" + usage},
      {"--soundfont with no file", "--wav=/dev/null --soundfont", 2, "",
       "brisola-mci: --soundfont needs a file name\n" + usage},
      {"--soundfont= with no file", "--soundfont= --wav=/dev/null", 2, "",
       "brisola-mci: --soundfont needs a file name\n" + usage},
      {"--wav FILE", "--soundfont {sf} --wav {out}" + twoSeconds, 0, "\n\n\n", "",
       44 + 2 * 44100 * 4},
      {"--wav=FILE and --soundfont=FILE", "--soundfont={sf} --wav={out}" + twoSeconds, 0, "\n\n\n",
       "", 44 + 2 * 44100 * 4},
      {"--soundfont=FILE that is missing", "--wav=/dev/null --soundfont={out}" + open, 0,
       errorLine(err::kNoSoundFont,
                 "There is no SoundFont to play the music with. {out} does not exist."),
       ""},
      {"an empty command", "--wav=/dev/null --soundfont={sf} ''", 0, notSpecified, ""},
      {"commands of blanks and of a comment", "--wav=/dev/null --soundfont={sf} '  ' '# no'", 0,
       notSpecified + unknownCommand, ""},
      {"an option after --", "--wav=/dev/null --soundfont={sf} -- --help", 0, unknownCommand, ""},
      {"an option after the first command", "--wav=/dev/null --soundfont={sf} 'close all' --help",
       0, "\n" + unknownCommand, ""},
      {"a failing command", "--wav=/dev/null --soundfont={sf} 'play nothing'", 0,
       errorLine(err::kAliasNotOpen,
                 "The specified device is not open or is not recognized by MCI."),
       ""},
      {"a render that fails", "--soundfont={sf} --wav=/dev/full" + twoSeconds, 1, "",
       "brisola-mci: cannot write /dev/full: No space left on device\n"},
      {"standard input that cannot be read", "--wav=/dev/null --soundfont={sf} < {dir}", 1, "",
       "brisola-mci: cannot read standard input: Is a directory\n"},
      {"standard input that was closed", "--wav=/dev/null --soundfont={sf} <&-", 1, "",
       "brisola-mci: cannot read standard input: Bad file descriptor\n"},
  };
  const std::string wav = (dir_ / "out.wav").string();
  const std::string errors = (dir_ / "errors.txt").string();
  const auto fill = [&](std::string text) {
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"{song}", song_},
                                      {"{sf}", brisola::test::kSmallSoundFont},
                                      {"{out}", wav},
                                      {"{dir}", dir_.string()}}) {
      for (size_t at; (at = text.find(name)) != std::string::npos;)
        text.replace(at, name.size(), value);
    }
    return text;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(wav);
    ToolRun result = run(kConsoleTool + " " + fill(row.arguments) + " 2>" + errors);
    std::ifstream said(errors);
    const std::string err((std::istreambuf_iterator<char>(said)), {});
    EXPECT_EQ(result.exitStatus, row.exitStatus);
    EXPECT_EQ(result.output, fill(row.out));
    EXPECT_EQ(err, fill(row.err));
    if (row.wavBytes < 0) {
      EXPECT_FALSE(fs::exists(wav));
    } else {
      // The song, then its last note's ring-out (at most 10 s).
      EXPECT_GT(static_cast<int64_t>(fs::file_size(wav)), row.wavBytes);
      EXPECT_LE(static_cast<int64_t>(fs::file_size(wav)), row.wavBytes + 10 * 44100 * 4);
    }
  }
}

// Songs that hold no note are silences as long as their tracks: they open, play to their last
// event's time and stop there. Only a file in which not one event can be read is refused.
TEST_F(ConsoleTool, ASongWithoutNotesPlaysItsSilenceToItsEnd) {
  // 96 ticks a beat at 120 beats a minute: 192 ticks are a second.
  const auto song = [](std::vector<TrackBuilder> tracks) {
    return brisola::test::buildSmf(1, 96, tracks);
  };
  std::vector<TrackBuilder> endsOnly;
  for (uint32_t i = 1; i <= 48; ++i) endsOnly.push_back(TrackBuilder().endOfTrack(i * 4));
  struct Row {
    const char* name;
    brisola::test::Bytes bytes;
    int64_t lengthMs;               // -1: refused
    const char* refusal = nullptr;  // part of the error's text
  } rows[] = {
      {"a tempo-only track", song({TrackBuilder().tempo(0, 500000).endOfTrack(192)}), 1000},
      {"note-offs only", song({TrackBuilder().noteOff(0, 0, 60).noteOff(96, 0, 62).endOfTrack(96)}),
       1000},
      {"words and a marker",
       song({TrackBuilder().meta(0, 0x05, {'l', 'a'}).meta(288, 0x06, {'e'}).endOfTrack()}), 1500},
      {"48 tracks of only their end, the longest last", song(endsOnly), 1000},
      {"one end of track", song({TrackBuilder().endOfTrack()}), 0},
      {"every event at tick 0",
       song({TrackBuilder().noteOn(0, 0, 60, 100).noteOff(0, 0, 60).endOfTrack()}), 0},
      {"a track cut after a note-on at tick 0", song({TrackBuilder().noteOn(0, 0, 60, 100)}), 0},
      {"a track cut after a note-on at tick 96", song({TrackBuilder().noteOn(96, 0, 60, 100)}),
       500},
      {"a header that declares no track", brisola::test::header(1, 0, 96), -1, "declares no track"},
      {"a header and no track chunk", brisola::test::header(1, 1, 96), -1, "holds no track"},
      {"a track damaged before its first event", song({TrackBuilder().raw({0x00, 0x3C, 0x40})}), -1,
       "Not one event can be read"},
      {"tracks of 0 bytes", song({TrackBuilder(), TrackBuilder()}), -1,
       "Not one event can be read"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = (dir_ / "song-of-its-own.mid").string();
    brisola::test::writeFile(file, row.bytes);
    // Two milliseconds before the end it still plays (the clock starts on the block after the
    // play, up to 1.5 ms later); the plain wait returns at the end.
    const int64_t before = std::max<int64_t>(row.lengthMs - 2, 0);
    ToolRun result = run(offline() + " 'open " + file + " alias s' 'status s length' 'play s' " +
                         "'status s mode' 'wait " + std::to_string(before) + "' 'status s mode' " +
                         "wait 'status s mode' 'status s position'");
    EXPECT_EQ(result.exitStatus, 0);
    if (row.lengthMs < 0) {
      const std::string said = "error " + std::to_string(err::kInvalidFile) + ": ";
      EXPECT_EQ(result.output.rfind(said, 0), 0u) << result.output;
      EXPECT_NE(result.output.substr(0, result.output.find('\n')).find(row.refusal),
                std::string::npos)
          << result.output;
      continue;
    }
    const std::string length = std::to_string(row.lengthMs);
    const char* playing = row.lengthMs > 0 ? "playing" : "stopped";
    EXPECT_EQ(result.output, "\n" + length + "\n\n" + playing + "\n\n" + playing + "\n\nstopped\n" +
                                 length + "\n");
  }
}

}  // namespace
