/*
 * Runs clsMIDI through the real command path on the offline engine and checks both the exact
 * strings it sends and what it reads back. The fixture's trace sink records the commands, so a
 * test clears the trace just before the call it wants to look at. Song time is moved by
 * advanceOffline, which lets tests expect exact or nearly exact positions. PlayLoop does not
 * return until the loop ends, so its tests step the clock and stop the player from a timer inside
 * the event loop.
 */
#include "player/clsMIDI.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/kernel/version.h"
#include "platform/mci/mci.h"
#include "platform/runtime/runtime_errors.h"
#include "platform/sequencer/device.h"
#include "tests/support/deep_path.h"
#include "tests/support/offline_engine.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/smf_builder.h"

namespace fs = std::filesystem;
using brisola::mci::TraceEntry;

namespace {

// The part of a trace entry that the player decides. The result code is left out, so a test that
// needs it reads trace_ itself.
struct Sent {
  std::string command;
  uint32_t returnLength;
  bool operator==(const Sent&) const = default;
};

// GoogleTest prints a failed comparison with this. The quotes make a trailing blank visible, as in
// "stop midifile "/0, where it is part of the expected text.
std::ostream& operator<<(std::ostream& out, const Sent& sent) {
  return out << '"' << sent.command << "\"/" << sent.returnLength;
}

// A two-second song: one note a second long at 120 beats a minute.
std::string writeSong(const fs::path& path) {
  brisola::test::TrackBuilder track;
  // Times are counted from the event before: 960 ticks at 480 a beat are two beats of half a
  // second. The note thus ends at 1000 ms and the track at 2000 ms, the length the tests expect.
  track.tempo(0, 500000).program(0, 0, 0).noteOn(0, 0, 60, 100).noteOff(960, 0, 60).endOfTrack(960);
  brisola::test::writeFile(path.string(), brisola::test::buildSmf(0, 480, {track}));
  return path.string();
}

class Player : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { brisola::test::useOfflineEngine(); }

  void SetUp() override {
    song_ = writeSong(dir_ / "song.mid");
    brisola::mci::setTraceSink([this](const TraceEntry& entry) { trace_.push_back(entry); });
  }

  void TearDown() override {
    // The sink holds a pointer to this fixture, so it must go before the fixture is destroyed.
    brisola::mci::setTraceSink({});
    // The resume test changes this setting outside the fixture, and later tests expect NT.
    brisola::kernel::setReportedPlatformId(VER_PLATFORM_WIN32_NT);
    char nothing[1];
    // Frees the alias if a test left it open. The result is ignored because the alias is normally
    // closed by then.
    mciSendStringA("close midifile", nothing, 0, 0);
  }

  std::vector<Sent> sent() const {
    std::vector<Sent> result;
    for (const auto& entry : trace_) result.push_back({entry.command, entry.returnLength});
    return result;
  }

  std::vector<TraceEntry> trace_;
  brisola::test::ScratchFolder scratch_{"brisola-player"};
  // Initialized from scratch_, so it must stay declared after it.
  const fs::path dir_ = scratch_.folder();
  std::string song_;
};

// The cases share one player and run in table order, each starting from the state the one before
// left. Replies are asked for with a length of 15, while commands without a reply pass 0.
TEST_F(Player, EveryOperationSendsItsExactCommands) {
  auto player = std::make_shared<clsMIDI>();
  player->FileName(song_);
  struct Case {
    const char* name;
    std::function<void()> run;
    std::vector<Sent> expected;
  } cases[] = {
      {"Play", [&] { player->Play(); }, {{"stop midifile ", 0}, {"play midifile", 0}}},
      {"Pause", [&] { player->Pause(); }, {{"pause midifile ", 0}}},
      {"StopM", [&] { player->StopM(); }, {{"stop midifile ", 0}}},
      {"Position get", [&] { player->Position(); }, {{"status midifile position", 15}}},
      {"Position set START", [&] { player->Position("START"); }, {{"seek midifile to START", 0}}},
      {"Position set 1234", [&] { player->Position("1234"); }, {{"seek midifile to 1234", 0}}},
      {"Length", [&] { player->Length(); }, {{"status midifile length", 15}}},
      {"Mode", [&] { player->Mode(); }, {{"status midifile mode", 15}}},
      {"ResumeM (NT)", [&] { player->ResumeM(); }, {{"stop midifile ", 0}, {"play midifile", 0}}},
      {"FileName set",
       [&] { player->FileName(song_); },
       {{"stop midifile ", 0},
        {"close midifile", 0},
        {"open " + song_ + " type sequencer alias midifile", 0}}},
  };
  for (const auto& c : cases) {
    trace_.clear();
    c.run();
    EXPECT_EQ(sent(), c.expected) << c.name;
    for (const auto& entry : trace_) EXPECT_EQ(entry.result, 0u) << c.name << ": " << entry.command;
  }
}

