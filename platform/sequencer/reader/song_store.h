#pragma once
// Internal to the sequencer library and its tests.
// The compact in-memory Song. Each note is one 12-byte record (start frame, duration, channel,
// key, velocity); its note-off is made by the cursor from a small heap of pending releases,
// whose capacity (the most notes the file can hold sounding at once) is known at load. Notes
// stay in their tracks, each sorted by start; the cursor merges the tracks as it plays. Every
// other message is one record in a separate array, already in playing order; system exclusive
// bytes live in one blob. A chase index, built with the song, names the few of those messages
// that decide the synth's state at any frame.
//
// Immutable after construction: any thread may read it. A Cursor is made on the UI thread and
// then used by one thread at a time (the audio thread) without allocating.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sequencer/reader/chase_index.h"
#include "platform/sequencer/reader/song.h"

namespace brisola::sequencer {

// 96 bits: start frame 40, duration 38, channel 4, key 7, velocity 7.
class NoteRecord {
 public:
  static constexpr uint64_t kMaxStart = (uint64_t{1} << 40) - 1;
  static constexpr uint64_t kMaxDuration = (uint64_t{1} << 38) - 1;

  void set(uint64_t start, uint64_t duration, uint8_t channel, uint8_t key, uint8_t velocity) {
    words_[0] = static_cast<uint32_t>(start);
    words_[1] = static_cast<uint32_t>((start >> 32) & 0xFF);
    words_[2] = uint32_t{channel} << 14 | uint32_t{key} << 18 | uint32_t{velocity} << 25;
    setDuration(duration);
  }
  void setDuration(uint64_t duration) {
    words_[1] = (words_[1] & 0xFF) | static_cast<uint32_t>(duration << 8);
    words_[2] = (words_[2] & ~uint32_t{0x3FFF}) | static_cast<uint32_t>((duration >> 24) & 0x3FFF);
  }
  uint64_t start() const { return words_[0] | uint64_t{words_[1] & 0xFF} << 32; }
  uint64_t duration() const { return words_[1] >> 8 | uint64_t{words_[2] & 0x3FFF} << 24; }
  uint8_t channel() const { return (words_[2] >> 14) & 0x0F; }
  uint8_t key() const { return (words_[2] >> 18) & 0x7F; }
  uint8_t velocity() const { return (words_[2] >> 25) & 0x7F; }

 private:
  uint32_t words_[3];
};
static_assert(sizeof(NoteRecord) == 12);

// A message other than a note, stamped and ranked for its place within its frame.
struct SetupEvent {
  uint64_t frame = 0;
  uint32_t sysexIndex = 0;  // status 0xF0 only
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  uint8_t rank = 0;  // its FrameRank: the order on one frame
};
static_assert(sizeof(SetupEvent) == 16);

struct SysexRef {
  uint32_t offset = 0;
  uint32_t length = 0;
};

// One track's notes: [begin, end) in the note array.
struct NoteSpan {
  uint32_t begin = 0;
  uint32_t end = 0;
};

struct SongParts {
  std::unique_ptr<NoteRecord[]> notes;
  uint64_t noteCount = 0;
  std::vector<NoteSpan> noteTracks;  // tracks with at least one note, in track order
  std::vector<SetupEvent> setup;     // sorted in playing order
  std::vector<SysexRef> sysex;
  std::vector<uint8_t> sysexBytes;
  uint32_t releaseCapacity = 0;
  uint64_t lengthFrames = 0;
  uint32_t lengthMs = 0;
  uint32_t trackCount = 0;
  uint32_t toleratedFaults = 0;  // damaged tracks that were read as far as they went
  std::optional<LoopPoints> loopPoints;
};

class SongStore final : public Song {
 public:
  // Builds the chase index: a pass over the setup messages.
  explicit SongStore(SongParts parts);

  uint64_t lengthFrames() const override { return parts_.lengthFrames; }
  uint32_t lengthMs() const override { return parts_.lengthMs; }
  uint32_t trackCount() const override { return parts_.trackCount; }
  std::optional<LoopPoints> loopPoints() const override { return parts_.loopPoints; }
  std::unique_ptr<Cursor> makeCursor() const override;

  uint64_t noteCount() const { return parts_.noteCount; }
  uint64_t setupCount() const { return parts_.setup.size(); }
  uint32_t releaseCapacity() const { return parts_.releaseCapacity; }
  uint32_t toleratedFaults() const { return parts_.toleratedFaults; }
  // The first setup message at or after 'frame'.
  size_t setupIndexAt(uint64_t frame) const;
  TimedMessage setupMessage(size_t index) const;
  const SongParts& parts() const { return parts_; }
  const ChaseIndex& chaseIndex() const { return chase_; }

 protected:
  void visitSetupBefore(uint64_t frame, SetupThunk thunk, void* context) const override;
  void visitChaseBefore(uint64_t frame, SetupThunk thunk, void* context) const override;

 private:
  SongParts parts_;
  ChaseIndex chase_;
};

}  // namespace brisola::sequencer
