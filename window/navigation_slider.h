#pragma once
// The position slider: a QSlider that reports MouseDown and MouseUp with the mouse button
// (1 left, 2 right, 4 middle) and moves its thumb straight to a left click on the track.
// UI thread only.

#include <QSlider>

namespace brisola::window {

// The button numbers of the mouse events: 1 left, 2 right, 4 middle, 0 any other.
int mouseButtonNumber(Qt::MouseButton button);

class NavigationSlider : public QSlider {
  Q_OBJECT

 public:
  explicit NavigationSlider(QWidget* parent = nullptr);

 signals:
  // Raised before the slider handles the press, so a jump of the thumb comes after it.
  void mouseDown(int button);
  // Raised after the slider has handled the release.
  void mouseUp(int button);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace brisola::window
