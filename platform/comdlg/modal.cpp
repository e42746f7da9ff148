#include "platform/comdlg/modal.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace brisola::comdlg {

int runModal(QDialog& dialog, QWidget* owner) {
  const QPointer<QWidget> keeper = owner;  // the owner may close while the dialog is up
  const int result = dialog.exec();
  if (keeper && keeper->isVisible()) keeper->window()->activateWindow();
  return result;
}

}  // namespace brisola::comdlg
