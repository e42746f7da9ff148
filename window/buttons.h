#pragma once
// The window's buttons as the keyboard works them. A command button is pressed by Space, as
// Qt's buttons are, and also by Return and Enter. An option button is one of an exclusive
// group: each member keeps its own place in the Tab order, and the arrow keys move to the
// next enabled member of the group (Right and Down to the next on the right, Left and Up to
// the next on the left, round at the ends) and select it.
// UI thread only.

#include <QPushButton>

namespace brisola::window {

class CommandButton : public QPushButton {
  Q_OBJECT

 public:
  CommandButton(const QString& caption, QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class OptionButton : public CommandButton {
  Q_OBJECT

 public:
  // Checkable; the caller adds it to its exclusive group.
  OptionButton(const QString& caption, QWidget* parent);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The member 'step' places along the row (+1 right, -1 left) that can take the selection.
  OptionButton* neighbour(int step) const;
};

}  // namespace brisola::window
