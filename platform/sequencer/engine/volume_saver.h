#pragma once
// Internal to the sequencer library and its tests.
// Remembers the volume in the settings file without holding up the caller: a volume slider
// sends many changes a second, and every write of the file ends in an fsync. A change is
// written on a thread of its own once no other has come for a quiet spell, so a slider
// dragged for a while costs one write; whatever is still unwritten is written when the saver
// goes (at the program's end).
// save() from any thread; the rest from the thread that owns the saver.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace brisola::sequencer {

class VolumeSaver {
 public:
  explicit VolumeSaver(std::chrono::milliseconds quietSpell = std::chrono::milliseconds(500));
  ~VolumeSaver();  // writes what is pending, then ends its thread
  VolumeSaver(const VolumeSaver&) = delete;
  VolumeSaver& operator=(const VolumeSaver&) = delete;

  // Returns at once; 'volume' goes to 'file' after the quiet spell, unless a later save
  // replaces it first.
  void save(const std::string& file, float volume);
  // Writes what is pending now and waits until it is written.
  void flush();
  // Writes of the file so far, failed ones too (tests).
  uint64_t writes() const;
  // Why the last write failed, a sentence for people; empty when it succeeded. The volume
  // set plays on all the same.
  std::string lastError() const;

 private:
  void run();

  const std::chrono::milliseconds quietSpell_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::thread writer_;
  bool pending_ = false;
  bool writing_ = false;
  bool hurry_ = false;  // flush() or the end: no more waiting for quiet
  bool stopping_ = false;
  std::string file_;
  float volume_ = 0.0f;
  std::chrono::steady_clock::time_point due_;
  uint64_t writes_ = 0;
  std::string lastError_;
};

}  // namespace brisola::sequencer
