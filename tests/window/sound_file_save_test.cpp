// "Save as sound file…" from the window's context menu, with the real player and sequencer on
// the offline output: the save dialog and its kinds, the render's window with its progress,
// its end, its cancel and its failure, and the file it leaves (or does not).
#include "window/sound_file_save.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <csignal>
#include <filesystem>

#include "platform/sequencer/device.h"
#include "platform/sequencer/engine/engine.h"
#include "platform/sequencer/sound_files.h"
#include "tests/support/bench_inputs.h"
#include "tests/support/decoded_sound.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/run_tool.h"
#include "tests/window/song_file.h"
#include "tests/window/window_fixture.h"
#include "window/context_menu.h"

namespace {

namespace fs = std::filesystem;
namespace sequencer = brisola::sequencer;
using brisola::test::DialogDriver;
using brisola::window::RenderWindow;

class SaveAsSoundFile : public brisola::test::WindowFixture {
 protected:
  SaveAsSoundFile() : WindowFixture("brisola-save-sound") {}

  void TearDown() override {
    sequencer::setTransposition(0);
    sequencer::setPlaybackSpeed(sequencer::kNormalSpeed);
    sequencer::Engine::instance().saveControlsNow();
    WindowFixture::TearDown();
  }

  // Starts the window with a held note of 'seconds' and waits until it plays.
  std::string startWith(uint32_t seconds, bool withFlute = false) {
    const std::string path = (dir_ / "song.mid").string();
    brisola::test::writeHeldNoteSong(path, seconds, withFlute);
    start({path});
    EXPECT_TRUE(waitFor([this] { return count("play midifile") == 1; }));
    return path;
  }

  // Right-clicks the label, as a user would, and returns the menu's save entry.
  QAction* saveEntry() {
    auto* label = window_->findChild<QLabel*>(QStringLiteral("lblInfo"));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            label->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(label, &event);
    auto* menus = window_->findChild<brisola::window::ContextMenu*>();
    if (!menus || !menus->menu()) return nullptr;
    menus->menu()->close();
    return menus->menu()->findChild<QAction*>(QStringLiteral("saveAsSoundFile"));
  }

  // Chooses the entry, answers the dialog with 'name' under the filter 'kind', and returns
  // the render's window.
  RenderWindow* save(const QString& name, const QString& kind = {}) {
    QAction* entry = saveEntry();
    if (!entry || !entry->isEnabled()) return nullptr;
    DialogDriver driver;
    driver.then([this, name, kind](QWidget* dialog) {
      if (QComboBox* kinds = DialogDriver::fileTypeCombo(dialog)) {
        for (int i = 0; i < kinds->count(); ++i) filters_ << kinds->itemText(i);
        if (!kind.isEmpty()) kinds->setCurrentIndex(kinds->findText(kind));
      }
      DialogDriver::typeAndAccept(name)(dialog);
    });
    entry->trigger();
    EXPECT_TRUE(driver.allStepsRan());
    EXPECT_EQ(driver.unexpectedDialogs(), 0);
    return window_->findChild<RenderWindow*>();
  }

  // Runs the event loop until the render in 'render' ends, noting its bar's values.
  bool waitForEnd(RenderWindow* render, int timeoutMs = 60000) {
    bool ended = false;
    QObject::connect(render, &RenderWindow::ended, [&ended] { ended = true; });
    auto* bar = render->findChild<QProgressBar*>(QStringLiteral("renderProgress"));
    QElapsedTimer clock;
    clock.start();
    bool done = waitFor(
        [&] {
          if (bar->value() != (bars_.empty() ? -1 : bars_.back().second))
            bars_.emplace_back(clock.elapsed(), bar->value());
          return ended;
        },
        timeoutMs);
    return done;
  }

  QString status(RenderWindow* render) {
    return render->findChild<QLabel*>(QStringLiteral("renderStatus"))->text();
  }

