/*
 * Wraps Qt's font dialog as a child widget and sets a colour box, a size warning and separate OK
 * and Cancel buttons beneath it. The constructor turns a Setup into widgets; once exec() returns,
 * chosenFont() and chosenColour() read the result from those live widgets, so the chooser must
 * still exist then. OK goes through accept(), which can refuse to close the window.
 */
#include "platform/comdlg/font_chooser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QVBoxLayout>
#include <QValidator>

namespace brisola::comdlg {
namespace {

QIcon swatch(const QColor& colour) {
  QPixmap pixmap(16, 16);
  pixmap.fill(colour);
  return QIcon(pixmap);
}

}  // namespace

// Built on the first call, so tr() runs once and the names keep the language in force at that
// moment.
const QList<std::pair<QColor, QString>>& FontChooser::standardColours() {
  static const QList<std::pair<QColor, QString>> colours = {
      {QColor(0, 0, 0), tr("Black")},        {QColor(128, 0, 0), tr("Maroon")},
      {QColor(0, 128, 0), tr("Green")},      {QColor(128, 128, 0), tr("Olive")},
      {QColor(0, 0, 128), tr("Navy")},       {QColor(128, 0, 128), tr("Purple")},
      {QColor(0, 128, 128), tr("Teal")},     {QColor(128, 128, 128), tr("Gray")},
      {QColor(192, 192, 192), tr("Silver")}, {QColor(255, 0, 0), tr("Red")},
      {QColor(0, 255, 0), tr("Lime")},       {QColor(255, 255, 0), tr("Yellow")},
      {QColor(0, 0, 255), tr("Blue")},       {QColor(255, 0, 255), tr("Fuchsia")},
      {QColor(0, 255, 255), tr("Aqua")},     {QColor(255, 255, 255), tr("White")}};
  return colours;
}

FontChooser::FontChooser(QWidget* owner, const Setup& setup)
    : QDialog(owner),
      fonts_(new QFontDialog(this)),
      sizeWarning_(new QLabel(this)),
      sizeLimits_(setup.sizeLimits) {
  setObjectName("chooseFontDialog");
  setWindowTitle(tr("Font"));
  // Without its own buttons the inner dialog leaves closing to this window, so OK has to pass
  // accept(). The non-native dialog consists of real child widgets, which the findChildren() calls
  // below search.
  fonts_->setOptions(setup.filter | QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
  // A QDialog is a window of its own even with a parent; this flag makes it a plain child that the
  // layout can hold.
  fonts_->setWindowFlags(Qt::Widget);
  fonts_->setCurrentFont(setup.initial);

  // Qt's effects box holds the strike-out and underline boxes: it shows only with effects.
  for (QGroupBox* group : fonts_->findChildren<QGroupBox*>())
    if (!group->findChildren<QCheckBox*>().isEmpty()) group->setVisible(setup.effects);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(fonts_);
  if (setup.effects) {
    colours_ = new QComboBox(this);
    colours_->setObjectName("fontColour");
    for (const auto& [colour, name] : standardColours())
      colours_->addItem(swatch(colour), name, colour);
    // A colour outside the table gets an entry of its own, so it comes back unchanged if the user
    // leaves it. For QColor(10, 20, 30) the search gives -1 and the new entry has index 16.
    int index = colours_->findData(setup.colour);
    if (index < 0) {
      colours_->addItem(swatch(setup.colour), tr("Custom"), setup.colour);
      index = colours_->count() - 1;
    }
    colours_->setCurrentIndex(index);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(tr("&Color:"), this);
    label->setBuddy(colours_);
    row->addWidget(label);
    row->addWidget(colours_, 1);
    layout->addLayout(row);
  }
  if (sizeLimits_) {
    // The size field is recognised by its integer validator. Partial input still gets through,
    // such as 1 on the way to 12 with a minimum of 8, so accept() checks again.
    for (QLineEdit* edit : fonts_->findChildren<QLineEdit*>())
      if (qobject_cast<const QIntValidator*>(edit->validator()) != nullptr)
        edit->setValidator(new QIntValidator(sizeLimits_->first, sizeLimits_->second, edit));
  }
  sizeWarning_->setObjectName("fontSizeWarning");
  sizeWarning_->hide();
  layout->addWidget(sizeWarning_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &FontChooser::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  fonts_->show();
}

QFont FontChooser::chosenFont() const { return fonts_->currentFont(); }

// Without effects there is no colour box and the result is an invalid QColor.
QColor FontChooser::chosenColour() const {
  return colours_ != nullptr ? colours_->currentData().value<QColor>() : QColor();
}

void FontChooser::accept() {
  if (sizeLimits_) {
    const double size = chosenFont().pointSizeF();
    // Both limits are allowed sizes: with 8 to 72, 8 passes and 7.5 is refused. Returning without
    // QDialog::accept() keeps exec() running.
    if (size < sizeLimits_->first || size > sizeLimits_->second) {
      sizeWarning_->setText(tr("Size must be between %1 and %2 points.")
                                .arg(sizeLimits_->first)
                                .arg(sizeLimits_->second));
      sizeWarning_->show();
      return;
    }
  }
  QDialog::accept();
}

}  // namespace brisola::comdlg
