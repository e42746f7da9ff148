// The command strings on real sequencer devices: the offline engine with the TimGM6mb
// SoundFont, so device time passes only when the test lets it.

#include "platform/mci/mci.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/short_path.h"
#include "platform/mci/command_parser.h"
#include "platform/mci/device_query.h"
#include "platform/mci/error_codes.h"
#include "platform/sequencer/device.h"
#include "tests/support/offline_engine.h"
#include "tests/support/row_name.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;
namespace err = brisola::mci::err;
namespace sequencer = brisola::sequencer;
using brisola::kernel::shortFormOf;

namespace {

// Sends command strings to the MCI interface and checks the return codes, the replies, the error
// texts and the trace. The fixture writes a two-second song, and the tests open it under an alias,
// move device time with advanceOffline and ask for position and mode. Open devices, the trace sink
// and the engine's configuration outlive a test, so each test's end clears the first two, and the
// one test that changes the engine restores it. The text for an error code can carry detail from
// the last failed command, so it has to be read before the next one is sent.
constexpr uint32_t kSongMs = 2000;

// A header and one track chunk holding 'track' (shorter than 256 bytes).
std::vector<uint8_t> oneTrackFile(const std::vector<uint8_t>& track, uint16_t division = 96) {
  // A format 0 header with one track, its numbers stored high byte first: a division of 480
  // becomes 0x01 0xE0. Only the last of the four bytes of the track's length is filled in, which
  // is why a track of 256 bytes or more would be declared with a wrong length.
  std::vector<uint8_t> file = {'M',
                               'T',
                               'h',
                               'd',
                               0,
                               0,
                               0,
                               6,
                               0,
                               0,
                               0,
                               1,
                               static_cast<uint8_t>(division >> 8),
                               static_cast<uint8_t>(division),
                               'M',
                               'T',
                               'r',
                               'k',
                               0,
                               0,
                               0,
                               static_cast<uint8_t>(track.size())};
  // Byte by byte: GCC 12 warns falsely about the copy an insert of the whole range inlines.
  for (uint8_t byte : track) file.push_back(byte);
  return file;
}

// One track at 120 beats a minute, 480 ticks a beat: a piano note held for 1920 ticks (2 s).
std::vector<uint8_t> twoSecondSong() {
  // The tempo bytes 07 A1 20 are 500000 microseconds a beat. The delta time 8F 00 carries seven
  // bits a byte, 15 * 128 + 0 = 1920 ticks, which at 480 ticks a beat is 4 beats, or 2000 ms.
  // Changing any of these means changing kSongMs and the lengths the tests expect.
  std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // tempo 500000
                                0x00, 0xC0, 0x00,                          // piano
                                0x00, 0x90, 0x3C, 0x64,                    // note on
                                0x8F, 0x00, 0x80, 0x3C, 0x40,              // 1920 ticks: off
                                0x00, 0xFF, 0x2F, 0x00};                   // end of track
  return oneTrackFile(track, 480);
}

class Mci : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { brisola::test::useOfflineEngine(); }

  void SetUp() override { song_ = write("song.mid", twoSecondSong()); }

  // The sink goes first: a test's sink captures its local variables by reference, and these are
  // gone by now, so the closing command must not reach it. Closing everything then frees the alias
  // and the sequencer, of which a second cannot be opened, for the next test.
  void TearDown() override {
    brisola::mci::setTraceSink({});
    mciSendStringA("close all", nullptr, 0, 0);
  }

  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::path path = dir_ / name;
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before a command opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return path.string();
  }

  // Passes no reply buffer, so the return code is all a caller learns.
  static uint32_t send(const std::string& command) {
    return mciSendStringA(command.c_str(), nullptr, 0, 0);
  }

  // A status request as the player makes it: 16 NULs, a reply length of 15.
  static std::string status(const std::string& command, uint32_t* result = nullptr) {
    // With 16 zeroed bytes and a stated length of 15, the last byte stays NUL whatever the reply.
    // A failed command writes nothing and so gives an empty text; pass 'result' to tell that from
    // an empty reply.
    char reply[16] = {};
    uint32_t code = mciSendStringA(command.c_str(), reply, 15, 0);
    if (result != nullptr) *result = code;
    return std::string(reply);
  }

  static std::string errorString(uint32_t code) {
    char text[512];
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_NE(mciGetErrorStringA(code, text, sizeof text), 0) << code;
    return text;
  }

  // The path goes in unquoted, so the scratch folder's path must hold no blank. A failed ASSERT
  // leaves this helper but not the test that called it.
  void openMidifile() { ASSERT_EQ(send("open " + song_ + " type sequencer alias midifile"), 0u); }

  // Must stay above dir_, which is initialised from it.
  brisola::test::ScratchFolder scratch_{"brisola-mci"};
  const fs::path dir_ = scratch_.folder();
  std::string song_;
};

