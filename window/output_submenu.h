#pragma once
// The context menu's Output submenu (context_menu.h), where the user picks where the sound
// goes: the sound server, or JACK where a JACK server answers (the one in force ticked). The
// choice is remembered; while the output chosen is missing the sound goes through the sound
// server, and the window's label says so. UI thread only.

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <string>

class QMenu;

namespace brisola::window {

class OutputSubmenu : public QObject {
  Q_OBJECT

 public:
  // Shows a sentence in the window's label (as SoundFontSubmenu::ShowMessage, naming no file).
  using ShowMessage =
      std::function<void(const QString& text, const QString& path, qsizetype pathAt)>;
  explicit OutputSubmenu(ShowMessage showMessage);

  // Adds the submenu to 'menu', as the choice stands now.
  void addTo(QMenu* menu);

 private:
  void watchNotice();

  ShowMessage showMessage_;
  QTimer watch_;
  std::string told_;  // the notice last shown; empty while the output chosen plays
};

}  // namespace brisola::window
