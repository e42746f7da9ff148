#include "window/frmmain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>

#include "platform/kernel/current_directory.h"
#include "platform/runtime/conversions.h"
#include "platform/runtime/runtime_errors.h"
#include "platform/sequencer/device.h"
#include "window/accessibility.h"
#include "window/context_menu.h"
#include "window/info_label.h"

namespace {

constexpr int16_t True = -1;
constexpr int16_t False = 0;

constexpr int32_t kOpenFlags = 0x280A04;  // hide read-only, multiselect, path must exist,
                                          // explorer style, long names
// The dialog's file buffer: any path the system allows (4,096 bytes), or a good many files
// chosen at once.
constexpr int32_t kOpenFileBufferSize = 32768;

// The files of the dialog's choice. Several files chosen at once come as the folder, then
// the names, between NULs. A single choice is the path itself (a choice that filled the buffer
// to its end carries a NUL after it).
std::vector<std::string> chosenPaths(const std::string& choice) {
  const size_t folderEnd = choice.find('\0');
  if (folderEnd == std::string::npos) return {choice};
  const std::string folder = choice.substr(0, folderEnd);
  std::vector<std::string> paths;
  for (size_t start = folderEnd + 1; start < choice.size();) {
    const size_t nameEnd = std::min(choice.find('\0', start), choice.size());
    const std::string name = choice.substr(start, nameEnd - start);
    if (!name.empty()) {
      paths.push_back(folder.empty() || folder.back() == '/' ? folder + name : folder + '/' + name);
    }
    start = nameEnd + 1;
  }
  if (paths.empty()) paths.push_back(folder);
  return paths;
}

}  // namespace

frmmain::frmmain(brisola::desktop::FileArguments startupFiles, QWidget* parent)
    : QWidget(parent), startupFiles_(std::move(startupFiles)) {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);  // no maximise button
  controls_.build(this);
  brisola::window::describeControls(controls_);
  setAcceptDrops(true);
  if (QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }

  auto& c = controls_;
  connect(c.tmrStart, &QTimer::timeout, this, &frmmain::tmrStart_Timer);
  connect(c.tmrMain, &QTimer::timeout, this, &frmmain::tmrMain_Timer);
  connect(c.tmrRefusal, &QTimer::timeout, this, &frmmain::tmrRefusal_Timer);
  connect(c.sldNav, &brisola::window::NavigationSlider::mouseDown, this,
          &frmmain::sldNav_MouseDown);
  connect(c.sldNav, &brisola::window::NavigationSlider::mouseUp, this, &frmmain::sldNav_MouseUp);
  connect(c.sldNav, &QSlider::valueChanged, this, &frmmain::sldNav_Change);
  // Click runs when a button becomes the selected one, by the user or by code.
  connect(c.optPause, &QPushButton::toggled, this, [this](bool on) {
    if (on) optPause_Click();
  });
  connect(c.optPlay, &QPushButton::toggled, this, [this](bool on) {
    if (on) optPlay_Click();
  });
  connect(c.optStop, &QPushButton::toggled, this, [this](bool on) {
    if (on) optStop_Click();
  });
  // A click on the button already selected runs its Click only when the play state says
  // otherwise: a Stop or Pause between a load and the tick that would start the song.
  connect(c.optPause, &QPushButton::clicked, this, [this] {
    if (bytPlayState != 2) optPause_Click();
  });
  connect(c.optPlay, &QPushButton::clicked, this, [this] {
    if (bytPlayState != 1) optPlay_Click();
  });
  connect(c.optStop, &QPushButton::clicked, this, [this] {
    if (bytPlayState != 0) optStop_Click();
  });
  connect(c.cmdOpen, &QPushButton::clicked, this, &frmmain::cmdOpen_Click);

  // The context menu lives with the window; what it says goes in the label.
  // It never opens during a drag of the slider, which is owed the button's release.
  new brisola::window::ContextMenu(
      this,
      [this](const QString& text, const QString& path, qsizetype pathAt) {
        brisola::window::showInfo(*controls_.lblInfo, text, path, pathAt);
      },
      [this] { return blnDragging == False; });

  // Only what the settings file refuses from now on is this window's to say.
  settingsFailuresSeen_ = brisola::sequencer::settingsNotRemembered().failures;
  c.tmrStart->start();
  c.tmrMain->start();
}

