// The window's answers to the desktop, with the real player and sequencer on the offline
// output: media-control requests running the window's own actions, files dropped, files
// given together playing one after another, and what assistive technology reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/desktop/mpris_adaptors.h"
#include "platform/desktop/mpris_service.h"
#include "platform/kernel/command_line.h"
#include "platform/mci/mci.h"
#include "platform/sequencer/device.h"
#include "platform/sequencer/engine/engine.h"
#include "platform/sequencer/settings/settings_rewrite.h"
#include "tests/support/config_home.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/offline_engine.h"
#include "tests/window/song_file.h"
#include "tests/window/window_fixture.h"
#include "window/accessibility.h"
#include "window/frmmain.h"

namespace fs = std::filesystem;
using brisola::desktop::PlaybackStatus;

namespace {

constexpr int kSongMs = 4000;

class Desktop : public brisola::test::WindowFixture {
 protected:
  Desktop() : WindowFixture("brisola-desktop") {}

  void SetUp() override {
    WindowFixture::SetUp();
    first_ = song("first.mid", 1);
    second_ = song("second.mid", kSongMs / 1000);
  }

  std::string song(const std::string& name, uint32_t seconds) {
    const std::string path = (dir_ / name).string();
    brisola::test::writeHeldNoteSong(path, seconds);
    return path;
  }

  // Waits until the window has sent 'command' 'times' times in all.
  bool waitForCommand(const std::string& command, int times) {
    return waitFor([&] { return count(command) >= times; });
  }
  void waitTicks(int ticks) {
    const int target = count("status midifile position") + ticks;
    ASSERT_TRUE(waitForCommand("status midifile position", target));
  }
  std::string mode() {
    char reply[64] = {0};
    mciSendStringA("status midifile mode", reply, sizeof reply, 0);
    return reply;
  }

  template <class T>
  T* control(const char* name) {
    return window_->findChild<T*>(QString::fromLatin1(name));
  }
  // The label's whole message (its text is broken into lines and may be shortened).
  std::string label() { return control<QLabel>("lblInfo")->toolTip().toStdString(); }
  QSlider* slider() { return control<QSlider>("sldNav"); }
  PlaybackStatus status() { return window_->playerState().status; }
  // What the label says when the load sequence, which OPEN repeats, cannot open 'path': here
  // the start-up load's. Leaves the window that tried it.
  std::string whatTheLoadSays(const std::string& path) {
    start({path});
    EXPECT_TRUE(waitFor([&] { return !control<QTimer>("tmrStart")->isActive(); }));
    return label();
  }

