#include "platform/comdlg/color_chooser.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

namespace brisola::comdlg {
namespace {

// The parts of Qt's colour dialog that make up its picker: the hue field, the luminance bar,
// the value boxes and the buttons beside them. Known by class name; a Qt that names them
// otherwise simply keeps them shown.
bool isPickerPart(const QWidget* widget) {
  const char* name = widget->metaObject()->className();
  for (const char* part : {"QColorPicker", "QColorLuminancePicker", "QColorShower"})
    if (std::strstr(name, part) != nullptr) return true;
  return qobject_cast<const QPushButton*>(widget) != nullptr;
}

}  // namespace

ColorChooser::ColorChooser(QWidget* owner, QColor initial, bool fullOpen, bool preventFullOpen)
    : QDialog(owner), colors_(new QColorDialog(this)), defineCustom_(new QPushButton(this)) {
  setObjectName("chooseColorDialog");
  setWindowTitle(tr("Color"));
  colors_->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
  colors_->setWindowFlags(Qt::Widget);
  colors_->setCurrentColor(initial);

  defineCustom_->setObjectName("defineCustomColors");
  defineCustom_->setText(tr("&Define Custom Colors >>"));
  defineCustom_->setEnabled(!preventFullOpen && !fullOpen);
  connect(defineCustom_, &QPushButton::clicked, this, [this] { showPicker(true); });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(colors_);
  layout->addWidget(defineCustom_, 0, Qt::AlignLeft);
  layout->addWidget(buttons);
  colors_->show();
  showPicker(fullOpen);
}

QColor ColorChooser::chosenColor() const { return colors_->currentColor(); }

void ColorChooser::showPicker(bool shown) {
  pickerShown_ = shown;
  for (QWidget* part : colors_->findChildren<QWidget*>())
    if (isPickerPart(part)) part->setVisible(shown);
  if (shown) defineCustom_->setEnabled(false);
  adjustSize();
}

}  // namespace brisola::comdlg
