// The window's answers to the desktop: media-control requests, files handed over or dropped,
// and the queue of files given together. Each request runs the window's own actions, so the
// window and the desktop never disagree.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

#include "platform/desktop/file_arguments.h"
#include "platform/kernel/command_line.h"
#include "platform/runtime/runtime_errors.h"
#include "platform/sequencer/device.h"
#include "window/frmmain.h"
#include "window/load_messages.h"

using brisola::desktop::PlaybackStatus;
using brisola::desktop::PlayerState;

namespace {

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

void frmmain::loadStartupFiles() {
  brisola::desktop::FileArguments named =
      brisola::desktop::filesFromArguments(brisola::kernel::commandLineArgumentList());
  if (named.files.empty()) return;
  queue_.replace(std::move(named.files));
  loadFirstThatOpens(named.leftOut);
}

void frmmain::loadFirstThatOpens(const std::vector<std::string>& leftOut) {
  const size_t first = queue_.position();
  std::vector<std::string> failed;
  while (true) {
    try {
      loadSequence(queue_.current());
      break;
    } catch (const brisola::runtime::RuntimeError&) {
      failed.push_back(queue_.current());
      if (queue_.next()) continue;
      // None opens: the label says why the last could not, and counts the others.
      queue_.removeFrom(first);
      brisola::window::showCannotOpen(*controls_.lblInfo, failed.back(), refusal_,
                                      failed.size() - 1 + leftOut.size());
      throw;
    }
  }
  queue_.removeFromUpToCurrent(first);
  if (failed.empty() && leftOut.empty()) return;
  failed.insert(failed.end(), leftOut.begin(), leftOut.end());
  brisola::window::showLeftOut(*controls_.lblInfo, loadedPath_, failed);
}

void frmmain::loadQueued(const std::vector<std::string>& leftOut) {
  try {
    loadFirstThatOpens(leftOut);
  } catch (const brisola::runtime::RuntimeError&) {
    // The label says "cannot open"; the slider, the play state and the buttons stay as they
    // were. No exception may leave a Qt event handler.
  }
}

void frmmain::stopAndLoadQueued(const std::vector<std::string>& leftOut) {
  controls_.optStop->click();  // as the user stops before OPEN; nothing when already stopped
  loadQueued(leftOut);
}

bool frmmain::handOver(const std::vector<std::string>& paths) {
  // Files handed over before the start-up open has run (two launches at once): that open
  // goes first, so that these play after it as they would after any song.
  if (controls_.tmrStart->isActive()) tmrStart_Timer();
  std::vector<std::string> songs, refused;
  std::string firstReason;
  for (const std::string& path : paths) {
    std::string reason = brisola::desktop::whyNotASong(path);
    if (reason.empty()) {
      songs.push_back(path);
      continue;
    }
    if (refused.empty()) firstReason = std::move(reason);
    refused.push_back(path);
  }
  if (songs.empty()) {
    if (!refused.empty()) {
      brisola::window::showCannotOpen(*controls_.lblInfo, refused.front(), firstReason,
                                      refused.size() - 1);
    }
    return false;
  }
  queue_.replace(std::move(songs));
  stopAndLoadQueued(refused);
  return true;
}

void frmmain::advanceQueueAtEnd() {
  // Only a queue, or a repeat of it, asks the device for its mode: a single file behaves as it
  // always has.
  const bool again =
      !queue_.empty() && brisola::sequencer::repeatSetting() == brisola::sequencer::Repeat::Queue;
  if ((!queue_.hasNext() && !again) || bytPlayState != 1 || blnDragging != 0) return;
  if (!controls_.optPlay->isChecked() || player().Mode() != "STOPPED") return;
  if (queue_.hasNext()) {
    nextSong();
  } else if (queue_.toFirst()) {
    stopAndLoadQueued();  // the queue plays on from its first song
  } else {
    playSong();  // a queue of one starts again, as Stop and then Play would
  }
}

PlayerState frmmain::playerState() {
  PlayerState state;
  switch (bytPlayState) {
    case 1:
      // Playing until the device has stopped at the end; a drag holds it stopped meanwhile,
      // and a song just loaded is playing from the moment its start is due.
      if (blnDragging != 0 || !controls_.optPlay->isChecked() ||
          (objPlayer && player().Mode() == "PLAYING")) {
        state.status = PlaybackStatus::Playing;
      }
      break;
    case 2:
      state.status = PlaybackStatus::Paused;
      break;
    default:
      break;
  }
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

void frmmain::playSong() {
  // A song that has played to its end starts again, as Stop and then Play would.
  if (bytPlayState == 1 && playerState().status == PlaybackStatus::Stopped) {
    controls_.optStop->click();
  }
  controls_.optPlay->click();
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