  std::string first_, second_;
};

TEST_F(Desktop, MediaControlsRunTheWindowsOwnActions) {
  start({second_});
  ASSERT_TRUE(waitForCommand("play midifile", 1));
  EXPECT_EQ(status(), PlaybackStatus::Playing);
  EXPECT_EQ(window_->playerState().path, second_);
  EXPECT_EQ(window_->playerState().lengthMs, kSongMs);

  window_->pauseSong();
  EXPECT_TRUE(control<QPushButton>("optPause")->isChecked()) << "the pause button's Click";
  EXPECT_EQ(mode(), "paused");
  EXPECT_EQ(status(), PlaybackStatus::Paused);

  window_->seekSong(2500);  // while paused: moves there and plays nothing
  EXPECT_EQ(slider()->value(), 2500);
  EXPECT_EQ(trace_.back(), "seek midifile to 2500");
  EXPECT_EQ(status(), PlaybackStatus::Paused);

  window_->playSong();
  EXPECT_TRUE(control<QPushButton>("optPlay")->isChecked());
  EXPECT_FALSE(control<QPushButton>("cmdOpen")->isEnabled());
  EXPECT_EQ(mode(), "playing");
  window_->seekSong(1000);  // while playing: a drag there and release, so it plays on
  EXPECT_EQ(trace_.back(), "play midifile");
  EXPECT_EQ(mode(), "playing");
  brisola::sequencer::advanceOffline(500);
  waitTicks(1);
  EXPECT_NEAR(window_->playerState().positionMs, 1500, 2);

  // A song at its end reads Paused there, as Play stays selected; Play starts it again.
  brisola::sequencer::advanceOffline(kSongMs);
  waitTicks(1);
  EXPECT_TRUE(control<QPushButton>("optPlay")->isChecked());
  EXPECT_EQ(status(), PlaybackStatus::Paused);
  window_->playSong();
  EXPECT_EQ(status(), PlaybackStatus::Playing);
  waitTicks(1);
  EXPECT_LT(slider()->value(), 10) << "from the start";

  window_->stopSong();
  EXPECT_TRUE(control<QPushButton>("optStop")->isChecked());
  EXPECT_TRUE(control<QPushButton>("cmdOpen")->isEnabled());
  EXPECT_EQ(status(), PlaybackStatus::Stopped);
}

// The media controls say what the window shows. At a song's end Play stays selected with the
// thumb at the end: the song holds there, as paused, and the controls' Play starts it again
// from the start, as the window's Stop and Play would.
TEST_F(Desktop, TheMediaControlsSayWhatTheWindowShows) {
  using brisola::sequencer::advanceOffline;
  struct Case {
    const char* what;
    std::function<void()> reach;
    const char* button;  // the transport button selected
    const char* status;
    int positionMs;
    bool playsFromStart;  // the controls' Play plays from the start, else from where it stands
  } cases[] = {
      {"played to its end", [] { advanceOffline(kSongMs + 500); }, "optPlay", "Paused", kSongMs,
       true},
      {"sought to its end", [&] { window_->seekSong(kSongMs); }, "optPlay", "Paused", kSongMs,
       true},
      {"paused on the way",
       [&] {
         advanceOffline(1500);
         window_->pauseSong();
       },
       "optPause", "Paused", 1500, false},
      {"stopped on the way",
       [&] {
         advanceOffline(1500);
         window_->stopSong();
       },
       "optStop", "Stopped", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start({second_});
    ASSERT_TRUE(waitForCommand("play midifile", 1));
    brisola::desktop::MprisService service(*window_);
    auto* controls = service.findChild<brisola::desktop::MprisPlayerAdaptor*>();
    ASSERT_NE(controls, nullptr);
    c.reach();
    waitTicks(2);
    EXPECT_TRUE(control<QPushButton>(c.button)->isChecked());
    EXPECT_NEAR(slider()->value(), c.positionMs, 2);
    EXPECT_EQ(controls->playbackStatus().toStdString(), c.status);
    EXPECT_EQ(controls->position(), slider()->value() * 1000LL) << "where the thumb is";

    controls->PlayPause();
    EXPECT_EQ(controls->playbackStatus().toStdString(), "Playing");
    EXPECT_EQ(mode(), "playing");
    advanceOffline(200);
    waitTicks(1);
    EXPECT_NEAR(slider()->value(), (c.playsFromStart ? 0 : c.positionMs) + 200, 10);
  }
}

TEST_F(Desktop, OpeningStopsThenLoadsAsOpenDoes) {
  start({second_});
  ASSERT_TRUE(waitForCommand("play midifile", 1));
  const uint64_t track = window_->playerState().track;
  const size_t mark = trace_.size();
  window_->openFiles({first_});
  const std::vector<std::string> sent(trace_.begin() + mark, trace_.end());
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0], "stop midifile ") << "the Stop button's Click first";
  EXPECT_EQ(sent[1], "seek midifile to START");
  EXPECT_EQ(label(), first_);
  EXPECT_EQ(window_->playerState().track, track + 1);
  ASSERT_TRUE(waitForCommand("play midifile", 2)) << "the next tick plays it";
  EXPECT_FALSE(control<QPushButton>("cmdOpen")->isEnabled());