// The player's whole command table, each text with its exact spacing, in a player's order.
TEST_F(Mci, CarriesOutEveryCommandOfThePlayerWithItsExactSpacing) {
  std::string spaced = write("My Song With Blanks.mid", twoSecondSong());
  char shortPath[512] = {};
  // The open command below is unquoted, so a file with blanks in its name can be opened only
  // through a short form without any.
  ASSERT_GT(GetShortPathNameA(spaced.c_str(), shortPath, 512), 0u);
  ASSERT_EQ(std::string(shortPath).find(' '), std::string::npos);

  // Nothing is open yet: the player's opening stop and close fail quietly.
  EXPECT_EQ(send("stop midifile "), err::kAliasNotOpen);
  EXPECT_EQ(send("close midifile"), err::kAliasNotOpen);
  ASSERT_EQ(send(std::string("open ") + shortPath + " type sequencer alias midifile"), 0u);
  EXPECT_EQ(status("status midifile length"), "2000");
  EXPECT_EQ(status("status midifile position"), "0");
  EXPECT_EQ(status("status midifile mode"), "stopped");

  EXPECT_EQ(send("stop midifile "), 0u);
  EXPECT_EQ(send("play midifile"), 0u);
  EXPECT_EQ(status("status midifile mode"), "playing");
  sequencer::advanceOffline(500);
  EXPECT_EQ(status("status midifile position"), "500");

  EXPECT_EQ(send("pause midifile "), 0u);
  EXPECT_EQ(status("status midifile mode"), "paused");
  // Device time goes on while the song is paused, and the position must not follow it.
  sequencer::advanceOffline(300);
  EXPECT_EQ(status("status midifile position"), "500");
  EXPECT_EQ(send("resume midifile "), 0u);
  EXPECT_EQ(status("status midifile mode"), "playing");
  sequencer::advanceOffline(250);
  EXPECT_EQ(send("stop midifile "), 0u);
  EXPECT_EQ(status("status midifile mode"), "stopped");
  // Stop keeps the position. A resumed clock starts on the engine's next block of 64 frames,
  // up to 1.5 ms late.
  std::optional<uint32_t> stoppedAt =
      brisola::mci::parseWholeNumber(status("status midifile position"));
  ASSERT_TRUE(stoppedAt.has_value());
  // The position was 500 at the pause and 250 ms were played after it, so 750 is the most it can
  // be; a start up to 1.5 ms late gives 748.5, which in whole milliseconds is 748.
  EXPECT_GE(*stoppedAt, 748u);
  EXPECT_LE(*stoppedAt, 750u);
  sequencer::advanceOffline(100);
  EXPECT_EQ(status("status midifile position"), std::to_string(*stoppedAt));

  EXPECT_EQ(send("seek midifile to 1234"), 0u);
  EXPECT_EQ(status("status midifile position"), "1234");
  EXPECT_EQ(send("play midifile"), 0u);
  EXPECT_EQ(send("seek midifile to START"), 0u);  // a seek leaves the device stopped
  EXPECT_EQ(status("status midifile mode"), "stopped");
  EXPECT_EQ(status("status midifile position"), "0");

  EXPECT_EQ(send("play midifile from 0"), 0u);
  // Runs 100 ms past the end, so the position of 2000 shows that it stops at the song's length and
  // does not follow the clock to 2100.
  sequencer::advanceOffline(kSongMs + 100);
  EXPECT_EQ(status("status midifile mode"), "stopped");  // stopped by itself at the end
  EXPECT_EQ(status("status midifile position"), "2000");

  // The player's poll of the mode: a blank-filled buffer, 15 bytes written at most.
  char poll[16];
  std::memset(poll, ' ', sizeof poll);
  EXPECT_EQ(mciSendStringA("status midifile mode", poll, 15, 0), 0u);
  // "stopped" and its NUL take 8 of the 16 bytes, and the other 8 must still be blanks: a reply is
  // not padded. The explicit length keeps the comparison from ending at the NUL.
  EXPECT_EQ(std::string(poll, 16), std::string("stopped\0        ", 16));

  // Setting a new file: stop, close, open.
  EXPECT_EQ(send("stop midifile "), 0u);
  EXPECT_EQ(send("close midifile"), 0u);
  EXPECT_EQ(status("status midifile position"), "");
  EXPECT_EQ(send("status midifile position"), err::kAliasNotOpen);
  EXPECT_EQ(send("open " + song_ + " type sequencer alias midifile"), 0u);
}

