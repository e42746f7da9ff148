// The SoundFont submenu of the window's context menu, offscreen, with the real engine on the
// offline output and the real file dialog answered by the dialog driver.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/kernel/command_line.h"
#include "platform/sequencer/device.h"
#include "platform/sequencer/engine/engine.h"
#include "platform/sequencer/settings/sequencer_settings.h"
#include "platform/sequencer/soundfont/installed_soundfonts.h"
#include "platform/sequencer/soundfont/soundfont_file.h"
#include "tests/support/deep_path.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/offline_engine.h"
#include "tests/support/scratch_folder.h"
#include "window/context_menu.h"
#include "window/frmmain.h"

namespace fs = std::filesystem;
using brisola::sequencer::Engine;
using brisola::test::DialogDriver;

namespace {

class SoundFontSubmenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    hadConfig_ = config != nullptr;
    if (config) savedConfig_ = config;
    ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    brisola::sequencer::configureEngine({brisola::sequencer::OutputKind::Offline, "", ""});
    label_ = new QLabel(&host_);
    label_->resize(200, 20);
    menu_ = new brisola::window::ContextMenu(
        &host_, [this](const QString& text, const QString&, qsizetype) { label_->setText(text); });
    host_.resize(300, 100);
    host_.show();
  }
  void TearDown() override {
    if (hadConfig_) {
      ::setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    brisola::test::useOfflineEngine();
  }

  // Right-clicks the label, as a user would, and returns the SoundFont submenu.
  QMenu* openSoundFontMenu() {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            label_->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(label_, &event);
    if (!menu_->menu() || !menu_->menu()->isVisible()) return nullptr;
    for (QAction* action : menu_->menu()->actions())
      if (action->text() == "SoundFont") return action->menu();
    return nullptr;
  }
  static QAction* entry(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
      if (action->text() == text) return action;
    return nullptr;
  }
  static QString ticked(QMenu* menu) {
    for (QAction* action : menu->actions())
      if (action->isChecked()) return action->text();
    return {};
  }
  static bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > 20000) return false;
      QTest::qWait(10);
    }
    return true;
  }
  // Picks 'text' in the menu and waits until the engine has taken or refused it.
  void pick(QMenu* menu, const QString& text) {
    const uint64_t before = Engine::instance().soundFontState().finished;
    QAction* action = entry(menu, text);
    ASSERT_NE(action, nullptr) << text.toStdString();
    action->trigger();
    menu_->menu()->close();
    ASSERT_TRUE(waitFor([&] {
      auto state = Engine::instance().soundFontState();
      return !state.loading && state.finished > before;
    }));
    QTest::qWait(100);  // the menu's own watch tells the label
  }

  QWidget host_;
  QLabel* label_ = nullptr;
  brisola::window::ContextMenu* menu_ = nullptr;
  brisola::test::ScratchFolder scratch_{"brisola-sfmenu"};
  const fs::path folder_ = scratch_.folder();
  std::string savedConfig_;
  bool hadConfig_ = false;
};

TEST_F(SoundFontSubmenuTest, ListsTheInstalledFontsByNameAndTicksTheOneInForce) {
  QMenu* fonts = openSoundFontMenu();
  ASSERT_NE(fonts, nullptr);
  const auto installed = brisola::sequencer::installedSoundFonts();
  const auto captions = brisola::sequencer::soundFontCaptions(installed);
  for (const std::string& caption : captions)
    EXPECT_NE(entry(fonts, QString::fromStdString(caption)), nullptr) << caption;
  // The default says which font it stands for: the one playing, else the one it would load.
  std::string byDefault = Engine::instance().soundFontState().inUse;
  if (byDefault.empty()) byDefault = brisola::sequencer::firstDefaultSoundFont();
  ASSERT_FALSE(byDefault.empty());
  EXPECT_EQ(ticked(fonts).toStdString(),
            "Default (" + brisola::sequencer::soundFontTitle(byDefault) + ")");
  ASSERT_NE(entry(fonts, "Other SoundFont…"), nullptr);

  ASSERT_FALSE(installed.empty());
  pick(fonts, QString::fromStdString(captions.back()));
  EXPECT_EQ(Engine::instance().soundFontState().inUse, installed.back().path);
  EXPECT_EQ(brisola::sequencer::readSequencerSettings(brisola::sequencer::sequencerSettingsPath())
                .soundFont,
            installed.back().path);
  fonts = openSoundFontMenu();
  ASSERT_NE(fonts, nullptr);
  EXPECT_EQ(ticked(fonts), QString::fromStdString(captions.back()));
  // The default, no longer in force, still names the font it would play.
  byDefault = brisola::sequencer::firstDefaultSoundFont();
  EXPECT_NE(entry(fonts, QString::fromStdString(
                             "Default (" + brisola::sequencer::soundFontTitle(byDefault) + ")")),
            nullptr);
  menu_->menu()->close();
}

