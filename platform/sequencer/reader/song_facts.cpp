/*
 * Decodes a song's tracks into raw events at their ticks, turns the ticks into milliseconds
 * through tempo maps, and derives from them the titles, signatures, words and channel details
 * shown to people. A sink fills one record per track, and the later steps read those records and
 * keep pointers into them, so the records stay in place until the facts are finished. Changes are
 * put in time order before they are added, because the lists drop repeats by looking at their last
 * entry alone. The lookups by moment at the end rely on that order for their binary searches.
 */
#include "platform/sequencer/reader/song_facts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <new>
#include <optional>

#include "platform/kernel/ascii_case.h"
#include "platform/kernel/blanks.h"
#include "platform/kernel/regular_file.h"
#include "platform/sequencer/reader/riff.h"
#include "platform/sequencer/reader/smf_parser.h"
#include "platform/sequencer/reader/song_reader.h"
#include "platform/sequencer/reader/song_text.h"
#include "platform/sequencer/reader/synth_state_model.h"
#include "platform/sequencer/reader/tempo_map.h"

namespace brisola::sequencer {

namespace {

constexpr uint8_t kText = 0x01, kCopyright = 0x02, kTrackName = 0x03, kLyric = 0x05,
                  kTimeSignature = 0x58, kKeySignature = 0x59;

// A karaoke file's words track holds this many text events at least, where no header says
// what it is: fewer are a file's notes, not words.
constexpr size_t kFewestUnmarkedWords = 8;
// Words that mark no lines are cut after a word where the line reaches this many bytes, or
// where this long a pause comes before the next syllable.
constexpr size_t kLongestLineBytes = 40;
// Measured from the start of one syllable to the start of the next, since a syllable carries no
// end.
constexpr uint32_t kLinePauseMs = 2000;

// The bytes stay undecoded here, because marks such as '@' and '\' are tested on them first. The
// words are later passed on as pointers to these records, so a track's list must not change after
// decoding.
struct RawMeta {
  uint64_t tick = 0;
  uint8_t type = 0;
  std::string bytes;
};

// Channel messages and system exclusives share one list, which keeps their order within the track.
// A system exclusive is held by index, as a pointer into Track::sysex would dangle when that
// vector grows.
struct RawSetup {
  uint64_t tick = 0;
  uint8_t status = 0, data1 = 0, data2 = 0;
  size_t sysex = 0;  // the index in Track::sysex, for 0xF0
};

// Where a channel's notes sound, in a track's ticks.
struct TickSpan {
  uint64_t from = 0, to = 0;
};

// 'spans' sorted by start and their overlaps joined.
void join(std::vector<TickSpan>& spans) {
  std::sort(spans.begin(), spans.end(),
            [](const TickSpan& a, const TickSpan& b) { return a.from < b.from; });
  // Joins in place: 'kept' never passes the span being read, so no unread span is overwritten.
  // Spans 0-10, 5-20, 20-30 and 40-50 become 0-30 and 40-50; those that merely touch are joined
  // too.
  size_t kept = 0;
  for (const TickSpan& span : spans) {
    if (kept > 0 && span.from <= spans[kept - 1].to) {
      spans[kept - 1].to = std::max(spans[kept - 1].to, span.to);
    } else {
      spans[kept++] = span;
    }
  }
  spans.resize(kept);
}

// A channel's sounding spans as its notes end, joined as they grow, so that a song of many
// notes struck together keeps few.
class SpanList {
 public:
  void add(uint64_t from, uint64_t to) {
    spans_.push_back({from, to});
    // Waiting until the list has doubled, and grown by 1024 more, keeps the sorting from being
    // repeated for each note. The first join comes at 1024 spans; if it leaves 10, the next comes
    // at 1044.
    if (spans_.size() >= 2 * joined_ + 1024) {
      join(spans_);
      joined_ = spans_.size();
    }
  }
  // Returns the list's own storage, sorted in place, so a later add may invalidate what the caller
  // holds.
  std::vector<TickSpan>& joined() {
    join(spans_);
    return spans_;
  }

