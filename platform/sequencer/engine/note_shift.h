#pragma once
// Internal to the sequencer library and its tests.
// Transposes the song's notes by whole semitones on their way to the synth. A note ends with
// the shift it began with, so a change while notes sound neither strikes them again nor
// leaves one hanging; a note pushed outside 0..127 is dropped, with its note-off. The drum
// parts are never shifted: their keys are instruments, not pitches.
// Whoever renders owns it (the scheduler's thread); it never allocates.

#include <array>
#include <cstdint>

#include "platform/sequencer/device_types.h"
#include "platform/sequencer/reader/song.h"

namespace brisola::sequencer {

class NoteShift {
 public:
  // Clamped to kTransposes; notes already sounding keep their own.
  void setSemitones(int semitones);
  int semitones() const { return semitones_; }
  // Shifts 'message' in place; false when it is to be dropped. 'drums': its channel plays a
  // drum kit now. When a note must end before it ('message' strikes a key again whose note
  // sounds elsewhere), 'endFirst' is that note-off; else its status is 0.
  bool apply(MidiMessage& message, bool drums, MidiMessage& endFirst);
  // Every note has ended (the synth was silenced or reset).
  void clear();

 private:
  static constexpr int8_t kNone = INT8_MIN;     // no note sounds on the key
  static constexpr int8_t kDropped = INT8_MAX;  // the note sounding was dropped
  // The target of a shifted key, or -1 outside the range.
  static int target(int key, int shift);

  int semitones_ = 0;
  int held_ = 0;  // keys with a note sounding
  // For each key of each channel, the shift its sounding note began with.
  std::array<std::array<int8_t, 128>, kMidiChannels> began_ = blank();
  static std::array<std::array<int8_t, 128>, kMidiChannels> blank();
};

}  // namespace brisola::sequencer
