// Commands take effect in the order they arrive: a Stop or Pause sent through the media
// controls right after a load wins over the start the next tick would make, and the
// context menu never takes a mouse release that the slider is owed. The real window,
// player and sequencer on the offline output; the media controls' own adaptor, off the bus.
#include <gtest/gtest.h>

#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <functional>

#include "platform/desktop/mpris_adaptors.h"
#include "platform/desktop/mpris_service.h"
#include "tests/support/dialog_driver.h"
#include "tests/window/song_file.h"
#include "tests/window/window_fixture.h"

namespace {

using brisola::desktop::PlaybackStatus;

class CommandOrder : public brisola::test::WindowFixture {
 protected:
  CommandOrder() : WindowFixture("brisola-order") {}

  void SetUp() override {
    WindowFixture::SetUp();
    for (const char* name : {"one.mid", "two.mid", "three.mid"}) {
      songs_.push_back((dir_ / name).string());
      brisola::test::writeHeldNoteSong(songs_.back(), 4);
    }
  }

  // The window playing the first of the songs, with the media controls over it.
  void startPlaying() {
    start(songs_);
    ASSERT_TRUE(waitFor([&] { return count("play midifile") == 1; }));
    service_ = std::make_unique<brisola::desktop::MprisService>(*window_);
    controls_ = service_->findChild<brisola::desktop::MprisPlayerAdaptor*>();
    ASSERT_NE(controls_, nullptr);
  }

  std::string mode() {
    char reply[64] = {0};
    mciSendStringA("status midifile mode", reply, sizeof reply, 0);
    return reply;
  }
  QPushButton* button(const char* name) {
    return window_->findChild<QPushButton*>(QString::fromLatin1(name));
  }

  std::vector<std::string> songs_;
  std::unique_ptr<brisola::desktop::MprisService> service_;
  brisola::desktop::MprisPlayerAdaptor* controls_ = nullptr;
};

TEST_F(CommandOrder, AStopOrPauseRightAfterALoadIsWhatHolds) {
  struct Load {
    const char* what;
    std::function<void()> run;
  };
  const Load loads[] = {
      {"OpenUri", [this] { controls_->OpenUri(QString::fromStdString("file://" + songs_[2])); }},
      {"OpenFiles", [this] { service_->openHandedFiles({QString::fromStdString(songs_[1])}); }},
      {"Next", [this] { controls_->Next(); }},
      {"Previous",
       [this] {
         window_->nextSong();
         ASSERT_TRUE(waitFor([&] { return mode() == "playing"; }));
         controls_->Previous();
       }},
  };
  struct Command {
    const char* what;
    bool stop;  // else pause
  } commands[] = {{"Stop", true}, {"Pause", false}};

  for (const Load& load : loads) {
    for (const Command& command : commands) {
      for (int delayMs : {0, 20, 100}) {
        SCOPED_TRACE(std::string(load.what) + " then " + command.what + " after " +
                     std::to_string(delayMs) + " ms");
        startPlaying();
        load.run();
        if (delayMs > 0) QTest::qWait(delayMs);
        const size_t mark = trace_.size();
        command.stop ? controls_->Stop() : controls_->Pause();
        QTest::qWait(500);
        EXPECT_NE(mode(), "playing");
        EXPECT_EQ(std::count(trace_.begin() + mark, trace_.end(), "play midifile"), 0)
            << "nothing starts after the command";
        if (command.stop) {
          EXPECT_TRUE(button("optStop")->isChecked());
          EXPECT_EQ(controls_->playbackStatus(), "Stopped");
          EXPECT_TRUE(button("cmdOpen")->isEnabled());
        } else {
          EXPECT_TRUE(button("optPause")->isChecked());
          EXPECT_EQ(controls_->playbackStatus(), "Paused");
        }
        service_.reset();
      }
    }
  }
}

TEST_F(CommandOrder, ASongJustLoadedReadsPlayingAndPlayStartsItOnce) {
  startPlaying();
  controls_->Next();
  EXPECT_EQ(controls_->playbackStatus(), "Playing") << "its start is due";
  const size_t mark = trace_.size();
  controls_->Play();
  QTest::qWait(300);
  EXPECT_EQ(mode(), "playing");
  EXPECT_EQ(std::count(trace_.begin() + mark, trace_.end(), "play midifile"), 1);
  EXPECT_TRUE(button("optPlay")->isChecked());
}

// OPEN while stopped, or paused from there, sends nothing before the load: a load that fails
// leaves the selected button, the play state and OPEN as they were.
TEST_F(CommandOrder, OpenWhileStoppedOrPausedFromThereSendsNothingBeforeTheLoad) {
  const std::string missing = (dir_ / "missing.mid").string();
  struct Case {
    const char* before;  // the button selected when OPEN is pressed
    const std::string* path;
    bool opens;
  } cases[] = {
      {"optStop", &songs_[1], true},
      {"optStop", &missing, false},
      {"optPause", &songs_[1], true},
      {"optPause", &missing, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " then OPEN " + *c.path);
    startPlaying();
    QTest::mouseClick(button("optStop"), Qt::LeftButton);
    QTest::mouseClick(button(c.before), Qt::LeftButton);  // Pause from the stopped state
    ASSERT_TRUE(button("cmdOpen")->isEnabled());
    const size_t mark = trace_.size();
    {
      brisola::test::DialogDriver driver;
      driver.then(brisola::test::DialogDriver::typeAndAccept(QString::fromStdString(*c.path)));
      QTest::mouseClick(button("cmdOpen"), Qt::LeftButton);
      ASSERT_TRUE(driver.allStepsRan());
    }
    QTest::qWait(200);  // a few ticks
    std::vector<std::string> sent;
    for (size_t i = mark; i < trace_.size(); ++i)
      if (trace_[i] != "status midifile position") sent.push_back(trace_[i]);
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 2),
              (std::vector<std::string>{"stop midifile ", "close midifile"}))
        << "the load's own stop and close come first";
    EXPECT_EQ(sent[2].rfind("open ", 0), 0u) << sent[2];
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "seek midifile to START"), 0);
    if (c.opens) {
      EXPECT_TRUE(button("optPlay")->isChecked());
      EXPECT_EQ(mode(), "playing");
    } else {
      EXPECT_TRUE(button(c.before)->isChecked());
      EXPECT_EQ(std::count(sent.begin(), sent.end(), "play midifile"), 0);
      EXPECT_TRUE(button("cmdOpen")->isEnabled());
    }
    service_.reset();
  }
}

