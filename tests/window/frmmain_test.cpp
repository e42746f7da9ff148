// The player window with the real player and sequencer: start-up, the main timer, seeking,
// the transport actions and closing. The engine renders offline, so device time passes only
// in advanceOffline(); the window's own timers run in real time. Commands are watched through
// the command-string trace.
#include "window/frmmain.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/kernel/command_line.h"
#include "platform/mci/error_codes.h"
#include "platform/mci/mci.h"
#include "platform/sequencer/device.h"
#include "platform/sequencer/engine/engine.h"
#include "tests/support/deep_path.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/offline_engine.h"
#include "tests/window/song_file.h"
#include "tests/window/window_fixture.h"

namespace fs = std::filesystem;
using brisola::test::DialogDriver;
using Commands = std::vector<std::string>;

namespace {

// The main timer sends this on its ticks, so the number of times it stands in the trace serves as
// a tick counter, and command comparisons leave it out as noise.
constexpr const char* kPositionRequest = "status midifile position";
constexpr int kSongSeconds = 4;
// The slider runs in milliseconds, so after a load of the song its maximum is expected to be
// exactly this: 4 * 1000 = 4000.
constexpr int kSongMs = kSongSeconds * 1000;
// The device's clock starts on the synth's next 64-frame block after a play: up to 1.5 ms late.
constexpr int kPlayStartSlackMs = 2;

// Adds to the fixture a ready song, waits that follow the trace instead of fixed sleeps, a way to
// ask the device without leaving a mark in that trace, and lookup of the controls by object name.
// Tests take trace_.size() as a mark, act, and then compare what was sent from that mark on.
class Window : public brisola::test::WindowFixture {
 protected:
  Window() : WindowFixture("brisola-window") {}

  // The base set-up runs first, because the song is written into the fixture's folder.
  void SetUp() override {
    WindowFixture::SetUp();
    song_ = (dir_ / "song.mid").string();
    brisola::test::writeHeldNoteSong(song_, kSongSeconds);
  }

  // Starts with the song and waits until the main timer has started playing it.
  void startPlaying() {
    // A failed ASSERT in this helper ends only the helper, not the test that called it. The same
    // holds for waitTicks().
    start({song_});
    ASSERT_TRUE(waitFor([&] { return count("play midifile") == 1; })) << dump();
    // One more tick puts the start behind the caller, so a mark taken next does not catch the
    // commands that started the song.
    waitTicks(1);
  }

  // Waits until the main timer has run 'ticks' more ticks that read the position.
  void waitTicks(int ticks) {
    // The target is fixed from the count at entry, so ticks that already ran do not count: with 5
    // requests in the trace and 2 ticks wanted, the wait ends at 7. The comparison is "at least",
    // since more than one tick may pass between two polls.
    const int target = count(kPositionRequest) + ticks;
    ASSERT_TRUE(waitFor([&] { return count(kPositionRequest) >= target; })) << dump();
  }

  // The commands from 'mark' on, without the ticks' position requests.
  Commands sentSince(size_t mark) const {
    // The mark is an index into the trace. For a trace of position, stop, position, play and a
    // mark of 0 the result is stop, play; with a mark of 2 it is play alone.
    Commands result;
    for (size_t i = mark; i < trace_.size(); ++i) {
      if (trace_[i] != kPositionRequest) result.push_back(trace_[i]);
    }
    return result;
  }

  std::string dump() const {
    std::string text = "commands sent:";
    for (const auto& command : trace_) text += "\n  \"" + command + "\"";
    return text;
  }

  // Asks the device directly, out of the trace.
  std::string device(const std::string& request) {
    // Zeroed beforehand, so a request that writes no reply gives an empty string. The closing test
    // relies on this when it expects an empty mode.
    char reply[64] = {0};
    // Without this flag the request made by position() would enter the trace as the very text that
    // waitTicks() counts, and would pass for a tick of the timer.
    quiet_ = true;
    mciSendStringA(request.c_str(), reply, sizeof reply, 0);
    quiet_ = false;
    return reply;
  }
  std::string mode() { return device("status midifile mode"); }
  // Call this only while a file is open: std::stoi throws on an empty reply.
  int position() { return std::stoi(device("status midifile position")); }

