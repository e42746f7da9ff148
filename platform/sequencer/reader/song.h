#pragma once
// Interface of the sequencer library.
// A Standard MIDI File read into memory, ready to play: every message stamped with the exact
// sample frame at which it sounds, computed once from the tempo map at load. Immutable once
// read; shared by the UI thread (status, seeking) and the audio thread (its cursor).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace brisola::sequencer {

// The engine's one sample rate: song frames, the synth and every output run at it.
constexpr uint32_t kSampleRate = 44100;

// A message as the synth receives it.
struct MidiMessage {
  uint8_t status = 0;  // 0x80..0xEF a channel message; 0xF0 a system exclusive message
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  const uint8_t* sysex = nullptr;  // 0xF0 only: the bytes between F0 and the closing F7
  uint32_t sysexLength = 0;
};

// The channels of a MIDI port; General MIDI gives channel 10 to the percussion, which plays
// from the SoundFont's bank 128.
constexpr int kMidiChannels = 16;
constexpr int kDrumChannel = 9;
constexpr int kDrumBank = 128;

// The place of a message among the others on its frame, the same in every song: note-offs
// first, so that a key struck again is not cut by its own release; system exclusive, so that a
// GM, GS or XG reset comes before everything it would undo; bank selects (controllers 0 and
// 32), then program changes, which take the bank just selected; the other channel messages
// (controllers, pitch bend, pressure), among which an RPN or NRPN sequence (101, 100, 6, 38)
// keeps its order; note-ons last. Within a rank the file's order, and across tracks the track
// order; note-offs come in the order their notes began, and a note that ends on the frame it
// began is released right after it sounds.
enum class FrameRank : uint8_t { NoteOff, SystemExclusive, BankSelect, Program, Other, NoteOn };

constexpr FrameRank frameRank(uint8_t status, uint8_t data1, uint8_t data2) {
  const uint8_t kind = status & 0xF0;
  if (kind == 0x80 || (kind == 0x90 && data2 == 0)) return FrameRank::NoteOff;
  if (kind == 0x90) return FrameRank::NoteOn;
  if (status == 0xF0) return FrameRank::SystemExclusive;
  if (kind == 0xB0 && (data1 == 0 || data1 == 32)) return FrameRank::BankSelect;
  if (kind == 0xC0) return FrameRank::Program;
  return FrameRank::Other;
}
constexpr FrameRank frameRank(const MidiMessage& m) {
  return frameRank(m.status, m.data1, m.data2);
}

struct TimedMessage {
  uint64_t frame = 0;
  MidiMessage message;
};

// A stretch of the song played again and again: from 'end' it goes on from 'start'.
struct LoopPoints {
  uint64_t startFrame = 0;
  uint64_t endFrame = 0;
};

class Song {
 public:
  virtual ~Song() = default;

  // The end of the song: the latest end of track (format 2: the end of the last track).
  virtual uint64_t lengthFrames() const = 0;
  // The same end in whole milliseconds, rounded to nearest from the exact time.
  virtual uint32_t lengthMs() const = 0;
  // Number of tracks that were read (for diagnostics and tests).
  virtual uint32_t trackCount() const = 0;
  // The loop that the song carries for the game it was made for, start before end: marker
  // events "loopStart" and "loopEnd", else controllers 116 and 117 (start and end), else
  // controller 111 (its start; the end is the song's). None when it carries none.
  virtual std::optional<LoopPoints> loopPoints() const { return std::nullopt; }

  // Walks the messages in playing order: by frame, and on one frame by FrameRank. Made on the
  // UI thread (it may allocate); after that every member is allocation-free and may run on the
  // audio thread.
  class Cursor {
   public:
    virtual ~Cursor() = default;
    // Places the cursor on the first message at or after 'frame'. Notes that started earlier
    // are not sounded (and so are not released either).
    virtual void seek(uint64_t frame) noexcept = 0;
    // False at the end; otherwise the frame of the next message.
    virtual bool peek(uint64_t& frame) const noexcept = 0;
    // The next message; call only after peek() returned true.
    virtual TimedMessage next() noexcept = 0;
    // The note-ons before 'frame' that have not come yet are left out, and their note-offs
    // with them; every other message still comes.
    virtual void dropNoteOnsBefore(uint64_t frame) noexcept = 0;
  };
  virtual std::unique_ptr<Cursor> makeCursor() const = 0;

  // Calls 'visit' for every message before 'frame' that is not a note-on or note-off
  // (programs, banks, controllers, pitch bend, pressure, system exclusive), in playing order:
  // replayed after a reset, they rebuild the channel state that playing from the start would
  // have built. Allocation-free; may run on the audio thread.
  template <class Visit>
  void forEachSetupBefore(uint64_t frame, Visit&& visit) const {
    auto thunk = [](void* context, const TimedMessage& message) {
      (*static_cast<Visit*>(context))(message);
    };
    visitSetupBefore(frame, thunk, &visit);
  }

  // Calls 'visit' for the messages before 'frame' that decide the synth's state there, in
  // playing order: replayed after a reset they rebuild the state that forEachSetupBefore
  // would, but may leave out the messages a later one undid. Allocation-free; may run on the
  // audio thread.
  template <class Visit>
  void forEachChaseMessageBefore(uint64_t frame, Visit&& visit) const {
    auto thunk = [](void* context, const TimedMessage& message) {
      (*static_cast<Visit*>(context))(message);
    };
    visitChaseBefore(frame, thunk, &visit);
  }

 protected:
  using SetupThunk = void (*)(void* context, const TimedMessage& message);
  virtual void visitSetupBefore(uint64_t frame, SetupThunk thunk, void* context) const = 0;
  virtual void visitChaseBefore(uint64_t frame, SetupThunk thunk, void* context) const {
    visitSetupBefore(frame, thunk, context);
  }
};

}  // namespace brisola::sequencer