TEST_F(Mci, AMissingFileGivesAnEmptyShortPathAndTheOpenIsRefused) {
  char shortPath[512] = {};
  EXPECT_EQ(GetShortPathNameA((dir_ / "gone.mid").c_str(), shortPath, 512), 0u);
  // The empty name leaves two blanks in a row, and the open must report a missing name instead of
  // taking the word "type" for the file.
  std::string open = std::string("open ") + shortPath + " type sequencer alias midifile";
  EXPECT_EQ(open, "open  type sequencer alias midifile");
  EXPECT_EQ(send(open), err::kMissingDeviceName);
  uint32_t result = 0;
  EXPECT_EQ(status("status midifile position", &result), "");
  EXPECT_EQ(result, err::kAliasNotOpen);
  EXPECT_EQ(status("status midifile mode", &result), "");
  EXPECT_EQ(result, err::kAliasNotOpen);
}

TEST_F(Mci, RepliesToEveryStatusItemAndReadsWordsInAnyCase) {
  ASSERT_EQ(send("OPEN \"" + song_ + "\" TYPE Sequencer ALIAS MidiFile"), 0u);
  // The alias differs only in case, so it counts as the one in use.
  EXPECT_EQ(send("open " + song_ + " alias MIDIFILE"), err::kDuplicateAlias);
  struct Row {
    const char* command;
    const char* reply;
  } rows[] = {
      {"status midifile ready", "true"},
      {"status MIDIFILE time format", "milliseconds"},
      {"status midifile media present", "true"},
      {"status midifile output", "offline"},
      {"Status MidiFile Length wait", "2000"},
      {"set midifile time format ms", ""},
      {"set midifile time format milliseconds notify", ""},
      {"status midifile time format", "milliseconds"},
  };
  for (const Row& row : rows) {
    // Starts as 1 so that a 0 afterwards proves the code was set.
    uint32_t result = 1;
    EXPECT_EQ(status(row.command, &result), row.reply) << row.command;
    EXPECT_EQ(result, 0u) << row.command;
  }
  // play from/to: stops at 'to'.
  EXPECT_EQ(send("play midifile from 200 to 700"), 0u);
  // From 200 to 700 is 500 ms, so 1000 ms is more than enough to reach the stop, and the position
  // must stay at 700.
  sequencer::advanceOffline(1000);
  EXPECT_EQ(status("status midifile mode"), "stopped");
  EXPECT_EQ(status("status midifile position"), "700");
  EXPECT_EQ(send("seek midifile to end"), 0u);
  EXPECT_EQ(status("status midifile position"), "2000");
}

