// The song window beside the player's, with the real player and sequencer on the offline
// output: opened from the context menu and by its key, it follows the song that plays (its
// time, words and channels as the song goes and right after a seek), its switches and loop
// buttons drive the engine and show what it does, and it is remembered open or closed with its
// size.
#include "songwindow/song_window.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <fstream>
#include <sstream>

#include "platform/sequencer/device.h"
#include "platform/sequencer/engine/engine.h"
#include "platform/sequencer/settings/sequencer_settings.h"
#include "tests/support/smf_builder.h"
#include "tests/window/window_fixture.h"
#include "window/context_menu.h"

namespace {

namespace sequencer = brisola::sequencer;
using brisola::songwindow::SongWindow;
using brisola::test::AbsoluteTrack;
using brisola::test::Bytes;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class SongWindowTest : public brisola::test::WindowFixture {
 protected:
  SongWindowTest() : WindowFixture("brisola-song-window") {}

  void TearDown() override {
    sequencer::setPlaybackSpeed(sequencer::kNormalSpeed);
    WindowFixture::TearDown();
  }

  // 4 s at 120 beats a minute (480 ticks a beat): words at 1, 1.5, 2 and 2.5 s, a piano on
  // channel 1 for the first second, a drum on channel 10 at 2 s and a key change at 2 s.
  std::string song() {
    AbsoluteTrack words, piano, drums;
    words.meta(0, 0x03, text("Words Song"))
        .meta(0, 0x02, text("(c) Someone"))
        .meta(0, 0x58, {3, 2, 24, 8})
        .meta(1920, 0x59, {1, 0})
        .meta(960, 0x05, text("one "))
        .meta(1440, 0x05, text("two\n"))
        .meta(1920, 0x05, text("three "))
        .meta(2400, 0x05, text("four"));
    piano.meta(0, 0x03, text("Piano")).program(0, 0, 0).note(0, 960, 0, 60, 100);
    drums.meta(0, 0x03, text("Kit")).note(1920, 240, 9, 36, 100);
    const std::string path = (dir_ / "words.mid").string();
    brisola::test::writeFile(
        path,
        brisola::test::buildSmf(1, 480, {words.build(3840), piano.build(3840), drums.build(3840)}));
    return path;
  }

  // The "Song window" entry of the context menu, opened as a right-click opens it.
  QAction* menuEntry() {
    auto* label = window_->findChild<QLabel*>(QStringLiteral("lblInfo"));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            label->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(label, &event);
    auto* menus = window_->findChild<brisola::window::ContextMenu*>();
    if (!menus || !menus->menu()) return nullptr;
    for (QAction* action : menus->menu()->actions())
      if (action->text() == QStringLiteral("Song window")) return action;
    return nullptr;
  }

  SongWindow* songWindow() { return window_->findChild<SongWindow*>(); }

  QString accessibleName(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
  }

  // What assistive technology reads of the label named 'caption'.
  QString said(const QString& caption) {
    for (QLabel* label : songWindow()->findChildren<QLabel*>()) {
      const QString name = accessibleName(label);
      if (name.startsWith(caption + QStringLiteral(": "))) return name.mid(caption.size() + 2);
    }
    return QStringLiteral("(none)");
  }

  // The rows of the channel table that are shown, a cell each column.
  std::vector<QStringList> channelRows() {
    std::vector<QStringList> rows;
    QTableWidget* table = songWindow()->channels();
    for (int row = 0; row < table->rowCount(); ++row) {
      QStringList cells;
      for (int column = 0; column < table->columnCount(); ++column) {
        QTableWidgetItem* item = table->item(row, column);
        const QVariant spoken = item->data(Qt::AccessibleTextRole);
        cells << (spoken.isValid() ? spoken.toString() : item->text());
      }
      rows.push_back(cells);
    }
    return rows;
  }

  // What assistive technology reads of a cell of the channel table: its name, and whether it
  // is checked.
  std::pair<QString, bool> cellSaid(int row, int column) {
    QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(songWindow()->channels())
                                     ->tableInterface()
                                     ->cellAt(row, column);
    return {cell->text(QAccessible::Name), bool(cell->state().checked)};
  }

  // Clicks the check box of a cell, as the mouse does.
  void clickBox(int row, int column) {
    QTableWidget* table = songWindow()->channels();
    QStyleOptionViewItem option;
    option.initFrom(table->viewport());
    option.rect = table->visualItemRect(table->item(row, column));
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    const QRect box =
        table->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, table);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, box.center());
  }

  // Presses Space on a cell, as the keyboard reaches it.
  void spaceOn(int row, int column) {
    QTableWidget* table = songWindow()->channels();
    table->setFocus();
    table->setCurrentCell(row, column);
    QTest::keyClick(table, Qt::Key_Space);
  }

  std::string settingsFile() {
    sequencer::Engine::instance().saveControlsNow();
    std::ifstream in(sequencer::sequencerSettingsPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Lets the song play on to 'ms', and waits no longer than two ticks of the window's timer
  // for the words to read 'line'.
  bool singsAt(uint32_t ms, const QString& line, uint32_t& now) {
    sequencer::advanceOffline(ms - now);
    now = ms;
    return waitFor([&] { return accessibleName(songWindow()->lyricLine()) == line; }, 100);
  }
};

TEST_F(SongWindowTest, OpensFromTheMenuAndFollowsTheSong) {
  start({song()});
  ASSERT_TRUE(waitFor([&] { return count("play midifile") == 1; }));
  QAction* entry = menuEntry();
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->isChecked());
  entry->trigger();
  ASSERT_NE(songWindow(), nullptr);
  ASSERT_TRUE(songWindow()->isVisible());
  EXPECT_TRUE(menuEntry()->isChecked());
  ASSERT_TRUE(waitFor([&] { return said("Title") == "Words Song"; }))
      << said("Title").toStdString();
  EXPECT_EQ(said("Copyright"), "(c) Someone");
  EXPECT_EQ(said("Tempo"), "120 BPM");
  EXPECT_EQ(said("Time signature"), "3/4");
  EXPECT_EQ(said("Key"), "–");
  EXPECT_TRUE(said("Plays with")
                  .startsWith("speed 100 %, transpose 0, repeat off, volume 100 %, SoundFont "))
      << said("Plays with").toStdString();
  EXPECT_EQ(said("Time"), "0:00 / 0:04");
  EXPECT_EQ(accessibleName(songWindow()->lyricLine()), "one two");
  EXPECT_EQ(accessibleName(songWindow()->nextLine()), "Next line: three four");
  // The piano sounds, the drum not yet; each with the SoundFont's own name for its preset.
  const std::vector<QStringList> first = channelRows();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].join('|').toStdString(),
            "sounding|1|Piano 1|0|0|Piano|Mute channel 1|Solo channel 1");
  EXPECT_EQ(first[1].join('|').toStdString(),
            "silent|10 (drums)|Standard (drums)|128|0|Kit|Mute channel 10|Solo channel 10");

  // At each syllable as it is heard; the part sung is described.
  uint32_t now = 0;
  ASSERT_TRUE(singsAt(1000, "one two", now));
  EXPECT_TRUE(waitFor(
      [&] { return songWindow()->lyricLine()->accessibleDescription() == "Sung: one "; }, 100));
  EXPECT_EQ(channelRows()[0][0], "silent");
  ASSERT_TRUE(singsAt(2000, "three four", now));
  EXPECT_EQ(accessibleName(songWindow()->nextLine()), "Next line: none");
  EXPECT_TRUE(waitFor([&] { return channelRows()[1][0] == "sounding"; }, 100));
  EXPECT_EQ(said("Key"), "G major");
  EXPECT_EQ(said("Time"), "0:02 / 0:04");

  // Right after a seek back, as the media controls make one; at twice the speed the time
  // stays the song's own.
  window_->seekSong(1200);
  ASSERT_TRUE(waitFor([&] { return accessibleName(songWindow()->lyricLine()) == "one two"; }, 100));
  EXPECT_EQ(songWindow()->lyricLine()->accessibleDescription(), "Sung: one ");
  sequencer::setPlaybackSpeed(2000000);
  ASSERT_TRUE(waitFor([&] { return said("Plays with").startsWith("speed 200 %"); }, 100));
  ASSERT_TRUE(waitFor([&] { return sequencer::openSong().mode == sequencer::Mode::Playing; }));
  now = 0;
  ASSERT_TRUE(singsAt(500, "three four", now)) << "1 s of the song in 0.5 s";
}

