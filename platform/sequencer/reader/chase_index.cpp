#include "platform/sequencer/reader/chase_index.h"

#include <algorithm>

#include "platform/sequencer/reader/synth_state_model.h"

namespace brisola::sequencer {

namespace {
// Checkpoints come at least this many messages apart, and at least as far apart as the last
// one's list is long, so that the lists take at most a quarter of the setup messages' memory.
constexpr uint32_t kMinSpacing = 256;
// A message kept for a slot brings the messages that decided what it did (the bank before a
// program change, the parameter before a data entry), and theirs in turn. Beyond this many the
// rest of the reset's span is replayed as it is.
constexpr size_t kMaxClosure = 12;

struct Closure {
  uint8_t size = 0;
  uint32_t index[kMaxClosure];
};
}  // namespace

ChaseIndex::Plan ChaseIndex::planBefore(size_t end) const {
  auto checkpoint =
      std::upper_bound(checkpoints_.begin(), checkpoints_.end(), end,
                       [](size_t position, const Checkpoint& c) { return position < c.position; });
  --checkpoint;  // the first checkpoint is at 0
  auto reset = std::lower_bound(resets_.begin(), resets_.end(), end);
  if (reset != resets_.begin() && *(reset - 1) >= checkpoint->position)
    return {nullptr, 0, *(reset - 1)};
  const uint32_t listEnd =
      checkpoint + 1 == checkpoints_.end() ? listed_.size() : (checkpoint + 1)->listBegin;
  return {listed_.data() + checkpoint->listBegin, listEnd - checkpoint->listBegin,
          checkpoint->position};
}

size_t ChaseIndex::bytes() const {
  return checkpoints_.capacity() * sizeof(Checkpoint) +
         (listed_.capacity() + resets_.capacity()) * sizeof(uint32_t);
}

struct ChaseIndexBuilder::State final : StateEffects {
  SynthStateModel model;
  ChaseIndex index;
  // For each slot, the message that last wrote it and those that decided what it wrote.
  std::vector<Closure> slots = std::vector<Closure>(slot::kCount);
  std::vector<uint32_t> touched;
  std::vector<bool> isTouched = std::vector<bool>(slot::kCount);
  uint32_t next = 0;
  bool verbatim = false;  // replaying as it is until the next reset
  uint32_t lastCheckpoint = 0;
  size_t lastListSize = 0;
  // The message being added.
  Closure pending;
  bool overflow = false, wasReset = false, wasOpaque = false;
  struct Range {
    uint32_t first, count;
  };
  std::vector<Range> writes;

  void read(uint32_t s) override {
    const Closure& from = slots[s];
    for (uint8_t i = 0; i < from.size && !overflow; ++i) {
      const uint32_t index = from.index[i];
      if (std::find(pending.index, pending.index + pending.size, index) !=
          pending.index + pending.size)
        continue;
      if (pending.size == kMaxClosure)
        overflow = true;
      else
        pending.index[pending.size++] = index;
    }
  }
  void write(uint32_t first, uint32_t count) override { writes.push_back({first, count}); }
  void reset() override { wasReset = true; }
  void opaque() override { wasOpaque = true; }

  void touch(uint32_t s) {
    if (isTouched[s]) return;
    isTouched[s] = true;
    touched.push_back(s);
  }

  void checkpointAt(uint32_t position) {
    if (index.checkpoints_.back().position == position) return;
    std::vector<uint32_t> list;
    for (uint32_t s : touched)
      list.insert(list.end(), slots[s].index, slots[s].index + slots[s].size);
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    index.checkpoints_.push_back({position, static_cast<uint32_t>(index.listed_.size())});
    index.listed_.insert(index.listed_.end(), list.begin(), list.end());
    lastCheckpoint = position;
    lastListSize = list.size();
  }

  void add(const MidiMessage& message) {
    const uint32_t i = next++;
    if (!verbatim && i - lastCheckpoint >= std::max<size_t>(kMinSpacing, lastListSize))
      checkpointAt(i);
    pending.size = 1;
    pending.index[0] = i;
    overflow = wasReset = wasOpaque = false;
    writes.clear();
    model.apply(message, *this);
    if (wasReset) {
      for (uint32_t s : touched) {
        slots[s].size = 0;
        isTouched[s] = false;
      }
      touched.clear();
      slots[slot::kReset] = pending;
      touch(slot::kReset);
      index.resets_.push_back(i);
      verbatim = false;
      return;
    }
    if (verbatim) return;
    if (wasOpaque || overflow) {
      // What came before still sums up at this message; from here on it is replayed as it is.
      checkpointAt(i);
      verbatim = true;
      return;
    }
    for (const Range& range : writes) {
      for (uint32_t s = range.first; s < range.first + range.count; ++s) {
        slots[s] = pending;
        touch(s);
      }
    }
  }
};

ChaseIndexBuilder::ChaseIndexBuilder() : state_(std::make_unique<State>()) {
  state_->index.checkpoints_.push_back({0, 0});
}

ChaseIndexBuilder::~ChaseIndexBuilder() = default;

void ChaseIndexBuilder::add(const MidiMessage& message) { state_->add(message); }

ChaseIndex ChaseIndexBuilder::finish() {
  ChaseIndex index = std::move(state_->index);
  index.checkpoints_.shrink_to_fit();
  index.listed_.shrink_to_fit();
  index.resets_.shrink_to_fit();
  return index;
}

}  // namespace brisola::sequencer
