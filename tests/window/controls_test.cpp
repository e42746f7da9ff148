// The window's controls on their own: layout, settings, the transport group and the slider's
// mouse events. No player and no device.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "window/accessibility.h"
#include "window/frmmain_controls.h"
#include "window/twips.h"

using brisola::window::FrmmainControls;
using brisola::window::twipsToPixels;

namespace {

// A twip is 1/1440 inch, so at 96 dpi a pixel is 15 twips and 3975 twips make 265 pixels.
static_assert(twipsToPixels(3975, 96) == 265 && twipsToPixels(1575, 96) == 105);
// Here 735 twips at 144 dpi come to 73.5 pixels and have to give 74. A plain integer division
// would give 73 and stop the build.
static_assert(twipsToPixels(1440, 120) == 120 && twipsToPixels(735, 144) == 74);

// Builds the controls on a bare QWidget, so what is tested is what build() sets up, with no window
// class reacting to it. form_ is declared before controls_, so it exists first and is destroyed
// last.
class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    controls_.build(&form_);
    // The pixel figures in the tests hold at 96 dpi alone. A skip raised in SetUp also keeps the
    // test body from running, so the tests need no check of their own.
    if (form_.logicalDpiX() != 96 || form_.logicalDpiY() != 96) {
      GTEST_SKIP() << "the screen is not at 96 dpi";
    }
  }
  QWidget form_;
  FrmmainControls controls_;
};

TEST_F(Controls, EveryControlSitsAtItsTwipsPositionAt96Dpi) {
  EXPECT_EQ(form_.size(), QSize(265, 105));
  EXPECT_EQ(form_.minimumSize(), form_.maximumSize()) << "fixed size";
  EXPECT_EQ(form_.windowTitle(), "MIDI");
  struct Row {
    QWidget* control;
    QRect pixels;  // twips / 15
    QString caption;
  } rows[] = {
      {controls_.lblInfo, {8, 0, 249, 41}, ""},
      {controls_.sldNav, {0, 40, 265, 25}, ""},
      {controls_.optPause, {8, 72, 49, 25}, "||"},
      {controls_.optPlay, {64, 72, 49, 25}, ">"},
      {controls_.optStop, {120, 72, 49, 25}, QString::fromUtf8("□")},
      {controls_.cmdOpen, {184, 72, 73, 25}, "OPEN"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.control->objectName().toStdString());
    EXPECT_EQ(row.control->geometry(), row.pixels);
    EXPECT_TRUE(row.control->isEnabled());
    // The label and the slider are no push buttons, so their empty captions are not compared here;
    // the label's text has its own check after the loop.
    if (auto* button = qobject_cast<QPushButton*>(row.control)) {
      EXPECT_EQ(button->text(), row.caption);
    }
  }
  EXPECT_EQ(controls_.lblInfo->text(), "");
  EXPECT_EQ(controls_.sldNav->minimum(), 0);
  EXPECT_EQ(controls_.tmrStart->interval(), 100);
  EXPECT_EQ(controls_.tmrMain->interval(), 50);
  EXPECT_FALSE(controls_.tmrStart->isActive()) << "the window starts the timers";
}

TEST_F(Controls, TheLabelIsGreenOnBlackInAJapaneseGothic) {
  const QLabel& label = *controls_.lblInfo;
  // The alignment is a set of flags, and this looks at the horizontal one alone, leaving the
  // vertical alignment free.
  EXPECT_TRUE(label.alignment() & Qt::AlignHCenter);
  EXPECT_EQ(label.frameShape(), QFrame::Panel);
  EXPECT_EQ(label.palette().color(QPalette::Window), QColor(0, 0, 0));
  EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0, 255, 0));
  // A child label does not paint its palette's Window colour unless this is set, so without it the
  // black would be missing on screen although the palette check passes.
  EXPECT_TRUE(label.autoFillBackground());
  // font() gives back the family that was asked for, whether or not it is installed. Which font
  // really draws the text is checked through QFontInfo in the loop below.
  EXPECT_EQ(label.font().family(), "MS UI Gothic");
  // 9.75 points are 13 pixels at 96 dpi (9.75 * 96 / 72).
  EXPECT_DOUBLE_EQ(label.font().pointSizeF(), 9.75);
  EXPECT_EQ(controls_.cmdOpen->font().family(), QString::fromUtf8("ＭＳ Ｐゴシック"));
  for (QWidget* control :
       {static_cast<QWidget*>(controls_.lblInfo), static_cast<QWidget*>(controls_.cmdOpen)}) {
    EXPECT_TRUE(QFontInfo(control->font()).family().startsWith("IPA"))
        << control->objectName().toStdString() << " drawn in "
        << QFontInfo(control->font()).family().toStdString();
  }
}

