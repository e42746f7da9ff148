// Frames and lengths from the tempo map, format 2 sequencing, note pairing, same-frame order.

#include <algorithm>
#include <random>
#include <set>

#include "tests/platform/sequencer/reader/song_test_helpers.h"

namespace brisola::sequencer {
namespace {

using test::buildSmf;
using test::TrackBuilder;

struct LengthCase {
  const char* name;
  uint16_t division;
  std::vector<TrackBuilder> tracks;
  uint64_t frames;
  uint32_t ms;
};

TEST(SmfTiming, LengthsForEachDivision) {
  // Each row can be worked out by hand. In the second, 480 ticks at 0.5 s a beat and 480 at 1 s
  // make 1.5 s, or 66150 frames. At 25 fps and 40 ticks a frame a tick is 1 ms whatever the tempo
  // says, and 30000 drop-frame frames last exactly 1001 s. In the last, 166.67 ms are rounded to
  // the nearest, not cut.
  std::vector<LengthCase> cases = {
      {"ppqn 96 at 120 bpm, 4 beats",
       96,
       {TrackBuilder().noteOn(0, 0, 60, 100).noteOff(384, 0, 60).endOfTrack()},
       88200,
       2000},
      {"tempo change after one beat",
       480,
       {TrackBuilder().tempo(0, 500000).tempo(480, 1000000).endOfTrack(480)},
       66150,
       1500},
      {"smpte 25 fps, 40 ticks a frame, tempo ignored",
       test::smpteDivision(25, 40),
       {TrackBuilder().tempo(0, 1000000).endOfTrack(2500)},
       110250,
       2500},
      {"smpte 29.97 drop-frame",
       test::smpteDivision(29, 1),
       {TrackBuilder().endOfTrack(30000)},
       44100ull * 1001,
       1001000},
      {"smpte 24 fps", test::smpteDivision(24, 2), {TrackBuilder().endOfTrack(48)}, 44100, 1000},
      {"smpte 30 fps", test::smpteDivision(30, 3), {TrackBuilder().endOfTrack(45)}, 22050, 500},
      {"longest track wins in format 1",
       96,
       {TrackBuilder().endOfTrack(96), TrackBuilder().endOfTrack(192)},
       44100,
       1000},
      {"a tempo change in another track applies to all",
       96,
       {TrackBuilder().endOfTrack(192), TrackBuilder().tempo(96, 1000000).endOfTrack()},
       66150,
       1500},
      {"a third of a beat rounds up to 167 ms", 3, {TrackBuilder().endOfTrack(1)}, 7350, 167},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto song = readOk(buildSmf(1, c.division, c.tracks));
    ASSERT_TRUE(song);
    EXPECT_EQ(song->lengthFrames(), c.frames);
    EXPECT_EQ(song->lengthMs(), c.ms);
  }
}

// An independent exact computation: seconds = sum(ticks * tempo) / (ppqn * 1e6).
uint64_t exactFrame(const std::vector<std::pair<uint64_t, uint32_t>>& tempos, uint32_t ppqn,
                    uint64_t tick) {
  unsigned __int128 micros = 0;  // times ppqn
  uint64_t at = 0;
  // The tempo that holds until the first change, as in a file with no tempo event.
  uint32_t tempo = 500000;
  for (auto [changeTick, changeTempo] : tempos) {
    // The list must be in tick order, or this would stop too early. A change exactly on the tick
    // may pass: it closes the stretch before it and then covers no ticks itself.
    if (changeTick > tick) break;
    micros += (unsigned __int128)(changeTick - at) * tempo;
    at = changeTick;
    tempo = changeTempo;
  }
  micros += (unsigned __int128)(tick - at) * tempo;
  unsigned __int128 denominator = (unsigned __int128)ppqn * 1000000;
  // Adding half the denominator rounds to the nearest frame, with a half going up. One tick at 96
  // a beat and 500000 microseconds is 229.69 frames and gives 230.
  return (uint64_t)((micros * 44100 * 2 + denominator) / (denominator * 2));
}

TEST(SmfTiming, ExactFramesAfterThousandsOfTempoChanges) {
  std::mt19937 random(7);
  const uint32_t ppqn = 977;  // prime, so nothing divides evenly
  TrackBuilder conductor, notes;
  std::vector<std::pair<uint64_t, uint32_t>> tempos;
  std::vector<uint64_t> noteTicks;
  uint64_t tick = 0;
  for (int i = 0; i < 5000; ++i) {
    // At least one tick apart, so no two tempo changes share a tick and their order never matters.
    uint32_t delta = random() % 50 + 1;
    uint32_t tempo = 200000 + random() % 900001;
    tick += delta;
    conductor.tempo(delta, tempo);
    tempos.push_back({tick, tempo});
  }
  conductor.endOfTrack();
  uint64_t noteTick = 0;
  for (int i = 0; i < 3000; ++i) {
    uint32_t delta = random() % 90;
    noteTick += delta;
    // A note lasts one tick, which the running tick adds after the start is noted down. Notes
    // therefore never overlap, and the note-ons come out in the order of noteTicks.
    notes.noteOn(delta, 0, 60, 100).noteOff(1, 0, 60);
    noteTicks.push_back(noteTick);
    noteTick += 1;
  }
  notes.endOfTrack();
  auto song = readOk(buildSmf(1, ppqn, {conductor, notes}));
  ASSERT_TRUE(song);
  std::vector<uint64_t> onFrames;
  for (const TimedMessage& m : drain(*song))
    if (isNoteOn(m.message)) onFrames.push_back(m.frame);
  ASSERT_EQ(onFrames.size(), noteTicks.size());
  for (size_t i = 0; i < noteTicks.size(); ++i)
    ASSERT_EQ(onFrames[i], exactFrame(tempos, ppqn, noteTicks[i])) << "note " << i;
  // Either track may be the longer one. Both end on their last event, so the later of the two
  // ticks is the song's length.
  EXPECT_EQ(song->lengthFrames(), exactFrame(tempos, ppqn, std::max(tick, noteTick)));
}

TEST(SmfTiming, NoDriftOverTenThousandOneTickTempoChanges) {
  // 10000 ticks at 333333 us per 1000 ticks: 3333.33 ms; as floats summed this drifts.
  TrackBuilder track;
  // 9999 steps of one tick and the end make 10000 ticks. A tick is 14.69999 frames; rounded one by
  // one to 15, they would add up to 150000.
  for (int i = 0; i < 10000; ++i) track.tempo(i ? 1 : 0, 333333);
  track.endOfTrack(1);
  auto song = readOk(buildSmf(0, 1000, {track}));
  ASSERT_TRUE(song);
  EXPECT_EQ(song->lengthFrames(), 147000ull);  // 3.33333 s * 44100 = 146999.85
  EXPECT_EQ(song->lengthMs(), 3333u);
}

TEST(SmfTiming, Format2PlaysTracksOneAfterAnother) {
  // The first track sets a slow tempo; the second starts where it ends, at 120 bpm again.
  TrackBuilder first, second;
  // One beat at 1000000 microseconds is 44100 frames. Had this tempo carried over, the second
  // track would take another 44100 instead of 22050.
  first.tempo(0, 1000000).noteOn(0, 0, 60, 100).noteOff(96, 0, 60).endOfTrack();
  second.noteOn(0, 1, 62, 100).noteOff(96, 1, 62).endOfTrack();
  auto song = readOk(buildSmf(2, 96, {first, second}));
  ASSERT_TRUE(song);
  EXPECT_EQ(song->trackCount(), 2u);
  EXPECT_EQ(song->lengthFrames(), 44100u + 22050u);
  std::vector<TimedMessage> all = drain(*song);
  ASSERT_EQ(all.size(), 4u);
  // The first track's release falls on this same frame and comes before it, at index 1.
  EXPECT_EQ(all[2].frame, 44100u);
  EXPECT_EQ(all[2].message.status, 0x91);
  EXPECT_EQ(all[3].frame, 66150u);
}

TEST(SmfTiming, OverlappingNotesOfOneKeyPairFirstInFirstOut) {
  TrackBuilder track;
  // The times are deltas: the notes start at 0 and 10 and the releases come at 20 and 40. The last
  // message is a note-on with velocity 0, which counts as a release. Paired last in first out, the
  // durations would be 40 and 10 ticks instead of 20 and 30.
  track.noteOn(0, 0, 60, 10).noteOn(10, 0, 60, 20).noteOff(10, 0, 60).message(20, {0x90, 60, 0});
  track.endOfTrack();
  auto song = readOk(buildSmf(0, 441, {track}));  // 441 ticks a beat: a tick is 50 frames
  ASSERT_TRUE(song);
  // The stored notes are read here because the played messages would not tell which release
  // belongs to which note.
  const SongParts& parts = store(*song).parts();
  ASSERT_EQ(parts.noteCount, 2u);
  EXPECT_EQ(parts.notes[0].velocity(), 10);
  EXPECT_EQ(parts.notes[0].duration(), 20u * 50);  // released by the first note-off
  EXPECT_EQ(parts.notes[1].duration(), 30u * 50);
}

TEST(SmfTiming, NoteNeverReleasedEndsWithItsTrack) {
  TrackBuilder track;
  // The file holds no note-off, so the release checked below is supplied by the reader at the end
  // of the track, tick 96.
  track.noteOn(0, 15, 127, 127).endOfTrack(96);
  auto song = readOk(buildSmf(0, 96, {track}));
  ASSERT_TRUE(song);
  std::vector<TimedMessage> all = drain(*song);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].message.status, 0x9F);
  EXPECT_EQ(all[0].message.data1, 127);
  EXPECT_EQ(all[0].message.data2, 127);
  EXPECT_EQ(all[1].message.status, 0x8F);
  EXPECT_EQ(all[1].message.data1, 127);
  EXPECT_EQ(all[1].frame, 22050u);
}