  // Files that are no songs: the label says why beside the song, which plays on.
  const std::string notMidi = (dir_ / "notes.mid").string();
  brisola::test::writeBytes(notMidi, "these are not notes");
  const size_t before = trace_.size();
  window_->openFiles({notMidi, (dir_ / "gone.mid").string()});
  EXPECT_EQ(label(), first_ + "\ncannot open " + notMidi +
                         ": The file is not a valid MIDI file: This is not a MIDI file: it does "
                         "not start with MThd. (and 1 more)");
  EXPECT_EQ(std::count(trace_.begin() + before, trace_.end(), "stop midifile "), 0);
  EXPECT_EQ(window_->playerState().path, first_);
  EXPECT_EQ(mode(), "playing");
  EXPECT_EQ(status(), PlaybackStatus::Playing);
}

// What the user chose is what plays: the files among what is handed over, or named on the
// command line, make the queue, and the label names the ones left out.
TEST_F(Desktop, TheFilesAmongWhatIsGivenPlayAndTheOthersAreNamed) {
  const std::string gone = (dir_ / "nothere.mid").string();
  struct Case {
    const char* what;
    std::vector<std::string> given;
    std::string label;
    bool next;
  } cases[] = {
      {"a missing file between two",
       {first_, gone, second_},
       first_ + "\nleft out: nothere.mid",
       true},
      {"a missing file first", {gone, second_}, second_ + "\nleft out: nothere.mid", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(c.given);  // as a first launch
    ASSERT_TRUE(waitForCommand("play midifile", 1));
    EXPECT_EQ(label(), c.label);
    EXPECT_EQ(window_->playerState().canGoNext, c.next);
    window_->openFiles(c.given);  // as a hand-off to a running player
    EXPECT_EQ(label(), c.label);
    ASSERT_TRUE(waitForCommand("play midifile", 2));
    EXPECT_EQ(window_->playerState().canGoNext, c.next);
  }
}

TEST_F(Desktop, FilesHandedOverBeforeTheStartUpOpenPlayAfterIt) {
  // Two launches at once: the files of the second reach this window before its own start-up
  // open has run. That open goes first, and the handed-over file is what plays.
  start({second_});
  ASSERT_TRUE(control<QTimer>("tmrStart")->isActive());
  window_->openFiles({first_});
  EXPECT_FALSE(control<QTimer>("tmrStart")->isActive()) << "its own open is done";
  EXPECT_EQ(label(), first_);
  ASSERT_TRUE(waitForCommand("play midifile", 1)) << "the handed-over file plays";
  QTest::qWait(300);  // past the start-up timer's interval: nothing loads over it
  EXPECT_EQ(label(), first_);
  EXPECT_EQ(status(), PlaybackStatus::Playing);
}

TEST_F(Desktop, FilesGivenTogetherPlayOneAfterAnother) {
  const std::string notMidi = (dir_ / "notes.mid").string();
  brisola::test::writeBytes(notMidi, "these are not notes");
  start({notMidi, first_, second_});  // the first cannot be opened: the next one plays
  ASSERT_TRUE(waitForCommand("play midifile", 1));
  EXPECT_EQ(label(), first_ + "\nleft out: notes.mid");
  EXPECT_TRUE(window_->playerState().canGoNext);
  EXPECT_FALSE(window_->playerState().canGoPrevious) << "the one that could not be opened is gone";

  brisola::sequencer::advanceOffline(1500);  // past the end of the first
  ASSERT_TRUE(waitFor([&] { return label() == second_; })) << label();
  ASSERT_TRUE(waitForCommand("play midifile", 2)) << "and plays it";
  EXPECT_EQ(slider()->maximum(), kSongMs);
  EXPECT_FALSE(window_->playerState().canGoNext);

  window_->previousSong();
  EXPECT_EQ(label(), first_);
  window_->nextSong();
  EXPECT_EQ(label(), second_);
  const size_t mark = trace_.size();
  window_->nextSong();  // nothing after the last
  EXPECT_EQ(trace_.size(), mark);

  // The last song's end is a single song's end: Play stays selected, nothing more loads.
  ASSERT_TRUE(waitForCommand("play midifile", 3));
  brisola::sequencer::advanceOffline(kSongMs + 500);
  waitTicks(3);
  EXPECT_TRUE(control<QPushButton>("optPlay")->isChecked());
  EXPECT_EQ(label(), second_);
  EXPECT_EQ(count("play midifile"), 3);
}

TEST_F(Desktop, ASingleFileNeverAsksForTheModeAtItsEnd) {
  start({first_});
  ASSERT_TRUE(waitForCommand("play midifile", 1));
  brisola::sequencer::advanceOffline(1500);
  waitTicks(3);
  EXPECT_EQ(count("status midifile mode"), 0) << "the ticks stay as they always were";
}

TEST_F(Desktop, SeveralFilesChosenInOpenPlayOneAfterAnother) {
  const fs::path before = fs::current_path();
  fs::current_path(fs::canonical(dir_));
  start({});
  ASSERT_TRUE(waitFor([&] { return !control<QTimer>("tmrStart")->isActive(); }));
  {
    brisola::test::DialogDriver driver;
    driver.then(brisola::test::DialogDriver::typeAndAccept("\"first.mid\" \"second.mid\""));
    QTest::mouseClick(control<QPushButton>("cmdOpen"), Qt::LeftButton);
    EXPECT_TRUE(driver.allStepsRan());
  }
  fs::current_path(before);
  EXPECT_EQ(label(), (fs::canonical(dir_) / "first.mid").string());
  ASSERT_TRUE(waitForCommand("play midifile", 1));
  brisola::sequencer::advanceOffline(1500);
  EXPECT_TRUE(waitFor([&] { return label() == (fs::canonical(dir_) / "second.mid").string(); }))
      << label();
}

TEST_F(Desktop, QuitWhileTheOpenDialogIsUpClosesBoth) {
  start({second_});
  ASSERT_TRUE(waitForCommand("play midifile", 1));
  window_->stopSong();
  bool dialogClosed = false;
  {
    brisola::test::DialogDriver driver;
    driver.then([&](QWidget* dialog) {
      window_->quitPlayer();
      dialogClosed = !dialog->isVisible();
    });
    QTest::mouseClick(control<QPushButton>("cmdOpen"), Qt::LeftButton);
    EXPECT_TRUE(driver.allStepsRan());
    EXPECT_FALSE(driver.timedOut());
  }
  EXPECT_TRUE(dialogClosed);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(trace_.back(), "close midifile") << "the player is gone, and nothing came after";
}

// A launch hands a file over while the user is choosing in OPEN: it plays, and the file then
// chosen in the dialog plays after it, as a stop and an OPEN would.
TEST_F(Desktop, AFileChosenInOpenAfterAHandOverPlays) {
  start({first_});
  ASSERT_TRUE(waitForCommand("play midifile", 1));
  window_->stopSong();
  const std::string third = song("third.mid", kSongMs / 1000);
  {
    brisola::test::DialogDriver driver;
    driver.then([&](QWidget* dialog) {
      window_->openFiles({second_});
      ASSERT_TRUE(waitFor([&] { return mode() == "playing"; }));
      brisola::test::DialogDriver::typeAndAccept(QString::fromStdString(third))(dialog);
    });
    QTest::mouseClick(control<QPushButton>("cmdOpen"), Qt::LeftButton);
    EXPECT_TRUE(driver.allStepsRan());
  }
  EXPECT_TRUE(waitFor([&] { return mode() == "playing"; })) << mode();
  EXPECT_EQ(label(), (fs::canonical(dir_) / "third.mid").string());
  EXPECT_EQ(status(), PlaybackStatus::Playing);
  EXPECT_FALSE(control<QPushButton>("cmdOpen")->isEnabled());
}

// Sends a drag over the window and then the drop; returns whether each was accepted.
std::pair<bool, bool> dragAndDrop(QWidget* window, const QMimeData& data) {
  const QPoint at(20, 20);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &drop);
  return {enter.isAccepted(), drop.isAccepted()};
}