 private:
  std::vector<TickSpan> spans_;
  // How many spans the last join made by add left over; it sets the size at which the next is due.
  size_t joined_ = 0;
};

struct Track {
  std::vector<RawMeta> metas;
  std::vector<TempoChange> tempos;
  std::vector<RawSetup> setup;
  std::vector<std::string> sysex;
  std::array<SpanList, kMidiChannels> notes;
  std::array<uint32_t, kMidiChannels> notesOn{};  // notes per channel
  // Set by any channel message, a release without a note included, so a channel can be in use and
  // never sound.
  std::array<bool, kMidiChannels> uses{};
  TrackEnd end;
};

// Collects what the facts need of one track, at its ticks.
class FactsSink {
 public:
  // Holds a reference, so the track must outlive the sink. Call finish once, after the track is
  // decoded, or notes still held leave no span.
  explicit FactsSink(Track& track) : track_(track) {}

  void noteOn(uint64_t tick, uint8_t channel, uint8_t key, uint8_t) {
    track_.uses[channel] = true;
    ++track_.notesOn[channel];
    Open& open = open_[channel * 128 + key];
    // Strikes of a key already sounding are counted and keep the first start. On at 0, on at 10,
    // off at 20 and off at 30 give the single span 0-30.
    if (open.count++ == 0) open.since = tick;
  }
  void noteOff(uint64_t tick, uint8_t channel, uint8_t key) {
    track_.uses[channel] = true;
    Open& open = open_[channel * 128 + key];
    // A release with no open note is dropped; counting it would wrap the unsigned count and leave
    // the key open until the track's end.
    if (open.count == 0) return;
    if (--open.count == 0) track_.notes[channel].add(open.since, tick);
  }
  void channelMessage(uint64_t tick, uint8_t status, uint8_t data1, uint8_t data2) {
    track_.uses[status & 0x0F] = true;
    track_.setup.push_back({tick, status, data1, data2, 0});
  }
  void sysexBegin(uint64_t tick) {
    // The size before the new string is added is that string's index, so this line must come
    // before the emplace_back.
    track_.setup.push_back({tick, 0xF0, 0, 0, track_.sysex.size()});
    track_.sysex.emplace_back();
  }
  void sysexAppend(const uint8_t* data, size_t length) {
    // Data may come in several pieces, each added to the newest message; sysexBegin must have been
    // called first, as back() needs an element.
    track_.sysex.back().append(reinterpret_cast<const char*>(data), length);
  }
  void tempo(uint64_t tick, uint32_t micros) { track_.tempos.push_back({tick, micros}); }
  void meta(uint64_t tick, uint8_t type, const uint8_t* data, size_t length) {
    // Other meta events are dropped here, so their data is never copied.
    if (type == kText || type == kCopyright || type == kTrackName || type == kLyric ||
        type == kTimeSignature || type == kKeySignature)
      track_.metas.push_back(
          {tick, type, std::string(reinterpret_cast<const char*>(data), length)});
  }

  // Notes never released end with their track.
  void finish(uint64_t endTick) {
    // Dividing the index by 128 gives back the channel from channel * 128 + key. A key struck
    // several times and never released gives one span, from its first strike.
    for (size_t i = 0; i < open_.size(); ++i)
      if (open_[i].count) track_.notes[i / 128].add(open_[i].since, endTick);
  }