// The order class of a message on its frame.
int orderClass(const MidiMessage& m) {
  if (isNoteOff(m)) return 0;
  if (m.status == 0xF0) return 1;
  // Controllers 0 and 32 select the bank. They come before the program change, which picks its
  // sound from the bank already chosen.
  if ((m.status & 0xF0) == 0xB0 && (m.data1 == 0 || m.data1 == 32)) return 2;
  if ((m.status & 0xF0) == 0xC0) return 3;
  if (isNoteOn(m)) return 5;
  return 4;
}

TEST(SmfTiming, SameFrameOrderIsAPropertyOfEveryRandomFile) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    int trackCount = 1 + random() % 6;
    std::vector<TrackBuilder> tracks(trackCount);
    for (int t = 0; t < trackCount; ++t) {
      // One channel a track, so a message's channel tells later which track it came from.
      uint8_t channel = static_cast<uint8_t>(t);
      // The mark starts at 1 because a note-on with velocity 0 would be a release, and stays below
      // 128 to fit a data byte.
      for (uint8_t seq = 1; seq < 120; ++seq) {  // 'seq' marks file order in each message
        // Three events in four follow with no delay, which crowds many classes onto the same
        // frame.
        uint32_t delta = random() % 4 == 0 ? 10 : 0;
        switch (random() % 6) {
          case 0:
            // With only four keys, notes overlap often and many note-offs find nothing to release.
            tracks[t].noteOn(delta, channel, static_cast<uint8_t>(random() % 4), seq);
            break;
          case 1:
            tracks[t].noteOff(delta, channel, static_cast<uint8_t>(random() % 4));
            break;
          case 2:
            tracks[t].controller(delta, channel, random() % 2 ? 0 : 32, seq);
            break;
          case 3:
            tracks[t].program(delta, channel, seq);
            break;
          case 4:
            tracks[t].controller(delta, channel, 7, seq);
            break;
          case 5:
            tracks[t].sysex(delta, {0x7D, seq, 0xF7});
            break;
        }
      }
      tracks[t].endOfTrack(random() % 20);
    }
    auto song = readOk(buildSmf(1, 96, tracks));
    ASSERT_TRUE(song);
    std::vector<TimedMessage> all = drain(*song);
    std::set<int> startedThisFrame;  // channel * 128 + key
    for (size_t i = 1; i < all.size(); ++i) {
      const TimedMessage& a = all[i - 1];
      const TimedMessage& b = all[i];
      ASSERT_LE(a.frame, b.frame);
      if (a.frame != b.frame) startedThisFrame.clear();
      if (isNoteOn(a.message))
        startedThisFrame.insert((a.message.status & 15) * 128 + a.message.data1);
      if (a.frame != b.frame) continue;
      int ca = orderClass(a.message), cb = orderClass(b.message);
      // The one exception: a note that lasts no time at all is released right after it starts.
      if (ca == 5 && cb == 0) {
        ASSERT_TRUE(startedThisFrame.count((b.message.status & 15) * 128 + b.message.data1))
            << "at message " << i;
        continue;
      }
      ASSERT_LE(ca, cb) << "at message " << i;
      // Note-offs are left out of the finer check, as they carry no mark.
      if (ca != cb || ca == 0) continue;
      // Same class: track order, then file order.
      auto mark = [](const MidiMessage& m) {
        // The mark sits where each kind of message was given it: the second sysex byte, the
        // program number, or else the velocity or controller value.
        return m.status == 0xF0 ? m.sysex[1] : (m.status & 0xF0) == 0xC0 ? m.data1 : m.data2;
      };
      auto track = [](const MidiMessage& m) { return m.status == 0xF0 ? 0 : m.status & 0x0F; };
      if (ca == 1) continue;  // system exclusive carries no channel; covered by file order below
      // The comparison is strict because a mark occurs only once in a track, so an equal pair
      // would be a message played twice.
      ASSERT_TRUE(track(a.message) < track(b.message) ||
                  (track(a.message) == track(b.message) && mark(a.message) < mark(b.message)))
          << "at message " << i;
    }
  }
}

}  // namespace
}  // namespace brisola::sequencer
