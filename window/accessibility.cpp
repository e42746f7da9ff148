#include "window/accessibility.h"

#include <QAbstractButton>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QtGlobal>
#include <memory>
#include <utility>

#include "window/buttons.h"

namespace brisola::window {

namespace {

// 102999 ms gives "1:42"; 3725000 ms gives "1:02:05", where the minutes are padded to two digits
// because an hour stands before them.
QString clockText(int ms) {
  const int seconds = qMax(ms, 0) / 1000;
  const int hours = seconds / 3600;
  const QString minutesAndSeconds =
      QStringLiteral("%1:%2")
          .arg(hours ? (seconds / 60) % 60 : seconds / 60, hours ? 2 : 1, 10, QLatin1Char('0'))
          .arg(seconds % 60, 2, 10, QLatin1Char('0'));
  return hours ? QStringLiteral("%1:%2").arg(hours).arg(minutesAndSeconds) : minutesAndSeconds;
}

QString sliderText(const QSlider* slider) {
  return positionText(slider->value(), slider->maximum());
}

// The position slider as assistive technology sees it: a slider whose value reads as times.
class AccessibleNavigationSlider : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit AccessibleNavigationSlider(QWidget* widget)
      : QAccessibleWidget(widget, QAccessible::Slider) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // With two base classes the value interface lies at its own address within the object, so the
    // cast must come before the conversion to void*.
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text type) const override {
    if (type == QAccessible::Value) return sliderText(slider());
    return QAccessibleWidget::text(type);
  }

  QVariant currentValue() const override { return slider()->value(); }
  // As a change from the keyboard: the thumb moves, and the next tick puts it back.
  void setCurrentValue(const QVariant& value) override { slider()->setValue(value.toInt()); }
  QVariant maximumValue() const override { return slider()->maximum(); }
  QVariant minimumValue() const override { return slider()->minimum(); }
  QVariant minimumStepSize() const override { return slider()->singleStep(); }

 private:
  QSlider* slider() const { return static_cast<QSlider*>(widget()); }
};

// A transport button as assistive technology sees it: one option of a group, selected or
// not (Qt reads a checkable push button as a check box). Its action selects it, as a click
// does.
class AccessibleOptionButton : public QAccessibleWidget {
 public:
  explicit AccessibleOptionButton(QWidget* widget)
      : QAccessibleWidget(widget, QAccessible::RadioButton) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = button()->isChecked();
    state.pressed = button()->isDown();
    return state;
  }
  QStringList actionNames() const override {
    QStringList names;
    if (button()->isEnabled()) names << toggleAction();
    return names + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (name == toggleAction() || name == pressAction()) {
      button()->click();  // nothing when disabled
    } else {
      QAccessibleWidget::doAction(name);
    }
  }

 private:
  QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* accessibleFor(const QString& className, QObject* object) {
  if (!object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (className == QLatin1String(NavigationSlider::staticMetaObject.className()))
    return new AccessibleNavigationSlider(widget);
  if (className == QLatin1String(OptionButton::staticMetaObject.className()))
    return new AccessibleOptionButton(widget);
  // A window of no more particular kind, as the player's is, reads as a frame rather than as
  // a filler inside one.
  if (className == QLatin1String("QWidget") && widget->isWindow())
    return new QAccessibleWidget(widget, QAccessible::Window);
  return nullptr;
}

// The slider's tooltip reads its time and length in whole seconds: it is set again when one
// of them changes, not at every new value of the thumb, which moves at every tick.
class SliderTooltip {
 public:
  explicit SliderTooltip(QSlider* slider) : slider_(slider) {}
  void update() {
    const std::pair<int, int> seconds{qMax(slider_->value(), 0) / 1000,
                                      qMax(slider_->maximum(), 0) / 1000};
    if (seconds == shown_) return;
    shown_ = seconds;
    slider_->setToolTip(sliderText(slider_));
  }

 private:
  QSlider* slider_;
  std::pair<int, int> shown_{-1, -1};
};

}  // namespace

QString positionText(int elapsedMs, int lengthMs) {
  return clockText(elapsedMs) + QStringLiteral(" / ") + clockText(lengthMs);
}

void installAccessibleKinds() {
  static const bool installed = [] {
    QAccessible::installFactory(accessibleFor);
    return true;
  }();
  (void)installed;
}

void describeControls(FrmmainControls& controls) {
  controls.optPause->setAccessibleName(QStringLiteral("Pause"));
  controls.optPlay->setAccessibleName(QStringLiteral("Play"));
  controls.optStop->setAccessibleName(QStringLiteral("Stop"));
  controls.cmdOpen->setAccessibleName(QStringLiteral("Open"));
  NavigationSlider* slider = controls.sldNav;
  slider->setAccessibleName(QStringLiteral("Position"));
  auto tooltip = std::make_shared<SliderTooltip>(slider);
  tooltip->update();
  QObject::connect(slider, &QSlider::valueChanged, slider, [tooltip] { tooltip->update(); });
  QObject::connect(slider, &QSlider::rangeChanged, slider, [tooltip] { tooltip->update(); });
  // The label's accessible name is its whole message, set with its text (showInfo).
}

}  // namespace brisola::window
