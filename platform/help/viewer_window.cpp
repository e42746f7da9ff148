/*
 * A separate window around a text browser for one local file, which frees itself when closed.
 */
#include "platform/help/viewer_window.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace brisola::help {

ViewerWindow::ViewerWindow(QWidget* owner, const QString& absolutePath)
    : QWidget(owner, Qt::Window), path_(absolutePath), browser_(new QTextBrowser(this)) {
  // The Qt::Window flag above keeps this a window of its own; with a parent alone it would be
  // drawn inside the owner.
  setObjectName("helpViewerWindow");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QFileInfo(absolutePath).fileName());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  browser_->setOpenExternalLinks(true);
  browser_->setSource(QUrl::fromLocalFile(absolutePath));
  resize(640, 480);
}

bool ViewerWindow::shows(const QString& path) {
  static const QStringList kTypes = {"htm", "html", "xhtml", "txt", "md", "markdown"};
  // Only the part after the last dot counts, in either case: "Manual.HTML" gives "html" and is
  // shown.
  return kTypes.contains(QFileInfo(path).suffix().toLower());
}

}  // namespace brisola::help
