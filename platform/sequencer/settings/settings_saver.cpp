#include "platform/sequencer/settings/settings_saver.h"

#include <utility>

namespace brisola::sequencer {

SettingsSaver::SettingsSaver(std::chrono::milliseconds quietSpell, Quiet quiet, Failed failed)
    : quietSpell_(quietSpell), quiet_(quiet), failed_(std::move(failed)) {}

SettingsSaver::~SettingsSaver() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    hurry_ = true;
  }
  changed_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void SettingsSaver::save(const std::string& file, const SequencerSettings& changes) {
  {
    std::lock_guard lock(mutex_);
    if (pending_.file != file) pending_ = Pending{file, {}};
    pending_.changes.take(changes);
    if (quiet_ == Quiet::AfterLastChange) due_ = std::chrono::steady_clock::now() + quietSpell_;
    // Started on the first change, so that a program that never changes a setting never has
    // the thread.
    if (!writer_.joinable()) writer_ = std::thread([this] { run(); });
  }
  changed_.notify_all();
}

void SettingsSaver::flush() {
  std::unique_lock lock(mutex_);
  hurry_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return pending_.changes.empty() && !writing_; });
  hurry_ = stopping_;
}

uint64_t SettingsSaver::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

std::string SettingsSaver::lastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

void SettingsSaver::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !pending_.changes.empty() || stopping_; });
    if (pending_.changes.empty()) return;  // stopping with nothing left to write
    if (quiet_ == Quiet::AfterFirstChange) due_ = std::chrono::steady_clock::now() + quietSpell_;
    // The wait ends when the due time has come, or at once for a flush or the end.
    while (!hurry_ && std::chrono::steady_clock::now() < due_) changed_.wait_until(lock, due_);
    Pending writing = pending_;
    pending_ = Pending{writing.file, {}};
    writing_ = true;
    lock.unlock();
    // All keys in one rewrite, under the file's lock: other writers' keys stay as they are.
    std::string error;
    if (writeSequencerSettings(writing.file, writing.changes, error)) error.clear();
    lock.lock();
    // A write the end found under way is the last one too.
    if (!error.empty() && failed_) failed_(error, stopping_);
    lastError_ = std::move(error);
    writing_ = false;
    ++writes_;
    changed_.notify_all();
  }
}

}  // namespace brisola::sequencer
