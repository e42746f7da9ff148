// Where the window's context menu opens from: a right-click on the label, on the slider and on
// the window itself, Shift+F10 and the menu key. The real window offscreen, with the player and
// sequencer on the offline output.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include "tests/window/window_fixture.h"

namespace {

class ContextMenuTest : public brisola::test::WindowFixture {
 protected:
  ContextMenuTest() : WindowFixture("brisola-context-menu") {}
};

TEST_F(ContextMenuTest, ThePlayerWindowOpensItFromTheLabelTheSliderAndTheKeyboard) {
  start({});
  frmmain& window = *window_;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto visibleMenu = [&] {
    for (QMenu* menu : window.findChildren<QMenu*>())
      if (menu->isVisible()) return menu;
    return static_cast<QMenu*>(nullptr);
  };
  for (const char* name : {"lblInfo", "sldNav", ""}) {
    SCOPED_TRACE(name);
    QWidget* target = *name ? window.findChild<QWidget*>(name) : &window;
    if (!target) target = &window;
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2),
                            target->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(target, &event);
    QMenu* menu = visibleMenu();
    ASSERT_NE(menu, nullptr);
    menu->close();
  }
  QTest::keyClick(&window, Qt::Key_F10, Qt::ShiftModifier);
  QMenu* menu = visibleMenu();
  ASSERT_NE(menu, nullptr);
  menu->close();
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5),
                        window.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&window, &key);
  menu = visibleMenu();
  ASSERT_NE(menu, nullptr);
  menu->close();
}

}  // namespace
