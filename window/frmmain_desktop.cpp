// The window's answers to the desktop: media-control requests and the settings they show,
// files handed over or dropped. Each request runs the window's own actions, so the window and
// the desktop never disagree.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/desktop/file_arguments.h"
#include "platform/sequencer/device.h"
#include "window/frmmain.h"

using brisola::desktop::LoopStatus;
using brisola::desktop::PlaybackStatus;
using brisola::desktop::PlayerState;
namespace sequencer = brisola::sequencer;

namespace {

double rateOfSpeed(uint32_t speed) { return static_cast<double>(speed) / 1e6; }

// The local files among the dropped data, as the bytes of their paths.
std::vector<std::string> droppedFiles(const QMimeData* data) {
  std::vector<std::string> files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    // Through the URI's own bytes: a name that is not UTF-8 stays the name it is.
    if (auto path = brisola::desktop::localPathFromUri(url.toEncoded().toStdString())) {
      files.push_back(std::move(*path));
    }
  }
  return files;
}

}  // namespace

PlayerState frmmain::playerState() {
  PlayerState state;
  state.status = playbackStatus();
  state.canGoNext = queue_.hasNext();
  state.canGoPrevious = queue_.hasPrevious();
  if (loadedPath_.empty()) return state;
  state.path = loadedPath_;
  state.track = loads_;
  state.lengthMs = controls_.sldNav->maximum();
  state.positionMs = controls_.sldNav->value();
  state.canPlay = controls_.optPlay->isEnabled();
  state.canSeek = state.lengthMs > 0;
  return state;
}

void frmmain::playSong() { playOrRestart(); }

// The media controls' volume, on the volume's curve (see device_types.h): 1 is the gain they
// call full. It is read as the shortest decimal that names it as a float, so that a volume set
// reads back as it was given (0.9, not 0.89999997615814209).
double frmmain::volume() {
  const auto volume = static_cast<float>(sequencer::volumeOfGain(sequencer::synthGain()));
  char text[32];
  const char* end = std::to_chars(text, text + sizeof text, volume).ptr;
  double read = 0;
  std::from_chars(text, end, read);
  return read;
}

void frmmain::setVolume(double volume) { sequencer::setSynthGain(sequencer::gainOfVolume(volume)); }

double frmmain::rate() { return rateOfSpeed(sequencer::playbackSpeed()); }

void frmmain::setRate(double rate) {
  // Within the range before it is counted in millionths, so that no rate overflows them.
  sequencer::setPlaybackSpeed(sequencer::kSpeeds.clamp(std::round(rate * 1e6)));
}

double frmmain::slowestRate() { return rateOfSpeed(sequencer::kSlowestSpeed); }

double frmmain::fastestRate() { return rateOfSpeed(sequencer::kFastestSpeed); }

LoopStatus frmmain::loopStatus() {
  switch (sequencer::repeatSetting()) {
    case sequencer::Repeat::Song:
      return LoopStatus::Track;
    case sequencer::Repeat::Queue:
      return LoopStatus::Playlist;
    case sequencer::Repeat::Off:
      break;
  }
  return LoopStatus::None;
}

void frmmain::setLoopStatus(LoopStatus status) {
  switch (status) {
    case LoopStatus::None:
      sequencer::setRepeatSetting(sequencer::Repeat::Off);
      break;
    case LoopStatus::Track:
      sequencer::setRepeatSetting(sequencer::Repeat::Song);
      break;
    case LoopStatus::Playlist:
      sequencer::setRepeatSetting(sequencer::Repeat::Queue);
      break;
  }
}

void frmmain::pauseSong() { controls_.optPause->click(); }

void frmmain::stopSong() { controls_.optStop->click(); }

void frmmain::seekSong(int64_t ms) {
  // A left-button drag to the place: seek there, and play on from there when playing.
  auto* slider = controls_.sldNav;
  const int target = static_cast<int>(std::clamp<int64_t>(ms, 0, slider->maximum()));
  sldNav_MouseDown(1);
  if (slider->value() == target) {
    sldNav_Change();  // no change of value to raise it
  } else {
    slider->setValue(target);
  }
  sldNav_MouseUp(1);
}

void frmmain::openFiles(const std::vector<std::string>& paths) { handOver(paths); }

void frmmain::nextSong() {
  if (queue_.next()) stopAndLoadQueued();
}

void frmmain::previousSong() {
  if (queue_.previous()) stopAndLoadQueued();
}

void frmmain::raiseWindow() {
  show();
  raise();
  activateWindow();
}

void frmmain::quitPlayer() {
  // The OPEN dialog, when it is up, goes first, as its Cancel would.
  if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  close();
}

void frmmain::dragEnterEvent(QDragEnterEvent* event) {
  // Any local file may be dropped: the drop says why one is no song. The files are not read
  // here, so a drag never waits on them.
  dragCarriesFiles_ = !droppedFiles(event->mimeData()).empty();
  dragMoveEvent(event);
}

void frmmain::dragMoveEvent(QDragMoveEvent* event) {
  if (dragCarriesFiles_) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void frmmain::dropEvent(QDropEvent* event) {
  const std::vector<std::string> files = droppedFiles(event->mimeData());
  if (!files.empty() && handOver(files)) {
    event->acceptProposedAction();
  } else {
    event->ignore();  // refused; the label says why when they were files
  }
}
