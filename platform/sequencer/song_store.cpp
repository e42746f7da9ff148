/*
 * Plays back a stored song as one stream of timed messages, and hands out its setup messages by
 * index or by frame. The cursor merges three sources: one heap holds the next note of each track,
 * a second holds the releases of notes already handed out, and an index walks the sorted setup
 * list. Releases are queued as their note-ons go out, so after a seek there are none until the
 * next note. The cursor refers to the store and system exclusive messages point into its memory,
 * so the store must outlive both.
 */
#include "platform/sequencer/song_store.h"

#include <algorithm>

namespace brisola::sequencer {

namespace {

// Merges the tracks' notes, the pending releases and the setup messages in playing order.
class StoreCursor final : public Song::Cursor {
 public:
  // Makes all the room up front: a track has at most one head and releases stop at the capacity,
  // so neither heap grows during seek or next, which are noexcept.
  explicit StoreCursor(const SongStore& song) : m_song(song), m_parts(song.parts()) {
    m_trackPosition.resize(m_parts.noteTracks.size());
    m_heads.reserve(m_parts.noteTracks.size());
    m_releases.reserve(m_parts.releaseCapacity);
    seek(0);
  }

  void seek(uint64_t frame) noexcept override {
    // Notes that began before the new frame are not picked up again and their releases are
    // dropped, so a note sounding across a seek gets no note-off from here.
    m_releases.clear();
    m_heads.clear();
    m_setupPosition = m_song.setupIndexAt(frame);
    const NoteRecord* notes = m_parts.notes.get();
    for (size_t track = 0; track < m_parts.noteTracks.size(); ++track) {
      const NoteSpan& span = m_parts.noteTracks[track];
      const NoteRecord* first =
          std::lower_bound(notes + span.begin, notes + span.end, frame,
                           [](const NoteRecord& note, uint64_t f) { return note.start() < f; });
      m_trackPosition[track] = static_cast<uint32_t>(first - notes);
      if (first != notes + span.end)
        m_heads.push_back({first->start(), static_cast<uint32_t>(track)});
    }
    std::make_heap(m_heads.begin(), m_heads.end(), laterHead);
  }

  bool peek(uint64_t& frame) const noexcept override {
    Source source = nextSource();
    if (source == Source::None) return false;
    frame = source == Source::Release ? m_releases.front().frame
            : source == Source::Setup ? m_parts.setup[m_setupPosition].frame
                                      : m_heads.front().frame;
    return true;
  }

  TimedMessage next() noexcept override {
    switch (nextSource()) {
      case Source::Release: {
        Release release = m_releases.front();
        std::pop_heap(m_releases.begin(), m_releases.end(), laterRelease);
        m_releases.pop_back();
        return {release.frame, {static_cast<uint8_t>(0x80 | release.channel), release.key, 0}};
      }
      case Source::Setup:
        return m_song.setupMessage(m_setupPosition++);
      case Source::Note:
        return nextNote();
      case Source::None:
        break;
    }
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
  // The standard heap functions keep the greatest element in front, so comparing for "later" puts
  // the earliest there; on one frame the lower track goes first.
  static bool laterHead(const Head& a, const Head& b) {
    return a.frame != b.frame ? a.frame > b.frame : a.track > b.track;
  }
  static bool laterRelease(const Release& a, const Release& b) {
    return a.frame != b.frame ? a.frame > b.frame : a.order > b.order;
  }

  // On one frame, in FrameRank order: releases, the setup messages, note-ons.
  Source nextSource() const {
    uint64_t best = UINT64_MAX;
    Source source = Source::None;
    if (!m_heads.empty()) {
      best = m_heads.front().frame;
      source = Source::Note;
    }
    // The tests with <= let a later source win a tie: with all three waiting at frame 480, the
    // note is picked first, then replaced by the setup message, then by the release.
    if (m_setupPosition < m_parts.setup.size() && m_parts.setup[m_setupPosition].frame <= best) {
      best = m_parts.setup[m_setupPosition].frame;
      source = Source::Setup;
    }
    if (!m_releases.empty() && m_releases.front().frame <= best) source = Source::Release;
    return source;
  }

  TimedMessage nextNote() {
    std::pop_heap(m_heads.begin(), m_heads.end(), laterHead);
    uint32_t track = m_heads.back().track;
    m_heads.pop_back();
    const NoteRecord& note = m_parts.notes[m_trackPosition[track]++];
    if (m_trackPosition[track] < m_parts.noteTracks[track].end) {
      m_heads.push_back({m_parts.notes[m_trackPosition[track]].start(), track});
      std::push_heap(m_heads.begin(), m_heads.end(), laterHead);
    }
    // The capacity is the most notes the file can hold at once; the check only guards it.
    if (m_releases.size() < m_releases.capacity()) {
      // A note from frame 100 lasting 50 is released at 150. One of length 0 still sends its
      // note-on first, because its release is queued only now.
      m_releases.push_back({note.start() + note.duration(), m_order++, note.channel(), note.key()});
      std::push_heap(m_releases.begin(), m_releases.end(), laterRelease);
    }
    return {note.start(),
            {static_cast<uint8_t>(0x90 | note.channel()), note.key(), note.velocity()}};
  }

  const SongStore& m_song;
  const SongParts& m_parts;
  std::vector<uint32_t> m_trackPosition;
  std::vector<Head> m_heads;
  std::vector<Release> m_releases;
  size_t m_setupPosition = 0;
  uint64_t m_order = 0;
};

}  // namespace

std::unique_ptr<Song::Cursor> SongStore::makeCursor() const {
  return std::make_unique<StoreCursor>(*this);
}

// Index of the first setup event at or after the frame, or the list's size when there is none:
// with events at 0, 10, 10 and 20, frame 10 gives 1 and frame 21 gives 4. The search needs the
// list sorted by frame.
size_t SongStore::setupIndexAt(uint64_t frame) const {
  auto first = std::lower_bound(m_parts.setup.begin(), m_parts.setup.end(), frame,
                                [](const SetupEvent& e, uint64_t f) { return e.frame < f; });
  return static_cast<size_t>(first - m_parts.setup.begin());
}

TimedMessage SongStore::setupMessage(size_t index) const {
  const SetupEvent& event = m_parts.setup[index];
  TimedMessage message{event.frame, {event.status, event.data1, event.data2}};
  if (event.status == 0xF0) {
    const SysexRef& ref = m_parts.sysex[event.sysexIndex];
    message.message.sysex = m_parts.sysexBytes.data() + ref.offset;
    message.message.sysexLength = ref.length;
  }
  return message;
}

// Stops short of events on the frame itself; a cursor's seek starts with those, so the two
// together neither miss nor repeat one.
void SongStore::visitSetupBefore(uint64_t frame, SetupThunk thunk, void* context) const {
  size_t end = setupIndexAt(frame);
  for (size_t i = 0; i < end; ++i) {
    TimedMessage message = setupMessage(i);
    thunk(context, message);
  }
}

}  // namespace brisola::sequencer