// The next song played is the one it shows: its own name, words and channels, or none.
TEST_F(SongWindowTest, FollowsTheNextSong) {
  start({song()});
  ASSERT_TRUE(waitFor([&] { return count("play midifile") == 1; }));
  SongWindow::of(window_.get()).toggle();
  ASSERT_TRUE(waitFor([&] { return said("Title") == "Words Song"; }));
  AbsoluteTrack plain;
  plain.program(0, 2, 40).note(0, 480, 2, 67, 90);
  const std::string other = (dir_ / "plain.mid").string();
  brisola::test::writeFile(other, brisola::test::buildSmf(0, 480, {plain.build(1920)}));
  window_->openFiles({other});
  ASSERT_TRUE(waitFor([&] { return said("Title") == "plain.mid"; })) << said("Title").toStdString();
  EXPECT_EQ(songWindow()->windowTitle(), "Song: plain.mid");
  EXPECT_EQ(accessibleName(songWindow()->lyricLine()), "No words");
  EXPECT_EQ(said("Time signature"), "–");
  ASSERT_TRUE(waitFor([&] { return channelRows().size() == 1 && !channelRows()[0][2].isEmpty(); }));
  EXPECT_EQ(channelRows()[0].join('|').toStdString(),
            "sounding|3|Violin|0|40||Mute channel 3|Solo channel 3");
}