frmmain::~frmmain() = default;

void frmmain::tmrMain_Timer() {
  // A failing step is skipped; the tick goes on with the next one.
  try {
    positionStep();
  } catch (const brisola::runtime::RuntimeError&) {
  }
  try {
    mirrorPlayState();
  } catch (const brisola::runtime::RuntimeError&) {
  }
  try {
    advanceQueueAtEnd();
  } catch (const brisola::runtime::RuntimeError&) {
  }
  soundOutputStep();
  settingsStep();
}

void frmmain::settingsStep() {
  const brisola::sequencer::SettingsNotRemembered refused =
      brisola::sequencer::settingsNotRemembered();
  if (refused.failures == settingsFailuresSeen_) return;
  settingsFailuresSeen_ = refused.failures;
  brisola::window::showInfo(*controls_.lblInfo,
                            QStringLiteral("The setting holds, but will not be remembered: %1")
                                .arg(QString::fromStdString(refused.reason)));
}

void frmmain::advanceQueueAtEnd() {
  // Only a queue, or a repeat of it, asks the device for its mode: a single file behaves as it
  // always has.
  const bool again =
      !queue_.empty() && brisola::sequencer::repeatSetting() == brisola::sequencer::Repeat::Queue;
  if ((!queue_.hasNext() && !again) || bytPlayState != 1 || blnDragging != 0) return;
  if (!controls_.optPlay->isChecked() || player().Mode() != "STOPPED") return;
  // The next song, or the queue plays on from its first.
  if (queue_.next() || queue_.toFirst()) {
    stopAndLoadQueued();
  } else {
    playOrRestart();  // a queue of one starts again
  }
}

brisola::desktop::PlaybackStatus frmmain::playbackStatus() {
  using brisola::desktop::PlaybackStatus;
  switch (bytPlayState) {
    case 1:
      if (blnDragging != 0 || !controls_.optPlay->isChecked() ||
          (objPlayer && player().Mode() == "PLAYING")) {
        return PlaybackStatus::Playing;
      }
      // Played to its end, the song stays loaded with the thumb at the end: it holds there as
      // a paused song holds its place. Stopped would say no song is there, at position 0.
      if (!loadedPath_.empty()) return PlaybackStatus::Paused;
      break;
    case 2:
      return PlaybackStatus::Paused;
    default:
      break;
  }
  return PlaybackStatus::Stopped;
}

void frmmain::playOrRestart() {
  // Play selected and nothing playing: the song has played to its end, or none is loaded.
  if (bytPlayState == 1 && playbackStatus() != brisola::desktop::PlaybackStatus::Playing) {
    controls_.optStop->click();
  }
  controls_.optPlay->click();
}

void frmmain::positionStep() {
  if (blnDragging == False) {
    controls_.sldNav->setValue(brisola::runtime::toLong(player().Position()));
  } else {
    seekToThumb();
  }
}

void frmmain::mirrorPlayState() {
  switch (bytPlayState) {
    case 0:
      controls_.optStop->setChecked(true);
      break;
    case 1:
      controls_.optPlay->setChecked(true);
      break;
    case 2:
      controls_.optPause->setChecked(true);
      break;
  }
}