TEST_F(Player, CreationAndTeardownStopAndCloseTheAlias) {
  auto first = std::make_shared<clsMIDI>();
  first->FileName(song_);
  trace_.clear();
  auto second = std::make_shared<clsMIDI>();  // one alias: it closes the first one's sequence
  EXPECT_EQ(sent(), (std::vector<Sent>{{"stop midifile ", 0}, {"close midifile", 0}}));
  EXPECT_EQ(first->Position(), "");
  // The Position call above sent a status command, which must not count as part of the teardown.
  trace_.clear();
  second.reset();
  EXPECT_EQ(sent(), (std::vector<Sent>{{"stop midifile ", 0}, {"close midifile", 0}}));
}

TEST_F(Player, FileNameGivesBackTheTextGivenEvenWhenTheOpenFails) {
  auto player = std::make_shared<clsMIDI>();
  EXPECT_EQ(player->FileName(), "");

  std::string blanks = writeSong(dir_ / "my song.mid");
  player->FileName(blanks);
  EXPECT_EQ(player->FileName(), blanks);
  const std::string& open = trace_.back().command;
  EXPECT_EQ(open.find('"'), std::string::npos) << open;
  // "open " takes 5 characters and " type sequencer alias midifile" takes 30, so the first blank
  // after the path must sit exactly 30 from the end.
  EXPECT_EQ(open.find(' ', 5), open.size() - 30) << "the path itself holds no blank: " << open;
  EXPECT_EQ(trace_.back().result, 0u);
  EXPECT_EQ(player->Length(), 2000);

  std::string missing = (dir_ / "missing.mid").string();
  player->FileName(missing);
  EXPECT_EQ(player->FileName(), missing);
  // A missing file has an empty short form, which leaves two blanks in a row and makes the open
  // fail.
  EXPECT_EQ(trace_.back().command, "open  type sequencer alias midifile");
  EXPECT_NE(trace_.back().result, 0u);
}

// Every path the system allows opens: the short form always fits the player's 512-byte buffer
// and holds no blank, while FileName gives back the whole path.
TEST_F(Player, EveryExistingPathOpensThroughAShortFormThatFitsItsBuffer) {
  // The text is 15 bytes in UTF-8, so 17 copies give 255 bytes, the longest file name Linux
  // commonly allows.
  std::string japanese;
  while (japanese.size() + 15 <= 255) japanese += "日本語の曲";
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"512 bytes", brisola::test::deepPath(dir_ / "a", 512, std::string(200, 'd'))},
      {"4,095 bytes of Japanese folders", brisola::test::deepPath(dir_ / "b", 4095, japanese)},
      {"blanks in every folder", brisola::test::deepPath(dir_ / "c", 1500, "a folder with blanks")},
  };
  auto player = std::make_shared<clsMIDI>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The call is needed for its side effect: it creates the song that the player then opens.
    ASSERT_EQ(writeSong(c.path).size(), c.path.size());
    trace_.clear();
    player->FileName(c.path);
    EXPECT_EQ(player->FileName(), c.path);
    ASSERT_FALSE(trace_.empty());
    const std::string& open = trace_.back().command;
    ASSERT_EQ(open.rfind("open ", 0), 0u) << open;
    const std::string shortForm = open.substr(5, open.size() - 5 - 30);
    EXPECT_EQ(open, "open " + shortForm + " type sequencer alias midifile");
    // Strictly less, because the terminating null needs the last of the 512 bytes.
    EXPECT_LT(shortForm.size(), 512u);
    EXPECT_EQ(shortForm.find_first_of(" \""), std::string::npos) << shortForm;
    EXPECT_EQ(trace_.back().result, 0u);
    EXPECT_EQ(player->Length(), 2000);
  }
}

TEST_F(Player, WithNoSequenceOpenReadsAreEmptyAndLengthIsATypeMismatch) {
  auto player = std::make_shared<clsMIDI>();
  EXPECT_EQ(player->Position(), "");
  EXPECT_EQ(player->Mode(), "");
  // Length returns a number, which an empty reply cannot give, so it throws where the text reads
  // return an empty string.
  EXPECT_THROW(player->Length(), brisola::runtime::TypeMismatchError);
}

TEST_F(Player, ModeReadsStoppedAfterTheEnd) {
  auto player = std::make_shared<clsMIDI>();
  player->FileName(song_);
  player->Play();
  brisola::sequencer::advanceOffline(500);
  EXPECT_EQ(player->Mode(), "PLAYING");
  EXPECT_EQ(player->Position(), "500");
  // 500 + 2000 runs 500 ms past the end, yet the position must rest at 2000.
  brisola::sequencer::advanceOffline(2000);
  EXPECT_EQ(player->Mode(), "STOPPED");
  EXPECT_EQ(player->Position(), "2000");
}