// Opened and closed by its key and Escape, remembered open or closed with its size.
TEST_F(SongWindowTest, ItsKeyOpensItAndItIsRemembered) {
  start({song()});
  brisola::songwindow::installSongWindow(window_.get());
  ASSERT_TRUE(waitFor([&] { return count("play midifile") == 1; }));
  window_->activateWindow();
  QTest::keyClick(window_.get(), Qt::Key_L, Qt::ControlModifier);
  ASSERT_NE(songWindow(), nullptr);
  ASSERT_TRUE(songWindow()->isVisible());
  songWindow()->resize(500, 480);
  std::string saved = settingsFile();
  EXPECT_NE(saved.find("song_window = open\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("song_window_size = 500x480\n"), std::string::npos) << saved;
  EXPECT_EQ(sequencer::songWindowPlace()->size, (sequencer::WindowSize{500, 480}));

  QTest::keyClick(songWindow(), Qt::Key_Escape);
  EXPECT_FALSE(songWindow()->isVisible());
  ASSERT_TRUE(
      waitFor([&] { return settingsFile().find("song_window = closed\n") != std::string::npos; }));
  // The key is the player's window's: it works while that window is the active one.
  window_->activateWindow();
  ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == window_.get(); }));
  QTest::keyClick(window_.get(), Qt::Key_L, Qt::ControlModifier);
  EXPECT_TRUE(songWindow()->isVisible());
  window_->activateWindow();
  ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == window_.get(); }));
  QTest::keyClick(window_.get(), Qt::Key_L, Qt::ControlModifier);
  EXPECT_FALSE(songWindow()->isVisible());
}

