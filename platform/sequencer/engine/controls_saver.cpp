/*
 * Gathers setting changes in one Pending record and writes them from a background thread. The save
 * calls fill in the record under mutex_ and notify; run() waits out a short spell, takes the whole
 * record and writes it with the mutex released. One condition variable serves both directions: it
 * wakes the writer for work and flush() when the work is done.
 */
#include "platform/sequencer/engine/controls_saver.h"

#include <chrono>

#include "platform/sequencer/engine/sequencer_settings.h"

namespace brisola::sequencer {

namespace {
constexpr auto kQuietSpell = std::chrono::milliseconds(300);
}

ControlsSaver::~ControlsSaver() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Cuts the quiet spell short; run() still writes what is pending before it returns.
    hurry_ = true;
  }
  changed_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void ControlsSaver::pend(const std::string& file) {
  if (pending_.file != file) pending_ = Pending{file, {}, {}, {}};
  // Started on the first change: a program that never changes them never has the thread.
  if (!writer_.joinable()) writer_ = std::thread([this] { run(); });
}

void ControlsSaver::saveSpeed(const std::string& file, uint32_t speed) {
  {
    std::lock_guard lock(mutex_);
    pend(file);
    pending_.speed = speed;
  }
  changed_.notify_all();
}

void ControlsSaver::saveTranspose(const std::string& file, int semitones) {
  {
    std::lock_guard lock(mutex_);
    pend(file);
    pending_.transpose = semitones;
  }
  changed_.notify_all();
}

void ControlsSaver::saveRepeat(const std::string& file, Repeat repeat) {
  {
    std::lock_guard lock(mutex_);
    pend(file);
    pending_.repeat = repeat;
  }
  changed_.notify_all();
}

void ControlsSaver::flush() {
  std::unique_lock lock(mutex_);
  hurry_ = true;
  changed_.notify_all();
  // Both conditions matter: run() empties pending_ before it starts writing. With nothing ever
  // saved this returns at once.
  changed_.wait(lock, [this] { return pending_.empty() && !writing_; });
  hurry_ = stopping_;
}

std::string ControlsSaver::lastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

void ControlsSaver::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !pending_.empty() || stopping_; });
    if (pending_.empty()) return;  // stopping with nothing left to write
    // Later changes do not extend the spell, as only hurry_ ends it early: speeds saved at 0, 100
    // and 200 ms give one write at about 300 ms, with the last value.
    if (!hurry_) changed_.wait_for(lock, kQuietSpell, [this] { return hurry_; });
    Pending writing = pending_;
    pending_ = Pending{writing.file, {}, {}, {}};
    writing_ = true;
    // Callers can save during the slow write; their changes gather in the emptied pending_ for the
    // next round.
    lock.unlock();
    // One key at a time, each under the file's lock: other writers' keys stay as they are.
    std::string error, failed;
    if (writing.speed && !writeSpeedSetting(writing.file, *writing.speed, error)) failed = error;
    if (writing.transpose && !writeTransposeSetting(writing.file, *writing.transpose, error))
      failed = error;
    if (writing.repeat && !writeRepeatSetting(writing.file, *writing.repeat, error)) failed = error;
    lock.lock();
    // Empty if every key was written, else the error of the last key that failed.
    lastError_ = std::move(failed);
    writing_ = false;
    changed_.notify_all();
  }
}

}  // namespace brisola::sequencer
