#include "window/soundfont_submenu.h"

#include <QActionGroup>
#include <QMenu>
#include <QWidget>
#include <algorithm>
#include <filesystem>

#include "dialogs/cCommonDlg.h"
#include "platform/sequencer/soundfont_choice.h"

namespace brisola::window {

namespace {
constexpr int32_t kOpenOneFileFlags = 0x281004;  // hide read-only, file must exist, explorer
// The dialog's file buffer: any path the system allows (4,095 bytes) and the two NULs that end
// the choice.
constexpr int32_t kFileBufferSize = 4097;
constexpr int kWatchIntervalMs = 50;
constexpr const char* kSystemFontFolder = "/usr/share/sounds/sf2";

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return a == b || std::filesystem::equivalent(a, b, error);
}
}  // namespace

SoundFontSubmenu::SoundFontSubmenu(QWidget* window, ShowMessage showMessage)
    : window_(window), showMessage_(std::move(showMessage)) {
  watch_.setInterval(kWatchIntervalMs);
  connect(&watch_, &QTimer::timeout, this, &SoundFontSubmenu::watchChoice);
}

SoundFontSubmenu::~SoundFontSubmenu() = default;

void SoundFontSubmenu::addTo(QMenu* menu) {
  QMenu* fonts = menu->addMenu(QStringLiteral("SoundFont"));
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
  };
  std::vector<sequencer::InstalledSoundFont> listed = sequencer::soundFontsToChooseFrom();
  // A file chosen from elsewhere is listed too, so that the tick shows what plays.
  if (!state.chosen.empty() &&
      std::none_of(listed.begin(), listed.end(), [&](const sequencer::InstalledSoundFont& font) {
        return sameFile(font.path, state.chosen);
      }))
    listed.push_back({state.chosen, sequencer::titleOfSoundFont(state.chosen)});
  const std::vector<std::string> captions = sequencer::soundFontMenuCaptions(listed);
  for (size_t i = 0; i < listed.size(); ++i)
    addFont(listed[i].path, QString::fromStdString(captions[i]));
  fonts->addSeparator();
  // The default named by the font it plays with: the one in force when it is the choice.
  const std::string defaultFont =
      state.chosen.empty() && !state.inUse.empty() ? state.inUse : sequencer::defaultSoundFont();
  QAction* byDefault = fonts->addAction(
      defaultFont.empty()
          ? QStringLiteral("Default")
          : QStringLiteral("Default (%1)")
                .arg(QString::fromStdString(sequencer::titleOfSoundFont(defaultFont))));
  byDefault->setToolTip(QString::fromStdString(defaultFont));
  byDefault->setCheckable(true);
  byDefault->setChecked(state.chosen.empty());
  group->addAction(byDefault);
  connect(byDefault, &QAction::triggered, this, [this] { choose({}); });
  QAction* other = fonts->addAction(QStringLiteral("Other SoundFont…"));
  connect(other, &QAction::triggered, this, &SoundFontSubmenu::chooseOther);
}

void SoundFontSubmenu::chooseOther() {
  if (!dialog_) dialog_ = std::make_unique<cCommonDlg>();
  cCommonDlg& dialog = *dialog_;
  dialog.Form(window_);
  dialog.DialogTitle("SoundFont");
  dialog.Filter("SoundFonts (*.sf2;*.sf3)|*.sf2;*.sf3|All Files (*.*)|*.*");
  dialog.FilterIndex(0);
  dialog.flags(kOpenOneFileFlags);
  dialog.FileName("");
  // It opens where the fonts are: beside the one playing, else in the system's folder.
  const std::string playing = sequencer::soundFontChoice().inUse;
  dialog.InitDir(playing.empty() ? std::string(kSystemFontFolder)
                                 : std::filesystem::path(playing).parent_path().string());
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

void SoundFontSubmenu::choose(const std::string& path) {
  finishedBefore_ = sequencer::soundFontChoice().finished;
  sequencer::chooseSoundFont(path);
  watch_.start();
  watchChoice();
}

void SoundFontSubmenu::watchChoice() {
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