// A file handed over or dropped that cannot be opened never stops the song that plays: the
// label says why beside the song's path, in the very words of the load that OPEN runs, for a
// few seconds, and then shows the path alone again. With no song, it says why as OPEN does.
TEST_F(Desktop, ARefusalIsSaidForAWhileBesideTheSongInTheLoadsWords) {
  const std::string notMidi = (dir_ / "notes.mid").string();
  brisola::test::writeBytes(notMidi, "these are not notes");
  const std::string empty = (dir_ / "empty.mid").string();
  brisola::test::writeBytes(empty, "");
  const std::string wave = (dir_ / "sound.mid").string();
  brisola::test::writeBytes(wave, std::string("RIFF\4\0\0\0WAVE", 12));
  const std::string folder = (dir_ / "folder.mid").string();
  fs::create_directory(folder);
  const std::string gone = (dir_ / "gone.mid").string();
  struct Way {
    const char* what;
    std::function<void(const std::string&)> give;
  } ways[] = {
      {"dropped",
       [&](const std::string& path) {
         QMimeData data;
         data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
         dragAndDrop(window_.get(), data);
       }},
      {"handed over", [&](const std::string& path) { window_->openFiles({path}); }},
  };
  for (const std::string& path : {notMidi, empty, wave, folder, gone}) {
    const std::string said = whatTheLoadSays(path);
    ASSERT_EQ(said.rfind("cannot open " + path + ": ", 0), 0u) << said;
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(way.what) + " " + path);
      start({second_});
      ASSERT_TRUE(waitForCommand("play midifile", 1));
      const size_t mark = trace_.size();
      way.give(path);
      EXPECT_EQ(label(), second_ + "\n" + said);
      const QString drawn = control<QLabel>("lblInfo")->text();
      EXPECT_TRUE(drawn.contains("second.mid\ncannot open ")) << drawn.toStdString();
      EXPECT_EQ(std::count(trace_.begin() + mark, trace_.end(), "stop midifile "), 0);
      EXPECT_EQ(mode(), "playing");

      QTimer* shown = control<QTimer>("tmrRefusal");
      EXPECT_TRUE(shown->isActive());
      EXPECT_EQ(shown->interval(), 5000) << "a few seconds";
      shown->setInterval(50);  // restarts it: the test need not wait so long
      EXPECT_TRUE(waitFor([&] { return label() == second_; })) << label();
      EXPECT_EQ(control<QLabel>("lblInfo")->text().remove('\n').toStdString(), second_)
          << "drawn alone";
      EXPECT_EQ(mode(), "playing");
    }
  }

  start({});  // nothing loaded: the refusal stays, as OPEN's would
  ASSERT_TRUE(waitFor([&] { return !control<QTimer>("tmrStart")->isActive(); }));
  window_->openFiles({notMidi});
  EXPECT_EQ(label(), whatTheLoadSays(notMidi)) << "the same words";
}

