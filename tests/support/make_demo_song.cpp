// Writes the demo song: twelve bars in C major (I-vi-IV-V) for piano, fingered bass, strings
// and drums, at 100 beats a minute speeding up to 112 for the last four bars; about 28 s.
// Usage: make_demo_song OUTPUT.mid

#include <cstdio>
#include <vector>

#include "platform/sequencer/reader/song_reader.h"
#include "tests/support/smf_builder.h"

namespace {

using brisola::test::AbsoluteTrack;
using brisola::test::Bytes;

// Ticks in one beat. The same constant goes to buildSmf as the division, so every position and
// length below is in these ticks: a bar is 1920 and the whole song 23040.
constexpr uint32_t kBeat = 480;
constexpr uint32_t kBar = 4 * kBeat;

Bytes text(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

// All five events land on tick 0 with the same rank, and AbsoluteTrack::build keeps such events in
// the order they were added. The bank (controller 0) must stay ahead of the program change,
// because a synthesizer applies the bank when the program arrives.
void setUp(AbsoluteTrack& part, uint8_t channel, uint8_t program, uint8_t volume, uint8_t pan,
           uint8_t reverb) {
  part.controller(0, channel, 0, 0);
  part.program(0, channel, program);
  part.controller(0, channel, 7, volume);
  part.controller(0, channel, 10, pan);
  part.controller(0, channel, 91, reverb);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_song OUTPUT.mid\n");
    return 2;
  }
  // Chords of the twelve bars as triads from C4 (60): C Am F G, twice, then C F G C.
  const std::vector<std::vector<uint8_t>> chords = {
      {60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}, {60, 64, 67}, {57, 60, 64},
      {53, 57, 60}, {55, 59, 62}, {60, 64, 67}, {53, 57, 60}, {55, 59, 62}, {60, 64, 67}};
  // Each root lies two octaves below the first key of its bar's chord, such as 57 and 33 in bar
  // two. The loop takes its count from chords and indexes roots and tune with it, so the three
  // tables must keep the same length.
  const std::vector<uint8_t> roots = {36, 33, 29, 31, 36, 33, 29, 31, 36, 29, 31, 36};
  // The tune: per bar, (key, beats) pairs.
  const std::vector<std::vector<std::pair<uint8_t, uint32_t>>> tune = {
      {{76, 1}, {79, 1}, {76, 1}, {72, 1}}, {{72, 1}, {76, 1}, {81, 1}, {79, 1}},
      {{77, 1}, {76, 1}, {74, 1}, {72, 1}}, {{74, 1}, {71, 1}, {74, 2}},
      {{76, 1}, {79, 1}, {84, 1}, {79, 1}}, {{81, 1}, {79, 1}, {76, 1}, {72, 1}},
      {{77, 1}, {81, 1}, {79, 1}, {77, 1}}, {{79, 2}, {74, 1}, {71, 1}},
      {{76, 1}, {77, 1}, {79, 1}, {84, 1}}, {{81, 1}, {77, 1}, {72, 1}, {77, 1}},
      {{79, 1}, {77, 1}, {76, 1}, {74, 1}}, {{72, 4}}};
  const uint32_t bars = static_cast<uint32_t>(chords.size());
  const uint32_t end = bars * kBar;

  AbsoluteTrack conductor, piano, bass, strings, drums;
  conductor.meta(0, 0x03, text("Brisola demo"));
  conductor.meta(0, 0x58, {4, 2, 24, 8});
  // Tempo is given in microseconds per beat: 600000 here, then 535714 from bar nine. That makes 32
  // beats in 19.2 s and 16 in about 8.6 s.
  conductor.tempo(0, 60000000 / 100);
  conductor.tempo(8 * kBar, 60000000 / 112);
  setUp(piano, 0, 0, 100, 64, 40);    // Acoustic Grand Piano
  setUp(bass, 1, 33, 100, 56, 20);    // Electric Bass (finger)
  setUp(strings, 2, 48, 80, 80, 70);  // String Ensemble 1
  setUp(drums, 9, 0, 90, 64, 30);     // Standard kit

  for (uint32_t bar = 0; bar < bars; ++bar) {
    const uint32_t at = bar * kBar;
    const bool last = bar + 1 == bars;
    uint32_t beat = 0;
    for (auto [key, beats] : tune[bar]) {
      // Each note stops 20 ticks early, so a repeated key is released before it sounds again. The
      // beats of a bar in the tune must add up to 4, or it drifts over the next bar.
      piano.note(at + beat * kBeat, beats * kBeat - 20, 0, key, last ? 80 : 92);
      beat += beats;
    }
    for (uint8_t key : chords[bar]) {
      // The chord sits an octave down, at key 55 or lower, clear of the tune on the same channel,
      // whose lowest key is 71. It is struck twice a bar, but held for 1910 ticks in the last.
      piano.note(at, (last ? 4 : 2) * kBeat - 10, 0, key - 12, 62);
      if (!last) piano.note(at + 2 * kBeat, 2 * kBeat - 10, 0, key - 12, 56);
      strings.note(at, kBar - 5, 2, key, last ? 50 : 58);
    }
    const uint8_t root = roots[bar];
    // Root, root, fifth, root: 36, 36, 43, 36 in the first bar. The last bar plays just the first
    // of them, held for 1880 ticks.
    const uint8_t line[4] = {root, root, static_cast<uint8_t>(root + 7), root};
    for (uint32_t b = 0; b < (last ? 1u : 4u); ++b)
      bass.note(at + b * kBeat, (last ? 4 : 1) * kBeat - 40, 1, line[b], b == 0 ? 96 : 84);
    if (bar == 0 || bar == 8 || last) drums.note(at, kBeat, 9, 49, 100);  // crash
    if (last) {
      drums.note(at, kBeat / 2, 9, 36, 110);
      continue;
    }
    for (uint32_t b = 0; b < 4; ++b) {
      drums.note(at + b * kBeat, kBeat / 4, 9, b % 2 ? 38 : 36, b % 2 ? 92 : 104);
      for (uint32_t half = 0; half < 2; ++half)
        drums.note(at + b * kBeat + half * kBeat / 2, kBeat / 4, 9, 42, half ? 52 : 70);
    }
  }

  Bytes smf = brisola::test::buildSmf(1, kBeat,
                                      {conductor.build(end), piano.build(end), bass.build(end),
                                       strings.build(end), drums.build(end)});
  // Reading the bytes back before anything is written means that a song the reader refuses leaves
  // no output file.
  brisola::sequencer::ReadResult check = brisola::sequencer::readSong(smf);
  if (!check.song) {
    std::fprintf(stderr, "the demo song does not read back: %s\n", check.error.message.c_str());
    return 1;
  }
  brisola::test::writeFile(argv[1], smf);
  std::printf("%s: %zu bytes, %u tracks, %.1f s\n", argv[1], smf.size(), check.song->trackCount(),
              check.song->lengthMs() / 1000.0);
  return 0;
}
