/*
 * Plays a built song back in frame order and looks up the setup messages that precede a frame. A
 * cursor draws on three sources: a heap with the next note of each unfinished track, a heap of
 * pending releases and a position in the setup array. Playing a note moves its track on and
 * schedules its release, so note-offs exist only once their note-on has been given out. Seeking
 * refills the note heads, empties the releases and finds the setup position again. The store does
 * not change while cursors run; they hold references to it and must not outlive it.
 */
#include "platform/sequencer/reader/song_store.h"

#include <algorithm>

namespace brisola::sequencer {

namespace {

// Merges the tracks' notes, the pending releases and the setup messages in playing order.
class StoreCursor final : public Song::Cursor {
 public:
  // Reserving here keeps playback free of allocation: there is at most one head per track, and
  // releases are pushed only while they fit.
  explicit StoreCursor(const SongStore& song) : song_(song), parts_(song.parts()) {
    trackPosition_.resize(parts_.noteTracks.size());
    heads_.reserve(parts_.noteTracks.size());
    releases_.reserve(parts_.releaseCapacity);
    seek(0);
  }

  // Notes that began before 'frame' are not resumed and their pending releases are dropped, so the
  // caller gets no note-off for them. Events exactly on 'frame' are still to come.
  void seek(uint64_t frame) noexcept override {
    releases_.clear();
    heads_.clear();
    setupPosition_ = song_.setupIndexAt(frame);
    const NoteRecord* notes = parts_.notes.get();
    for (size_t track = 0; track < parts_.noteTracks.size(); ++track) {
      const NoteSpan& span = parts_.noteTracks[track];
      // The search relies on each track's notes being sorted by start. With notes at 100 and 200,
      // a seek to 150 stops at the second; a track with nothing left gets no head.
      const NoteRecord* first =
          std::lower_bound(notes + span.begin, notes + span.end, frame,
                           [](const NoteRecord& note, uint64_t f) { return note.start() < f; });
      trackPosition_[track] = static_cast<uint32_t>(first - notes);
      if (first != notes + span.end)
        heads_.push_back({first->start(), static_cast<uint32_t>(track)});
    }
    std::make_heap(heads_.begin(), heads_.end(), laterHead);
  }

  // Unlike seek, this keeps the pending releases and the setup position: notes already started
  // still get their note-off and no setup message is skipped.
  void dropNoteOnsBefore(uint64_t frame) noexcept override {
    // Each track moves past its notes before 'frame'; their releases were never scheduled.
    const NoteRecord* notes = parts_.notes.get();
    // Surviving heads are packed towards the front in place. 'kept' never passes the head being
    // read, so no unread head is overwritten.
    size_t kept = 0;
    for (const Head& head : heads_) {
      const NoteSpan& span = parts_.noteTracks[head.track];
      uint32_t& position = trackPosition_[head.track];
      const NoteRecord* first =
          std::lower_bound(notes + position, notes + span.end, frame,
                           [](const NoteRecord& note, uint64_t f) { return note.start() < f; });
      position = static_cast<uint32_t>(first - notes);
      if (first != notes + span.end) heads_[kept++] = {first->start(), head.track};
    }
    // Shrinking does not allocate. The heads' frames have changed, so the heap must be built
    // afresh.
    heads_.resize(kept);
    std::make_heap(heads_.begin(), heads_.end(), laterHead);
  }

  bool peek(uint64_t& frame) const noexcept override {
    Source source = nextSource();
    if (source == Source::None) return false;
    frame = source == Source::Release ? releases_.front().frame
            : source == Source::Setup ? parts_.setup[setupPosition_].frame
                                      : heads_.front().frame;
    return true;
  }

  TimedMessage next() noexcept override {
    switch (nextSource()) {
      case Source::Release: {
        // Copied first, because pop_heap moves the front element away.
        Release release = releases_.front();
        std::pop_heap(releases_.begin(), releases_.end(), laterRelease);
        releases_.pop_back();
        return {release.frame, {static_cast<uint8_t>(0x80 | release.channel), release.key, 0}};
      }
      case Source::Setup:
        return song_.setupMessage(setupPosition_++);
      case Source::Note:
        return nextNote();
      case Source::None:
        break;
    }
    // An empty message marks nothing by itself; peek tells the caller that the song is over.
    return {};
  }

 private:
  enum class Source { None, Release, Setup, Note };
  struct Head {
    uint64_t frame;
    uint32_t track;
  };
  struct Release {
    uint64_t frame;
    uint64_t order;  // of the note-on: releases on one frame keep the order of their notes
    uint8_t channel;
    uint8_t key;
  };
  // Standard heaps keep the greatest element in front, so comparing by "later" puts the earliest
  // there. On equal frames the lower track goes first.
  static bool laterHead(const Head& a, const Head& b) {
    return a.frame != b.frame ? a.frame > b.frame : a.track > b.track;
  }
  static bool laterRelease(const Release& a, const Release& b) {
    return a.frame != b.frame ? a.frame > b.frame : a.order > b.order;
  }