TEST_F(Desktop, DroppedMidiFilesLoadAsOpenDoesAndAnythingElseIsRefused) {
  start({second_});
  ASSERT_TRUE(waitForCommand("play midifile", 1));
  const std::string notMidi = (dir_ / "notes.mid").string();
  brisola::test::writeBytes(notMidi, "these are not notes");
  auto files = [](std::vector<std::string> paths) {
    return [paths](QMimeData& d) {
      QList<QUrl> urls;
      for (const std::string& path : paths)
        urls << QUrl::fromLocalFile(QString::fromStdString(path));
      d.setUrls(urls);
    };
  };

  struct Refused {
    const char* what;
    std::function<void(QMimeData&)> fill;
    std::string says;  // how the label goes on under the song; empty: it stays as it was
  } refused[] = {
      {"text", [](QMimeData& d) { d.setText("first.mid"); }, ""},
      {"a remote file", [](QMimeData& d) { d.setUrls({QUrl("http://localhost/first.mid")}); }, ""},
      {"an empty list", [](QMimeData& d) { d.setUrls({}); }, ""},
      {"a file that is not MIDI", files({notMidi}), "cannot open " + notMidi + ": "},
      {"a folder", files({dir_.string()}), "cannot open " + dir_.string() + ": "},
      {"a missing file", files({(dir_ / "gone.mid").string()}),
       "cannot open " + (dir_ / "gone.mid").string() + ": "},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    QMimeData data;
    r.fill(data);
    const size_t mark = trace_.size();
    const auto [entered, dropped] = dragAndDrop(window_.get(), data);
    EXPECT_EQ(entered, !r.says.empty()) << "files may be dropped, to hear why they are refused";
    EXPECT_FALSE(dropped);
    if (r.says.empty()) {
      EXPECT_EQ(label(), second_);
    } else {
      EXPECT_EQ(label().rfind(second_ + "\n" + r.says, 0), 0u) << label();
    }
    EXPECT_EQ(std::count(trace_.begin() + mark, trace_.end(), "stop midifile "), 0);
    EXPECT_EQ(mode(), "playing");
  }

  QMimeData data;  // two MIDI files and something else: the MIDI files queue, the other is named
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(first_)),
                QUrl::fromLocalFile(QString::fromStdString(notMidi)),
                QUrl::fromLocalFile(QString::fromStdString(second_))});
  const auto [entered, dropped] = dragAndDrop(window_.get(), data);
  EXPECT_TRUE(entered);
  EXPECT_TRUE(dropped);
  EXPECT_EQ(label(), first_ + "\nleft out: notes.mid");
  ASSERT_TRUE(waitForCommand("play midifile", 2));
  EXPECT_TRUE(window_->playerState().canGoNext);
}