void frmmain::soundOutputStep() {
  // The notice goes on a line of its own under what the label says, so that the label still
  // shows what is loaded; once the sound is back, the label says that alone again.
  const QString notice = QStringLiteral("no sound output: retrying");
  const QString below = QStringLiteral("\n") + notice;
  const QString said = controls_.lblInfo->toolTip();
  const bool saying = said == notice || said.endsWith(below);
  const bool lost = player().SoundOutputLost();
  if (lost == saying) return;
  const QString fileName = QString::fromStdString(player().FileName());
  QString text = said;  // what the label says besides the notice
  if (!lost) text = said == notice ? QString() : said.chopped(below.size());
  // A label that shows the path alone names it at its start.
  const brisola::window::InfoText shown{text, fileName,
                                        !fileName.isEmpty() && text.startsWith(fileName) ? 0 : -1};
  if (lost) {
    // However much the label says, the notice is drawn.
    brisola::window::showInfo(*controls_.lblInfo, shown, {notice});
  } else {
    brisola::window::showInfo(*controls_.lblInfo, shown.text, shown.path, shown.pathAt);
  }
}

void frmmain::seekToThumb() { player().Position(std::to_string(controls_.sldNav->value())); }

void frmmain::sldNav_MouseDown(int button) {
  if (button == 1) blnDragging = True;
}

void frmmain::sldNav_MouseUp(int /*button*/) {
  blnDragging = False;
  if (controls_.optPlay->isChecked()) player().Play();  // plays on from where the drag ended
}

void frmmain::sldNav_Change() {
  if (blnDragging != False) seekToThumb();
}

void frmmain::optPause_Click() {
  player().Pause();
  bytPlayState = 2;
}

void frmmain::optPlay_Click() {
  // Not reached from the window: the buttons are one exclusive group, which unchecks Pause
  // before Play's toggle arrives, so Play after Pause takes the other branch.
  if (controls_.optPause->isChecked()) {
    player().ResumeM();
  } else {
    player().Play();
    controls_.cmdOpen->setEnabled(false);
  }
  bytPlayState = 1;
  controls_.cmdOpen->setEnabled(false);
}

void frmmain::optStop_Click() {
  player().StopM();
  player().Position("START");
  controls_.cmdOpen->setEnabled(true);
  bytPlayState = 0;
}

void frmmain::cmdOpen_Click() {
  if (!objDialog) objDialog = std::make_unique<cCommonDlg>();
  cCommonDlg& dialog = *objDialog;
  dialog.Form(this);
  dialog.DialogTitle("開く");
  dialog.Filter(std::string("MIDIFiles (*.mid)|*.mid|") + "All Files (*.*)|*.*");
  dialog.FilterIndex(0);
  dialog.flags(kOpenFlags);
  dialog.InitDir(brisola::kernel::currentDirectory());
  dialog.CancelError(true);
  dialog.MaxFileSize(kOpenFileBufferSize);
  dialog.ShowOpen();  // modal; the timers go on ticking meanwhile
  if (dialog.CancelButton()) {
    // A dialog that failed (rather than being cancelled) says why.
    if (dialog.ErrNumber() != 0)
      brisola::window::showInfo(*controls_.lblInfo,
                                QString::fromStdString(dialog.ErrDescription()));
    return;
  }
  queue_.replace(chosenPaths(dialog.FileName()));  // several chosen play one after another
  // A song may have started while the dialog was up (files handed over by another launch):
  // it stops first, as the user stops before OPEN. Stopped, or paused from there, nothing is
  // sent before the load, and a load that fails leaves the play state as it was.
  if (bytPlayState == 1 || !controls_.cmdOpen->isEnabled()) {
    stopAndLoadQueued();
  } else {
    loadQueued();
  }
}

void frmmain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) activateWindow();
}

void frmmain::closeEvent(QCloseEvent* event) {
  // Unload: nothing is handled after the player is gone, or a tick would make a new one.
  controls_.tmrStart->stop();
  controls_.tmrMain->stop();
  controls_.tmrRefusal->stop();
  objPlayer.reset();  // its teardown sends stop and close
  event->accept();
  QCoreApplication::quit();
}