TEST_F(Player, BothResumePathsContinueFromThePausedPlace) {
  for (uint32_t platform : {VER_PLATFORM_WIN32_NT, VER_PLATFORM_WIN32_WINDOWS}) {
    brisola::kernel::setReportedPlatformId(platform);
    auto player = std::make_shared<clsMIDI>();
    player->FileName(song_);
    player->Play();
    brisola::sequencer::advanceOffline(700);
    player->Pause();
    EXPECT_EQ(player->Mode(), "PAUSED");
    // Drops the open, play, pause and mode commands, so that what remains is what ResumeM sent.
    trace_.clear();
    player->ResumeM();
    std::vector<Sent> expected =
        platform == VER_PLATFORM_WIN32_NT
            ? std::vector<Sent>{{"stop midifile ", 0}, {"play midifile", 0}}
            : std::vector<Sent>{{"resume midifile ", 0}};
    EXPECT_EQ(sent(), expected) << "platform " << platform;
    // The clock starts again on the synth's next 64-frame block: at most 1.5 ms later.
    brisola::sequencer::advanceOffline(300);
    int position = std::stoi(player->Position());
    // 700 + 300 is 1000; less 1.5 ms it is 998.5, which reads as 998 in whole milliseconds.
    EXPECT_GE(position, 998) << "platform " << platform;
    EXPECT_LE(position, 1000) << "platform " << platform;
    EXPECT_EQ(player->Mode(), "PLAYING");
  }
}

// Runs 'step' at every event delivery of the loop.
void onEveryDelivery(QTimer& timer, std::function<void()> step) {
  // A zero interval fires each time the event loop has handled its waiting events. The step
  // usually captures the test's locals by reference, so the caller stops the timer before they go.
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, step);
  timer.start();
}

TEST_F(Player, PlayLoopRestartsAtEveryEndAndReturnsAfterStop) {
  auto player = std::make_shared<clsMIDI>();
  player->FileName(song_);
  trace_.clear();
  int restarts = 0;
  QTimer clock;
  onEveryDelivery(clock, [&] {
    brisola::sequencer::advanceOffline(250);
    // A restart counts while it is the newest command. The loop's next mode poll takes its place,
    // so one restart is not counted twice. At 250 ms a delivery, the 2000 ms song ends after about
    // eight.
    if (!trace_.empty() && trace_.back().command == "play midifile from 0") ++restarts;
    if (restarts == 3) player->StopM();
  });
  player->PlayLoop();
  clock.stop();
  EXPECT_EQ(restarts, 3);
  EXPECT_EQ(sent().front(), (Sent{"play midifile", 0}));
  // The last command is the poll that saw the stop and let the loop return.
  EXPECT_EQ(sent().back(), (Sent{"status midifile mode", 15}));
}

TEST_F(Player, APausedLoopOnlyPolls) {
  auto player = std::make_shared<clsMIDI>();
  player->FileName(song_);
  int deliveries = 0;
  size_t pausedFrom = 0, pausedTo = 0;
  QTimer clock;
  onEveryDelivery(clock, [&] {
    ++deliveries;
    brisola::sequencer::advanceOffline(50);
    if (deliveries == 2) {
      player->Pause();
      // Taken after Pause has sent its command, and pausedTo before StopM sends its own, so the
      // range holds just what the loop sent while paused.
      pausedFrom = trace_.size();
    }
    if (deliveries == 20) {
      pausedTo = trace_.size();
      player->StopM();
    }
  });
  player->PlayLoop();
  clock.stop();
  // Without enough polls in the range, the check below could pass on an empty or tiny one.
  ASSERT_GT(pausedTo, pausedFrom + 10);
  for (size_t i = pausedFrom; i < pausedTo; ++i)
    EXPECT_EQ((Sent{trace_[i].command, trace_[i].returnLength}),
              (Sent{"status midifile mode", 15}));
}

TEST_F(Player, ThePlayerOutlivesItsHolderWhileItsLoopRuns) {
  auto player = std::make_shared<clsMIDI>();
  player->FileName(song_);
  std::weak_ptr<clsMIDI> watch = player;
  // The loop is entered and stopped through this pointer, since player is emptied while PlayLoop
  // is still running. A weak_ptr watches the lifetime without extending it.
  clsMIDI* raw = player.get();
  bool released = false;
  QTimer clock;
  onEveryDelivery(clock, [&] {
    if (!released) {
      released = true;
      player.reset();  // the holder lets go from inside the loop
      EXPECT_FALSE(watch.expired());
      raw->StopM();
    }
  });
  raw->PlayLoop();
  clock.stop();
  // The last reference goes when PlayLoop returns, and the destructor then sends the close checked
  // below.
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(sent().back(), (Sent{"close midifile", 0}));
}

}  // namespace