TEST_F(Desktop, AssistiveTechnologyReadsNamesAndTimes) {
  start({second_});
  ASSERT_TRUE(waitForCommand("play midifile", 1));
  QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(window_.get());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->role(), QAccessible::Window);
  EXPECT_EQ(frame->text(QAccessible::Name), "MIDI");
  struct Named {
    const char* control;
    const char* caption;
    const char* name;
    QAccessible::Role role;
    bool checked;
  } buttons[] = {{"optPause", "||", "Pause", QAccessible::RadioButton, false},
                 {"optPlay", ">", "Play", QAccessible::RadioButton, true},
                 {"optStop", "\u25A1", "Stop", QAccessible::RadioButton, false},
                 {"cmdOpen", "OPEN", "Open", QAccessible::PushButton, false}};
  for (const Named& b : buttons) {
    SCOPED_TRACE(b.control);
    QPushButton* button = control<QPushButton>(b.control);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), b.name);
    EXPECT_EQ(accessible->role(), b.role);
    EXPECT_EQ(accessible->state().checked, b.checked);
    EXPECT_EQ(accessible->state().checkable, b.role == QAccessible::RadioButton);
    EXPECT_EQ(button->text(), QString::fromUtf8(b.caption)) << "the caption stays";
  }
  // Assistive technology selects a transport button as a click does: Pause pauses.
  QAccessibleActionInterface* pause =
      QAccessible::queryAccessibleInterface(control<QPushButton>("optPause"))->actionInterface();
  ASSERT_NE(pause, nullptr);
  ASSERT_EQ(pause->actionNames().value(0), QAccessibleActionInterface::toggleAction());
  pause->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(mode(), "paused");
  EXPECT_TRUE(
      QAccessible::queryAccessibleInterface(control<QPushButton>("optPause"))->state().checked);
  control<QPushButton>("optPlay")->click();

  brisola::sequencer::advanceOffline(2600);
  waitTicks(1);
  QAccessibleInterface* position = QAccessible::queryAccessibleInterface(slider());
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(position->role(), QAccessible::Slider);
  EXPECT_EQ(position->text(QAccessible::Name), "Position");
  EXPECT_EQ(position->text(QAccessible::Value), "0:02 / 0:04");
  EXPECT_EQ(slider()->toolTip(), "0:02 / 0:04");
  QAccessibleValueInterface* value = position->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->maximumValue().toInt(), kSongMs);
  EXPECT_NEAR(value->currentValue().toInt(), 2600, 2);

  QAccessibleInterface* info = QAccessible::queryAccessibleInterface(control<QLabel>("lblInfo"));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->text(QAccessible::Name).toStdString(), second_) << "the label reads its text";
}