 private:
  struct Open {
    uint32_t count = 0;
    uint64_t since = 0;
  };
  Track& track_;
  std::array<Open, kMidiChannels * 128> open_{};
};

// 'micros' is the length of a quarter note. 500000 gives "120 BPM"; 700000 gives 85.714...,
// rounded to "85.7 BPM". %g leaves out a trailing ".0".
std::string tempoText(uint32_t micros) {
  const double bpm = std::round(60e6 / micros * 10) / 10;
  char text[32];
  std::snprintf(text, sizeof text, "%g BPM", bpm);
  return text;
}

std::string timeSignatureText(const std::string& data) {
  // The second byte is a power of two, so bytes 6 and 3 read "6/8". Data too short, or a lower
  // figure above 64, gives an empty text, which addChange ignores.
  if (data.size() < 2 || static_cast<uint8_t>(data[1]) > 6) return {};
  return std::to_string(static_cast<uint8_t>(data[0])) + "/" +
         std::to_string(1 << static_cast<uint8_t>(data[1]));
}

std::string keySignatureText(const std::string& data) {
  if (data.size() < 2) return {};
  // The count is a signed byte, with flats negative: 0xFD is -3, which gives index 4 below, E♭
  // major or C minor.
  const int sharps = static_cast<int8_t>(data[0]);
  const int minor = static_cast<uint8_t>(data[1]);
  if (sharps < -7 || sharps > 7 || minor > 1) return {};
  static constexpr const char* kMajor[] = {"C♭", "G♭", "D♭", "A♭", "E♭", "B♭", "F", "C",
                                           "G",  "D",  "A",  "E",  "B",  "F♯", "C♯"};
  static constexpr const char* kMinor[] = {"A♭", "E♭", "B♭", "F",  "C",  "G",  "D", "A",
                                           "E",  "B",  "F♯", "C♯", "G♯", "D♯", "A♯"};
  return std::string(minor ? kMinor[sharps + 7] : kMajor[sharps + 7]) +
         (minor ? " minor" : " major");
}

// Adds 'text' at 'ms' unless it says what is in force already; of several on one moment the
// last holds.
void addChange(std::vector<TimedText>& changes, uint32_t ms, std::string text) {
  if (text.empty()) return;
  // Removing the entry of the same moment comes before the comparison, so that the new text is
  // compared with what held earlier. With 120 BPM at 0 and 90 BPM at 500, another 120 BPM at 500
  // removes the 90 and adds nothing. Calls must come in time order.
  if (!changes.empty() && changes.back().ms == ms) changes.pop_back();
  if (!changes.empty() && changes.back().text == text) return;
  changes.push_back({ms, std::move(text)});
}

// Follows the channels' banks and drum flags as the synth does, and notes each instrument a
// program change selects.
class InstrumentScan final : public StateEffects {
 public:
  // Gives each channel its power-on instrument at 0, so no channel's list is empty once a scan
  // exists.
  explicit InstrumentScan(std::array<ChannelFacts, kMidiChannels>& channels) : channels_(channels) {
    for (int c = 0; c < kMidiChannels; ++c) powerOn(c, 0);
  }
  void message(uint32_t ms, const MidiMessage& message) {
    // Set before the model runs, because its calls back to reset and selectPreset carry no time.
    ms_ = ms;
    model_.apply(message, *this);
  }
  // Reads and writes reported by the model select no instrument, so they are ignored.
  void read(uint32_t) override {}
  void write(uint32_t, uint32_t) override {}
  // A reset puts each channel back to its power-on instrument at the current moment; add drops it
  // where that instrument is in force already.
  void reset() override {
    for (int c = 0; c < kMidiChannels; ++c) powerOn(c, ms_);
  }
  void selectPreset(int channel, int bank, int program) override {
    add(channel, {ms_, bank, program});
  }

 private:
  void powerOn(int channel, uint32_t ms) {
    add(channel, {ms, channel == kDrumChannel ? kDrumBank : 0, 0});
  }
  void add(int channel, Instrument instrument) {
    std::vector<Instrument>& list = channels_[static_cast<size_t>(channel)].instruments;
    // The last selection of a moment holds, as in addChange. A program change at 0 therefore
    // replaces the power-on entry, and one that selects the instrument already in force leaves no
    // entry.
    if (!list.empty() && list.back().ms == instrument.ms) list.pop_back();
    if (!list.empty() && list.back().bank == instrument.bank &&
        list.back().program == instrument.program)
      return;
    list.push_back(instrument);
  }

