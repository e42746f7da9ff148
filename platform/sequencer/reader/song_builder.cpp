#include "platform/sequencer/reader/song_builder.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/sequencer/reader/smf_parser.h"
#include "platform/sequencer/reader/song_store.h"
#include "platform/sequencer/reader/tempo_map.h"

namespace brisola::sequencer {

namespace {

constexpr size_t kKeys = 16 * 128;

inline size_t keyIndex(uint8_t channel, uint8_t key) { return size_t{channel} << 7 | key; }

// Notes are merged in by the cursor (releases before, note-ons after every setup message of
// their frame); the setup array keeps the other ranks, in the file's order within each.
inline uint8_t rankOf(uint8_t status, uint8_t data1, uint8_t data2) {
  return static_cast<uint8_t>(frameRank(status, data1, data2));
}

struct TrackCensus {
  uint64_t notes = 0;
  uint64_t setup = 0;
  uint64_t sysexCount = 0;
  uint64_t sysexBytes = 0;
  uint32_t maxOpen = 0;
  TrackEnd end;
  std::vector<TempoChange> tempos;
};

// First pass: counts only.
class CensusSink {
 public:
  explicit CensusSink(TrackCensus& census) : census_(census) {
    std::memset(open_, 0, sizeof open_);
  }
  void noteOn(uint64_t, uint8_t channel, uint8_t key, uint8_t) {
    ++census_.notes;
    ++open_[keyIndex(channel, key)];
    if (++openNow_ > census_.maxOpen) census_.maxOpen = openNow_;
  }
  void noteOff(uint64_t, uint8_t channel, uint8_t key) {
    uint32_t& open = open_[keyIndex(channel, key)];
    if (open) {
      --open;
      --openNow_;
    }
  }
  void channelMessage(uint64_t, uint8_t, uint8_t, uint8_t) { ++census_.setup; }
  void sysexBegin(uint64_t) {
    ++census_.setup;
    ++census_.sysexCount;
  }
  void sysexAppend(const uint8_t*, size_t length) { census_.sysexBytes += length; }
  void tempo(uint64_t tick, uint32_t micros) { census_.tempos.push_back({tick, micros}); }
  void meta(uint64_t, uint8_t, const uint8_t*, size_t) {}

 private:
  TrackCensus& census_;
  uint32_t openNow_ = 0;
  uint32_t open_[kKeys];
};

// Hands the whole pages of a track's bytes that the second pass has gone past back to the
// system, a megabyte or more at a time: the song's notes take their place as they are stored.
class PageDiscarder {
 public:
  PageDiscarder(std::span<const uint8_t> track, SmfBytes bytes)
      : from_(bytes == SmfBytes::Discarded ? pageAbove(track.data()) : nullptr) {}

  void passed(const uint8_t* p) {
    if (from_ && p >= from_ + kStep) discardBelow(p);
  }
  // The end of the track: the rest of its whole pages go too.
  void passedAll(std::span<const uint8_t> track) {
    if (from_) discardBelow(track.data() + track.size());
  }

 private:
  static constexpr size_t kStep = 1 << 20;
  static uintptr_t pageSize() {
    static const auto size = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    return size;
  }
  static uint8_t* pageBelow(const uint8_t* p) {
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(p) & ~(pageSize() - 1));
  }
  static uint8_t* pageAbove(const uint8_t* p) { return pageBelow(p + pageSize() - 1); }

  void discardBelow(const uint8_t* p) {
    uint8_t* to = pageBelow(p);
    if (to <= from_) return;
    ::madvise(from_, static_cast<size_t>(to - from_), MADV_DONTNEED);
    from_ = to;
  }

  uint8_t* from_;  // the first page not handed back; null: the bytes are kept
};

// Where the loop points the song may carry stand, the first of each kind, as frames.
struct LoopMarks {
  std::optional<uint64_t> markerStart, markerEnd, start116, end117, start111;