// Every part is reached with Tab, in the order it reads.
TEST_F(SongWindowTest, TabReachesEveryPart) {
  start({song()});
  ASSERT_TRUE(waitFor([&] { return count("play midifile") == 1; }));
  SongWindow& window = SongWindow::of(window_.get());
  window.toggle();
  ASSERT_TRUE(waitFor([&] { return accessibleName(window.lyricLine()) == "one two"; }));
  QStringList reached;
  QWidget* at = window.nextInFocusChain();
  for (int i = 0; i < 40 && at != &window; ++i, at = at->nextInFocusChain()) {
    if (at->isVisible() && (at->focusPolicy() & Qt::TabFocus)) {
      const QString name = accessibleName(at);
      reached << name.left(name.indexOf(':') < 0 ? name.size() : name.indexOf(':'));
    }
  }
  EXPECT_EQ(reached.join('|').toStdString(),
            "Title|Copyright|Time|Tempo|Time signature|Key|Plays with|one two|Next line|Channels|"
            "Loop start (A)|Loop end (B)|Clear loop|Loop");
}

// Mute and Solo, by the keyboard and the mouse, set the engine's channels; the switches and
// lights show what the engine plays, set from elsewhere too, and a new song plays them all.
TEST_F(SongWindowTest, MuteAndSoloSwitchesDriveTheEngine) {
  start({song()});
  ASSERT_TRUE(waitFor([&] { return count("play midifile") == 1; }));
  SongWindow::of(window_.get()).toggle();
  ASSERT_TRUE(
      waitFor([&] { return channelRows().size() == 2 && channelRows()[0][0] == "sounding"; }));
  const int mute = SongWindow::muteColumn(), solo = SongWindow::soloColumn();
  EXPECT_EQ(cellSaid(0, mute), std::make_pair(QStringLiteral("Mute channel 1"), false));
  EXPECT_EQ(cellSaid(1, solo), std::make_pair(QStringLiteral("Solo channel 10"), false));

  spaceOn(0, mute);
  EXPECT_EQ(sequencer::mutedChannels(), 0x0001);
  EXPECT_EQ(cellSaid(0, mute), std::make_pair(QStringLiteral("Mute channel 1"), true));
  EXPECT_EQ(channelRows()[0][0], "muted") << "the piano still plays, but is not heard";
  clickBox(1, solo);
  EXPECT_EQ(sequencer::soloedChannels(), 0x0200);
  EXPECT_EQ(cellSaid(1, solo).second, true);
  spaceOn(0, mute);
  EXPECT_EQ(sequencer::mutedChannels(), 0);
  EXPECT_EQ(channelRows()[0][0], "not soloed");
  clickBox(0, solo);
  EXPECT_EQ(sequencer::soloedChannels(), 0x0201);
  EXPECT_EQ(channelRows()[0][0], "sounding");

  // Set elsewhere (the media keys' player, a script): shown within a tick.
  sequencer::setMutedChannels(0x0200);
  sequencer::setSoloedChannels(0);
  ASSERT_TRUE(waitFor([&] { return cellSaid(1, mute).second && !cellSaid(0, solo).second; }, 100));
  EXPECT_FALSE(cellSaid(1, solo).second);
  EXPECT_EQ(channelRows()[1][0], "muted");

  // The next song plays every channel, and its switches say so.
  window_->seekSong(0);
  spaceOn(0, mute);
  EXPECT_EQ(sequencer::mutedChannels(), 0x0201);
  window_->openFiles({song()});
  ASSERT_TRUE(waitFor([&] { return count("play midifile") == 2; }));
  ASSERT_TRUE(
      waitFor([&] { return channelRows().size() == 2 && channelRows()[0][0] == "sounding"; }));
  EXPECT_EQ(sequencer::mutedChannels(), 0);
  for (int row : {0, 1})
    for (int column : {mute, solo}) EXPECT_FALSE(cellSaid(row, column).second) << row << column;
}

