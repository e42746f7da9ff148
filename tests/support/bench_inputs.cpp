#include "tests/support/bench_inputs.h"

#include <algorithm>
#include <random>

namespace brisola::bench {

namespace {

using test::AbsoluteTrack;
using test::Bytes;
using test::TrackBuilder;

// The tempo map of a song, to turn ticks into exact seconds.
class TempoMap {
 public:
  explicit TempoMap(uint32_t division) : division_(division) {}
  // Tempo changes must come in tick order.
  void change(uint32_t tick, uint32_t microsPerQuarter) {
    changes_.push_back({tick, microsPerQuarter});
  }
  double seconds(uint32_t tick) const {
    double micros = 0;
    uint32_t at = 0, tempo = 500000;
    for (const Change& c : changes_) {
      if (c.tick >= tick) break;
      micros += double(c.tick - at) * tempo / division_;
      at = c.tick;
      tempo = c.micros;
    }
    return (micros + double(tick - at) * tempo / division_) / 1e6;
  }
  // The first tick at or after 'seconds'.
  uint32_t tickAt(double target) const {
    uint32_t low = 0, high = 1u << 30;
    while (low < high) {
      uint32_t mid = low + (high - low) / 2;
      if (seconds(mid) < target)
        low = mid + 1;
      else
        high = mid;
    }
    return low;
  }
  TrackBuilder track(uint32_t endTick) const {
    AbsoluteTrack t;
    for (const Change& c : changes_) {
      if (c.tick >= endTick) break;
      t.tempo(c.tick, c.micros);
    }
    return t.build(endTick);
  }