  // Markers, then controllers 116 and 117, then controller 111 to the song's end.
  std::optional<LoopPoints> points(uint64_t lengthFrames) const {
    const auto loop = [&](std::optional<uint64_t> start,
                          std::optional<uint64_t> end) -> std::optional<LoopPoints> {
      if (!start) return std::nullopt;
      const uint64_t to = std::min(end.value_or(lengthFrames), lengthFrames);
      if (*start >= to) return std::nullopt;
      return LoopPoints{*start, to};
    };
    if (auto byMarkers = loop(markerStart, markerEnd)) return byMarkers;
    if (auto byControllers = loop(start116, end117)) return byControllers;
    return loop(start111, std::nullopt);
  }
};

// A marker's text is the word itself, in any case, blanks around it aside.
bool markerSays(const uint8_t* data, size_t length, const char* word) {
  while (length > 0 && (data[0] == ' ' || data[0] == '\t')) ++data, --length;
  while (length > 0 && (data[length - 1] == ' ' || data[length - 1] == '\t')) --length;
  const size_t wordLength = std::strlen(word);
  if (length != wordLength) return false;
  for (size_t i = 0; i < length; ++i)
    if (std::tolower(data[i]) != std::tolower(static_cast<unsigned char>(word[i]))) return false;
  return true;
}

// Second pass: stores notes and messages at their frames. While a note is sounding its
// duration field links it to the next sounding note of the same key (index + 1), so that a
// note-off finds the earliest unreleased note-on without any extra memory.
class StoreSink {
 public:
  StoreSink(SongParts& parts, const TimeBase& base, const TempoMap& map, uint32_t firstNote,
            PageDiscarder& discarder, LoopMarks& loop)
      : parts_(parts),
        base_(base),
        walker_(map),
        nextNote_(firstNote),
        discarder_(discarder),
        loop_(loop) {
    std::memset(head_, 0, sizeof head_);
    std::memset(tail_, 0, sizeof tail_);
  }

  void noteOn(uint64_t tick, uint8_t channel, uint8_t key, uint8_t velocity) {
    uint32_t index = nextNote_++;
    parts_.notes[index].set(frameAt(tick), 0, channel, key, velocity);
    size_t k = keyIndex(channel, key);
    if (tail_[k])
      parts_.notes[tail_[k] - 1].setDuration(index + 1);
    else
      head_[k] = index + 1;
    tail_[k] = index + 1;
    ++openNow_;
  }
  void noteOff(uint64_t tick, uint8_t channel, uint8_t key) {
    size_t k = keyIndex(channel, key);
    if (!head_[k]) return;
    NoteRecord& note = parts_.notes[head_[k] - 1];
    uint32_t next = static_cast<uint32_t>(note.duration());
    note.setDuration(frameAt(tick) - note.start());
    head_[k] = next;
    if (!next) tail_[k] = 0;
    --openNow_;
  }
  void channelMessage(uint64_t tick, uint8_t status, uint8_t data1, uint8_t data2) {
    const uint64_t frame = frameAt(tick);
    parts_.setup.push_back({frame, 0, status, data1, data2, rankOf(status, data1, data2)});
    if ((status & 0xF0) != 0xB0) return;
    std::optional<uint64_t>* mark = data1 == 111   ? &loop_.start111
                                    : data1 == 116 ? &loop_.start116
                                    : data1 == 117 ? &loop_.end117
                                                   : nullptr;
    if (mark && (!*mark || frame < **mark)) *mark = frame;
  }
  void sysexBegin(uint64_t tick) {
    uint32_t index = static_cast<uint32_t>(parts_.sysex.size());
    parts_.sysex.push_back({static_cast<uint32_t>(parts_.sysexBytes.size()), 0});
    parts_.setup.push_back({frameAt(tick), index, 0xF0, 0, 0, rankOf(0xF0, 0, 0)});
  }
  void sysexAppend(const uint8_t* bytes, size_t length) {
    parts_.sysexBytes.insert(parts_.sysexBytes.end(), bytes, bytes + length);
    parts_.sysex.back().length += static_cast<uint32_t>(length);
  }
  void tempo(uint64_t, uint32_t) {}
  void meta(uint64_t tick, uint8_t type, const uint8_t* data, size_t length) {
    constexpr uint8_t kMarker = 0x06;
    if (type != kMarker) return;
    std::optional<uint64_t>* mark = markerSays(data, length, "loopStart") ? &loop_.markerStart
                                    : markerSays(data, length, "loopEnd") ? &loop_.markerEnd
                                                                          : nullptr;
    const uint64_t frame = mark ? frameAt(tick) : 0;
    if (mark && (!*mark || frame < **mark)) *mark = frame;
  }
  void passed(const uint8_t* p) { discarder_.passed(p); }

