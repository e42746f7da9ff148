#include "window/context_menu.h"

#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QWidget>
#include <filesystem>

#include "dialogs/cCommonDlg.h"
#include "platform/sequencer/soundfont_choice.h"
#include "window/playing_menu.h"

namespace brisola::window {

namespace {
constexpr int32_t kOpenOneFileFlags = 0x281004;  // hide read-only, file must exist, explorer
// The dialog's file buffer: any path the system allows (4,095 bytes) and the two NULs that end
// the choice.
constexpr int32_t kFileBufferSize = 4097;
constexpr int kWatchIntervalMs = 50;

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return a == b || std::filesystem::equivalent(a, b, error);
}
}  // namespace

ContextMenu::ContextMenu(QWidget* window, ShowMessage showMessage, MayOpen mayOpen)
    : QObject(window),
      window_(window),
      showMessage_(std::move(showMessage)),
      mayOpen_(std::move(mayOpen)) {
  // A child that has no menu of its own (label, slider, buttons) passes the request up.
  window_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(window_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { request(window_->mapToGlobal(at)); });
  auto* shortcut = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), window_);
  shortcut->setContext(Qt::WindowShortcut);
  connect(shortcut, &QShortcut::activated, this,
          [this] { request(window_->mapToGlobal(window_->rect().center())); });
  watch_.setInterval(kWatchIntervalMs);
  connect(&watch_, &QTimer::timeout, this, &ContextMenu::watchChoice);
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
  QMenu* fonts = menu_->addMenu(QStringLiteral("SoundFont"));
  auto* group = new QActionGroup(fonts);
  group->setExclusive(true);
  const sequencer::SoundFontState state = sequencer::soundFontChoice();
  auto addFont = [&](const std::string& path, const QString& title) {
    QAction* action = fonts->addAction(title);
    action->setCheckable(true);
    action->setToolTip(QString::fromStdString(path));
    action->setChecked(!state.chosen.empty() && sameFile(path, state.chosen));
    group->addAction(action);
    connect(action, &QAction::triggered, this, [this, path] { choose(path); });
    return action->isChecked();
  };
  bool chosenListed = false;
  for (const sequencer::InstalledSoundFont& font : sequencer::soundFontsToChooseFrom()) {
    chosenListed |= addFont(font.path, QString::fromStdString(font.title));
  }
  // A file chosen from elsewhere is listed too, so that the tick shows what plays.
  if (!state.chosen.empty() && !chosenListed) {
    addFont(state.chosen, QString::fromStdString(sequencer::titleOfSoundFont(state.chosen)));
  }
  fonts->addSeparator();
  QAction* byDefault = fonts->addAction(QStringLiteral("Default"));
  byDefault->setCheckable(true);
  byDefault->setChecked(state.chosen.empty());
  group->addAction(byDefault);
  connect(byDefault, &QAction::triggered, this, [this] { choose({}); });
  QAction* other = fonts->addAction(QStringLiteral("Other SoundFont…"));
  connect(other, &QAction::triggered, this, &ContextMenu::chooseOther);
  addPlayingMenus(menu_);
}

void ContextMenu::chooseOther() {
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
    showMessage_(QString::fromStdString(dialog.ErrDescription()), {}, -1);
    return;
  }
  if (dialog.CancelButton()) return;
  if (!dialog.FileName().empty()) choose(dialog.FileName());
}

void ContextMenu::choose(const std::string& path) {
  finishedBefore_ = sequencer::soundFontChoice().finished;
  sequencer::chooseSoundFont(path);
  watch_.start();
  watchChoice();
}

void ContextMenu::watchChoice() {
  const sequencer::SoundFontState state = sequencer::soundFontChoice();
  if (state.loading || state.finished == finishedBefore_) return;
  watch_.stop();
  if (!state.failure.empty()) {
    const QString opening = QStringLiteral("The SoundFont was not changed: ");
    const QString failure = QString::fromStdString(state.failure);
    const QString path = QString::fromStdString(state.failedPath);
    // The reason names the file at its start when it names it at all.
    showMessage_(opening + failure, path,
                 !path.isEmpty() && failure.startsWith(path) ? opening.size() : -1);
  } else if (!state.notRemembered.empty()) {
    showMessage_(QStringLiteral("The SoundFont plays, but will not be remembered: %1")
                     .arg(QString::fromStdString(state.notRemembered)),
                 {}, -1);
  }
}

}  // namespace brisola::window
