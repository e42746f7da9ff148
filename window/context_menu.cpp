#include "window/context_menu.h"

#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

#include "songwindow/song_window.h"
#include "window/playing_menu.h"
#include "window/sound_file_save.h"

namespace brisola::window {

ContextMenu::ContextMenu(QWidget* window, ShowMessage showMessage, MayOpen mayOpen)
    : QObject(window),
      window_(window),
      mayOpen_(std::move(mayOpen)),
      soundFonts_(window, showMessage),
      outputs_(std::move(showMessage)) {
  // A child that has no menu of its own (label, slider, buttons) passes the request up.
  window_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(window_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { request(window_->mapToGlobal(at)); });
  auto* shortcut = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), window_);
  shortcut->setContext(Qt::WindowShortcut);
  connect(shortcut, &QShortcut::activated, this,
          [this] { request(window_->mapToGlobal(window_->rect().center())); });
}

ContextMenu::~ContextMenu() {
  if (waiting_) qApp->removeEventFilter(this);
}

void ContextMenu::request(QPoint global) {
  if (mayOpen_ && !mayOpen_()) return;
  if (QGuiApplication::mouseButtons() == Qt::NoButton) {
    popup(global);
    return;
  }
  // A menu open now would take the release that the pressed control is owed.
  waitingAt_ = global;
  if (!waiting_) qApp->installEventFilter(this);
  waiting_ = true;
}

bool ContextMenu::eventFilter(QObject* /*watched*/, QEvent* event) {
  // The release reaches its control first; the menu opens after it.
  if (waiting_ && event->type() == QEvent::MouseButtonRelease) {
    QTimer::singleShot(0, this, &ContextMenu::openWhenButtonsAreUp);
  }
  return false;
}

void ContextMenu::openWhenButtonsAreUp() {
  if (!waiting_ || QGuiApplication::mouseButtons() != Qt::NoButton) return;
  waiting_ = false;
  qApp->removeEventFilter(this);
  if (mayOpen_ && !mayOpen_()) return;
  popup(waitingAt_);
}

void ContextMenu::popup(QPoint global) {
  rebuild();
  menu_->popup(global);
}

void ContextMenu::rebuild() {
  if (menu_) menu_->deleteLater();
  menu_ = new QMenu(window_);
  soundFonts_.addTo(menu_);
  outputs_.addTo(menu_);
  addPlayingMenus(menu_);
  songwindow::addSongWindowEntry(menu_, window_);
  menu_->addSeparator();
  addSoundFileSave(menu_, window_);
}

}  // namespace brisola::window