  SynthStateModel model_;
  std::array<ChannelFacts, kMidiChannels>& channels_;
  uint32_t ms_ = 0;
};

// The words of the song: its lyric events, on the one track that carries most of them; else,
// in a karaoke file, the text events of its words track. 'karaoke' says which were taken.
std::vector<std::pair<size_t, const RawMeta*>> wordEvents(const std::vector<Track>& tracks,
                                                          bool& karaoke) {
  karaoke = false;
  // Finds the track with the most matching events; on a tie the earlier track wins. With no match
  // it returns track 0 and a count of 0, so the count must be checked before the index is used.
  auto mostOf = [&](auto&& counts) {
    size_t best = 0, most = 0;
    for (size_t t = 0; t < tracks.size(); ++t) {
      size_t n = 0;
      for (const RawMeta& meta : tracks[t].metas) n += counts(meta);
      if (n > most) {
        most = n;
        best = t;
      }
    }
    return std::make_pair(best, most);
  };
  std::vector<std::pair<size_t, const RawMeta*>> words;
  auto [lyricTrack, lyrics] = mostOf([](const RawMeta& m) { return m.type == kLyric; });
  // A single lyric event is enough to prefer lyrics over text events.
  if (lyrics > 0) {
    for (const RawMeta& meta : tracks[lyricTrack].metas)
      if (meta.type == kLyric) words.emplace_back(lyricTrack, &meta);
    return words;
  }
  // Text that begins with '@' is a karaoke header, not something sung.
  auto isWord = [](const RawMeta& m) { return m.type == kText && !m.bytes.starts_with('@'); };
  auto [textTrack, texts] = mostOf(isWord);
  // The mark may be on any track, not just the one with the most text: a text event that begins
  // with "@K", or a track named "Words" in any case and with blanks around it.
  bool marked = false;
  for (const Track& track : tracks) {
    for (const RawMeta& meta : track.metas) {
      marked =
          marked || (meta.type == kText && meta.bytes.starts_with("@K")) ||
          (meta.type == kTrackName && kernel::equalsNoCase(kernel::trimmed(meta.bytes), "Words"));
    }
  }
  // Without a mark, 7 text events count as notes and 8 as words.
  if (texts == 0 || (!marked && texts < kFewestUnmarkedWords)) return words;
  karaoke = true;
  // The words begin with their first verse or line: text before it is the file's notes.
  const std::vector<RawMeta>& metas = tracks[textTrack].metas;
  auto first = std::find_if(metas.begin(), metas.end(), [&](const RawMeta& m) {
    return isWord(m) && (m.bytes.starts_with('\\') || m.bytes.starts_with('/'));
  });
  // Where no verse or line mark is found, the words are taken from the track's start.
  if (first == metas.end()) first = metas.begin();
  for (auto meta = first; meta != metas.end(); ++meta)
    if (isWord(*meta)) words.emplace_back(textTrack, &*meta);
  return words;
}

// Lays the syllables out in lines: a syllable that begins with '\' begins a verse, one that
// begins with '/' a line (the karaoke files' marks), and a line break in a syllable ends its
// line (the lyric events' way). Words that mark no lines are cut into lines at a word's end,
// after a pause or where a line grows long.
std::vector<LyricLine> layOut(const std::vector<TimedText>& syllables) {
  std::vector<LyricLine> lines;
  // A break is only noted here and takes effect at the next piece that has text, so a syllable
  // holding nothing but a mark or a line break makes no empty line.
  bool breakLine = true, breakVerse = false;
  size_t lineBytes = 0;
  uint32_t lastMs = 0;
  bool wordEnded = false;
  for (const TimedText& syllable : syllables) {
    std::string text = syllable.text;
    // Made for each syllable, whether the words mark their lines or not. A line of 41 bytes that
    // ends in "mid" goes on, since no blank has ended the word; once it ends in "night ", the next
    // syllable starts a new line.
    if (wordEnded && (lineBytes >= kLongestLineBytes || syllable.ms >= lastMs + kLinePauseMs))
      breakLine = true;
    if (text.starts_with('\\')) {
      breakLine = breakVerse = true;
      text.erase(0, 1);
    } else if (text.starts_with('/')) {
      breakLine = true;
      text.erase(0, 1);
    }
    size_t start = 0;
    // One syllable may span several lines, and its pieces share its moment. In "la\r\nlo" the
    // break is found at 2, the pair moves 'end' to 3, and the next piece starts at 4.
    while (start <= text.size()) {
      size_t end = text.find_first_of("\r\n", start);
      const std::string piece = text.substr(start, end == std::string::npos ? end : end - start);
      if (!piece.empty()) {
        if (breakLine || lines.empty()) {
          lines.emplace_back();
          // The size already counts the new line, so the song's first line never starts a
          // paragraph.
          lines.back().startsParagraph = breakVerse && lines.size() > 1;
          breakLine = breakVerse = false;
          lineBytes = 0;
        }
        lines.back().syllables.push_back({syllable.ms, piece});
        lineBytes += piece.size();
        lastMs = syllable.ms;
        wordEnded = piece.back() == ' ' || piece.back() == '\t';
      }
      if (end == std::string::npos) break;
      // Two breaks in a row end a verse; "\r\n" is one break.
      if (breakLine && !lines.empty()) breakVerse = true;
      breakLine = true;
      if (text.compare(end, 2, "\r\n") == 0) ++end;
      start = end + 1;
    }
  }
  return lines;
}

// Needed after SpanList has joined each track's spans: tracks can share a channel, and lengthening
// short notes makes neighbours overlap. Notes at 0-20 and 60-80 become 0-100 and 60-160, then
// 0-160.
std::vector<SoundingSpan> merged(std::vector<SoundingSpan> spans) {
  std::sort(spans.begin(), spans.end(),
            [](const SoundingSpan& a, const SoundingSpan& b) { return a.fromMs < b.fromMs; });
  std::vector<SoundingSpan> result;
  for (const SoundingSpan& span : spans) {
    if (!result.empty() && span.fromMs <= result.back().toMs) {
      result.back().toMs = std::max(result.back().toMs, span.toMs);
    } else {
      result.push_back(span);
    }
  }
  return result;
}

SongFacts factsOf(std::span<const uint8_t> smf) {
  SongFacts facts;
  SmfLayout layout;
  if (readLayout(smf, 0, layout).category != ReadErrorCategory::None) return facts;
  // Sized once and never resized, since the words and the system exclusive messages below point
  // into these records.
  std::vector<Track> tracks(layout.tracks.size());
  for (size_t t = 0; t < tracks.size(); ++t) {
    FactsSink sink(tracks[t]);
    tracks[t].end = decodeTrack(layout.tracks[t].bytes, sink);
    // Closes the notes still held at the tick where decoding ended, before anything reads the
    // spans.
    sink.finish(tracks[t].end.tick);
  }

  // The tempo maps as the song's builder makes them.
  const bool sequential = layout.format == 2;
  const TimeBase& base = layout.timeBase;
  std::vector<TempoMap> maps;
  uint128 songEnd = 0;
  // The tracks of format 2 play one after another, so each has its own tempo map, which starts
  // where the track before it ended. In the other formats the tracks run together, share one map
  // made of the tempos of all tracks, and the song ends with the longest.
  if (sequential) {
    for (const Track& track : tracks) {
      maps.emplace_back(track.tempos, base.usesTempo(), songEnd);
      songEnd = maps.back().timeAt(track.end.tick);
    }
  } else {
    std::vector<TempoChange> all;
    for (const Track& track : tracks)
      all.insert(all.end(), track.tempos.begin(), track.tempos.end());
    // Stable, so that tempos on one tick stay in track order.
    std::stable_sort(all.begin(), all.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    maps.emplace_back(all, base.usesTempo(), 0);
    for (const Track& track : tracks) songEnd = std::max(songEnd, maps[0].timeAt(track.end.tick));
  }
  auto timeOf = [&](size_t track, uint64_t tick) {
    return maps[sequential ? track : 0].timeAt(tick);
  };
  auto msOf = [&](size_t track, uint64_t tick) {
    const uint128 ms = base.msAt(timeOf(track, tick));
    // A time too large for 32 bits is held at the largest value instead of wrapping back to the
    // song's start.
    return static_cast<uint32_t>(std::min<uint128>(ms, UINT32_MAX));
  };
  facts.lengthMs = static_cast<uint32_t>(std::min<uint128>(base.msAt(songEnd), UINT32_MAX));

  // Signatures, tempos, title and copyright, in the order they come into force.
  struct Change {
    // The full time is kept for sorting, so changes that fall in the same millisecond still come
    // in their true order. A null 'meta' marks a tempo change.
    uint128 time;
    size_t track;
    const RawMeta* meta;
    uint32_t tempo;
  };
  std::vector<Change> changes;
  for (size_t t = 0; t < tracks.size(); ++t) {
    for (const TempoChange& tempo : tracks[t].tempos)
      changes.push_back({timeOf(t, tempo.tick), t, nullptr, tempo.microsPerQuarter});
    for (const RawMeta& meta : tracks[t].metas)
      changes.push_back({timeOf(t, meta.tick), t, &meta, 0});
  }
  std::stable_sort(changes.begin(), changes.end(),
                   [](const Change& a, const Change& b) { return a.time < b.time; });
  // The default tempo holds until the song sets one; a tempo at 0 replaces this entry through
  // addChange. A time base that does not use tempo gets no tempo texts.
  if (base.usesTempo()) facts.tempos.push_back({0, tempoText(kDefaultTempo)});
  for (const Change& change : changes) {
    const uint32_t ms =
        static_cast<uint32_t>(std::min<uint128>(base.msAt(change.time), UINT32_MAX));
    if (!change.meta) {
      if (base.usesTempo()) addChange(facts.tempos, ms, tempoText(change.tempo));
      continue;
    }
    const RawMeta& meta = *change.meta;
    if (meta.type == kTimeSignature)
      addChange(facts.timeSignatures, ms, timeSignatureText(meta.bytes));
    if (meta.type == kKeySignature)
      addChange(facts.keySignatures, ms, keySignatureText(meta.bytes));
    // Takes the earliest notice that decodes to some text.
    if (meta.type == kCopyright && facts.copyright.empty()) facts.copyright = songText(meta.bytes);
  }
  if (!tracks.empty()) {
    for (const RawMeta& meta : tracks[0].metas) {
      if (meta.type == kTrackName) {
        facts.title = songText(meta.bytes);
        break;
      }
    }
  }

  // The words, and a karaoke file's headers.
  bool karaoke = false;
  const auto words = wordEvents(tracks, karaoke);
  std::vector<std::string> pieces;
  for (const auto& [track, meta] : words) pieces.push_back(meta->bytes);
  // Decoded in one call; the result is read by index below, so it must hold one text per piece, in
  // the same order.
  const std::vector<std::string> decoded = songTexts(pieces);
  std::vector<TimedText> syllables;
  for (size_t i = 0; i < words.size(); ++i)
    syllables.push_back({msOf(words[i].first, words[i].second->tick), decoded[i]});
  facts.lyrics = layOut(syllables);
  if (karaoke) {
    // Some karaoke files put their title header in the first track's name.
    if (facts.title.starts_with("@T"))
      facts.title = songText(std::string_view(facts.title).substr(2));
    // Headers are read track by track, not by time. "@TSong", "@TArtist" and "@IMaker" give the
    // title "Song" and the information "Artist" and "Maker". A header with no text is skipped, so
    // an empty @T does not take the title's place.
    bool titled = false;
    for (const Track& track : tracks) {
      for (const RawMeta& meta : track.metas) {
        if (meta.type != kText || meta.bytes.size() < 2 || meta.bytes[0] != '@') continue;
        const std::string text = songText(std::string_view(meta.bytes).substr(2));
        if (text.empty()) continue;
        if (meta.bytes[1] == 'T' && !titled) {  // the first title header names the song
          facts.title = text;
          titled = true;
        } else if (meta.bytes[1] == 'T' || meta.bytes[1] == 'I') {
          facts.information.push_back(text);
        }
      }
    }
  }

  // The channels: who uses them, what they play and when they sound.
  struct Setup {
    uint128 time;
    uint32_t ms;
    FrameRank rank;
    MidiMessage message;
  };
  std::vector<Setup> setup;
  std::array<std::vector<SoundingSpan>, kMidiChannels> spans;
  for (size_t t = 0; t < tracks.size(); ++t) {
    Track& track = tracks[t];
    for (const RawSetup& raw : track.setup) {
      MidiMessage message{raw.status, raw.data1, raw.data2};
      if (raw.status == 0xF0) {
        // Points into the track's own strings, which must stay unchanged until the scan below has
        // run.
        message.sysex = reinterpret_cast<const uint8_t*>(track.sysex[raw.sysex].data());
        message.sysexLength = static_cast<uint32_t>(track.sysex[raw.sysex].size());
      }
      setup.push_back({timeOf(t, raw.tick), msOf(t, raw.tick), frameRank(message), message});
    }
    for (int c = 0; c < kMidiChannels; ++c) {
      for (const TickSpan& span : track.notes[static_cast<size_t>(c)].joined()) {
        const uint32_t from = msOf(t, span.from);
        // A note from 1000 to 1030 is shown until 1100.
        const uint32_t to = std::max(msOf(t, span.to), from + kShortestLightMs);
        spans[static_cast<size_t>(c)].push_back({from, to});
      }
    }
  }
  // Messages at one time are ordered by rank, and those of equal rank keep track order. The scan
  // depends on this order, as a bank or reset message changes what a later program change selects.
  std::stable_sort(setup.begin(), setup.end(), [](const Setup& a, const Setup& b) {
    return a.time != b.time ? a.time < b.time : a.rank < b.rank;
  });
  InstrumentScan scan(facts.channels);
  for (const Setup& message : setup) scan.message(message.ms, message.message);
  for (int c = 0; c < kMidiChannels; ++c) {
    ChannelFacts& channel = facts.channels[static_cast<size_t>(c)];
    channel.sounding = merged(std::move(spans[static_cast<size_t>(c)]));
    std::optional<size_t> player, first;
    for (size_t t = 0; t < tracks.size(); ++t) {
      if (!tracks[t].uses[c]) continue;
      if (!first) first = t;
      // The track with the most notes names the channel, the earlier one on a tie. A track without
      // notes cannot win, so if track 0 sends just a program change and track 1 plays 50 notes,
      // track 1 gives the name; with no notes anywhere, track 0 does.
      if (tracks[t].notesOn[c] > (player ? tracks[*player].notesOn[c] : 0)) player = t;
    }
    channel.used = first.has_value();
    const std::optional<size_t> named = player ? player : first;
    // An unused channel keeps an empty name but still has its power-on instrument.
    if (!named) continue;
    for (const RawMeta& meta : tracks[*named].metas) {
      if (meta.type == kTrackName) {
        channel.trackName = songText(meta.bytes);
        break;
      }
    }
  }
  return facts;
}

}  // namespace

std::string LyricLine::text() const {
  std::string line;
  for (const TimedText& syllable : syllables) line += syllable.text;
  return line;
}

Instrument ChannelFacts::instrumentAt(uint32_t ms) const {
  // Finds the first entry later than 'ms'; the one before it is in force. With entries at 0 and
  // 500, 499 gives the first and 500 the second.
  auto after = std::upper_bound(instruments.begin(), instruments.end(), ms,
                                [](uint32_t at, const Instrument& i) { return at < i.ms; });
  // A moment before the first entry gets that entry, and an empty list, as in facts of an
  // unreadable song, gives bank 0, program 0.
  if (after == instruments.begin()) return instruments.empty() ? Instrument{} : instruments.front();
  return *(after - 1);
}

bool ChannelFacts::soundingAt(uint32_t ms) const {
  auto after = std::upper_bound(sounding.begin(), sounding.end(), ms,
                                [](uint32_t at, const SoundingSpan& s) { return at < s.fromMs; });
  // The spans are sorted and apart, so just the last one that starts by 'ms' can cover it. A span
  // 100-200 sounds at 199 and no longer at 200.
  return after != sounding.begin() && ms < (after - 1)->toMs;
}

std::string SongFacts::at(const std::vector<TimedText>& texts, uint32_t ms) {
  auto after = std::upper_bound(texts.begin(), texts.end(), ms,
                                [](uint32_t at, const TimedText& t) { return at < t.ms; });
  return after == texts.begin() ? std::string() : (after - 1)->text;
}

std::string SongFacts::lyricsText() const {
  std::string text;
  for (const LyricLine& line : lyrics) {
    // The separator goes before a line, so the text neither begins nor ends with one.
    if (!text.empty()) text += line.startsParagraph ? "\n\n" : "\n";
    text += line.text();
  }
  return text;
}

// The result points into 'lyrics', which must outlive it unchanged. Each line needs at least one
// syllable, as the search reads its first; layOut opens a line only when it has a piece to put
// there.
LyricPlace lyricPlaceAt(const std::vector<LyricLine>& lyrics, uint32_t ms) {
  LyricPlace place;
  if (lyrics.empty()) return place;
  // The last line whose first syllable has come.
  auto after =
      std::upper_bound(lyrics.begin(), lyrics.end(), ms,
                       [](uint32_t at, const LyricLine& l) { return at < l.syllables.front().ms; });
  const auto line = after == lyrics.begin() ? lyrics.begin() : after - 1;
  place.line = &*line;
  // Each comparison adds 0 or 1, so the count is 0 before the first syllable and includes one that
  // starts exactly at 'ms'.
  for (const TimedText& syllable : line->syllables) place.sung += syllable.ms <= ms;
  if (line + 1 != lyrics.end()) place.next = &*(line + 1);
  return place;
}

SongFacts readSongFacts(std::span<const uint8_t> bytes) {
  try {
    if (startsWithRiff(bytes)) {
      const RmidContents contents = unwrapRmid(bytes);
      // A broken wrapper gives empty facts, the same as a broken song inside it.
      if (contents.error.category != ReadErrorCategory::None) return {};
      return factsOf(contents.smf);
    }
    return factsOf(bytes);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

SongFacts readSongFactsFile(const std::string& path) {
  const kernel::RegularFile file = kernel::RegularFile::open(path, kMaxSongFileBytes);
  if (!file.isOpen()) return {};
  std::vector<uint8_t> bytes;
  bool over = false;
  try {
    // A failed read and a file over the limit both give empty facts; part of a file is never
    // parsed.
    if (!file.readAll(kMaxSongFileBytes, bytes, over) || over) return {};
  } catch (const std::bad_alloc&) {
    return {};
  }
  return readSongFacts(bytes);
}

}  // namespace brisola::sequencer
