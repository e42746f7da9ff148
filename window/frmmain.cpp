#include "window/frmmain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QScreen>
#include <algorithm>

#include "platform/kernel/command_line.h"
#include "platform/kernel/current_directory.h"
#include "platform/mci/mci.h"
#include "platform/runtime/conversions.h"
#include "platform/runtime/runtime_errors.h"

namespace {

constexpr int16_t True = -1;
constexpr int16_t False = 0;

constexpr int32_t kOpenFlags = 0x280A04;  // hide read-only, multiselect, path must exist,
                                          // explorer style, long names

// The file to load from the dialog's choice. Several files chosen at once come as the folder,
// then the names, between NULs: the first of them is loaded. A single choice is the path itself
// (a choice that filled the buffer to its end carries a NUL after it).
std::string firstChosenPath(const std::string& choice) {
  const size_t folderEnd = choice.find('\0');
  if (folderEnd == std::string::npos) return choice;
  const std::string folder = choice.substr(0, folderEnd);
  const size_t nameEnd = choice.find('\0', folderEnd + 1);
  const std::string first = choice.substr(folderEnd + 1, nameEnd - folderEnd - 1);
  if (first.empty()) return folder;
  return folder.empty() || folder.back() == '/' ? folder + first : folder + '/' + first;
}

// What the label says when the device refuses a file: the path and the device's reason.
QString cannotOpenText(std::string path, int32_t result) {
  std::replace(path.begin(), path.end(), '\0', ' ');
  char reason[256] = {0};
  mciGetErrorStringA(static_cast<uint32_t>(result), reason, sizeof reason);
  return QStringLiteral("cannot open %1: %2")
      .arg(QString::fromStdString(path), QString::fromLocal8Bit(reason));
}

}  // namespace

frmmain::frmmain(QWidget* parent) : QWidget(parent) {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);  // no maximise button
  controls_.build(this);
  if (QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }

  auto& c = controls_;
  connect(c.tmrStart, &QTimer::timeout, this, &frmmain::tmrStart_Timer);
  connect(c.tmrMain, &QTimer::timeout, this, &frmmain::tmrMain_Timer);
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
  connect(c.cmdOpen, &QPushButton::clicked, this, &frmmain::cmdOpen_Click);

  c.tmrStart->start();
  c.tmrMain->start();
}

frmmain::~frmmain() = default;

clsMIDI& frmmain::player() {
  if (!objPlayer) objPlayer = std::make_shared<clsMIDI>();
  return *objPlayer;
}

void frmmain::loadSequence(const std::string& path) {
  player().FileName(path);
  const int32_t openResult = player().LastResult();
  if (openResult != 0) controls_.lblInfo->setText(cannotOpenText(path, openResult));
  // Length() raises when nothing opened: the caller's handler then leaves the rest as it was.
  controls_.sldNav->setMaximum(player().Length());
  controls_.lblInfo->setText(QString::fromStdString(player().FileName()));
  bytPlayState = 1;  // the next tick's state mirroring checks Play, which starts the song
  controls_.optPlay->setEnabled(true);  // a start-up failure may have disabled it
}

void frmmain::loadChosenFile(const std::string& path) {
  try {
    loadSequence(path);
  } catch (const brisola::runtime::RuntimeError&) {
    // The label says "cannot open"; the slider, the play state and the buttons stay as they were.
  }
}

void frmmain::tmrStart_Timer() {
  try {
    const std::string arguments = brisola::kernel::commandLineArguments();
    if (!arguments.empty()) loadSequence(arguments);  // the whole text is one path
    controls_.tmrStart->stop();
  } catch (const brisola::runtime::RuntimeError&) {
    controls_.optPlay->setEnabled(false);
    controls_.tmrStart->stop();
  }
}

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
  dialog.ShowOpen();  // modal; the timers go on ticking meanwhile
  if (dialog.CancelButton()) return;
  loadChosenFile(firstChosenPath(dialog.FileName()));
}

void frmmain::closeEvent(QCloseEvent* event) {
  // Unload: nothing is handled after the player is gone, or a tick would make a new one.
  controls_.tmrStart->stop();
  controls_.tmrMain->stop();
  objPlayer.reset();  // its teardown sends stop and close
  event->accept();
  QCoreApplication::quit();
}