  // On one frame, in FrameRank order: releases, the setup messages, note-ons.
  Source nextSource() const {
    // Sources are tried from last to first in rank, and "<=" lets the later test win a tie: with
    // all three on frame 480, Note gives way to Setup and Setup to Release.
    uint64_t best = UINT64_MAX;
    Source source = Source::None;
    if (!heads_.empty()) {
      best = heads_.front().frame;
      source = Source::Note;
    }
    if (setupPosition_ < parts_.setup.size() && parts_.setup[setupPosition_].frame <= best) {
      best = parts_.setup[setupPosition_].frame;
      source = Source::Setup;
    }
    if (!releases_.empty() && releases_.front().frame <= best) source = Source::Release;
    return source;
  }

  TimedMessage nextNote() {
    std::pop_heap(heads_.begin(), heads_.end(), laterHead);
    uint32_t track = heads_.back().track;
    // Popping before the push below keeps the heap within its reserved size.
    heads_.pop_back();
    const NoteRecord& note = parts_.notes[trackPosition_[track]++];
    if (trackPosition_[track] < parts_.noteTracks[track].end) {
      heads_.push_back({parts_.notes[trackPosition_[track]].start(), track});
      std::push_heap(heads_.begin(), heads_.end(), laterHead);
    }
    // The capacity is the most notes the file can hold at once; the check only guards it.
    if (releases_.size() < releases_.capacity()) {
      // A note at 1000 lasting 250 is released at 1250. One of zero length is released on its own
      // frame, ahead of that frame's remaining note-ons.
      releases_.push_back({note.start() + note.duration(), order_++, note.channel(), note.key()});
      std::push_heap(releases_.begin(), releases_.end(), laterRelease);
    }
    return {note.start(),
            {static_cast<uint8_t>(0x90 | note.channel()), note.key(), note.velocity()}};
  }

  const SongStore& song_;
  const SongParts& parts_;
  // Indexes into the whole note array, not offsets within a span; the slots follow noteTracks,
  // which leaves out tracks without notes.
  std::vector<uint32_t> trackPosition_;
  std::vector<Head> heads_;
  std::vector<Release> releases_;
  size_t setupPosition_ = 0;
  uint64_t order_ = 0;
};

}  // namespace

// The builder is fed in playing order, so the positions the chase index later lists are indexes
// into the setup array.
SongStore::SongStore(SongParts parts) : parts_(std::move(parts)) {
  ChaseIndexBuilder builder;
  for (size_t i = 0; i < parts_.setup.size(); ++i) builder.add(setupMessage(i).message);
  chase_ = builder.finish();
}

std::unique_ptr<Song::Cursor> SongStore::makeCursor() const {
  return std::make_unique<StoreCursor>(*this);
}

size_t SongStore::setupIndexAt(uint64_t frame) const {
  auto first = std::lower_bound(parts_.setup.begin(), parts_.setup.end(), frame,
                                [](const SetupEvent& e, uint64_t f) { return e.frame < f; });
  // Equals the setup count when nothing is left. With messages at 0, 0 and 480, frame 0 gives 0,
  // frame 1 gives 2 and frame 481 gives 3.
  return static_cast<size_t>(first - parts_.setup.begin());
}

TimedMessage SongStore::setupMessage(size_t index) const {
  const SetupEvent& event = parts_.setup[index];
  TimedMessage message{event.frame, {event.status, event.data1, event.data2}};
  if (event.status == 0xF0) {
    const SysexRef& ref = parts_.sysex[event.sysexIndex];
    // Points into the store's own blob, so the message is valid only as long as the store.
    message.message.sysex = parts_.sysexBytes.data() + ref.offset;
    message.message.sysexLength = ref.length;
  }
  return message;
}

void SongStore::visitSetupBefore(uint64_t frame, SetupThunk thunk, void* context) const {
  size_t end = setupIndexAt(frame);
  for (size_t i = 0; i < end; ++i) {
    TimedMessage message = setupMessage(i);
    thunk(context, message);
  }
}

}  // namespace brisola::sequencer

namespace brisola::sequencer {

// Stops at the index where seek(frame) starts, so chasing and then playing neither repeats nor
// misses a message on 'frame'. If the plan lists 3 and 17 with 'from' 64 and 'end' is 70, the
// thunk gets 3, 17, then 64 to 69.
void SongStore::visitChaseBefore(uint64_t frame, SetupThunk thunk, void* context) const {
  const size_t end = setupIndexAt(frame);
  const ChaseIndex::Plan plan = chase_.planBefore(end);
  for (size_t i = 0; i < plan.listedCount; ++i) {
    TimedMessage message = setupMessage(plan.listed[i]);
    thunk(context, message);
  }
  for (size_t i = plan.from; i < end; ++i) {
    TimedMessage message = setupMessage(i);
    thunk(context, message);
  }
}

}  // namespace brisola::sequencer