TEST_F(Mci, OpensMidiFilesByTheirNameAloneAndNamesTheAliasAfterTheElement) {
  std::string upper = write("LOUD.MIDI", twoSecondSong());
  std::string rmi = write("wrapped.rmi", twoSecondSong());
  std::string text = write("notes.txt", twoSecondSong());
  EXPECT_EQ(send("open " + upper + " alias a"), 0u);
  EXPECT_EQ(send("close a"), 0u);
  // Without a type the file's extension has to name the device, and .txt names none; the same file
  // opens once the type is given.
  EXPECT_EQ(send("open " + text + " alias b"), err::kExtensionNotFound);
  EXPECT_EQ(send("open " + text + " type sequencer alias b"), 0u);
  EXPECT_EQ(send("close b"), 0u);
  EXPECT_EQ(send("open " + song_ + " type sequencer"), 0u);
  // Opened with no alias, the device answers to the path exactly as it was given in the open.
  EXPECT_EQ(status("status " + song_ + " length"), "2000");
  EXPECT_EQ(send("close " + song_), 0u);
  // A bare .rmi name with no RIFF wrapper is still read by its content.
  EXPECT_EQ(send("open " + rmi), 0u);
  EXPECT_EQ(send("close all"), 0u);
  EXPECT_EQ(send("close all"), 0u);  // nothing open: still fine
}

TEST_F(Mci, RefusesFilesThatCannotBeOpenedAndLeavesTheAliasFree) {
  std::string invalid = write("invalid.mid", {'R', 'I', 'F', 'X', 0, 1, 2, 3});
  const char* noEvent = "Not one event can be read";
  struct Row {
    std::string element;
    uint32_t error;
    const char* said = nullptr;  // part of the error's text
  } rows[] = {
      {(dir_ / "gone.mid").string(), err::kFileNotFound},
      {"file:///music/bad%zzescape.mid", err::kFileNotFound},
      {"file:///music/nul%00.mid", err::kFileNotFound},
      {shortFormOf((dir_ / "gone again.mid").string()), err::kFileNotFound},
      {invalid, err::kInvalidFile},
      {write("notes.txt", {}), err::kInvalidFile},
      {write("garbage.mid", oneTrackFile({0x3C, 0x40, 0x12, 0x9F, 0xFF, 0xFF})), err::kInvalidFile,
       noEvent},
      {write("empty-track.mid", oneTrackFile({})), err::kInvalidFile, noEvent},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.element);
    EXPECT_EQ(send("open " + row.element + " type sequencer alias midifile"), row.error);
    // Read before the next command is sent, since that command discards the detail being looked
    // for.
    if (row.said != nullptr) {
      EXPECT_NE(errorString(row.error).find(row.said), std::string::npos);
    }
    EXPECT_EQ(send("status midifile mode"), err::kAliasNotOpen);
  }
  // The same alias and the single sequencer are both free again, so none of the refused opens left
  // a device behind.
  openMidifile();
}

// Every other error the interface gives, and that a failed command changes nothing. "{song}"
// stands for the test song's path.
struct FaultRow {
  const char* name;
  // May hold "{song}", since this table is built before the fixture has written the song and knows
  // its path.
  std::string command;
  uint32_t error;
};
// GoogleTest finds this by its name and argument type, and prints the command of a failing row in
// place of its raw bytes.
void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.command; }