  // Notes never released end with their track.
  void finish(uint64_t endTick) {
    if (!openNow_) return;
    uint64_t endFrame = frameAt(endTick);
    for (size_t k = 0; k < kKeys; ++k) {
      for (uint32_t h = head_[k]; h;) {
        NoteRecord& note = parts_.notes[h - 1];
        h = static_cast<uint32_t>(note.duration());
        note.setDuration(endFrame - note.start());
      }
    }
  }

 private:
  uint64_t frameAt(uint64_t tick) {
    if (tick != cachedTick_) {
      cachedTick_ = tick;
      cachedFrame_ = base_.frameAt(walker_.timeAt(tick));
    }
    return cachedFrame_;
  }

  SongParts& parts_;
  const TimeBase& base_;
  TempoMap::Walker walker_;
  uint32_t nextNote_;
  PageDiscarder& discarder_;
  LoopMarks& loop_;
  uint32_t openNow_ = 0;
  uint64_t cachedTick_ = UINT64_MAX;
  uint64_t cachedFrame_ = 0;
  uint32_t head_[kKeys];
  uint32_t tail_[kKeys];
};

bool setupOrder(const SetupEvent& a, const SetupEvent& b) {
  return a.frame != b.frame ? a.frame < b.frame : a.rank < b.rank;
}

// Puts the tracks' setup messages in playing order in place, where a stable sort would take a
// buffer of half their size: while sorting, each message's place in the file (in the system
// exclusive index field) breaks ties, and the system exclusive messages, which keep their
// order, get their index back after.
void sortSetup(std::vector<SetupEvent>& setup) {
  if (std::is_sorted(setup.begin(), setup.end(), setupOrder)) return;
  for (size_t i = 0; i < setup.size(); ++i) setup[i].sysexIndex = static_cast<uint32_t>(i);
  std::sort(setup.begin(), setup.end(), [](const SetupEvent& a, const SetupEvent& b) {
    return setupOrder(a, b) || (!setupOrder(b, a) && a.sysexIndex < b.sysexIndex);
  });
  std::vector<uint32_t> places;
  for (const SetupEvent& event : setup)
    if (event.status == 0xF0) places.push_back(event.sysexIndex);
  std::sort(places.begin(), places.end());
  for (SetupEvent& event : setup) {
    if (event.status == 0xF0)
      event.sysexIndex = static_cast<uint32_t>(
          std::lower_bound(places.begin(), places.end(), event.sysexIndex) - places.begin());
    else
      event.sysexIndex = 0;
  }
}

}  // namespace