// Fonts of one title are told apart by their file names, and a file reached through a link
// as well is listed once.
TEST_F(SoundFontSubmenuTest, FontsOfOneTitleAreToldApartAndAFileLinkedTwiceIsListedOnce) {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const std::string savedDataHome = dataHome ? dataHome : "";
  const fs::path data = folder_ / "data";
  fs::create_directories(data / "sounds/sf2");
  fs::create_directories(data / "sounds/sf3");
  fs::copy_file(brisola::test::kSmallSoundFont, data / "sounds/sf2/Piano.sf2");
  fs::copy_file(brisola::test::kSmallSoundFont, data / "sounds/sf3/Piano.sf2");
  fs::create_symlink(data / "sounds/sf2/Piano.sf2", data / "sounds/sf2/Link.sf2");
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  QMenu* fonts = openSoundFontMenu();
  if (dataHome) {
    ::setenv("XDG_DATA_HOME", savedDataHome.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  ASSERT_NE(fonts, nullptr);
  const QString title =
      QString::fromStdString(brisola::sequencer::soundFontTitle(brisola::test::kSmallSoundFont));
  QStringList ours;
  for (QAction* action : fonts->actions())
    if (action->toolTip().startsWith(QString::fromStdString(data.string()))) ours << action->text();
  EXPECT_EQ(ours, QStringList({title + " (…/sf2/Piano.sf2)", title + " (…/sf3/Piano.sf2)"}));
  menu_->menu()->close();
}

// A settings file that cannot be read is never written over: the choice plays, and the label
// says it is not remembered and why.
TEST_F(SoundFontSubmenuTest, AChoiceTheSettingsFileCannotTakePlaysAndIsToldAsNotRemembered) {
  const std::string settings = brisola::sequencer::sequencerSettingsPath();
  fs::create_directories(settings);  // a folder in its place, which stops root too
  const auto installed = brisola::sequencer::installedSoundFonts();
  ASSERT_FALSE(installed.empty());
  QMenu* fonts = openSoundFontMenu();
  ASSERT_NE(fonts, nullptr);
  pick(fonts, QString::fromStdString(installed.back().title));
  EXPECT_EQ(Engine::instance().soundFontState().inUse, installed.back().path);
  EXPECT_EQ(label_->text().toStdString(),
            "The SoundFont plays, but will not be remembered: The settings file " + settings +
                " is a folder. It is left as it is.");
  EXPECT_TRUE(fs::is_directory(settings));
  fonts = openSoundFontMenu();
  ASSERT_NE(fonts, nullptr);
  EXPECT_EQ(ticked(fonts), QString::fromStdString(installed.back().title));
  menu_->menu()->close();
}

TEST_F(SoundFontSubmenuTest, OtherSoundFontChoosesAFileThroughTheDialogAndABadOneIsRefusedAloud) {
  const std::string copy = (folder_ / "My piano.sf2").string();
  fs::copy_file(brisola::test::kSmallSoundFont, copy);
  {
    QMenu* fonts = openSoundFontMenu();
    ASSERT_NE(fonts, nullptr);
    DialogDriver driver;
    driver.then(DialogDriver::typeAndAccept(QString::fromStdString(copy)));
    pick(fonts, "Other SoundFont…");
    EXPECT_TRUE(driver.allStepsRan());
    EXPECT_EQ(driver.unexpectedDialogs(), 0);
  }
  EXPECT_EQ(Engine::instance().soundFontState().inUse, copy);
  QMenu* fonts = openSoundFontMenu();
  ASSERT_NE(fonts, nullptr);
  // Listed although not installed, by its name, and its file name beside the installed one of
  // that name.
  EXPECT_EQ(ticked(fonts), "TimGM6mb1.sf2 (My piano.sf2)");
  menu_->menu()->close();

  const std::string empty = (folder_ / "empty.sf2").string();
  std::ofstream{empty};
  fonts = openSoundFontMenu();
  ASSERT_NE(fonts, nullptr);
  DialogDriver driver;
  QString openedIn;  // the dialog opens in the folder of the font that plays
  driver.then([&](QWidget* dialog) {
    openedIn = DialogDriver::fileDialog(dialog)->directory().absolutePath();
    DialogDriver::typeAndAccept(QString::fromStdString(empty))(dialog);
  });
  pick(fonts, "Other SoundFont…");
  EXPECT_TRUE(fs::equivalent(openedIn.toStdString(), folder_)) << openedIn.toStdString();
  EXPECT_EQ(label_->text().toStdString(), "The SoundFont was not changed: " + empty + " is empty.");
  EXPECT_EQ(Engine::instance().soundFontState().inUse, copy);
  EXPECT_EQ(brisola::sequencer::readSequencerSettings(brisola::sequencer::sequencerSettingsPath())
                .soundFont,
            copy);
}

// Long paths, as OPEN takes them: a font deep in Japanese folders is taken, and the refusal of
// one says which file (its folders shortened) and why (whole) in the window's label.
TEST_F(SoundFontSubmenuTest, OtherSoundFontTakesEveryPathAndARefusalKeepsItsReasonInTheLabel) {
  const char* argv[] = {"brisola"};
  brisola::kernel::setCommandLine(1, argv);
  frmmain window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* label = window.findChild<QLabel*>("lblInfo");
  ASSERT_NE(label, nullptr);
  // Picks "Other SoundFont…" in the window's menu and answers the dialog with 'path'.
  auto chooseOther = [&](const std::string& path) {
    const uint64_t before = Engine::instance().soundFontState().finished;
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5),
                          window.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&window, &key);
    QMenu* fonts = nullptr;
    for (QMenu* menu : window.findChildren<QMenu*>()) {
      if (!menu->isVisible()) continue;
      for (QAction* action : menu->actions())
        if (action->text() == "SoundFont") fonts = action->menu();
      menu->close();  // as picking an entry would
    }
    ASSERT_NE(fonts, nullptr);
    QAction* other = entry(fonts, "Other SoundFont…");
    ASSERT_NE(other, nullptr);
    DialogDriver driver;
    driver.then(DialogDriver::typeAndAccept(QString::fromStdString(path)));
    other->trigger();
    EXPECT_TRUE(driver.allStepsRan());
    ASSERT_TRUE(waitFor([&] {
      auto state = Engine::instance().soundFontState();
      return !state.loading && state.finished > before;
    })) << "the choice never reached the engine";
    QTest::qWait(100);  // the menu's own watch tells the label
  };

  std::string japanese;  // 85 characters, 255 bytes: the most one name may hold
  while (japanese.size() < 255) japanese += "音";
  const std::string good = brisola::test::deepPath(folder_ / "good", 4095, japanese, ".sf2");
  fs::copy_file(brisola::test::kSmallSoundFont, good);
  chooseOther(good);
  EXPECT_TRUE(Engine::instance().soundFontState().inUse == good);

  const std::string empty = brisola::test::deepPath(folder_ / "bad", 600, "日本語の音色", ".sf2");
  std::ofstream{empty};
  chooseOther(empty);
  EXPECT_TRUE(Engine::instance().soundFontState().inUse == good);
  const QString shown = label->text();
  EXPECT_TRUE(shown.startsWith("The SoundFont was not changed: ")) << shown.toStdString();
  EXPECT_TRUE(
      shown.endsWith(QString::fromStdString(fs::path(empty).filename().string()) + " is empty."))
      << shown.toStdString();
  EXPECT_EQ(label->toolTip().toStdString(),
            "The SoundFont was not changed: " + empty + " is empty.");
}

}  // namespace
