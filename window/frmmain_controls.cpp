/*
 * Creates the player window's widgets and timers as children of the form, so Qt deletes them with
 * it, and keeps plain pointers for the handlers to use. Positions pass from twips through place()
 * to pixels at the form's DPI. The pointers are null until build() has run, and a second call
 * would add a duplicate set of widgets.
 */
#include "window/frmmain_controls.h"

#include <QPalette>
#include <QWidget>

#include "window/accessibility.h"
#include "window/japanese_fonts.h"
#include "window/twips.h"
#include "window/window_icon.h"

namespace brisola::window {

namespace {

constexpr qreal kJapaneseFontPoints = 9.75;

struct TwipsRect {
  int left, top, width, height;
};

// Each value is scaled by the DPI of its own axis; at 96 DPI a pixel is 15 twips, so a width of
// 3735 becomes 249 pixels.
void place(QWidget* control, TwipsRect twips, int dpiX, int dpiY) {
  control->setGeometry(twipsToPixels(twips.left, dpiX), twipsToPixels(twips.top, dpiY),
                       twipsToPixels(twips.width, dpiX), twipsToPixels(twips.height, dpiY));
}

OptionButton* transportButton(QWidget* form, const char* name, const QString& caption) {
  auto* button = new OptionButton(caption, form);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

}  // namespace

void FrmmainControls::build(QWidget* form) {
  installAccessibleKinds();
  form->setObjectName(QStringLiteral("frmmain"));
  form->setWindowTitle(QStringLiteral("MIDI"));
  form->setWindowIcon(windowIcon());
  const int dpiX = form->logicalDpiX();
  const int dpiY = form->logicalDpiY();
  form->setFixedSize(twipsToPixels(kClientWidthTwips, dpiX),
                     twipsToPixels(kClientHeightTwips, dpiY));

  lblInfo = new QLabel(form);
  lblInfo->setObjectName(QStringLiteral("lblInfo"));
  lblInfo->setAlignment(Qt::AlignCenter);
  // A file name is never markup. The lines are broken by showInfo(), which also shortens a
  // text too long for the fixed box.
  lblInfo->setTextFormat(Qt::PlainText);
  lblInfo->setWordWrap(false);
  lblInfo->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  lblInfo->setLineWidth(1);
  // Without this the label would not paint its black Window colour, since a child widget leaves
  // its background to the parent.
  lblInfo->setAutoFillBackground(true);
  QPalette labelColours = lblInfo->palette();
  labelColours.setColor(QPalette::Window, Qt::black);
  labelColours.setColor(QPalette::WindowText, QColor(0, 255, 0));
  lblInfo->setPalette(labelColours);
  lblInfo->setFont(uiGothicFont(kJapaneseFontPoints));
  place(lblInfo, {120, 0, 3735, 615}, dpiX, dpiY);

  sldNav = new NavigationSlider(form);
  sldNav->setObjectName(QStringLiteral("sldNav"));
  // The top, 600, lies 15 twips above the label's bottom edge at 615; the slider, created later,
  // is stacked above the label there.
  place(sldNav, {0, 600, 3975, 375}, dpiX, dpiY);

  optPause = transportButton(form, "optPause", QStringLiteral("||"));
  place(optPause, {120, 1080, 735, 375}, dpiX, dpiY);
  optPlay = transportButton(form, "optPlay", QStringLiteral(">"));
  place(optPlay, {960, 1080, 735, 375}, dpiX, dpiY);
  optStop = transportButton(form, "optStop", QStringLiteral(u"□"));
  place(optStop, {1800, 1080, 735, 375}, dpiX, dpiY);
  // Agrees with bytPlayState, which starts at 0 (stopped).
  optStop->setChecked(true);
  transport = new QButtonGroup(form);
  transport->setExclusive(true);
  for (OptionButton* button : {optPause, optPlay, optStop}) transport->addButton(button);

  cmdOpen = new CommandButton(QStringLiteral("OPEN"), form);
  cmdOpen->setObjectName(QStringLiteral("cmdOpen"));
  cmdOpen->setFont(pGothicFont(kJapaneseFontPoints));
  place(cmdOpen, {2760, 1080, 1095, 375}, dpiX, dpiY);

  // Each call puts its second widget after its first, so the calls must follow the chain; creation
  // order would put Pause right after the slider.
  QWidget::setTabOrder(sldNav, optPlay);
  QWidget::setTabOrder(optPlay, optStop);
  QWidget::setTabOrder(optStop, cmdOpen);
  QWidget::setTabOrder(cmdOpen, optPause);

  tmrStart = new QTimer(form);
  tmrStart->setObjectName(QStringLiteral("tmrStart"));
  // Repeats until tmrStart_Timer() stops it; handOver() takes an active timer to mean the start-up
  // load is still due.
  tmrStart->setInterval(100);
  tmrMain = new QTimer(form);
  tmrMain->setObjectName(QStringLiteral("tmrMain"));
  tmrMain->setInterval(50);
  for (QTimer* timer : {tmrStart, tmrMain}) timer->setTimerType(Qt::PreciseTimer);
  // A few seconds, long enough to read a line or two and short enough not to linger.
  tmrRefusal = new QTimer(form);
  tmrRefusal->setObjectName(QStringLiteral("tmrRefusal"));
  tmrRefusal->setInterval(5000);
  // A further refusal calls start() again, which begins the five seconds anew.
  tmrRefusal->setSingleShot(true);
}

}  // namespace brisola::window