ReadResult buildSong(std::span<const uint8_t> smf, uint64_t baseOffset, SmfBytes bytes) {
  ReadResult result;
  SmfLayout layout;
  result.error = readLayout(smf, baseOffset, layout);
  if (result.error.category != ReadErrorCategory::None) return result;
  const size_t trackCount = layout.tracks.size();
  const bool sequential = layout.format == 2;
  const bool usesTempo = layout.timeBase.usesTempo();

  std::vector<TrackCensus> census(trackCount);
  uint64_t totalNotes = 0, totalSetup = 0, totalSysex = 0, totalSysexBytes = 0, capacity = 0;
  uint32_t faults = 0;
  bool anyEvent = false;
  for (size_t t = 0; t < trackCount; ++t) {
    CensusSink sink(census[t]);
    census[t].end = decodeTrack(layout.tracks[t].bytes, sink);
    totalNotes += census[t].notes;
    totalSetup += census[t].setup;
    totalSysex += census[t].sysexCount;
    totalSysexBytes += census[t].sysexBytes;
    capacity += census[t].maxOpen;
    faults += census[t].end.damaged + layout.tracks[t].cutShort;
    anyEvent = anyEvent || census[t].end.anyEvent;
  }
  // A song of meta events alone, or of ends of track, is a silence as long as its tracks; one
  // in which not a single event can be read is no song.
  if (!anyEvent) {
    const uint64_t firstTrack =
        baseOffset + static_cast<uint64_t>(layout.tracks.front().bytes.data() - smf.data());
    result.error = {ReadErrorCategory::BadTrack, firstTrack,
                    trackCount == 1 ? "Not one event can be read from the MIDI file's track: it "
                                      "is empty or damaged before its first event."
                                    : "Not one event can be read from the MIDI file's " +
                                          std::to_string(trackCount) +
                                          " tracks: each is empty or damaged before its "
                                          "first event."};
    return result;
  }
  if (totalNotes >= UINT32_MAX || totalSysexBytes >= UINT32_MAX || totalSetup >= UINT32_MAX) {
    result.error = {ReadErrorCategory::TooLarge, baseOffset,
                    "The MIDI file holds too many events."};
    return result;
  }

  // Tempo: formats 0 and 1 share one map made from every track's tempo changes (by tick, then
  // track order); each format 2 track has its own and starts where the previous one ended.
  std::vector<TempoMap> maps;
  std::vector<uint128> endTimes(trackCount);
  uint128 songEnd = 0;
  if (sequential) {
    maps.reserve(trackCount);
    for (size_t t = 0; t < trackCount; ++t) {
      maps.emplace_back(census[t].tempos, usesTempo, songEnd);
      songEnd = endTimes[t] = maps.back().timeAt(census[t].end.tick);
    }
  } else {
    std::vector<TempoChange> all;
    for (TrackCensus& c : census) all.insert(all.end(), c.tempos.begin(), c.tempos.end());
    std::stable_sort(all.begin(), all.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    maps.emplace_back(all, usesTempo, 0);
    for (size_t t = 0; t < trackCount; ++t) {
      endTimes[t] = maps[0].timeAt(census[t].end.tick);
      songEnd = std::max(songEnd, endTimes[t]);
    }
  }
  const uint128 lengthMs = layout.timeBase.msAt(songEnd);
  if (lengthMs > uint128{std::numeric_limits<int32_t>::max()}) {
    result.error = {ReadErrorCategory::TooLong, baseOffset,
                    "The song would last longer than 24.8 days, more than the player can count."};
    return result;
  }

  SongParts parts;
  parts.notes.reset(new NoteRecord[totalNotes]);
  parts.noteCount = totalNotes;
  parts.setup.reserve(totalSetup);
  parts.sysex.reserve(totalSysex);
  parts.sysexBytes.reserve(totalSysexBytes);
  uint32_t firstNote = 0;
  LoopMarks loop;
  for (size_t t = 0; t < trackCount; ++t) {
    PageDiscarder discarder(layout.tracks[t].bytes, bytes);
    StoreSink sink(parts, layout.timeBase, maps[sequential ? t : 0], firstNote, discarder, loop);
    TrackEnd end = decodeTrack(layout.tracks[t].bytes, sink);
    discarder.passedAll(layout.tracks[t].bytes);
    sink.finish(end.tick);
    if (census[t].notes)
      parts.noteTracks.push_back({firstNote, firstNote + static_cast<uint32_t>(census[t].notes)});
    firstNote += static_cast<uint32_t>(census[t].notes);
  }
  sortSetup(parts.setup);

  parts.releaseCapacity = static_cast<uint32_t>(std::min<uint64_t>(capacity, UINT32_MAX));
  parts.lengthFrames = layout.timeBase.frameAt(songEnd);
  parts.loopPoints = loop.points(parts.lengthFrames);
  parts.lengthMs = static_cast<uint32_t>(lengthMs);
  parts.trackCount = static_cast<uint32_t>(trackCount);
  parts.toleratedFaults = faults;
  result.song = std::make_shared<SongStore>(std::move(parts));
  return result;
}

}  // namespace brisola::sequencer
