#include "platform/sequencer/settings/settings_saver.h"

#include "platform/sequencer/settings/sequencer_settings.h"

namespace brisola::sequencer {

SettingsSaver::SettingsSaver(std::chrono::milliseconds quietSpell, Quiet quiet)
    : quietSpell_(quietSpell), quiet_(quiet) {}

SettingsSaver::~SettingsSaver() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    hurry_ = true;
  }
  changed_.notify_all();
  if (writer_.joinable()) writer_.join();
}

template <class Change>
void SettingsSaver::save(const std::string& file, Change&& change) {
  {
    std::lock_guard lock(mutex_);
    if (pending_.file != file) pending_ = Pending{file, {}, {}, {}, {}};
    change(pending_);
    if (quiet_ == Quiet::AfterLastChange) due_ = std::chrono::steady_clock::now() + quietSpell_;
    // Started on the first change, so that a program that never changes a setting never has
    // the thread.
    if (!writer_.joinable()) writer_ = std::thread([this] { run(); });
  }
  changed_.notify_all();
}

void SettingsSaver::saveVolume(const std::string& file, float volume) {
  save(file, [volume](Pending& pending) { pending.volume = volume; });
}

void SettingsSaver::saveSpeed(const std::string& file, uint32_t speed) {
  save(file, [speed](Pending& pending) { pending.speed = speed; });
}

void SettingsSaver::saveTranspose(const std::string& file, int semitones) {
  save(file, [semitones](Pending& pending) { pending.transpose = semitones; });
}

void SettingsSaver::saveRepeat(const std::string& file, Repeat repeat) {
  save(file, [repeat](Pending& pending) { pending.repeat = repeat; });
}

void SettingsSaver::flush() {
  std::unique_lock lock(mutex_);
  hurry_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return pending_.empty() && !writing_; });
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

std::string SettingsSaver::write(const Pending& pending) {
  std::string error, failed;
  if (pending.volume && !writeVolumeSetting(pending.file, *pending.volume, error)) failed = error;
  if (pending.speed && !writeSpeedSetting(pending.file, *pending.speed, error)) failed = error;
  if (pending.transpose && !writeTransposeSetting(pending.file, *pending.transpose, error))
    failed = error;
  if (pending.repeat && !writeRepeatSetting(pending.file, *pending.repeat, error)) failed = error;
  return failed;
}

void SettingsSaver::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !pending_.empty() || stopping_; });
    if (pending_.empty()) return;  // stopping with nothing left to write
    if (quiet_ == Quiet::AfterFirstChange) due_ = std::chrono::steady_clock::now() + quietSpell_;
    // The wait ends when the due time has come, or at once for a flush or the end.
    while (!hurry_ && std::chrono::steady_clock::now() < due_) changed_.wait_until(lock, due_);
    Pending writing = pending_;
    pending_ = Pending{writing.file, {}, {}, {}, {}};
    writing_ = true;
    lock.unlock();
    std::string failed = write(writing);
    lock.lock();
    lastError_ = std::move(failed);
    writing_ = false;
    ++writes_;
    changed_.notify_all();
  }
}

}  // namespace brisola::sequencer
