// The Output submenu of the window's context menu, offscreen, with the real engine on the
// offline output: the sound server ticked by default, JACK listed where a JACK server of the
// test's own answers, and the choice remembered in the settings file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include "platform/sequencer/device.h"
#include "platform/sequencer/engine/engine.h"
#include "platform/sequencer/output_choice.h"
#include "platform/sequencer/settings/sequencer_settings.h"
#include "tests/support/offline_engine.h"
#include "tests/support/own_jack_server.h"
#include "tests/support/scratch_folder.h"
#include "window/context_menu.h"

using brisola::sequencer::Engine;

namespace {

class OutputSubmenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    hadConfig_ = config != nullptr;
    if (config) savedConfig_ = config;
    ::setenv("XDG_CONFIG_HOME", scratch_.path("config").c_str(), 1);
    brisola::sequencer::configureEngine({brisola::sequencer::OutputKind::Offline, "", ""});
    label_ = new QLabel(&host_);
    label_->resize(200, 20);
    menu_ = new brisola::window::ContextMenu(
        &host_, [this](const QString& text, const QString&, qsizetype) { label_->setText(text); });
    host_.resize(300, 100);
    host_.show();
  }
  void TearDown() override {
    brisola::sequencer::chooseOutput("");
    Engine::instance().saveControlsNow();
    if (hadConfig_) {
      ::setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    brisola::test::useOfflineEngine();
  }

  // Right-clicks the label, as a user would, and returns the Output submenu.
  QMenu* openOutputMenu() {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            label_->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(label_, &event);
    if (!menu_->menu() || !menu_->menu()->isVisible()) return nullptr;
    for (QAction* action : menu_->menu()->actions())
      if (action->text() == "Output") return action->menu();
    return nullptr;
  }
  static QStringList entries(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) texts << action->text();
    return texts;
  }
  static QString ticked(QMenu* menu) {
    for (QAction* action : menu->actions())
      if (action->isChecked()) return action->text();
    return {};
  }
  void pick(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
      if (action->text() == text) action->trigger();
    menu_->menu()->close();
    Engine::instance().saveControlsNow();
  }
  static std::optional<std::string> savedOutput() {
    return brisola::sequencer::readSequencerSettings(brisola::sequencer::sequencerSettingsPath())
        .output;
  }

  brisola::test::ScratchFolder scratch_{"brisola-outputmenu"};
  brisola::test::OwnJackServer jack_;  // not started: no JACK server answers
  QWidget host_;
  QLabel* label_ = nullptr;
  brisola::window::ContextMenu* menu_ = nullptr;
  std::string savedConfig_;
  bool hadConfig_ = false;
};

TEST_F(OutputSubmenuTest, TheSoundServerAloneWhereNoJackServerAnswers) {
  QMenu* outputs = openOutputMenu();
  ASSERT_NE(outputs, nullptr);
  EXPECT_EQ(entries(outputs), QStringList{"Sound server"});
  EXPECT_EQ(ticked(outputs), "Sound server");
}

TEST_F(OutputSubmenuTest, JackChosenIsRememberedAndTickedAndTheSoundServerTakesItBack) {
  if (!brisola::test::OwnJackServer::installed()) GTEST_SKIP() << "jackd is not installed";
  ASSERT_TRUE(jack_.start(44100));
  QMenu* outputs = openOutputMenu();
  ASSERT_NE(outputs, nullptr);
  EXPECT_EQ(entries(outputs), (QStringList{"Sound server", "JACK"}));
  pick(outputs, "JACK");
  EXPECT_EQ(brisola::sequencer::chosenOutput(), "jack");
  EXPECT_EQ(savedOutput(), "jack");
  // Kept while its server is gone, so that it is ticked and taken again when it comes back.
  jack_.stop();
  outputs = openOutputMenu();
  ASSERT_NE(outputs, nullptr);
  EXPECT_EQ(ticked(outputs), "JACK");
  pick(outputs, "Sound server");
  EXPECT_EQ(brisola::sequencer::chosenOutput(), "");
  EXPECT_EQ(savedOutput(), std::nullopt);
  outputs = openOutputMenu();
  ASSERT_NE(outputs, nullptr);
  EXPECT_EQ(entries(outputs), QStringList{"Sound server"});
}

}  // namespace