  QStringList filters_;
  std::vector<std::pair<qint64, int>> bars_;  // (ms, value) at each change of the bar
};

// The song as it plays, speed, transpose and a muted channel included, in the kind of the
// filter chosen, with its progress to its end: the same samples the console tool renders of it
// with the same settings.
TEST_F(SaveAsSoundFile, SavesTheSongAsItPlaysWithItsProgressToTheEnd) {
  const std::string song = startWith(4, true);
  sequencer::setChannelMuted(1, true);
  sequencer::setTransposition(2);
  sequencer::setPlaybackSpeed(sequencer::kNormalSpeed / 2);
  const int stops = count("stop midifile");
  RenderWindow* render = save(QString::fromStdString((dir_ / "saved").string()));
  ASSERT_NE(render, nullptr);
  QStringList kinds;
  for (const sequencer::SoundFileType& type : sequencer::writableSoundFileTypes())
    kinds << QString::fromStdString(type.name + " (*." + type.extension + ")");
  EXPECT_EQ(filters_, kinds);
  ASSERT_TRUE(waitForEnd(render));
  EXPECT_TRUE(status(render).startsWith(QStringLiteral("Saved: "))) << status(render).toStdString();
  ASSERT_FALSE(bars_.empty());
  EXPECT_EQ(bars_.back().second, 1000);
  EXPECT_EQ(count("stop midifile"), stops) << "the song plays on";

  // Named without a kind, the file takes the first filter's: FLAC.
  const std::string saved = (dir_ / "saved.flac").string();
  const brisola::test::DecodedSound sound = brisola::test::decodeSound(saved);
  ASSERT_TRUE(sound.opened);
  EXPECT_EQ(sound.title, "song.mid") << "the song's file names it, as it has no name of its own";
  // The console tool plays with the same settings, from the settings file: the same sound.
  sequencer::Engine::instance().saveControlsNow();
  const std::string wav = (dir_ / "tool.wav").string();
  const brisola::test::ToolRun tool = brisola::test::run(
      brisola::test::kConsoleTool + " --soundfont " + brisola::test::kSmallSoundFont +
      " --mute 2 --wav " + wav + " 'open " + song + " alias s' 'play s' wait 'close s'");
  ASSERT_EQ(tool.exitStatus, 0);
  const brisola::test::DecodedSound byTheTool = brisola::test::decodeSound(wav);
  // The same song at the same settings, sample for sample (at half speed it lasts twice as
  // long), and the same tail, rung out in the same steps.
  ASSERT_GT(sound.frames(), 8u * 44100);
  EXPECT_EQ(sound.frames(), byTheTool.frames());
  const size_t both = 2 * std::min(sound.frames(), byTheTool.frames());
  size_t same = 0;
  while (same < both && sound.pcm[same] == byTheTool.pcm[same]) ++same;
  EXPECT_EQ(same, both) << "not the console tool's sound from frame " << same / 2;
  render->close();
}

// Under another filter the name takes that kind; a cancel stops the render and leaves nothing.
// Until then the bar moves at least once a second.
TEST_F(SaveAsSoundFile, ACancelledRenderLeavesNoFile) {
  startWith(900);
  RenderWindow* render =
      save(QString::fromStdString((dir_ / "long").string()), QStringLiteral("Ogg Vorbis (*.ogg)"));
  ASSERT_NE(render, nullptr);
  const std::string path = (dir_ / "long.ogg").string();
  EXPECT_EQ(render->render().path(), path);
  EXPECT_TRUE(fs::exists(path));
  auto* bar = render->findChild<QProgressBar*>(QStringLiteral("renderProgress"));
  ASSERT_TRUE(waitFor([bar] { return bar->value() > 0; }, 5000));
  QTest::qWait(1500);
  auto* cancel = render->findChild<QPushButton*>(QStringLiteral("renderCancel"));
  EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
  QTest::mouseClick(cancel, Qt::LeftButton);
  ASSERT_TRUE(waitForEnd(render, 10000));
  EXPECT_EQ(status(render), QStringLiteral("Cancelled: nothing was saved."));
  EXPECT_LT(bars_.back().second, 1000);
  EXPECT_FALSE(fs::exists(path));
  for (size_t i = 1; i < bars_.size(); ++i) EXPECT_LE(bars_[i].first - bars_[i - 1].first, 1000);
  EXPECT_EQ(cancel->text(), QStringLiteral("Close"));
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_TRUE(waitFor([this] { return window_->findChild<RenderWindow*>() == nullptr; }));
}

// A disk that fills up partway: the window says why, and no part of the file is left.
TEST_F(SaveAsSoundFile, ARenderThatFailsSaysWhyAndLeavesNoFile) {
  startWith(60);
  const std::string path = (dir_ / "full.flac").string();
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{100000, before.rlim_max};
  setrlimit(RLIMIT_FSIZE, &limit);
  RenderWindow* render = save(QString::fromStdString(path));
  ASSERT_NE(render, nullptr);
  const bool ended = waitForEnd(render);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(ended);
  EXPECT_EQ(status(render), QStringLiteral("The song was not saved: cannot write %1: File too "
                                           "large. Nothing of it is left.")
                                .arg(QString::fromStdString(path)));
  EXPECT_FALSE(fs::exists(path));
}

// The dense piece of the benchmarks, saved from the window and rendered by the console tool on
// as many synth threads and at the render's niceness, the best of two tries each: the window's
// save takes no longer, and writes the same file.
TEST_F(SaveAsSoundFile, TheSaveIsAsFastAsTheConsoleToolsRender) {
  const std::string song = (dir_ / "dense.mid").string();
  brisola::test::writeFile(song, brisola::bench::densePiece().bytes);
  start({song});
  ASSERT_TRUE(waitFor([this] { return count("play midifile") == 1; }));
  const std::string saved = (dir_ / "window.flac").string();
  const std::string rendered = (dir_ / "tool.flac").string();
  const auto removeBoth = [&] {
    fs::remove(saved);
    fs::remove(rendered);
  };
  double window = INFINITY, console = INFINITY;
  for (int attempt = 0; attempt < 2; ++attempt) {
    removeBoth();
    QElapsedTimer clock;
    clock.start();
    RenderWindow* render = save(QString::fromStdString(saved));
    ASSERT_NE(render, nullptr);
    ASSERT_TRUE(waitForEnd(render));
    window = std::min(window, clock.elapsed() / 1000.0);
    EXPECT_TRUE(status(render).startsWith(QStringLiteral("Saved: ")))
        << status(render).toStdString();
    render->close();
    ASSERT_TRUE(waitFor([this] { return window_->findChild<RenderWindow*>() == nullptr; }));
    clock.restart();
    const brisola::test::ToolRun tool =
        brisola::test::run("nice -n 10 " + brisola::test::kConsoleTool + " --soundfont " +
                           brisola::test::kSmallSoundFont + " --render " + rendered + " 'open " +
                           song + " alias s' 'play s' wait 'close s'");
    console = std::min(console, clock.elapsed() / 1000.0);
    ASSERT_EQ(tool.exitStatus, 0);
  }
  const brisola::test::DecodedSound sound = brisola::test::decodeSound(saved);
  std::printf(
      "the dense piece (%.1f s of sound) saved from the window in %.2f s, rendered by the "
      "console tool in %.2f s\n",
      sound.seconds(), window, console);
  EXPECT_LT(window, console * 1.5 + 0.5);
  EXPECT_TRUE(sound.pcm == brisola::test::decodeSound(rendered).pcm);
}

// With no song open there is nothing to save.
TEST_F(SaveAsSoundFile, TheEntryWaitsForASong) {
  start({});
  QAction* entry = saveEntry();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->text(), QStringLiteral("Save as sound file…"));
  EXPECT_FALSE(entry->isEnabled());
}

}  // namespace
