// The window's loading: the load sequence, the start-up files, and the queue of files given
// together, whether by the command line, OPEN or the desktop. It works the player and the
// controls; it runs none of the other handlers but through a button's click.
#include <utility>

#include "platform/runtime/runtime_errors.h"
#include "window/frmmain.h"
#include "window/info_label.h"
#include "window/load_messages.h"
#include "window/window_log.h"

void frmmain::loadSequence(const std::string& path) {
  loadedPath_.clear();
  player().FileName(path);
  const int32_t openResult = player().LastResult();
  refusal_ = openResult == 0 ? std::string() : brisola::window::refusalReason(path, openResult);
  if (openResult == 0) {
    qCDebug(lcWindow, "load %s: opened", path.c_str());
  } else {
    qCDebug(lcWindow, "load %s: refused, %s", path.c_str(), refusal_.c_str());
  }
  // Length() raises when nothing opened: the caller's handler then leaves the rest as it was.
  controls_.sldNav->setMaximum(player().Length());
  const QString fileName = QString::fromStdString(player().FileName());
  brisola::window::showInfo(*controls_.lblInfo, fileName, fileName, 0);
  bytPlayState = 1;  // the next tick's state mirroring checks Play, which starts the song
  controls_.optPlay->setEnabled(true);  // a start-up failure may have disabled it
  loadedPath_ = player().FileName();
  ++loads_;
}

void frmmain::sayRefused(const std::string& path, const std::string& reason, size_t more) {
  auto& label = *controls_.lblInfo;
  if (loadedPath_.empty()) {
    brisola::window::showCannotOpen(label, path, reason, more);  // stays, as OPEN's does
    return;
  }
  brisola::window::showCannotOpenBeside(label, loadedPath_, path, reason, more);
  refusalSaid_ = label.toolTip();
  controls_.tmrRefusal->start();
}

void frmmain::tmrRefusal_Timer() {
  // Unless the label has said something else since (a load, the SoundFont menu), it names the
  // song alone again; a notice under the refusal comes back with the next tick.
  if (refusalSaid_.isEmpty() || !controls_.lblInfo->toolTip().startsWith(refusalSaid_)) return;
  refusalSaid_.clear();
  const QString song = QString::fromStdString(loadedPath_);
  brisola::window::showInfo(*controls_.lblInfo, song, song, 0);
}

void frmmain::tmrStart_Timer() {
  try {
    // The whole text is one path, unless it is a list of files (which then form the queue).
    loadStartupFiles();
    controls_.tmrStart->stop();
  } catch (const brisola::runtime::RuntimeError&) {
    controls_.optPlay->setEnabled(false);
    controls_.tmrStart->stop();
  }
}

void frmmain::loadStartupFiles() {
  brisola::desktop::FileArguments named = std::exchange(startupFiles_, {});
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
    // Told by their first bytes: what is no song never stops the song that plays.
    std::string reason = brisola::window::refusalByHead(path);
    if (reason.empty()) {
      songs.push_back(path);
      continue;
    }
    if (refused.empty()) firstReason = std::move(reason);
    refused.push_back(path);
  }
  if (songs.empty()) {
    if (!refused.empty()) sayRefused(refused.front(), firstReason, refused.size() - 1);
    return false;
  }
  queue_.replace(std::move(songs));
  stopAndLoadQueued(refused);
  return true;
}