// The limits are tried on both sides. 2001 is one past the song's 2000 ms, so it is a valid number
// out of range. 4294967295 still fits in 32 bits and is out of range too, while 4294967296 does
// not fit and is a bad integer. An alias in use is reported ahead of the sequencer being in use,
// although both hold for that row.
const FaultRow kFaults[] = {
    {"play an alias not open", "play nosuch", err::kAliasNotOpen},
    {"the alias is told before the number", "play nosuch from x", err::kAliasNotOpen},
    {"status of an alias not open", "status nosuch position", err::kAliasNotOpen},
    {"an alias in use in another case", "open {song} type sequencer alias MidiFile",
     err::kDuplicateAlias},
    {"rewind", "rewind midifile", err::kUnrecognizedCommand},
    {"play backwards", "play midifile backwards", err::kUnrecognizedKeyword},
    {"status volume", "status midifile volume", err::kUnrecognizedKeyword},
    {"play from nothing", "play midifile from", err::kBadInteger},
    {"play from 1e3", "play midifile from 1e3", err::kBadInteger},
    {"seek past 32 bits", "seek midifile to 4294967296", err::kBadInteger},
    {"seek to a negative", "seek midifile to -5", err::kBadInteger},
    {"seek past the end", "seek midifile to 2001", err::kOutOfRange},
    {"seek to the largest number", "seek midifile to 4294967295", err::kOutOfRange},
    {"play from past the end", "play midifile from 2001", err::kOutOfRange},
    {"play to past the end", "play midifile to 2001", err::kOutOfRange},
    {"play to before from", "play midifile from 900 to 800", err::kOutOfRange},
    {"a second sequencer", "open {song} type sequencer alias other", err::kSequencerInUse},
    {"seek with no place", "seek midifile", err::kMissingParameter},
    {"status with no item", "status midifile", err::kMissingParameter},
    {"time format frames", "set midifile time format frames", err::kBadTimeFormat},
    {"play with no device", "play", err::kMissingDeviceName},
    {"no command", "", err::kMissingCommandString},
};

class MciFault : public Mci, public ::testing::WithParamInterface<FaultRow> {};

TEST_P(MciFault, IsRefusedWithItsOwnCodeAndChangesNothing) {
  openMidifile();
  // A position of 600 differs from that of a newly opened song, so a command that wrongly moved,
  // played or reopened it would show in the checks that follow.
  ASSERT_EQ(send("seek midifile to 600"), 0u);
  std::string command = GetParam().command;
  // The 6 is the length of "{song}".
  if (size_t at = command.find("{song}"); at != std::string::npos) command.replace(at, 6, song_);
  EXPECT_EQ(send(command), GetParam().error);
  EXPECT_EQ(status("status midifile position"), "600");
  EXPECT_EQ(status("status midifile mode"), "stopped");
  // "other" is the alias in the row that opens a second sequencer; the refused open must not have
  // created it.
  EXPECT_EQ(send("status other mode"), err::kAliasNotOpen);
}

INSTANTIATE_TEST_SUITE_P(Commands, MciFault, ::testing::ValuesIn(kFaults), brisola::test::rowName);

TEST_F(Mci, NoCommandTextIsAMissingCommandString) {
  EXPECT_EQ(mciSendStringA(nullptr, nullptr, 0, 0), err::kMissingCommandString);
}

