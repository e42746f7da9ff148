#pragma once
// The font dialog's window: Qt's font dialog as its body, a text colour box when effects are
// offered, a size check when sizes are limited, and our own buttons.
// UI thread only.

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QFontDialog>
#include <optional>
#include <utility>

class QComboBox;
class QLabel;

namespace brisola::comdlg {

class FontChooser : public QDialog {
  Q_OBJECT

 public:
  struct Setup {
    QFont initial;
    QFontDialog::FontDialogOptions filter;
    bool effects = false;
    QColor colour;
    std::optional<std::pair<int, int>> sizeLimits;  // smallest and largest point size
  };

  FontChooser(QWidget* owner, const Setup& setup);

  QFont chosenFont() const;
  QColor chosenColour() const;
  QFontDialog* fontDialog() const { return fonts_; }

  // The sixteen colours the colour box offers, in its order.
  static const QList<std::pair<QColor, QString>>& standardColours();

 public slots:
  void accept() override;

 private:
  QFontDialog* fonts_;
  QComboBox* colours_ = nullptr;
  QLabel* sizeWarning_;
  std::optional<std::pair<int, int>> sizeLimits_;
};

}  // namespace brisola::comdlg
