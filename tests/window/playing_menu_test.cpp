// How the songs play, from the window's context menu and at the end of its queue, with the real
// player and sequencer on the offline output.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/sequencer/device.h"
#include "platform/sequencer/engine/engine.h"
#include "platform/sequencer/settings/sequencer_settings.h"
#include "tests/window/song_file.h"
#include "tests/window/window_fixture.h"
#include "window/context_menu.h"

namespace {

namespace sequencer = brisola::sequencer;

class PlayingMenu : public brisola::test::WindowFixture {
 protected:
  PlayingMenu() : WindowFixture("brisola-playing-menu") {}

  // Without these resets a later test would start with this one's choices, and the check of what a
  // new user finds would fail.
  void TearDown() override {
    // The engine outlives the test: it plays as it did before.
    sequencer::setRepeatSetting(sequencer::Repeat::Off);
    sequencer::setPlaybackSpeed(sequencer::kNormalSpeed);
    sequencer::setTransposition(0);
    sequencer::setSynthGain(sequencer::kStartingGain);
    WindowFixture::TearDown();
  }

  std::string song(const std::string& name, uint32_t seconds) {
    const std::string path = (dir_ / name).string();
    brisola::test::writeHeldNoteSong(path, seconds);
    return path;
  }

  // Right-clicks the label, as a user would, and returns the submenu named 'title'.
  QMenu* submenu(const QString& title) {
    auto* label = window_->findChild<QLabel*>(QStringLiteral("lblInfo"));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            label->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(label, &event);
    auto* menus = window_->findChild<brisola::window::ContextMenu*>();
    if (!menus || !menus->menu() || !menus->menu()->isVisible()) return nullptr;
    QMenu* found = nullptr;
    for (QAction* action : menus->menu()->actions())
      if (action->text() == title) found = action->menu();
    menus->menu()->close();
    return found;
  }
  QStringList entries(const QString& title) {
    QStringList texts;
    if (QMenu* menu = submenu(title))
      for (QAction* action : menu->actions()) texts << action->text();
    return texts;
  }
  QString ticked(const QString& title) {
    QMenu* menu = submenu(title);
    if (!menu) return QStringLiteral("(no menu)");
    for (QAction* action : menu->actions())
      if (action->isChecked()) return action->text();
    return {};
  }
  bool choose(const QString& title, const QString& text) {
    QMenu* menu = submenu(title);
    if (!menu) return false;
    for (QAction* action : menu->actions()) {
      if (action->text() == text) {
        action->trigger();
        return true;
      }
    }
    return false;
  }
  std::string settingsFile() {
    std::ifstream in(sequencer::sequencerSettingsPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(PlayingMenu, EachChoiceTakesEffectIsTickedAndIsRemembered) {
  start({song("song.mid", 2)});
  ASSERT_TRUE(waitFor([&] { return count("play midifile") == 1; }));
  EXPECT_EQ(entries("Repeat"), QStringList({"Off", "This song", "The queue"}));
  EXPECT_EQ(entries("Speed"),
            QStringList({"50 %", "75 %", "90 %", "100 %", "110 %", "125 %", "150 %", "200 %"}));
  EXPECT_EQ(entries("Transpose").size(), 25);
  EXPECT_EQ(entries("Volume").size(), 11);
  // As a new user finds them: off, the song's own speed and keys, full volume.
  EXPECT_EQ(ticked("Repeat"), "Off");
  EXPECT_EQ(ticked("Speed"), "100 %");
  EXPECT_EQ(ticked("Transpose"), "As written");
  EXPECT_EQ(ticked("Volume"), "100 %");

  struct Row {
    QString menu, choice;
    std::function<bool()> inForce;
  };
  const Row rows[] = {
      {"Repeat", "This song", [] { return sequencer::repeatSetting() == sequencer::Repeat::Song; }},
      {"Repeat", "The queue",
       [] { return sequencer::repeatSetting() == sequencer::Repeat::Queue; }},
      {"Speed", "75 %", [] { return sequencer::playbackSpeed() == 750000; }},
      {"Speed", "200 %", [] { return sequencer::playbackSpeed() == 2000000; }},
      {"Transpose", "+2 semitones", [] { return sequencer::transposition() == 2; }},
      {"Transpose", "−1 semitone", [] { return sequencer::transposition() == -1; }},
      {"Volume", "30 %", [] { return sequencer::synthGain() == 0.0135f; }},
      {"Volume", "100 %", [] { return sequencer::synthGain() == sequencer::kFullVolumeGain; }},
      {"Volume", "30 %", [] { return sequencer::synthGain() == 0.0135f; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE((row.menu + " " + row.choice).toStdString());
    ASSERT_TRUE(choose(row.menu, row.choice));
    EXPECT_TRUE(row.inForce());
    EXPECT_EQ(ticked(row.menu), row.choice);
  }
  // A speed set between the steps (through the media controls) is listed and ticked.
  sequencer::setPlaybackSpeed(333000);
  EXPECT_EQ(ticked("Speed"), "33.3 %");

  sequencer::Engine::instance().saveControlsNow();
  sequencer::Engine::instance().saveGainNow();
  const std::string saved = settingsFile();
  for (const char* line :
       {"repeat = queue\n", "speed = 0.333\n", "transpose = -1\n", "volume = 0.0135\n"}) {
    EXPECT_NE(saved.find(line), std::string::npos) << line << " in:\n" << saved;
  }
}

// The volume's steps lie on the cube curve: 0 is silence, 50 % about -18 dB, 100 % full; a
// gain saved before the curve keeps its loudness and is listed between the steps.
TEST_F(PlayingMenu, TheVolumeStepsAreEvenInLoudness) {
  start({song("song.mid", 2)});
  ASSERT_TRUE(waitFor([&] { return count("play midifile") == 1; }));
  struct Step {
    const char* text;
    float gain;
    double db;  // against full
  };
  const Step steps[] = {
      {"100 %", 0.5f, 0.0},     {"90 %", 0.3645f, -2.75},  {"80 %", 0.256f, -5.81},
      {"70 %", 0.1715f, -9.29}, {"60 %", 0.108f, -13.31},  {"50 %", 0.0625f, -18.06},
      {"40 %", 0.032f, -23.88}, {"30 %", 0.0135f, -31.37}, {"20 %", 0.004f, -41.94},
      {"10 %", 0.0005f, -60.0}, {"0 %", 0.0f, -INFINITY},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.text);
    ASSERT_TRUE(choose("Volume", step.text));
    EXPECT_FLOAT_EQ(sequencer::synthGain(), step.gain);
    const double db = 20 * std::log10(sequencer::synthGain() / sequencer::kFullVolumeGain);
    if (std::isinf(step.db))
      EXPECT_TRUE(std::isinf(db) && db < 0);
    else
      EXPECT_NEAR(db, step.db, 0.01);
    EXPECT_EQ(ticked("Volume"), step.text);
  }
  // The old default, 90 % of the gain: as loud as ever, shown where it lies on the curve.
  sequencer::setSynthGain(0.45f);
  const QStringList listed = entries("Volume");
  ASSERT_EQ(listed.size(), 12);
  EXPECT_EQ(listed.mid(0, 3), QStringList({"100 %", "96.55 %", "90 %"}));
  EXPECT_EQ(ticked("Volume"), "96.55 %");
  ASSERT_TRUE(choose("Volume", "96.55 %"));
  EXPECT_EQ(sequencer::synthGain(), 0.45f) << "chosen again, it stays as it was";
}

TEST_F(PlayingMenu, TheQueueRepeatedPlaysOnFromItsFirstSongAndASongAloneAgain) {
  const std::string first = song("first.mid", 1), second = song("second.mid", 1);
  sequencer::setRepeatSetting(sequencer::Repeat::Queue);
  start({first, second});
  ASSERT_TRUE(waitFor([&] { return count("play midifile") == 1; }));
  auto* label = window_->findChild<QLabel*>(QStringLiteral("lblInfo"));
  const auto playing = [&] { return label->toolTip().toStdString(); };
  // 1500 ms carries the one-second song past its end with half a second to spare.
  sequencer::advanceOffline(1500);
  ASSERT_TRUE(waitFor([&] { return playing() == second; })) << playing();
  // The label can name the song before its play command is in the trace. The clock is moved again
  // only after that command, so that the time counts for the new song.
  ASSERT_TRUE(waitFor([&] { return count("play midifile") == 2; }));
  sequencer::advanceOffline(1500);
  ASSERT_TRUE(waitFor([&] { return playing() == first; })) << "after the last, the first";
  ASSERT_TRUE(waitFor([&] { return count("play midifile") == 3; }));

  // A single file: it starts again from its beginning.
  start({first});
  ASSERT_TRUE(waitFor([&] { return count("play midifile") == 1; }));
  sequencer::advanceOffline(1500);
  // A second play command shows that the queue of one was started again from the window, unlike a
  // repeated song, which the sequencer loops under a single command.
  ASSERT_TRUE(waitFor([&] { return count("play midifile") == 2; }));
  EXPECT_TRUE(window_->findChild<QPushButton*>(QStringLiteral("optPlay"))->isChecked());

  // Off: the song's end is the end, as it always was.
  sequencer::setRepeatSetting(sequencer::Repeat::Off);
  sequencer::advanceOffline(1500);
  // Nothing can be waited for when nothing should happen, so the event loop gets 300 ms in which a
  // wrong restart would show up.
  QTest::qWait(300);
  EXPECT_EQ(count("play midifile"), 2);
}

TEST_F(PlayingMenu, ASongRepeatedPlaysOnPastItsEndWithTheSliderInItsOwnTime) {
  sequencer::setRepeatSetting(sequencer::Repeat::Song);
  // The clock of advanceOffline() is not scaled by the speed: at 2000000 each millisecond of it
  // covers two of the song.
  sequencer::setPlaybackSpeed(2000000);
  start({song("song.mid", 2)});
  ASSERT_TRUE(waitFor([&] { return count("play midifile") == 1; }));
  auto* slider = window_->findChild<QSlider*>(QStringLiteral("sldNav"));
  EXPECT_EQ(slider->maximum(), 2000) << "the length is the song's own";
  sequencer::advanceOffline(500);  // a second of the song at twice its speed
  ASSERT_TRUE(waitFor([&] { return std::abs(slider->value() - 1000) < 60; })) << slider->value();
  sequencer::advanceOffline(1250);  // 2.5 s more: past its end and 1.5 s into it again
  // 500 ms and 1250 ms at double speed make 3500 ms of song; less one length of 2000, the slider
  // stands near 1500. The margin of 60 allows for the slider trailing the sequencer a little.
  ASSERT_TRUE(waitFor([&] { return std::abs(slider->value() - 1500) < 60; })) << slider->value();
  EXPECT_EQ(count("play midifile"), 1) << "the sequencer itself plays it again";
}

}  // namespace