TEST_F(Mci, ErrorTextsExplainEachCodeAndKeepTheReadersReason) {
  // The header is whole but gives a division of 0 and has no track after it, so the refusal comes
  // from reading the content. The text must go on past the fixed beginning with the reader's
  // reason.
  std::string invalid = write("invalid.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0});
  ASSERT_EQ(send("open " + invalid + " type sequencer alias x"), err::kInvalidFile);
  std::string text = errorString(err::kInvalidFile);
  EXPECT_EQ(text.rfind("The file is not a valid MIDI file: ", 0), 0u) << text;
  EXPECT_GT(text.size(), std::strlen("The file is not a valid MIDI file: ")) << text;

  ASSERT_EQ(send("open " + (dir_ / "gone.mid").string() + " alias x"), err::kFileNotFound);
  EXPECT_NE(errorString(err::kFileNotFound).find("gone.mid"), std::string::npos);
  // The detail belongs to the command that failed: the next one starts afresh.
  EXPECT_EQ(send("close all"), 0u);
  EXPECT_EQ(errorString(err::kFileNotFound).find("gone.mid"), std::string::npos);

  // Cut to the buffer, always terminated; unknown codes give nothing.
  char small[6];
  std::memset(small, '#', sizeof small);
  EXPECT_NE(mciGetErrorStringA(err::kAliasNotOpen, small, 6), 0);
  // Six bytes hold five characters and the NUL. For an unknown code the call returns 0 and leaves
  // an empty text in the buffer.
  EXPECT_EQ(std::string(small), "The s");
  EXPECT_EQ(mciGetErrorStringA(12345, small, 6), 0);
  EXPECT_EQ(small[0], '\0');
  EXPECT_NE(mciGetErrorStringA(err::kAliasNotOpen, nullptr, 0), 0);
}

// What a file's first bytes tell of an open is what the open says, and asking sends nothing:
// the song open stays open. Bytes that may begin a song are left for the open to judge.
TEST_F(Mci, TheRefusalAFilesHeadTellsIsTheOpensOwn) {
  // Texts with NUL bytes inside are passed as a std::string of stated length, 12 for a RIFF head
  // and 8 for a MIDI header; a bare literal would end at its first NUL.
  auto bytes = [](const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
  };
  const std::string fifo = (dir_ / "pipe.mid").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = (dir_ / "folder.mid").string();
  fs::create_directory(folder);
  struct Case {
    const char* what;
    std::string path;
    bool refused;
  } cases[] = {
      {"a Standard MIDI File", song_, false},
      {"a RIFF RMID file", write("song.rmi", bytes(std::string("RIFF\4\0\0\0RMID", 12))), false},
      {"a MIDI header and nothing else, for the open to refuse",
       write("header.mid", bytes(std::string("MThd\0\0\0\6", 8))), false},
      {"a RIFF WAVE file", write("sound.mid", bytes(std::string("RIFF\4\0\0\0WAVE", 12))), true},
      {"a RIFF form too short for its type", write("short.mid", bytes("RIFF\4")), true},
      {"a text file named .mid", write("notes.mid", bytes("these are not notes")), true},
      {"three letters of a MIDI header", write("mth.mid", bytes("MTh")), true},
      {"an empty file", write("empty.mid", {}), true},
      {"a folder", folder, true},
      {"a named pipe, which a read would wait on for ever", fifo, true},
      {"a missing file", (dir_ / "gone.mid").string(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openMidifile();
    ASSERT_EQ(send("seek midifile to 600"), 0u);
    // Each command sent would reach the sink and be counted, so 0 shows the question was answered
    // without the command interface. The sink is removed before the status request below and
    // before 'sent' goes out of scope.
    size_t sent = 0;
    brisola::mci::setTraceSink([&](const brisola::mci::TraceEntry&) { ++sent; });
    const std::string said = brisola::mci::openRefusalByHead(c.path);
    brisola::mci::setTraceSink({});
    EXPECT_EQ(sent, 0u);
    EXPECT_EQ(status("status midifile position"), "600") << "the song open stays open";
    // The sequencer has to be free first, or the open under test would fail because it is in use
    // and not because of the file.
    ASSERT_EQ(send("close all"), 0u);
    const uint32_t result = send("open " + shortFormOf(c.path) + " type sequencer alias x");
    // Only a refusal is compared with the open's result. Bytes that may begin a song need only
    // give no refusal, as the bare MIDI header does, whatever the open then makes of them.
    if (c.refused) {
      EXPECT_NE(result, 0u);
      EXPECT_EQ(said, errorString(result));  // read before the next command forgets it
    } else {
      EXPECT_EQ(said, "");
    }
    send("close all");
  }
}

TEST_F(Mci, WithoutASoundFontTheOpenSaysWhichFileIsMissing) {
  sequencer::configureEngine({sequencer::OutputKind::Offline, (dir_ / "none.sf2").string(), ""});
  uint32_t result = send("open " + song_ + " type sequencer alias midifile");
  // Restored before the first ASSERT, which would end the test and leave later ones with an engine
  // that has no SoundFont. It sends no command, so the error's detail is still there to be read.
  brisola::test::useOfflineEngine();
  ASSERT_EQ(result, err::kNoSoundFont);
  EXPECT_EQ(errorString(err::kNoSoundFont), "There is no SoundFont to play the music with. " +
                                                (dir_ / "none.sf2").string() + " does not exist.");
  EXPECT_EQ(send("status midifile mode"), err::kAliasNotOpen);
  openMidifile();
}

TEST_F(Mci, AReplyIsWrittenWithItsNulOnlyWhenItFits) {
  openMidifile();
  char buffer[8];
  auto fill = [&] { std::memset(buffer, '#', sizeof buffer); };

  fill();
  // "2000" and its NUL need exactly 5 bytes. With 4 the command fails and the buffer stays as it
  // was, with no part of the reply in it.
  EXPECT_EQ(mciSendStringA("status midifile length", buffer, 5, 0), 0u);  // "2000" + NUL
  EXPECT_EQ(std::string(buffer, 6), std::string("2000\0#", 6));

  fill();
  EXPECT_EQ(mciSendStringA("status midifile length", buffer, 4, 0), err::kReplyTooSmall);
  EXPECT_EQ(std::string(buffer, 8), std::string(8, '#'));

  fill();
  // A length of 0 asks for no reply, so the command succeeds where a length of 4 failed, and the
  // buffer is left alone.
  EXPECT_EQ(mciSendStringA("status midifile length", buffer, 0, 0), 0u);
  EXPECT_EQ(mciSendStringA("play midifile", buffer, 0, 0), 0u);
  EXPECT_EQ(std::string(buffer, 8), std::string(8, '#'));

  // A command with no reply leaves an empty text in a buffer it is given.
  EXPECT_EQ(mciSendStringA("stop midifile ", buffer, 8, 0), 0u);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], '#');

  // A failed command writes nothing.
  fill();
  EXPECT_EQ(mciSendStringA("status nosuch mode", buffer, 8, 0), err::kAliasNotOpen);
  EXPECT_EQ(std::string(buffer, 8), std::string(8, '#'));
}

TEST_F(Mci, TracesEveryCommandInOrderWithWhatItWroteAndGaveBack) {
  std::vector<brisola::mci::TraceEntry> trace;
  brisola::mci::setTraceSink(
      [&](const brisola::mci::TraceEntry& entry) { trace.push_back(entry); });
  char reply[16] = {};
  mciSendStringA("stop midifile ", nullptr, 0, 0);
  mciSendStringA(("open " + song_ + " type sequencer alias midifile").c_str(), nullptr, 0, 0);
  mciSendStringA("status midifile length", reply, 15, 0);
  // Two bytes cannot hold the 5 needed. The buffer still has "2000" from the command before, yet
  // the entry's reply must be empty, as this command wrote nothing.
  mciSendStringA("status midifile length", reply, 2, 0);
  brisola::mci::setTraceSink({});
  // Sent after the sink was removed, so it must not add a fifth entry.
  mciSendStringA("play midifile", nullptr, 0, 0);

  ASSERT_EQ(trace.size(), 4u);
  // The trailing blank is kept: the trace holds the text as it was sent, not as it was parsed.
  EXPECT_EQ(trace[0].command, "stop midifile ");
  EXPECT_EQ(trace[0].result, err::kAliasNotOpen);
  EXPECT_EQ(trace[1].command, "open " + song_ + " type sequencer alias midifile");
  EXPECT_EQ(trace[1].returnLength, 0u);
  EXPECT_EQ(trace[1].result, 0u);
  EXPECT_EQ(trace[2].command, "status midifile length");
  EXPECT_EQ(trace[2].returnLength, 15u);
  EXPECT_EQ(trace[2].reply, "2000");
  EXPECT_EQ(trace[2].result, 0u);
  EXPECT_EQ(trace[3].returnLength, 2u);
  EXPECT_EQ(trace[3].reply, "");
  EXPECT_EQ(trace[3].result, err::kReplyTooSmall);
}

}  // namespace
