#pragma once
// Internal to the sequencer library and its tests.
// The messages that decide the synth's state at any point of a song, found once when it is read,
// so that a seek replays about as few on any song. The setup messages before a point are
// summed up by the last checkpoint before it (every few hundred messages: those of the messages
// before it whose effect still stands, see SynthStateModel) and the messages from the
// checkpoint on; after a reset, by the reset and what follows it. Replayed in playing order
// after a reset of the synth, they give the state that replaying every message would.
//
// Built on the thread that reads the song (it allocates); immutable after, any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sequencer/reader/song.h"

namespace brisola::sequencer {

class ChaseIndex {
 public:
  // What to replay for the state before setup message 'end': the listed messages, then every
  // message from 'from' up to 'end'.
  struct Plan {
    const uint32_t* listed = nullptr;
    size_t listedCount = 0;
    size_t from = 0;
  };
  Plan planBefore(size_t end) const;

  // Memory held, for the benchmarks.
  size_t bytes() const;

 private:
  friend class ChaseIndexBuilder;
  struct Checkpoint {
    uint32_t position;   // setup message index
    uint32_t listBegin;  // into listed_; the list ends where the next one begins
  };
  std::vector<Checkpoint> checkpoints_;
  std::vector<uint32_t> listed_;
  std::vector<uint32_t> resets_;  // indices of the reset messages
};

// Takes the setup messages in playing order.
class ChaseIndexBuilder {
 public:
  ChaseIndexBuilder();
  ~ChaseIndexBuilder();
  void add(const MidiMessage& message);
  ChaseIndex finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace brisola::sequencer