TEST(PositionText, ReadsElapsedAndLength) {
  struct Case {
    int elapsedMs, lengthMs;
    const char* text;
  } cases[] = {
      {0, 0, "0:00 / 0:00"},
      {42999, 103000, "0:42 / 1:43"},
      {-5, 600000, "0:00 / 10:00"},
      {3723000, 36000000, "1:02:03 / 10:00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(brisola::window::positionText(c.elapsedMs, c.lengthMs), c.text) << c.text;
  }
}

// A change of volume, speed, transpose or repeat that the settings file cannot take holds,
// and the label says it will not be remembered, and why, once the save has been tried: what
// the SoundFont menu says of a choice refused. Files that stop root too.
TEST_F(Desktop, AChangeTheSettingsFileRefusesHoldsAndTheLabelSaysSo) {
  struct Row {
    const char* what;
    std::function<void(const fs::path& file)> make;  // what is in the settings file's place
    const char* why;                                 // a phrase of the reason said
    std::function<void(frmmain&)> change;
    std::function<bool()> holds;
  };
  namespace sequencer = brisola::sequencer;
  const Row rows[] = {
      {"the volume, over a folder", [](const fs::path& file) { fs::create_directories(file); },
       " is a folder.", [](frmmain& window) { window.setVolume(0.3); },
       [] { return sequencer::synthGain() == sequencer::gainOfVolume(0.3); }},
      {"the speed, over a link to a folder that is gone",
       [](const fs::path& file) {
         fs::create_symlink(file.parent_path() / "gone" / "a.conf", file);
       },
       "No such file or directory", [](frmmain& window) { window.setRate(1.25); },
       [] { return sequencer::playbackSpeed() == 1250000u; }},
      {"the repeat, over a file past 4 MB",
       [](const fs::path& file) {
         std::ofstream(file) << std::string(brisola::sequencer::kMaxSettingsFileBytes + 1, '#');
       },
       "larger than 4 MB",
       [](frmmain& window) { window.setLoopStatus(brisola::desktop::LoopStatus::Track); },
       [] { return sequencer::repeatSetting() == sequencer::Repeat::Song; }},
      {"the transpose, from the menu, over a folder",
       [](const fs::path& file) { fs::create_directories(file); }, " is a folder.",
       [](frmmain&) { sequencer::setTransposition(3); },
       [] { return sequencer::transposition() == 3; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const float gain = sequencer::synthGain();
    const uint32_t speed = sequencer::playbackSpeed();
    const int transpose = sequencer::transposition();
    const sequencer::Repeat repeat = sequencer::repeatSetting();
    {
      brisola::test::ConfigHome config;
      row.make(config.settingsFile());
      brisola::test::useOfflineEngine();
      start({second_});
      ASSERT_TRUE(waitForCommand("play midifile", 1));
      row.change(*window_);
      EXPECT_TRUE(row.holds());
      EXPECT_TRUE(waitFor([&] { return label() != second_; })) << "nothing said";
      EXPECT_EQ(label().rfind("The setting holds, but will not be remembered: ", 0), 0u) << label();
      EXPECT_NE(label().find(row.why), std::string::npos) << label();
      EXPECT_TRUE(row.holds());
      window_.reset();
      sequencer::setSynthGain(gain);
      sequencer::setPlaybackSpeed(speed);
      sequencer::setTransposition(transpose);
      sequencer::setRepeatSetting(repeat);
      // Written (or refused) before the folder goes.
      sequencer::Engine::instance().saveGainNow();
      sequencer::Engine::instance().saveControlsNow();
    }
    brisola::test::useOfflineEngine();
  }
}

}  // namespace
