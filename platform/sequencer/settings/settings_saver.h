#pragma once
// Internal to the sequencer library and its tests.
// Remembers settings in the settings file without holding up the caller: a slider sends many
// changes a second, and every write of the file ends in an fsync. The changes are written on a
// thread of its own after a quiet spell, so a slider dragged for a while costs one write;
// whatever is still unwritten is written when the saver goes (at the program's end).
// Any thread, but the destructor only from the thread that owns the saver.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/sequencer/settings/sequencer_settings.h"

namespace brisola::sequencer {

class SettingsSaver {
 public:
  // When the quiet spell runs from: the last change (every change moves the write on), or the
  // first one the writer sees since it last wrote (a rate sent for long is still written).
  enum class Quiet { AfterLastChange, AfterFirstChange };
  // Told of each write that fails, on the saver's thread and under its lock (so it must not
  // call the saver): why, a sentence for people, and whether it was the saver's last write,
  // made as it goes, when no one is left to see the window.
  using Failed = std::function<void(const std::string& reason, bool atEnd)>;
  explicit SettingsSaver(std::chrono::milliseconds quietSpell, Quiet quiet = Quiet::AfterLastChange,
                         Failed failed = {});
  ~SettingsSaver();  // writes what is pending, then ends its thread
  SettingsSaver(const SettingsSaver&) = delete;
  SettingsSaver& operator=(const SettingsSaver&) = delete;

  // Returns at once; each key that 'changes' has goes to 'file' after the quiet spell, unless a
  // later save of the same key replaces it first. What is pending for another file is dropped.
  void save(const std::string& file, const SequencerSettings& changes);
  // Writes what is pending now and waits until it is written.
  void flush();
  // Writes of the file so far, failed ones too (tests).
  uint64_t writes() const;
  // Why the last write failed, a sentence for people; empty when it succeeded. What was set
  // holds all the same.
  std::string lastError() const;

 private:
  struct Pending {
    std::string file;
    SequencerSettings changes;
  };
  void run();

  const std::chrono::milliseconds quietSpell_;
  const Quiet quiet_;
  const Failed failed_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::thread writer_;
  Pending pending_;
  bool writing_ = false;
  bool hurry_ = false;  // flush() or the end: no more waiting for quiet
  bool stopping_ = false;
  std::chrono::steady_clock::time_point due_;
  uint64_t writes_ = 0;
  std::string lastError_;
};

}  // namespace brisola::sequencer
