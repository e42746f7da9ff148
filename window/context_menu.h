#pragma once
// The window's context menu: the SoundFont submenu (soundfont_submenu.h), the Output submenu
// (output_submenu.h) and, beside them, how the songs play (playing_menu.h), then "Save as sound
// file…" (sound_file_save.h). It opens on a right-click anywhere in the window and from the
// keyboard (the menu key, Shift+F10), and leaves the window's layout alone. A request made while a
// mouse button is held opens the menu once every button is up, so the control that took the press
// also gets its release; one made while the window says no (a drag of its slider) is dropped. UI
// thread only.

#include <QObject>
#include <QPoint>
#include <functional>

#include "window/output_submenu.h"
#include "window/soundfont_submenu.h"

class QMenu;
class QWidget;

namespace brisola::window {

class ContextMenu : public QObject {
  Q_OBJECT

 public:
  // What the SoundFont submenu says, in the window's label.
  using ShowMessage = SoundFontSubmenu::ShowMessage;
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

  QWidget* window_;
  MayOpen mayOpen_;
  SoundFontSubmenu soundFonts_;
  OutputSubmenu outputs_;
  bool waiting_ = false;  // a request waits for the mouse buttons to come up
  QPoint waitingAt_;
  QMenu* menu_ = nullptr;
};

}  // namespace brisola::window
