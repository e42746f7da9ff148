#include "window/navigation_slider.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QProxyStyle>

namespace brisola::window {

namespace {

// A left click on the track jumps there, as the middle button does by default.
class AbsoluteClickStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == QStyle::SH_Slider_AbsoluteSetButtons) return Qt::LeftButton | Qt::MiddleButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

int mouseButtonNumber(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return 1;
    case Qt::RightButton:
      return 2;
    case Qt::MiddleButton:
      return 4;
    default:
      return 0;
  }
}

NavigationSlider::NavigationSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  auto* style = new AbsoluteClickStyle;
  style->setParent(this);  // owned by the slider; a proxy style is not owned by its widget
  setStyle(style);
  setMinimum(0);
}

void NavigationSlider::mousePressEvent(QMouseEvent* event) {
  emit mouseDown(mouseButtonNumber(event->button()));
  QSlider::mousePressEvent(event);
}

void NavigationSlider::mouseReleaseEvent(QMouseEvent* event) {
  QSlider::mouseReleaseEvent(event);
  emit mouseUp(mouseButtonNumber(event->button()));
}

void NavigationSlider::paintEvent(QPaintEvent* event) {
  initStyleOption(&drawn_);
  thumbDrawn_ = style()->subControlRect(QStyle::CC_Slider, &drawn_, QStyle::SC_SliderHandle, this);
  QSlider::paintEvent(event);
}

void NavigationSlider::sliderChange(SliderChange change) {
  if (change != SliderValueChange || thumbDrawn_.isNull()) {
    QSlider::sliderChange(change);
    return;
  }
  // The style draws the value as the thumb's place and the groove's fill up to it, in whole
  // pixels: a value on the same pixel draws the same.
  drawn_.sliderPosition = sliderPosition();
  drawn_.sliderValue = value();
  const QRect thumb =
      style()->subControlRect(QStyle::CC_Slider, &drawn_, QStyle::SC_SliderHandle, this);
  if (thumb == thumbDrawn_) return;
  const QRect groove =
      style()->subControlRect(QStyle::CC_Slider, &drawn_, QStyle::SC_SliderGroove, this);
  update(QRegion(groove) | thumbDrawn_ | thumb);
}

}  // namespace brisola::window
