#pragma once
// Internal to the sequencer library and its tests.
// Remembers the speed, transpose and repeat in the settings file without holding up the
// caller, as VolumeSaver does the volume: each change is written on a thread of its own after
// a short quiet spell (a rate sent many times a second costs one write), and what is still
// unwritten is written when the saver goes.
// save*() from any thread; the rest from the thread that owns the saver.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/sequencer/device_types.h"

namespace brisola::sequencer {

class ControlsSaver {
 public:
  ControlsSaver() = default;
  ~ControlsSaver();  // writes what is pending, then ends its thread
  ControlsSaver(const ControlsSaver&) = delete;
  ControlsSaver& operator=(const ControlsSaver&) = delete;

  void saveSpeed(const std::string& file, uint32_t speed);
  void saveTranspose(const std::string& file, int semitones);
  void saveRepeat(const std::string& file, Repeat repeat);
  // Writes what is pending now and waits until it is written.
  void flush();
  // Why the last write failed, a sentence for people; empty when it succeeded.
  std::string lastError() const;

 private:
  struct Pending {
    std::string file;
    std::optional<uint32_t> speed;
    std::optional<int> transpose;
    std::optional<Repeat> repeat;
    bool empty() const { return !speed && !transpose && !repeat; }
  };
  // Under mutex_: 'change' is pending for 'file' (what is pending for another file is dropped).
  void pend(const std::string& file);
  void run();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::thread writer_;
  Pending pending_;
  bool writing_ = false;
  bool hurry_ = false;
  bool stopping_ = false;
  std::string lastError_;
};

}  // namespace brisola::sequencer
