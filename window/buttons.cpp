/*
 * Turns key presses on push buttons into clicks, and arrow keys into moves of focus and selection
 * within a button group. An option button handles the arrows itself and hands other keys to the
 * command button, which takes Return and Enter and leaves the rest to Qt. Group membership is
 * looked up at each event, so a button in no group has no neighbour to move to.
 */
#include "window/buttons.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <algorithm>
#include <vector>

namespace brisola::window {

namespace {

// The keypad flag is masked out because the keypad's Enter carries it; with Ctrl, Shift or Alt
// held the key does not count.
bool isReturn(const QKeyEvent& event) {
  return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
         (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

CommandButton::CommandButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {}

void CommandButton::keyPressEvent(QKeyEvent* event) {
  // Qt presses a button by Return only in a dialog; held down, it presses once.
  if (isReturn(*event)) {
    if (!event->isAutoRepeat()) click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

OptionButton::OptionButton(const QString& caption, QWidget* parent)
    : CommandButton(caption, parent) {
  setCheckable(true);
}

void OptionButton::focusInEvent(QFocusEvent* event) {
  // Must run before the loop, which undoes what Qt's handler does to the other members' focus
  // policy.
  CommandButton::focusInEvent(event);
  // Qt leaves only the focused member of an exclusive group in the Tab order.
  if (QButtonGroup* members = group()) {
    for (QAbstractButton* member : members->buttons()) member->setFocusPolicy(focusPolicy());
  }
}

void OptionButton::keyPressEvent(QKeyEvent* event) {
  int step = 0;
  switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
      step = 1;
      break;
    case Qt::Key_Left:
    case Qt::Key_Up:
      step = -1;
      break;
    default:
      CommandButton::keyPressEvent(event);
      return;
  }
  if (OptionButton* next = neighbour(step)) {
    window()->setAttribute(Qt::WA_KeyboardFocusChange);  // the focus is drawn where it went
    next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    next->click();
  }
}

OptionButton* OptionButton::neighbour(int step) const {
  QButtonGroup* members = group();
  if (members == nullptr) return nullptr;
  std::vector<OptionButton*> row;
  for (QAbstractButton* member : members->buttons()) {
    if (auto* option = qobject_cast<OptionButton*>(member)) row.push_back(option);
  }
  // Ordered by x within the parent, since the group's own order need not match the screen.
  std::stable_sort(row.begin(), row.end(),
                   [](const OptionButton* a, const OptionButton* b) { return a->x() < b->x(); });
  const auto here = std::find(row.begin(), row.end(), this);
  if (here == row.end()) return nullptr;
  const int count = static_cast<int>(row.size());
  const int at = static_cast<int>(here - row.begin());
  for (int i = 1; i < count; ++i) {
    // C++ remainders can be negative: from 0 of 3 with step -1, -1 becomes 2, the last.
    OptionButton* candidate = row[((at + step * i) % count + count) % count];
    if (candidate->isEnabled() && !candidate->isHidden()) return candidate;
  }
  return nullptr;
}

}  // namespace brisola::window