// A and B set the loop where the song is heard, Clear takes it away, and the row says what is
// set; with no song open there is nothing to loop. A song's own loop points are named while
// they loop it.
TEST_F(SongWindowTest, LoopButtonsSetTheLoopWhereTheSongIsHeard) {
  start({});
  SongWindow& window = SongWindow::of(window_.get());
  window.toggle();
  EXPECT_FALSE(window.loopStartButton()->isEnabled());
  EXPECT_FALSE(window.loopEndButton()->isEnabled());
  EXPECT_FALSE(window.clearLoopButton()->isEnabled());
  EXPECT_EQ(accessibleName(window.loopText()), "Loop: none");

  window_->openFiles({song()});
  ASSERT_TRUE(waitFor([&] { return window.loopStartButton()->isEnabled(); }));
  sequencer::advanceOffline(1000);
  ASSERT_TRUE(waitFor([&] { return said("Time") == "0:01 / 0:04"; }));
  const uint32_t a = sequencer::openSong().positionMs;
  QTest::mouseClick(window.loopStartButton(), Qt::LeftButton);
  EXPECT_EQ(sequencer::loopState().startMs, a);
  EXPECT_EQ(window.loopText()->text(),
            QStringLiteral("Loop from %1: set B").arg(a < 1100 ? "0:01.0" : "0:01.1"));
  sequencer::advanceOffline(1500);
  const uint32_t b = sequencer::openSong().positionMs;
  window.loopEndButton()->setFocus();  // Tab reaches it, as the order test shows
  QTest::keyClick(window.loopEndButton(), Qt::Key_Space);
  ASSERT_EQ(sequencer::loopState().endMs, b);
  EXPECT_TRUE(sequencer::loopState().looping);
  const QString ends = window.loopText()->text();
  EXPECT_TRUE(ends.startsWith("Loop 0:01.") && ends.contains(" – 0:02.")) << ends.toStdString();
  EXPECT_EQ(accessibleName(window.loopText()), "Loop: " + ends);
  // Played on past B, it is back between A and B.
  sequencer::advanceOffline(700);
  const uint32_t now = sequencer::openSong().positionMs;
  EXPECT_TRUE(now >= a && now < b) << now;

  window.clearLoopButton()->setFocus();
  QTest::keyClick(window.clearLoopButton(), Qt::Key_Space);
  EXPECT_FALSE(sequencer::loopState().startMs || sequencer::loopState().endMs);
  EXPECT_EQ(window.loopText()->text(), "");
  EXPECT_EQ(accessibleName(window.loopText()), "Loop: none");

  // A and B swapped do not loop, and say so; the next song starts with no loop.
  sequencer::setLoopStart(3000);
  sequencer::setLoopEnd(2000);
  ASSERT_TRUE(waitFor(
      [&] { return window.loopText()->text() == "Loop 0:03.0 – 0:02.0: B must come after A"; },
      100))
      << window.loopText()->text().toStdString();

  // Controller 111 at 1 s: with Repeat "This song" the song loops from there to its end.
  AbsoluteTrack game;
  game.program(0, 0, 0).controller(960, 0, 111, 0).note(960, 480, 0, 64, 90);
  const std::string looped = (dir_ / "game.mid").string();
  brisola::test::writeFile(looped, brisola::test::buildSmf(0, 480, {game.build(3840)}));
  sequencer::setRepeatSetting(sequencer::Repeat::Song);
  window_->openFiles({looped});
  ASSERT_TRUE(waitFor([&] { return count("play midifile") == 2; }));
  EXPECT_TRUE(waitFor([&] {
    return window.loopText()->text() == "Loops as the song's game does: 0:01 – 0:04";
  })) << window.loopText()->text().toStdString();
  sequencer::setRepeatSetting(sequencer::Repeat::Off);
  EXPECT_TRUE(waitFor([&] { return window.loopText()->text().isEmpty(); }, 100));
}

}  // namespace
