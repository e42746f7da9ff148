#include "platform/sequencer/engine/volume_saver.h"

#include "platform/sequencer/engine/sequencer_settings.h"

namespace brisola::sequencer {

VolumeSaver::VolumeSaver(std::chrono::milliseconds quietSpell) : quietSpell_(quietSpell) {}

VolumeSaver::~VolumeSaver() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    hurry_ = true;
  }
  changed_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void VolumeSaver::save(const std::string& file, float volume) {
  {
    std::lock_guard lock(mutex_);
    file_ = file;
    volume_ = volume;
    pending_ = true;
    due_ = std::chrono::steady_clock::now() + quietSpell_;
    // Started on the first change, so that a program that never changes the volume never
    // has the thread.
    if (!writer_.joinable()) writer_ = std::thread([this] { run(); });
  }
  changed_.notify_all();
}

void VolumeSaver::flush() {
  std::unique_lock lock(mutex_);
  hurry_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return !pending_ && !writing_; });
  hurry_ = stopping_;
}

uint64_t VolumeSaver::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

std::string VolumeSaver::lastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

void VolumeSaver::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_ || stopping_; });
    if (!pending_) return;  // stopping with nothing left to write
    // Each save moves the due time on; the wait ends when it has stood still long enough.
    while (!hurry_ && std::chrono::steady_clock::now() < due_) changed_.wait_until(lock, due_);
    const std::string file = file_;
    const float volume = volume_;
    pending_ = false;
    writing_ = true;
    lock.unlock();
    std::string error;
    if (writeVolumeSetting(file, volume, error)) error.clear();
    lock.lock();
    lastError_ = std::move(error);
    writing_ = false;
    ++writes_;
    changed_.notify_all();
  }
}

}  // namespace brisola::sequencer
