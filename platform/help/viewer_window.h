#pragma once
// Our own help window: a small browser that shows one HTML, Markdown or text file and follows
// its local links. External links go to the desktop's browser. UI thread only.

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace brisola::help {

class ViewerWindow : public QWidget {
  Q_OBJECT

 public:
  // 'owner' may be null; an owned window stays above its owner and closes with it.
  ViewerWindow(QWidget* owner, const QString& absolutePath);

  const QString& path() const { return path_; }

  // Whether this window can show a file, judged by its type.
  static bool shows(const QString& path);

 private:
  QString path_;
  QTextBrowser* browser_;
};

}  // namespace brisola::help
