#pragma once
// The colour dialog's window: Qt's colour dialog as its body, our own buttons, and a compact
// form that hides the colour picker until "Define Custom Colors >>" is pressed.
// UI thread only.

#include <QColor>
#include <QDialog>

class QColorDialog;
class QPushButton;

namespace brisola::comdlg {

class ColorChooser : public QDialog {
  Q_OBJECT

 public:
  ColorChooser(QWidget* owner, QColor initial, bool fullOpen, bool preventFullOpen);

  QColor chosenColor() const;
  QColorDialog* colorDialog() const { return colors_; }
  bool pickerShown() const { return pickerShown_; }

 private:
  void showPicker(bool shown);

  QColorDialog* colors_;
  QPushButton* defineCustom_;
  bool pickerShown_ = true;
};

}  // namespace brisola::comdlg
