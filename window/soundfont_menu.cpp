/*
 * Offers a context menu for picking the SoundFont the sequencer engine plays with, opened by right
 * click or Shift+F10. The menu is built afresh from the engine's state at each opening, so its
 * tick follows the current choice. A listed font, the default and a file picked in the dialog end
 * in the same call, which hands the path to the engine and starts a timer. The timer polls the
 * engine until that choice has finished, then reports a failure through the message callback.
 */
#include "window/soundfont_menu.h"

#include <QActionGroup>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QWidget>
#include <filesystem>

#include "dialogs/cCommonDlg.h"
#include "platform/sequencer/engine.h"
#include "platform/sequencer/soundfont.h"

namespace brisola::window {

namespace {
using sequencer::Engine;

constexpr int32_t kOpenOneFileFlags = 0x281004;  // hide read-only, file must exist, explorer
// The dialog's file buffer: any path the system allows (4,095 bytes) and the two NULs that end
// the choice.
constexpr int32_t kFileBufferSize = 4097;
constexpr int kWatchIntervalMs = 50;

// Equal strings match at once, even if the file is gone. Otherwise the file system decides, so a
// symbolic link matches its target; the error_code overload makes a failed lookup count as
// different instead of throwing.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return a == b || std::filesystem::equivalent(a, b, error);
}
}  // namespace

SoundFontMenu::SoundFontMenu(QWidget* window, ShowMessage showMessage)
    : QObject(window), window_(window), showMessage_(std::move(showMessage)) {
  // A child that has no menu of its own (label, slider, buttons) passes the request up.
  window_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(window_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popup(window_->mapToGlobal(at)); });
  auto* shortcut = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), window_);
  shortcut->setContext(Qt::WindowShortcut);
  connect(shortcut, &QShortcut::activated, this,
          [this] { popup(window_->mapToGlobal(window_->rect().center())); });
  watch_.setInterval(kWatchIntervalMs);
  connect(&watch_, &QTimer::timeout, this, &SoundFontMenu::watchChoice);
}

SoundFontMenu::~SoundFontMenu() = default;

void SoundFontMenu::popup(QPoint global) {
  rebuild();
  menu_->popup(global);
}

void SoundFontMenu::rebuild() {
  // Deletion waits for the event loop, as the old menu may still be delivering an event.
  if (menu_) menu_->deleteLater();
  menu_ = new QMenu(window_);
  QMenu* fonts = menu_->addMenu(QStringLiteral("SoundFont"));
  auto* group = new QActionGroup(fonts);
  group->setExclusive(true);
  const Engine::SoundFontState state = Engine::instance().soundFontState();
  auto addFont = [&](const std::string& path, const QString& title) {
    QAction* action = fonts->addAction(title);
    action->setCheckable(true);
    action->setToolTip(QString::fromStdString(path));
    // An empty chosen path stands for the default, so no font is ticked then.
    action->setChecked(!state.chosen.empty() && sameFile(path, state.chosen));
    group->addAction(action);
    connect(action, &QAction::triggered, this, [this, path] { choose(path); });
    return action->isChecked();
  };
  bool chosenListed = false;
  for (const sequencer::InstalledSoundFont& font : sequencer::installedSoundFonts()) {
    // Unlike ||, |= does not short-circuit, so fonts after the ticked one are still added.
    chosenListed |= addFont(font.path, QString::fromStdString(font.title));
  }
  // A file chosen from elsewhere is listed too, so that the tick shows what plays.
  if (!state.chosen.empty() && !chosenListed) {
    addFont(state.chosen, QString::fromStdString(sequencer::soundFontTitle(state.chosen)));
  }
  fonts->addSeparator();
  QAction* byDefault = fonts->addAction(QStringLiteral("Default"));
  byDefault->setCheckable(true);
  byDefault->setChecked(state.chosen.empty());
  group->addAction(byDefault);
  connect(byDefault, &QAction::triggered, this, [this] { choose({}); });
  QAction* other = fonts->addAction(QStringLiteral("Other SoundFont…"));
  connect(other, &QAction::triggered, this, &SoundFontMenu::chooseOther);
}

void SoundFontMenu::chooseOther() {
  if (!dialog_) dialog_ = std::make_unique<cCommonDlg>();
  cCommonDlg& dialog = *dialog_;
  dialog.Form(window_);
  dialog.DialogTitle("SoundFont");
  dialog.Filter("SoundFonts (*.sf2;*.sf3)|*.sf2;*.sf3|All Files (*.*)|*.*");
  dialog.FilterIndex(0);
  dialog.flags(kOpenOneFileFlags);
  dialog.FileName("");
  dialog.CancelError(true);
  dialog.MaxFileSize(kFileBufferSize);
  dialog.ShowOpen();
  // A dialog that failed (rather than being cancelled) ends like a cancel, and says why.
  if (dialog.ErrNumber() != 0) {
    showMessage_(QString::fromStdString(dialog.ErrDescription()), {});
    return;
  }
  if (dialog.CancelButton()) return;
  if (!dialog.FileName().empty()) choose(dialog.FileName());
}

void SoundFontMenu::choose(const std::string& path) {
  // Read before the request: if the count is 4 here, the watch ends once it differs, say at 5.
  // Read afterwards, a quick finish could already be included and the watch would go on.
  finishedBefore_ = Engine::instance().soundFontState().finished;
  Engine::instance().chooseSoundFont(path);
  watch_.start();
  // Checks at once, so a choice that is already finished is reported without waiting for the first
  // tick.
  watchChoice();
}

void SoundFontMenu::watchChoice() {
  const Engine::SoundFontState state = Engine::instance().soundFontState();
  // Not loading is not enough: the count must also have moved since the request.
  if (state.loading || state.finished == finishedBefore_) return;
  watch_.stop();
  if (!state.failure.empty()) {
    showMessage_(QStringLiteral("The SoundFont was not changed: %1")
                     .arg(QString::fromStdString(state.failure)),
                 QString::fromStdString(state.failedPath));
  } else if (!state.notRemembered.empty()) {
    showMessage_(QStringLiteral("The SoundFont plays, but will not be remembered: %1")
                     .arg(QString::fromStdString(state.notRemembered)),
                 {});
  }
}

}  // namespace brisola::window
