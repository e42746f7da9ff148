#pragma once
// The position slider: a QSlider that reports MouseDown and MouseUp with the mouse button
// (1 left, 2 right, 4 middle) and moves its thumb straight to a left click on the track.
// Set every 50 ms as a song plays, it redraws only when its thumb moves by a pixel (a second
// of a three-minute song is a fraction of one), and then only the thumb and the groove, so
// that the label it touches is not drawn again with it.
// UI thread only.

#include <QRect>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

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
  void paintEvent(QPaintEvent* event) override;
  // A new value redraws the thumb where it was and where it is, and the groove, whose fill
  // follows the thumb; none of it when the thumb stays on the same pixel.
  void sliderChange(SliderChange change) override;

 private:
  // The slider as the last paint drew it, kept to find the thumb's place for a new value: a
  // change of anything else it holds (size, range, style) redraws the whole slider anyway.
  QStyleOptionSlider drawn_;
  QRect thumbDrawn_;  // where the last paint drew the thumb
};

}  // namespace brisola::window