// Reads the order from Qt's focus chain without sending a key. The chain is a ring that also holds
// widgets Tab does not stop at, such as the form itself, so those without the TabFocus flag are
// left out, and the walk ends when it is back at the slider.
TEST_F(Controls, FocusRunsSliderPlayStopOpenPause) {
  std::vector<QString> order;
  QWidget* widget = controls_.sldNav;
  do {
    if (widget->focusPolicy() & Qt::TabFocus) order.push_back(widget->objectName());
    widget = widget->nextInFocusChain();
  } while (widget != controls_.sldNav);
  EXPECT_EQ(order, (std::vector<QString>{"sldNav", "optPlay", "optStop", "cmdOpen", "optPause"}));
}

// Tab and Shift+Tab as the keyboard gives them, from each control in turn: the transport
// buttons each keep their place, also once one of them has had the focus.
TEST_F(Controls, TabAndShiftTabFollowTheFocusOrderFromEveryControl) {
  form_.show();
  form_.activateWindow();
  // QApplication::focusWidget() is null while no window of the program is active, so the keys
  // below need this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
  const std::vector<QWidget*> order = {controls_.sldNav, controls_.optPlay, controls_.optStop,
                                       controls_.cmdOpen, controls_.optPause};
  const size_t n = order.size();
  for (size_t from = 0; from < n; ++from) {
    for (bool back : {false, true}) {
      SCOPED_TRACE(order[from]->objectName().toStdString() + (back ? " Shift+Tab" : " Tab"));
      order[from]->setFocus(Qt::MouseFocusReason);
      // As many steps as there are controls, so each walk goes once round and has to end where it
      // began.
      for (size_t step = 1; step <= n; ++step) {
        // The key goes to whichever control has the focus now, not to the one the walk started
        // from. Shift+Tab reaches a widget as Key_Backtab, so that is the key sent.
        QTest::keyClick(QApplication::focusWidget(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                        back ? Qt::ShiftModifier : Qt::NoModifier);
        // Going back one place is written as going forward n - 1, so the unsigned index does not
        // drop below zero. From the slider (0) with n = 5, the first step back gives (0 + 5 - 1) %
        // 5 = 4, optPause, and the second (0 + 10 - 2) % 5 = 3, cmdOpen.
        const QWidget* expected = order[(from + (back ? n * step - step : step)) % n];
        ASSERT_EQ(QApplication::focusWidget(), expected)
            << "step " << step << ": " << QApplication::focusWidget()->objectName().toStdString();
      }
    }
  }
}

// The keys a focused button answers: Space, Return and Enter press it; in the transport group
// the arrows move to the next enabled button along the row, round at the ends, and select it.
TEST_F(Controls, ButtonsAnswerSpaceReturnAndTheArrows) {
  form_.show();
  form_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
  QWidget* const pause = controls_.optPause;
  QWidget* const play = controls_.optPlay;
  QWidget* const stop = controls_.optStop;
  QWidget* const open = controls_.cmdOpen;
  // Each row sets its whole starting state, so rows do not depend on the one before. For the arrow
  // keys focusAfter differs from focused, and the click is expected on the button arrived at.
  struct Case {
    const char* what;
    QWidget* focused;
    QWidget* checked;   // before the key
    QWidget* disabled;  // or nullptr
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QWidget* focusAfter;
    QWidget* checkedAfter;
    int clicks;  // of the button that ends with the focus
  } cases[] = {
      {"Space selects", pause, stop, nullptr, Qt::Key_Space, {}, pause, pause, 1},
      {"Return selects", play, stop, nullptr, Qt::Key_Return, {}, play, play, 1},
      {"Enter selects", play, stop, nullptr, Qt::Key_Enter, Qt::KeypadModifier, play, play, 1},
      {"Return on the selected one clicks it",
       stop,
       stop,
       nullptr,
       Qt::Key_Return,
       {},
       stop,
       stop,
       1},
      {"Space presses OPEN", open, stop, nullptr, Qt::Key_Space, {}, open, stop, 1},
      {"Return presses OPEN", open, stop, nullptr, Qt::Key_Return, {}, open, stop, 1},
      {"Ctrl+Return is no press", open, stop, nullptr, Qt::Key_Return, Qt::ControlModifier, open,
       stop, 0},
      {"Right selects the next", play, play, nullptr, Qt::Key_Right, {}, stop, stop, 1},
      {"Down is Right", play, play, nullptr, Qt::Key_Down, {}, stop, stop, 1},
      {"Left selects the previous", play, play, nullptr, Qt::Key_Left, {}, pause, pause, 1},
      {"Up is Left", play, play, nullptr, Qt::Key_Up, {}, pause, pause, 1},
      {"Right from the last goes round", stop, stop, nullptr, Qt::Key_Right, {}, pause, pause, 1},
      {"Left from the first goes round", pause, pause, nullptr, Qt::Key_Left, {}, stop, stop, 1},
      {"from a button not selected", pause, stop, nullptr, Qt::Key_Right, {}, play, play, 1},
      {"a disabled button is passed over", pause, pause, play, Qt::Key_Right, {}, stop, stop, 1},
      {"to the selected one: clicked only", play, stop, nullptr, Qt::Key_Right, {}, stop, stop, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Enabling comes before the focus is set, as a disabled widget cannot take it: the row that
    // disables optPlay is followed by one that starts on optPlay.
    for (QPushButton* button : {controls_.optPause, controls_.optPlay, controls_.optStop})
      button->setEnabled(button != c.disabled);
    static_cast<QPushButton*>(c.checked)->setChecked(true);
    c.focused->setFocus(Qt::TabFocusReason);
    // Made after the starting state is set, so it counts what the key causes and nothing from the
    // setup.
    QSignalSpy clicked(static_cast<QPushButton*>(c.focusAfter), &QPushButton::clicked);
    QTest::keyClick(c.focused, c.key, c.modifiers);
    EXPECT_EQ(QApplication::focusWidget(), c.focusAfter);
    EXPECT_EQ(controls_.transport->checkedButton(), c.checkedAfter);
    EXPECT_EQ(clicked.count(), c.clicks);
  }
}

// A key held down repeats its press; Return presses once, as Space does.
TEST_F(Controls, AHeldReturnPressesOnce) {
  form_.show();
  controls_.cmdOpen->setFocus();
  QSignalSpy clicked(controls_.cmdOpen, &QPushButton::clicked);
  // One real press, then two auto-repeats of it. The events are built by hand because
  // QTest::keyClick sends a press with its release and has no way to mark a repeat.
  for (bool repeat : {false, true, true}) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(controls_.cmdOpen, &press);
  }
  // No release was sent, so the one click has to come from the first press itself.
  EXPECT_EQ(clicked.count(), 1);
}

TEST_F(Controls, TheIconHasA16AndA32Image) {
  const QList<QSize> sizes = form_.windowIcon().availableSizes();
  EXPECT_TRUE(sizes.contains(QSize(16, 16)));
  EXPECT_TRUE(sizes.contains(QSize(32, 32)));
}

// The transport buttons announce a new selection by toggled(true), whoever makes it.
TEST_F(Controls, TransportGroupTogglesOnlyOnANewSelection) {
  form_.show();
  QSignalSpy pause(controls_.optPause, &QPushButton::toggled);
  QSignalSpy play(controls_.optPlay, &QPushButton::toggled);
  QSignalSpy stop(controls_.optStop, &QPushButton::toggled);
  // build() leaves Stop selected; the counts below start from that.
  ASSERT_TRUE(controls_.optStop->isChecked());

  controls_.optStop->setChecked(true);  // already selected: nothing
  EXPECT_EQ(stop.count(), 0);

  // One change of selection makes two signals: toggled(false) from optStop and toggled(true) from
  // optPlay. takeFirst() also empties each spy, so the later counts start again from zero.
  controls_.optPlay->setChecked(true);
  ASSERT_EQ(stop.count(), 1);
  EXPECT_FALSE(stop.takeFirst().at(0).toBool()) << "the old one is cleared first";
  ASSERT_EQ(play.count(), 1);
  EXPECT_TRUE(play.takeFirst().at(0).toBool());

  QTest::mouseClick(controls_.optPlay, Qt::LeftButton);  // a click on the selected one
  EXPECT_TRUE(controls_.optPlay->isChecked());
  EXPECT_EQ(play.count(), 0);

  QTest::mouseClick(controls_.optPause, Qt::LeftButton);
  EXPECT_TRUE(controls_.optPause->isChecked());
  ASSERT_EQ(pause.count(), 1);
  EXPECT_TRUE(pause.takeFirst().at(0).toBool());
  EXPECT_EQ(controls_.transport->checkedButton(), controls_.optPause);

  // Disabling a button blocks the user's clicks and keys, not setChecked().
  controls_.optPlay->setEnabled(false);  // code still selects a disabled button
  controls_.optPlay->setChecked(true);
  // Two since the spy was last emptied: the false when the click on optPause took the selection
  // away, and the true from the line above.
  EXPECT_EQ(play.count(), 2);
}

// Records the slider's events in the order they come.
struct SliderEvents {
  // All three signals write to one log, so their order can be compared. The lambdas keep a pointer
  // to this object and the connections do not end with it, so it must stay where it is for as long
  // as the slider may still signal.
  explicit SliderEvents(brisola::window::NavigationSlider* slider) {
    QObject::connect(slider, &brisola::window::NavigationSlider::mouseDown,
                     [this](int b) { log.push_back("down " + std::to_string(b)); });
    QObject::connect(slider, &brisola::window::NavigationSlider::mouseUp,
                     [this](int b) { log.push_back("up " + std::to_string(b)); });
    QObject::connect(slider, &QSlider::valueChanged,
                     [this](int v) { log.push_back("change " + std::to_string(v)); });
  }
  std::vector<std::string> log;
};

TEST_F(Controls, SliderReportsButtonsAndJumpsToALeftClick) {
  form_.show();
  auto* slider = controls_.sldNav;
  // With a range of 1000 a value reads as thousandths of the width: a click at 9/10 should give
  // about 900 and one at 1/4 about 250. The slack of 40 is some 10 pixels on a slider 265 wide,
  // since the thumb's own size shifts the result.
  slider->setMaximum(1000);
  SliderEvents events(slider);
  const QPoint nearTheEnd(slider->width() * 9 / 10, slider->height() / 2);

  QTest::mousePress(slider, Qt::RightButton, {}, nearTheEnd);
  QTest::mouseRelease(slider, Qt::RightButton, {}, nearTheEnd);
  EXPECT_EQ(events.log, (std::vector<std::string>{"down 2", "up 2"})) << "right: no move";

  events.log.clear();
  QTest::mousePress(slider, Qt::LeftButton, {}, nearTheEnd);
  // The press and one change of value, no more: the slider goes to the click in a single jump.
  ASSERT_EQ(events.log.size(), 2u);
  EXPECT_EQ(events.log[0], "down 1") << "MouseDown comes before the jump";
  EXPECT_NEAR(slider->value(), 900, 40);
  const QPoint quarter(slider->width() / 4, slider->height() / 2);
  QTest::mouseMove(slider, quarter);
  EXPECT_NEAR(slider->value(), 250, 40) << "the thumb follows the drag";
  QTest::mouseRelease(slider, Qt::LeftButton, {}, quarter);
  // The drag has added changes of its own to the log, so the release is looked for at the end.
  EXPECT_EQ(events.log.back(), "up 1");

  events.log.clear();
  slider->setFocus();
  const int before = slider->value();
  QTest::keyClick(slider, Qt::Key_Right);
  // A key moves the value by one and reports neither a button down nor up.
  EXPECT_EQ(events.log, (std::vector<std::string>{"change " + std::to_string(before + 1)}));
}

// Counts the paints a widget receives while 'counting'.
struct Paints : QObject {
  explicit Paints(QWidget* widget) { widget->installEventFilter(this); }
  // Returning false passes the event on, so the widget still paints as usual.
  bool eventFilter(QObject*, QEvent* event) override {
    if (counting && event->type() == QEvent::Paint) ++count;
    return false;
  }
  // Cleared while the test itself has the widgets drawn, so that those paints are not counted.
  bool counting = true;
  int count = 0;
};

// The slider set every tick of a minute's song: the window shows at every value what a whole
// redraw would draw, and the tooltip reads the time, but the slider is drawn only when the
// thumb moves by a pixel, and the label it touches not at all.
TEST_F(Controls, TheSliderIsRedrawnOnlyWhenItsThumbMoves) {
  brisola::window::describeControls(controls_);
  form_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  auto* slider = controls_.sldNav;
  constexpr int kSongMs = 60545;
  slider->setMaximum(kSongMs);
  slider->setFocus();
  // Lets the paints from showing, the new range and the focus finish before the counters are
  // installed.
  QApplication::processEvents();
  Paints sliderPaints(slider), labelPaints(controls_.lblInfo);
  // What the window shows of the slider, and what drawing it all again draws there.
  auto shown = [&] {
    // Takes the pixels already in the window and asks no widget to paint, so a repaint that was
    // wrongly left out shows up as a difference.
    return form_.screen()
        ->grabWindow(form_.winId(), slider->x(), slider->y(), slider->width(), slider->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  };
  // grab() makes the widgets in that rectangle paint afresh into an image. The label ends on the
  // pixel row where the slider begins (y = 40), so it may be painted too, and both counters pause.
  auto redrawn = [&] {
    sliderPaints.counting = labelPaints.counting = false;
    QImage image = form_.grab(slider->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    sliderPaints.counting = labelPaints.counting = true;
    return image;
  };
  int moves = 0, values = 0;
  QImage before = redrawn();
  for (int ms = 0; ms <= kSongMs; ms += 50, ++values) {
    slider->setValue(ms);
    // A changed value merely schedules a repaint; this has it carried out before the window is
    // read.
    QApplication::processEvents();
    const QImage drawn = redrawn();
    ASSERT_EQ(shown(), drawn) << "at " << ms << " ms";
    ASSERT_EQ(slider->toolTip(), brisola::window::positionText(ms, kSongMs));
    // A move is a change in the full redraw, not in the value, so it is the number of repaints
    // that were really needed.
    if (drawn != before) ++moves;
    before = drawn;
  }
  // Steps of 50 ms from 0 to 60500 make 1211 values, so the limit is 403, while a slider 265
  // pixels wide has fewer places than that for its thumb.
  EXPECT_LT(moves, values / 3) << "the thumb moves a pixel every few ticks";
  // Each counted paint has to be paid for by a visible move; a repaint at every value would come
  // to far more.
  EXPECT_LE(sliderPaints.count, moves);
  EXPECT_EQ(labelPaints.count, 0);
}

}  // namespace
