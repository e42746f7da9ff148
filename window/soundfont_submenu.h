#pragma once
// The context menu's SoundFont submenu (context_menu.h), where the user picks the SoundFont the
// sequencer plays with: the installed ones by name (the one in force ticked), "Default", and
// "Other SoundFont…", which asks for a file through the dialog object.
//
// A choice loads in the background while the song plays on; when it cannot be used, the
// window's label says which file and why. UI thread only.

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QMenu;
class QWidget;
class cCommonDlg;

namespace brisola::window {

class SoundFontSubmenu : public QObject {
  Q_OBJECT

 public:
  // Shows a sentence in the window's label; 'path', when the sentence names a file at
  // 'pathAt' (negative: nowhere known), is what may be shortened first so that the reason
  // stays whole.
  using ShowMessage =
      std::function<void(const QString& text, const QString& path, qsizetype pathAt)>;
  // 'window' owns the dialog that "Other SoundFont…" opens.
  SoundFontSubmenu(QWidget* window, ShowMessage showMessage);
  ~SoundFontSubmenu() override;

  // Adds the submenu to 'menu', as the choice stands now. A choice made in it is watched here,
  // so it outlives the menu that took it.
  void addTo(QMenu* menu);

 private:
  void choose(const std::string& path);
  void chooseOther();
  void watchChoice();

  QWidget* window_;
  ShowMessage showMessage_;
  std::unique_ptr<cCommonDlg> dialog_;
  QTimer watch_;
  uint64_t finishedBefore_ = 0;
};

}  // namespace brisola::window