// Right clicks through the window system, as a user makes them: the press opens the menu
// on this platform, yet the release still reaches the slider.
class RightClick : public CommandOrder {
 protected:
  QSlider* slider() { return window_->findChild<QSlider*>(QStringLiteral("sldNav")); }
  QPoint onSlider() { return slider()->mapTo(window_.get(), slider()->rect().center()); }
  void press(Qt::MouseButton which) {
    QTest::mousePress(window_->windowHandle(), which, {}, onSlider());
  }
  void release(Qt::MouseButton which) {
    QTest::mouseRelease(window_->windowHandle(), which, {}, onSlider());
  }
  QMenu* visibleMenu() {
    for (QMenu* menu : window_->findChildren<QMenu*>())
      if (menu->isVisible()) return menu;
    return nullptr;
  }
};

TEST_F(RightClick, OnTheSliderTheReleaseStillPlaysAndTheMenuOpensAfterIt) {
  startPlaying();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  const int plays = count("play midifile");
  press(Qt::RightButton);
  QTest::qWait(20);
  EXPECT_EQ(visibleMenu(), nullptr) << "not while the button is down";
  release(Qt::RightButton);
  EXPECT_EQ(count("play midifile"), plays + 1) << "the slider's release plays on";
  ASSERT_TRUE(waitFor([&] { return visibleMenu() != nullptr; })) << "then the menu opens";
  visibleMenu()->close();
}

TEST_F(RightClick, DuringALeftDragNeverOpensTheMenuAndTheDragEnds) {
  startPlaying();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  press(Qt::LeftButton);
  press(Qt::RightButton);
  release(Qt::RightButton);
  release(Qt::LeftButton);
  QTest::qWait(100);
  EXPECT_EQ(visibleMenu(), nullptr);
  const size_t mark = trace_.size();
  QTest::qWait(200);
  for (size_t i = mark; i < trace_.size(); ++i)
    EXPECT_EQ(trace_[i].rfind("seek", 0), std::string::npos) << "no seeks after the drag";
  EXPECT_EQ(mode(), "playing");
}

}  // namespace