 private:
  struct Change {
    uint32_t tick;
    uint32_t micros;
  };
  uint32_t division_;
  std::vector<Change> changes_;
};

uint32_t between(std::mt19937& random, uint32_t low, uint32_t high) {
  return std::uniform_int_distribution<uint32_t>(low, high)(random);
}

}  // namespace

GeneratedSong densePiece(double quietSeconds) {
  constexpr uint32_t kBeat = 480, kSixteenth = kBeat / 4;
  std::mt19937 random(7);
  TempoMap tempo(kBeat);
  uint32_t endTick = 0;
  for (uint32_t tick = 0;; tick += 2 * kBeat) {
    if (tempo.seconds(tick) >= 60.0) {
      endTick = tick;
      break;
    }
    tempo.change(tick, 60000000 / between(random, 100, 160));
  }
  // A GM program for each melodic channel: pianos, organ, guitars, bass, strings, choir,
  // brass, reeds, flute, pads.
  const uint8_t programs[16] = {0, 4, 19, 25, 33, 48, 49, 52, 0, 61, 65, 73, 89, 11, 24, 56};
  const int chordRoots[4] = {60, 57, 53, 55};
  std::vector<AbsoluteTrack> parts(16);
  for (uint8_t ch = 0; ch < 16; ++ch) {
    AbsoluteTrack& p = parts[ch];
    if (ch != kDrumChannel) p.program(0, ch, programs[ch]);
    p.controller(0, ch, 7, uint8_t(between(random, 70, 110)));
    p.controller(0, ch, 10, uint8_t(ch * 8));
    p.controller(0, ch, 91, 40);
  }
  for (uint32_t bar = 0; bar * 4 * kBeat < endTick; ++bar) {
    const uint32_t start = bar * 4 * kBeat;
    const int root = chordRoots[bar % 4];
    // Drums: kick and snare on the beats, closed hi-hat every sixteenth, a crash each 4 bars.
    for (uint32_t s = 0; s < 16; ++s) {
      const uint32_t at = start + s * kSixteenth;
      parts[kDrumChannel].note(at, kSixteenth / 2, kDrumChannel, 42,
                               uint8_t(70 + (s % 4 == 0) * 30));
      if (s % 8 == 0) parts[kDrumChannel].note(at, kSixteenth, kDrumChannel, 36, 120);
      if (s % 8 == 4) parts[kDrumChannel].note(at, kSixteenth, kDrumChannel, 38, 110);
    }
    if (bar % 4 == 0) parts[kDrumChannel].note(start, kBeat, kDrumChannel, 49, 100);
    // Piano with the sustain pedal: an arpeggio of sixteenths.
    parts[0].controller(start, 0, 64, 127);
    parts[0].controller(start + 4 * kBeat - 10, 0, 64, 0);
    for (uint32_t s = 0; s < 16; ++s) {
      const int offsets[4] = {0, 4, 7, 12};
      parts[0].note(start + s * kSixteenth, kSixteenth, 0,
                    uint8_t(root + offsets[s % 4] + 12 * (s / 8)), 90);
    }
    // Bass: eighths.
    for (uint32_t e = 0; e < 8; ++e)
      parts[4].note(start + e * 2 * kSixteenth, 2 * kSixteenth - 10, 4,
                    uint8_t(root - 24 + (e % 2) * 12), 100);
    // Sustained chords on strings, choir, pads and organ; stabs on brass and guitars.
    for (uint8_t ch : {2, 5, 6, 7, 12}) {
      for (int k : {0, 4, 7, 11})
        parts[ch].note(start, 4 * kBeat - 20, ch, uint8_t(root + k - (ch == 12 ? 12 : 0)), 70);
    }
    for (uint8_t ch : {3, 9, 14, 15}) {
      for (uint32_t beat = 0; beat < 4; ++beat)
        for (int k : {0, 4, 7})
          parts[ch].note(start + beat * kBeat + kSixteenth * 2, kSixteenth * 2, ch,
                         uint8_t(root + k), 95);
    }
    // Melodies at random on the remaining channels, with some pitch bend on the sax.
    for (uint8_t ch : {1, 10, 11, 13}) {
      for (uint32_t at = start; at < start + 4 * kBeat;) {
        const uint32_t length = kSixteenth * between(random, 1, 3);
        parts[ch].note(at, length, ch, uint8_t(root + 12 + between(random, 0, 12)),
                       uint8_t(between(random, 70, 120)));
        if (ch == 10)
          parts[ch].pitchBend(at + length / 2, ch, uint16_t(between(random, 6000, 10000)));
        at += length;
      }
      if (ch == 10) parts[ch].pitchBend(start + 4 * kBeat - 1, ch, 8192);
    }
  }
  // The tracks end after the quiet, at the last tempo.
  const uint32_t trackEnd = std::max(endTick, tempo.tickAt(60.0 + quietSeconds));
  // A note nobody hears at the end: some players stop at the last sound and not at the end
  // of the track.
  if (trackEnd > endTick) {
    parts[0].controller(trackEnd - kSixteenth, 0, 7, 0);
    parts[0].note(trackEnd - kSixteenth, kSixteenth, 0, 60, 1);
  }
  std::vector<TrackBuilder> tracks{tempo.track(trackEnd)};
  for (const AbsoluteTrack& p : parts) tracks.push_back(p.build(trackEnd));
  return {test::buildSmf(1, kBeat, tracks), {}};
}

namespace {

// Clicks at the given ticks over the given tempo map, as a song and its onset times.
GeneratedSong clickSong(const TempoMap& tempo, uint32_t division,
                        const std::vector<uint32_t>& ticks, uint32_t endTick) {
  AbsoluteTrack clicks;
  GeneratedSong song;
  for (uint32_t tick : ticks) {
    clicks.note(tick, division / 16, kDrumChannel, kClickKey, 127);
    song.onsetSeconds.push_back(tempo.seconds(tick));
  }
  clicks.controller(0, kDrumChannel, 7, 127);
  song.bytes = test::buildSmf(1, uint16_t(division), {tempo.track(endTick), clicks.build(endTick)});
  return song;
}

}  // namespace

GeneratedSong clickTrack() {
  constexpr uint32_t kDivision = 480;
  std::mt19937 random(11);
  TempoMap tempo(kDivision);
  // A tempo change every 700 to 2,000 ticks, between 70 and 190 beats a minute.
  for (uint32_t tick = 0; tick < 400000; tick += between(random, 700, 2000))
    tempo.change(tick, between(random, 60000000 / 190, 60000000 / 70));
  // The first click at the very start: TiMidity++ cuts the silence before a song's first note.
  std::vector<uint32_t> ticks;
  double at = 0.0;
  while (at < 60.0) {
    ticks.push_back(tempo.tickAt(at));
    at = tempo.seconds(ticks.back()) + between(random, 250, 800) / 1000.0 +
         between(random, 0, 999) / 1e6;
  }
  const uint32_t endTick = tempo.tickAt(at + 1.0);
  return clickSong(tempo, kDivision, ticks, endTick);
}

GeneratedSong longTempoSong() {
  constexpr uint32_t kDivision = 960;
  constexpr int kTempoChanges = 2000;
  constexpr double kSeconds = 30 * 60;
  std::mt19937 random(13);
  TempoMap tempo(kDivision);
  // Segments of 0.9 s on average, at tempi with odd microsecond counts.
  uint32_t tick = 0;
  for (int i = 0; i < kTempoChanges; ++i) {
    const uint32_t micros = between(random, 400000, 800000) | 1;
    tempo.change(tick, micros);
    const double segmentSeconds = kSeconds / kTempoChanges * between(random, 60, 140) / 100.0;
    tick += std::max<uint32_t>(1, uint32_t(segmentSeconds * 1e6 * kDivision / micros));
  }
  // The song ends one tick after its last tempo change, so that all of them are in it.
  const uint32_t endTick = tick + 1;
  const double length = tempo.seconds(endTick);
  std::vector<uint32_t> ticks{0};
  for (double at = 30.0; at < length - 2; at += 30.0)
    ticks.push_back(tempo.tickAt(at + between(random, 0, 999) / 1e4));
  ticks.push_back(tempo.tickAt(length - 1.5));
  return clickSong(tempo, kDivision, ticks, endTick);
}

namespace {
constexpr uint32_t kHeavyDivision = 480;  // at the default tempo: 960 ticks a second

// A piano note a second on channel 1 until 'endTick'.
TrackBuilder noteEverySecond(uint32_t endTick) {
  TrackBuilder t;
  uint32_t now = 0;
  for (uint32_t at = 0; at + 480 < endTick; at += 960) {
    t.noteOn(at - now, 0, 60, 100).noteOff(480, 0, 60);
    now = at + 480;
  }
  return t.endOfTrack(endTick - now);
}
}  // namespace

GeneratedSong resetStorm() {
  const Bytes resets[] = {
      {0x7E, 0x7F, 0x09, 0x01, 0xF7},                                // GM system on
      {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7},  // GS reset
      {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7},              // XG system on
  };
  TrackBuilder storm;
  constexpr int kResets = 200000;
  constexpr uint32_t kApart = 5;  // ticks: 200,000 of them make 17.4 minutes
  for (int i = 0; i < kResets; ++i) storm.sysex(kApart, resets[i % 3]);
  const uint32_t endTick = kResets * kApart + 1;
  storm.endOfTrack(1);
  return {test::buildSmf(1, kHeavyDivision, {storm, noteEverySecond(endTick)}), {}};
}

GeneratedSong everyBankEveryProgram() {
  std::vector<TrackBuilder> tracks;
  uint32_t endTick = 0;
  for (uint8_t channel = 0; channel < 16; ++channel) {
    TrackBuilder t;
    uint32_t tick = 0;
    for (int bank = 0; bank < 128; ++bank)
      for (int program = 0; program < 128; ++program) {
        t.controller(1, channel, 0, uint8_t(bank)).program(1, channel, uint8_t(program));
        tick += 2;
      }
    endTick = std::max(endTick, tick);
    tracks.push_back(t.endOfTrack(1));
  }
  tracks.push_back(noteEverySecond(endTick + 1));
  return {test::buildSmf(1, kHeavyDivision, tracks), {}};
}

GeneratedSong millionNoteChord() {
  constexpr int kNotes = 1000000;
  std::vector<TrackBuilder> tracks;
  for (uint8_t channel = 0; channel < 16; ++channel) {
    TrackBuilder t;
    const int count = kNotes / 16;
    for (int i = 0; i < count; ++i) t.noteOn(i == 0 ? 960 : 0, channel, uint8_t(i % 128), 100);
    for (int i = 0; i < count; ++i) t.noteOff(i == 0 ? 960 : 0, channel, uint8_t(i % 128));
    tracks.push_back(t.endOfTrack(4 * 960 - 1920));
  }
  return {test::buildSmf(1, kHeavyDivision, tracks), {}};
}

}  // namespace brisola::bench