  template <class T>
  T* control(const char* name) {
    // The search goes through nested children too and matches both type and object name. EXPECT is
    // used because ASSERT can stand only in a function that returns void; a missing control is
    // reported by its name.
    T* found = window_->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QLabel* lblInfo() { return control<QLabel>("lblInfo"); }
  // The label's text as one line (it is shown broken into lines), and its whole text.
  std::string shown() { return lblInfo()->text().remove('\n').toStdString(); }
  // The tooltip carries the text unshortened, while the label itself may drop part of a long path.
  std::string whole() { return lblInfo()->toolTip().toStdString(); }
  QSlider* sldNav() { return control<QSlider>("sldNav"); }
  QPushButton* optPause() { return control<QPushButton>("optPause"); }
  QPushButton* optPlay() { return control<QPushButton>("optPlay"); }
  QPushButton* optStop() { return control<QPushButton>("optStop"); }
  QPushButton* cmdOpen() { return control<QPushButton>("cmdOpen"); }
  QTimer* tmrStart() { return control<QTimer>("tmrStart"); }

  // Gives a point at mid-height of the slider, in the slider's own coordinates: a fraction of 0.5
  // on a width of 400 is x = 200. The thumb's value there is only roughly that fraction of the
  // maximum, so tests read the value back from the slider.
  QPoint onTrack(double fraction) {
    return {static_cast<int>(sldNav()->width() * fraction), sldNav()->height() / 2};
  }

  std::string song_;
};

TEST_F(Window, StartedWithNoArgumentLoadsNothing) {
  start({});
  EXPECT_FALSE(window_->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(window_->windowTitle(), "MIDI");
  ASSERT_TRUE(waitFor([&] { return !tmrStart()->isActive(); }));
  // Several ticks, to show that the timer keeps running and the window stays unchanged although
  // there is no position to read.
  waitTicks(3);
  EXPECT_EQ(lblInfo()->text(), "");
  EXPECT_TRUE(optStop()->isChecked());
  EXPECT_TRUE(optPlay()->isEnabled());
  // Guards the next check, which builds a range of two elements from the start of the trace.
  ASSERT_GE(trace_.size(), 2u);
  // Commands are compared character by character, and the blank at the end of "stop midifile "
  // belongs to the command.
  EXPECT_EQ(Commands(trace_.begin(), trace_.begin() + 2),
            (Commands{"stop midifile ", "close midifile"}))
      << "the first tick creates the player";
  EXPECT_EQ(sentSince(2), Commands{}) << "every tick's position read fails quietly";

  // Play with nothing loaded: nothing sounds, yet the state is playing and OPEN is off.
  QTest::mouseClick(optPlay(), Qt::LeftButton);
  waitTicks(2);
  EXPECT_TRUE(optPlay()->isChecked());
  EXPECT_FALSE(cmdOpen()->isEnabled());
  QTest::mouseClick(optStop(), Qt::LeftButton);
  EXPECT_TRUE(cmdOpen()->isEnabled());
}

TEST_F(Window, StartedWithAPlayableFilePlaysItOnTheTickAfterTheLoad) {
  const std::string blanks = (dir_ / "My Song.mid").string();
  brisola::test::writeHeldNoteSong(blanks, kSongSeconds);
  const std::string markup = (dir_ / "<h1>loud.mid").string();
  brisola::test::writeHeldNoteSong(markup, kSongSeconds);
  // Longer than the player's 512-byte buffer for the short form, and than the label.
  const std::string deep = brisola::test::deepPath(dir_ / "deep", 900, "フォルダ ” 名");
  brisola::test::writeHeldNoteSong(deep, kSongSeconds);
  const std::string folder = dir_.string();
  // Each case gives the command-line arguments and the one path they must add up to. Two arguments
  // are joined by a single blank, so "My" and "Song.mid" name the same file as the one argument
  // "My Song.mid".
  struct Case {
    std::vector<std::string> arguments;
    std::string path;
    bool fits = true;  // the label shows the whole path
  } cases[] = {
      {{song_}, song_},      {{folder + "/My", "Song.mid"}, blanks},  // brisola My Song.mid
      {{blanks}, blanks},                                             // brisola "My Song.mid"
      {{markup}, markup},  // shown as it is, not as a heading
      {{deep}, deep, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    start(c.arguments);
    ASSERT_TRUE(waitFor([&] { return count("play midifile") == 1; })) << dump();
    EXPECT_EQ(lblInfo()->textFormat(), Qt::PlainText);
    EXPECT_EQ(whole(), c.path) << "the path exactly as given";
    if (c.fits) {
      EXPECT_EQ(shown(), c.path);
    } else {
      // The slash is kept in front of the name, so the check also proves that the shortened text
      // holds the complete file name and not just its tail.
      const std::string name = c.path.substr(c.path.rfind('/'));
      EXPECT_EQ(shown().substr(shown().size() - name.size()), name) << shown();
      EXPECT_NE(shown().find("…"), std::string::npos) << shown();
    }
    EXPECT_EQ(sldNav()->maximum(), kSongMs);
    EXPECT_TRUE(optPlay()->isChecked());
    EXPECT_FALSE(cmdOpen()->isEnabled());
    EXPECT_FALSE(tmrStart()->isActive());

    // What comes before the open command belongs to creating the player, so the order is checked
    // from the open command on.
    const auto open = std::find_if(trace_.begin(), trace_.end(),
                                   [](const std::string& c) { return c.rfind("open ", 0) == 0; });
    ASSERT_NE(open, trace_.end());
    // The path goes into the command without quotation marks, even when it contains blanks.
    EXPECT_EQ(open->find('"'), std::string::npos);
    // Takes the four commands after the open, or fewer if the trace is shorter, so that the range
    // never runs past the end. The position request is left in on purpose: it stands between the
    // load and the play and thereby shows that they happen in different ticks.
    EXPECT_EQ(
        Commands(open + 1, open + std::min<std::ptrdiff_t>(5, trace_.end() - open)),
        (Commands{"status midifile length", kPositionRequest, "stop midifile ", "play midifile"}))
        << "the next tick after the load plays";

    // Only this call moves the song on; the tick after it is needed for the slider to pick up the
    // new position.
    brisola::sequencer::advanceOffline(500);
    waitTicks(1);
    EXPECT_NEAR(sldNav()->value(), 500, kPlayStartSlackMs) << "played from the beginning";
    EXPECT_EQ(mode(), "playing");
  }
}

TEST_F(Window, AFileThatCannotBeOpenedSaysSoAndDisablesPlayUntilALoadSucceeds) {
  const std::string missing = (dir_ / "missing.mid").string();
  const std::string notMidi = (dir_ / "notes.mid").string();
  brisola::test::writeBytes(notMidi, "these are not the notes you are looking for");
  const std::string silent = (dir_ / "silent.mid").string();
  // The length must be given, because a plain C string would end at the first zero byte. It is 14
  // bytes of header (4 + 4 + 6) announcing one track, and 8 bytes of track header with a track
  // length of 0: 22 in all.
  brisola::test::writeBytes(silent, std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\0", 22));
  char notFound[256] = {0};
  // The expected wording is fetched from the same error table by its code, so this case does not
  // depend on the exact text.
  mciGetErrorStringA(brisola::mci::err::kFileNotFound, notFound, sizeof notFound);
  struct Case {
    std::string path;
    std::string reason;  // how the device's reason starts
  } cases[] = {
      {missing, notFound},
      {notMidi, "The file is not a valid MIDI file"},
      {silent, "The file is not a valid MIDI file: Not one event can be read"},
  };
  for (const Case& c : cases) {
    const std::string& path = c.path;
    SCOPED_TRACE(path);
    start({path});
    // Read before the load has run, to show afterwards that a failed load leaves the slider's
    // range alone.
    const int maximumBefore = sldNav()->maximum();
    ASSERT_TRUE(waitFor([&] { return !tmrStart()->isActive(); }));
    waitTicks(2);
    const std::string label = whole();
    // rfind() with position 0 can match only at the start, so this tests for a prefix; the device
    // may add more detail after the reason.
    EXPECT_EQ(label.rfind("cannot open " + path + ": " + c.reason, 0), 0u) << label;
    EXPECT_FALSE(optPlay()->isEnabled());
    EXPECT_TRUE(optStop()->isChecked());
    EXPECT_EQ(sldNav()->maximum(), maximumBefore);
    EXPECT_EQ(count("play midifile"), 0);
  }

  {
    DialogDriver driver;  // a later OPEN of a good file makes Play available again
    // The step must be queued before the click, since the click does not return until the dialog
    // has been closed.
    driver.then(DialogDriver::typeAndAccept(QString::fromStdString(song_)));
    QTest::mouseClick(cmdOpen(), Qt::LeftButton);
    EXPECT_TRUE(driver.allStepsRan());
  }
  EXPECT_TRUE(optPlay()->isEnabled());
  EXPECT_EQ(shown(), song_);
  ASSERT_TRUE(waitFor([&] { return count("play midifile") == 1; })) << dump();
  EXPECT_TRUE(optPlay()->isChecked());

  // Later, OPEN of a file that cannot be opened says so too, and the rest stays as it was; a
  // typed name of no file is taken by the dialog and refused by the load.
  QTest::mouseClick(optStop(), Qt::LeftButton);
  for (const Case& c : cases) {
    SCOPED_TRACE("OPEN " + c.path);
    {
      DialogDriver driver;
      driver.then(DialogDriver::typeAndAccept(QString::fromStdString(c.path)));
      QTest::mouseClick(cmdOpen(), Qt::LeftButton);
      EXPECT_TRUE(driver.allStepsRan());
      EXPECT_EQ(driver.unexpectedDialogs(), 0) << "no message over the dialog";
    }
    const std::string label = whole();
    EXPECT_EQ(label.rfind("cannot open " + c.path + ": " + c.reason, 0), 0u) << label;
    // The range is still that of the good song loaded above, 4000, although the label now tells of
    // the failed file.
    EXPECT_EQ(sldNav()->maximum(), kSongMs);
    waitTicks(2);
    EXPECT_TRUE(optStop()->isChecked());
    EXPECT_TRUE(optPlay()->isEnabled());
    EXPECT_TRUE(cmdOpen()->isEnabled());
  }
}

// What a shown file dialog offered.
struct Shown {
  QString title;
  QStringList filters;
  // Stays at -1 if the dialog has no file type list.
  int filter = -1;
  QString folder;
};

// Builds a dialog step that records what the dialog offers and then hands over to another step, by
// default a cancel. The record is captured by reference, so it must outlive the driver that runs
// the step.
DialogDriver::Step look(Shown& shown, DialogDriver::Step then = DialogDriver::reject()) {
  return [&shown, then](QWidget* dialog) {
    shown.title = dialog->windowTitle();
    if (QComboBox* combo = DialogDriver::fileTypeCombo(dialog)) {
      for (int i = 0; i < combo->count(); ++i) shown.filters << combo->itemText(i);
      shown.filter = combo->currentIndex();
    }
    if (QFileDialog* files = DialogDriver::fileDialog(dialog)) {
      shown.folder = files->directory().absolutePath();
    }
    // Comes last because this step may close the dialog, after which there would be nothing left
    // to read.
    then(dialog);
  };
}

TEST_F(Window, OpenCancelledChangesNothingAndAChosenFilePlaysOnTheNextTick) {
  start({});
  ASSERT_TRUE(waitFor([&] { return !tmrStart()->isActive(); }));
  size_t mark = trace_.size();
  {
    DialogDriver driver;
    driver.then(DialogDriver::reject());
    QTest::mouseClick(cmdOpen(), Qt::LeftButton);
    EXPECT_TRUE(driver.allStepsRan());
  }
  waitTicks(1);
  EXPECT_EQ(sentSince(mark), Commands{}) << "a cancel does not call the player";
  EXPECT_EQ(lblInfo()->text(), "");
  EXPECT_TRUE(optStop()->isChecked());
  EXPECT_TRUE(cmdOpen()->isEnabled());

  mark = trace_.size();
  {
    DialogDriver driver;
    driver.then(DialogDriver::typeAndAccept(QString::fromStdString(song_)));
    QTest::mouseClick(cmdOpen(), Qt::LeftButton);
    EXPECT_TRUE(driver.allStepsRan());
  }
  EXPECT_EQ(shown(), song_);
  EXPECT_EQ(sldNav()->maximum(), kSongMs);
  ASSERT_TRUE(waitFor([&] { return count("play midifile") == 1; })) << dump();
  const Commands sent = sentSince(mark);
  ASSERT_GE(sent.size(), 6u) << dump();
  // The first four commands are the load: the old file is stopped and closed before the new one is
  // opened, even if none was open, and then the length is read for the slider. The last two are
  // the next tick starting the song.
  EXPECT_EQ(Commands(sent.begin(), sent.begin() + 6),
            (Commands{"stop midifile ", "close midifile",
                      "open " + song_ + " type sequencer alias midifile", "status midifile length",
                      "stop midifile ", "play midifile"}));
  EXPECT_TRUE(optPlay()->isChecked());
  EXPECT_FALSE(cmdOpen()->isEnabled());
  brisola::sequencer::advanceOffline(300);
  waitTicks(1);
  EXPECT_NEAR(sldNav()->value(), 300, kPlayStartSlackMs) << "from the beginning";
}

TEST_F(Window, OpenWithSeveralFilesChosenLoadsTheFirst) {
  // The names are typed without a folder and the label is compared with a full path, so symbolic
  // links are resolved first to make both sides agree.
  const fs::path folder = fs::canonical(dir_);
  const fs::path before = fs::current_path();
  // The working folder belongs to the whole process, so the old one is kept and put back after the
  // dialog.
  fs::current_path(folder);
  brisola::test::writeHeldNoteSong((folder / "a.mid").string(), kSongSeconds);
  brisola::test::writeHeldNoteSong((folder / "b.mid").string(), kSongSeconds);
  start({});
  ASSERT_TRUE(waitFor([&] { return !tmrStart()->isActive(); }));
  {
    DialogDriver driver;
    // Several files are typed as quoted names with blanks between them; the first in the list is
    // the one expected to load.
    driver.then(DialogDriver::typeAndAccept("\"a.mid\" \"b.mid\""));
    QTest::mouseClick(cmdOpen(), Qt::LeftButton);
    EXPECT_TRUE(driver.allStepsRan());
  }
  fs::current_path(before);
  const std::string first = (folder / "a.mid").string();
  EXPECT_EQ(shown(), first);
  EXPECT_EQ(sldNav()->maximum(), kSongMs);
  ASSERT_TRUE(waitFor([&] { return count("play midifile") == 1; })) << dump();
  EXPECT_TRUE(optPlay()->isChecked());
}

// The dialog's buffer holds any path the system allows, however many bytes its characters
// take; a dialog that fails says why in the label.
TEST_F(Window, OpenTakesEveryPathTheSystemAllowsAndADialogFailureSaysWhy) {
  std::string japanese;  // 85 characters, 255 bytes: the most one name may hold
  while (japanese.size() < 255) japanese += "曲";
  const std::string paths[] = {
      brisola::test::deepPath(dir_ / "a", 600, "日本語の歌"),
      brisola::test::deepPath(dir_ / "b", 4095, japanese),
  };
  start({});
  ASSERT_TRUE(waitFor([&] { return !tmrStart()->isActive(); }));
  for (const std::string& path : paths) {
    SCOPED_TRACE(path.size());
    brisola::test::writeHeldNoteSong(path, kSongSeconds);
    {
      DialogDriver driver;
      driver.then(DialogDriver::typeAndAccept(QString::fromStdString(path)));
      QTest::mouseClick(cmdOpen(), Qt::LeftButton);
      EXPECT_TRUE(driver.allStepsRan());
    }
    EXPECT_TRUE(whole() == path) << whole();  // (not the path: it fills the screen)
    EXPECT_EQ(sldNav()->maximum(), kSongMs);
    // Both paths are loaded in the same window, so the number of play commands grows from round to
    // round. The selected Play button is a sign that works for each of them.
    ASSERT_TRUE(waitFor([&] { return optPlay()->isChecked(); }));
    EXPECT_EQ(mode(), "playing");
    // Enables OPEN for the next round and clears the Play selection, which the wait above would
    // otherwise find already set.
    QTest::mouseClick(optStop(), Qt::LeftButton);
  }

  // More files chosen at once than even that buffer holds: Japanese names of 240 bytes, which
  // the name box (at most 32,767 characters) still takes.
  const fs::path many = fs::canonical(dir_) / "many";
  fs::create_directories(many);
  std::string japaneseName;
  while (japaneseName.size() < 230) japaneseName += "歌";
  QString names;
  size_t bytes = 0;
  // A name is 77 characters of 3 bytes, a number and ".mid", so 236 bytes with a one-digit number;
  // one more is counted as its separator. At 237 to 239 bytes a file, 40000 is reached after 168
  // files. The box counts characters instead of bytes, so the full paths still fit into it.
  for (int i = 0; bytes < 40000; ++i) {
    const std::string name = japaneseName + std::to_string(i) + ".mid";
    brisola::test::writeHeldNoteSong((many / name).string(), 1);
    names += QString::fromStdString("\"" + (many / name).string() + "\" ");
    bytes += name.size() + 1;
  }
  ASSERT_LT(names.size(), 32767);
  {
    DialogDriver driver;
    driver.then(DialogDriver::typeAndAccept(names));
    QTest::mouseClick(cmdOpen(), Qt::LeftButton);
    EXPECT_TRUE(driver.allStepsRan());
  }
  // The expected text is 65 bytes long, so the cut at 200 cannot hide a difference; it only keeps
  // the failure message short when the label holds something long.
  EXPECT_EQ(whole().substr(0, 200), "メンバ lpstrFile が指すバッファが小さすぎます。");
  EXPECT_EQ(sldNav()->maximum(), kSongMs) << "nothing else changes";
  waitTicks(2);
  EXPECT_TRUE(optStop()->isChecked());
  EXPECT_TRUE(cmdOpen()->isEnabled());
}

TEST_F(Window, OpenOffersTheSameSettingsEachTimeFromTheCurrentFolder) {
  const fs::path before = fs::current_path();
  const fs::path first = fs::canonical(dir_) / "first";
  const fs::path second = fs::canonical(dir_) / "second";
  fs::create_directories(first);
  fs::create_directories(second);
  start({});
  Shown shown[2];
  int ticksWhileUp = 0;
  for (int i = 0; i < 2; ++i) {
    // The folder changes between the two dialogs, so the second shows whether a dialog starts in
    // the current folder or in the one used last.
    fs::current_path(i == 0 ? first : second);
    DialogDriver driver;
    driver.then(look(shown[i], [&](QWidget* dialog) {
      const int ticks = count(kPositionRequest);
      QTest::qWait(200);  // the main timer goes on ticking while the dialog is up
      // Counted inside the step, while the dialog is still open; the value left at the end is that
      // of the second dialog.
      ticksWhileUp = count(kPositionRequest) - ticks;
      DialogDriver::reject()(dialog);
    }));
    QTest::mouseClick(cmdOpen(), Qt::LeftButton);
  }
  fs::current_path(before);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shown[i].title, QString::fromUtf8("開く"));
    EXPECT_EQ(shown[i].filters, (QStringList{"MIDIFiles (*.mid)", "All Files (*.*)"}));
    EXPECT_EQ(shown[i].filter, 0);
  }
  EXPECT_EQ(shown[0].folder.toStdString(), first.string());
  EXPECT_EQ(shown[1].folder.toStdString(), second.string());
  EXPECT_GE(ticksWhileUp, 2);
}

TEST_F(Window, MirroringASelectedButtonRunsNoClick) {
  startPlaying();
  const size_t mark = trace_.size();
  waitTicks(4);
  // If a tick that sets the selected button also ran its action, stop and play commands would show
  // up here.
  EXPECT_EQ(sentSince(mark), Commands{});
  EXPECT_TRUE(optPlay()->isChecked());
}

TEST_F(Window, ALeftDragSeeksAndSilencesAndTheReleasePlaysOn) {
  startPlaying();
  brisola::sequencer::advanceOffline(1000);
  waitTicks(1);
  ASSERT_NEAR(sldNav()->value(), 1000, kPlayStartSlackMs);

  size_t mark = trace_.size();
  // Three quarters of 4000 is 3000; the tolerance of 100 below allows for the thumb's width. The
  // later checks use the value the slider really took.
  QTest::mousePress(sldNav(), Qt::LeftButton, {}, onTrack(0.75));
  const int pressed = sldNav()->value();
  EXPECT_NEAR(pressed, 3000, 100) << "the thumb jumps to the click";
  EXPECT_EQ(sentSince(mark), Commands{"seek midifile to " + std::to_string(pressed)});
  EXPECT_EQ(mode(), "stopped") << "the seek silences";

  QTest::mouseMove(sldNav(), onTrack(0.5));
  const int moved = sldNav()->value();
  EXPECT_NEAR(moved, 2000, 100);
  // Only the last command is compared, because ticks during the drag may repeat the earlier seek.
  EXPECT_EQ(sentSince(mark).back(), "seek midifile to " + std::to_string(moved));

  mark = trace_.size();
  QTest::qWait(120);  // held still: every tick seeks to the same place
  // Device time passes while the button is down, so an unchanged position proves that the song is
  // really stopped and not merely being pulled back.
  brisola::sequencer::advanceOffline(300);
  const Commands held = sentSince(mark);
  ASSERT_GE(held.size(), 1u);
  for (const auto& command : held) EXPECT_EQ(command, "seek midifile to " + std::to_string(moved));
  EXPECT_EQ(position(), moved) << "silent while held";

  mark = trace_.size();
  QTest::mouseRelease(sldNav(), Qt::LeftButton, {}, onTrack(0.5));
  // The release sends no seek of its own: the last one has already put the device at the right
  // place, and playing goes on from there, for example from 2000 to 2250 after 250 ms.
  EXPECT_EQ(sentSince(mark), (Commands{"stop midifile ", "play midifile"}));
  brisola::sequencer::advanceOffline(250);
  EXPECT_NEAR(position(), moved + 250, kPlayStartSlackMs) << "plays on from the release point";
  EXPECT_EQ(mode(), "playing");
}

TEST_F(Window, ADragWhilePausedOrStoppedMovesThePositionAndPlaysNothing) {
  for (const char* name : {"optPause", "optStop"}) {
    SCOPED_TRACE(name);
    startPlaying();
    brisola::sequencer::advanceOffline(1000);
    QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton);
    // Taken after the click, so the button's own commands are not counted against the drag.
    const size_t mark = trace_.size();
    QTest::mousePress(sldNav(), Qt::LeftButton, {}, onTrack(0.5));
    const int target = sldNav()->value();
    QTest::mouseRelease(sldNav(), Qt::LeftButton, {}, onTrack(0.5));
    // One seek from the press and nothing from the release, in contrast to a drag while playing,
    // where the release sends stop and play.
    EXPECT_EQ(sentSince(mark), Commands{"seek midifile to " + std::to_string(target)});
    waitTicks(2);
    EXPECT_EQ(sldNav()->value(), target) << "the ticks show the new position";
    EXPECT_TRUE(control<QPushButton>(name)->isChecked());
    EXPECT_NE(mode(), "playing");

    QTest::mouseClick(optPlay(), Qt::LeftButton);  // a later Play starts there
    brisola::sequencer::advanceOffline(200);
    EXPECT_NEAR(position(), target + 200, kPlayStartSlackMs);
  }
}

TEST_F(Window, ARightPressChangesNothingAndItsReleasePlaysFromTheCurrentPlace) {
  startPlaying();
  brisola::sequencer::advanceOffline(1000);
  waitTicks(1);
  // Offline time stands still between advances, so this value can be compared exactly with the
  // thumb after further ticks.
  const int playing = position();
  size_t mark = trace_.size();
  QTest::mousePress(sldNav(), Qt::RightButton, {}, onTrack(0.75));
  waitTicks(2);
  EXPECT_EQ(sentSince(mark), Commands{});
  EXPECT_EQ(sldNav()->value(), playing);
  mark = trace_.size();
  QTest::mouseRelease(sldNav(), Qt::RightButton, {}, onTrack(0.75));
  // The release of the right button restarts the song just as that of the left one does; only the
  // seek is missing, so playing goes on from about 1000 and not from the 3000 under the pointer.
  EXPECT_EQ(sentSince(mark), (Commands{"stop midifile ", "play midifile"}));
  brisola::sequencer::advanceOffline(100);
  EXPECT_NEAR(position(), playing + 100, kPlayStartSlackMs);
}

TEST_F(Window, AKeyboardChangeDoesNotSeek) {
  startPlaying();
  brisola::sequencer::advanceOffline(1000);
  waitTicks(1);
  // Every row counts from 1000, because the tick at the end of the previous round has put the
  // thumb back there.
  struct Key {
    Qt::Key key;
    int thumb;  // where the key puts the thumb, from 1000 (a page is the slider's page step)
  } keys[] = {{Qt::Key_End, kSongMs}, {Qt::Key_Home, 0},           {Qt::Key_Right, 1001},
              {Qt::Key_Left, 999},    {Qt::Key_PageUp, 1000 + 10}, {Qt::Key_PageDown, 1000 - 10}};
  sldNav()->setFocus();
  for (const Key& k : keys) {
    SCOPED_TRACE(QKeySequence(k.key).toString().toStdString());
    const size_t mark = trace_.size();
    QTest::keyClick(sldNav(), k.key);
    EXPECT_EQ(sldNav()->value(), k.thumb);
    waitTicks(1);
    EXPECT_EQ(sentSince(mark), Commands{});
    EXPECT_EQ(sldNav()->value(), 1000) << "the tick brings the thumb back";
    EXPECT_EQ(position(), 1000);
  }
}

// The transport buttons worked from the keyboard run their actions as clicks do.
TEST_F(Window, TheKeyboardWorksTheTransportButtons) {
  startPlaying();
  // Without an active window QApplication::focusWidget() returns null, and the loop below sends
  // its keys to that widget.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get())) << "the window takes the keyboard";
  optPlay()->setFocus(Qt::TabFocusReason);
  // The rows form one sequence, each starting in the state the previous one left. An arrow key
  // moves the focus, selects that button and runs its action; Space and Return on a button already
  // selected send nothing.
  struct Step {
    Qt::Key key;
    const char* selected;
    Commands sent;
    const char* mode;
  } steps[] = {
      {Qt::Key_Left, "optPause", {"pause midifile "}, "paused"},
      {Qt::Key_Right, "optPlay", {"stop midifile ", "play midifile"}, "playing"},
      {Qt::Key_Space, "optPlay", {}, "playing"},
      {Qt::Key_Right, "optStop", {"stop midifile ", "seek midifile to START"}, "stopped"},
      {Qt::Key_Return, "optStop", {}, "stopped"},
      {Qt::Key_Right, "optPause", {"pause midifile "}, "stopped"},  // round: Pause from stopped
      {Qt::Key_Right, "optPlay", {"stop midifile ", "play midifile"}, "playing"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(QKeySequence(step.key).toString().toStdString() + " to " + step.selected);
    const size_t mark = trace_.size();
    QTest::keyClick(QApplication::focusWidget(), step.key);
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), step.selected);
    EXPECT_TRUE(control<QPushButton>(step.selected)->isChecked());
    EXPECT_EQ(sentSince(mark), step.sent);
    EXPECT_EQ(mode(), step.mode);
    waitTicks(1);
    // Compared again after a tick, because a tick that read a different state from the player
    // could select another button or send more commands.
    EXPECT_EQ(sentSince(mark), step.sent) << "the next tick agrees";
  }
}

TEST_F(Window, StopBringsTheThumbToTheStartAndEnablesOpen) {
  startPlaying();
  brisola::sequencer::advanceOffline(1500);
  waitTicks(1);
  const size_t mark = trace_.size();
  QTest::mouseClick(optStop(), Qt::LeftButton);
  // Stop also rewinds, which is why a later Play begins at 0; Pause sends no seek and keeps the
  // place.
  EXPECT_EQ(sentSince(mark), (Commands{"stop midifile ", "seek midifile to START"}));
  EXPECT_TRUE(cmdOpen()->isEnabled());
  waitTicks(1);
  EXPECT_EQ(sldNav()->value(), 0);
  EXPECT_TRUE(optStop()->isChecked());

  QTest::mouseClick(optPlay(), Qt::LeftButton);
  EXPECT_FALSE(cmdOpen()->isEnabled());
  brisola::sequencer::advanceOffline(200);
  EXPECT_NEAR(position(), 200, kPlayStartSlackMs) << "a Play after Stop starts from the beginning";
}

TEST_F(Window, PauseThenPlayContinuesFromThePausedPlace) {
  startPlaying();
  brisola::sequencer::advanceOffline(700);
  size_t mark = trace_.size();
  QTest::mouseClick(optPause(), Qt::LeftButton);
  EXPECT_EQ(sentSince(mark), Commands{"pause midifile "});
  EXPECT_EQ(mode(), "paused");
  EXPECT_FALSE(cmdOpen()->isEnabled()) << "paused from playing: OPEN stays off";
  // Time passes during the pause, and the thumb must still stand at 700 afterwards.
  brisola::sequencer::advanceOffline(300);
  waitTicks(1);
  EXPECT_NEAR(sldNav()->value(), 700, kPlayStartSlackMs);
  EXPECT_TRUE(optPause()->isChecked());

  mark = trace_.size();
  QTest::mouseClick(optPlay(), Qt::LeftButton);
  EXPECT_EQ(sentSince(mark), (Commands{"stop midifile ", "play midifile"}))
      << "the group clears the pause first, so Play (not ResumeM) continues";
  brisola::sequencer::advanceOffline(300);
  // 700 before the pause and 300 after it; the 300 ms spent paused do not count.
  EXPECT_NEAR(position(), 1000, 2 * kPlayStartSlackMs) << "both plays may start late";
}

TEST_F(Window, TheEndOfTheSongLeavesPlaySelectedAndTheThumbAtTheEnd) {
  startPlaying();
  // Runs 500 ms past the end, so that the device has stopped by itself before the ticks look at
  // it.
  brisola::sequencer::advanceOffline(kSongMs + 500);
  EXPECT_EQ(mode(), "stopped");
  waitTicks(3);
  EXPECT_TRUE(optPlay()->isChecked());
  EXPECT_FALSE(cmdOpen()->isEnabled());
  EXPECT_EQ(sldNav()->value(), kSongMs);
  EXPECT_EQ(count("play midifile"), 1) << "the window does not watch for the end";
}

TEST_F(Window, ClosingSendsStopAndCloseAndNothingAfter) {
  startPlaying();
  brisola::sequencer::advanceOffline(500);
  const size_t mark = trace_.size();
  window_->close();
  // The raw trace is compared here and not sentSince(), so a position request sent during or after
  // the close would be noticed.
  EXPECT_EQ(Commands(trace_.begin() + mark, trace_.end()),
            (Commands{"stop midifile ", "close midifile"}));
  // Long enough for a tick to show, had the timer gone on: the drag test expects at least one
  // within 120 ms.
  QTest::qWait(150);
  EXPECT_EQ(trace_.size(), mark + 2) << "no tick after the close";
  EXPECT_EQ(mode(), "") << "nothing is open any more";
}

TEST_F(Window, WhileTheSoundCardIsLostTheLabelSaysSoUnderWhatItShowed) {
  // ALSA's null device stands in for a sound card: the engine plays to it in real time.
  const std::string alsaConfig = (dir_ / "asound.conf").string();
  brisola::test::writeBytes(alsaConfig,
                            "pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
  ::setenv("ALSA_CONFIG_PATH", alsaConfig.c_str(), 1);
  // Done once the environment variable is set, so that the sound library finds the null device
  // when the engine opens its output.
  brisola::sequencer::configureEngine(
      {brisola::sequencer::OutputKind::Audio, brisola::test::kSmallSoundFont, ""});
  // Runs the clean-up in its destructor, so the offline engine comes back for later tests on every
  // way out of this one, including a failed ASSERT and the skip, which both return early.
  struct Finally {
    std::function<void()> run;
    ~Finally() { run(); }
  } backToOffline{[this] {
    // The window goes first, so that its timers can no longer send commands while the device is
    // closed and the engine is exchanged.
    window_.reset();
    char nothing[1];
    mciSendStringA("close midifile", nothing, 0, 0);
    ::unsetenv("ALSA_CONFIG_PATH");
    brisola::test::useOfflineEngine();
  }};
  const std::string song = (dir_ / "long.mid").string();
  // The null device takes sound faster than real time: the song must outlast it.
  brisola::test::writeHeldNoteSong(song, 100000);
  start({song});
  ASSERT_TRUE(waitFor([&] { return count("play midifile") == 1; })) << dump();
  brisola::sequencer::Engine& engine = brisola::sequencer::Engine::instance();
  // Opening the device may take a while on a busy machine; the clock starts with it.
  if (!waitFor(
          [&] {
            // Both are needed: the audio output must be the active one, and the position must have
            // moved, which shows that the device is taking sound.
            return position() > 0 && engine.activeOutput() == brisola::sequencer::OutputKind::Audio;
          },
          5000))
    GTEST_SKIP() << "no audio device opens here, not even ALSA's null device";

  // From here the engine has to report the loss and recover by itself; the test only watches the
  // label, first for the notice and then for its removal.
  engine.simulateAudioDeviceFailure();
  // The notice goes under the path, which stays in the label.
  EXPECT_TRUE(waitFor([&] { return whole() == song + "\nno sound output: retrying"; }, 5000))
      << whole();
  // The visible label is checked as well as the tooltip, since its text may be shortened to make
  // room for the notice.
  EXPECT_TRUE(lblInfo()->text().contains("long.mid")) << lblInfo()->text().toStdString();
  EXPECT_TRUE(waitFor([&] { return whole() == song; }, 5000))
      << "the sound came back, the notice did not go";
  // The song must have stayed in the playing state through the loss, with no action by the user.
  EXPECT_EQ(mode(), "playing");
  EXPECT_TRUE(optPlay()->isChecked());
}

}  // namespace
