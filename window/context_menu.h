#pragma once
// The window's context menu, where the user picks the SoundFont the sequencer plays with: the
// installed ones by name (the one in force ticked), "Default", and "Other SoundFont…", which
// asks for a file through the dialog object; beside it, how the songs play (playing_menu.h).
// It opens on a right-click anywhere in the window and from the keyboard (the menu key,
// Shift+F10), and leaves the window's layout alone.
// A request made while a mouse button is held opens the menu once every button is up, so the
// control that took the press also gets its release; one made while the window says no (a
// drag of its slider) is dropped.
//
// A choice loads in the background while the song plays on; when it cannot be used, the
// window's label says which file and why. UI thread only.

#include <QObject>
#include <QPoint>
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

class ContextMenu : public QObject {
  Q_OBJECT

 public:
  // Shows a sentence in the window's label; 'path', when the sentence names a file at
  // 'pathAt' (negative: nowhere known), is what may be shortened first so that the reason
  // stays whole.
  using ShowMessage =
      std::function<void(const QString& text, const QString& path, qsizetype pathAt)>;
  // Whether the window lets the menu open now.
  using MayOpen = std::function<bool()>;
  // Owned by 'window'.
  ContextMenu(QWidget* window, ShowMessage showMessage, MayOpen mayOpen = {});
  ~ContextMenu() override;

  // Builds the menu afresh and shows it at 'global' (screen coordinates); returns at once.
  void popup(QPoint global);
  // The menu last shown (tests), null before the first.
  QMenu* menu() const { return menu_; }

 protected:
  // Watches for the last button coming up while a request waits.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void request(QPoint global);
  void openWhenButtonsAreUp();
  void rebuild();
  void choose(const std::string& path);
  void chooseOther();
  void watchChoice();

  QWidget* window_;
  ShowMessage showMessage_;
  MayOpen mayOpen_;
  bool waiting_ = false;  // a request waits for the mouse buttons to come up
  QPoint waitingAt_;
  QMenu* menu_ = nullptr;
  std::unique_ptr<cCommonDlg> dialog_;
  QTimer watch_;
  uint64_t finishedBefore_ = 0;
};

}  // namespace brisola::window
