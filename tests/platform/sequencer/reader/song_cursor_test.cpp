// The cursor and the setup scan: seeking, what sounds after a seek, setup replay.

#include "tests/platform/sequencer/reader/song_test_helpers.h"

namespace brisola::sequencer {
namespace {

using test::buildSmf;
using test::TrackBuilder;

// 441 ticks a beat at 120 bpm: one tick is 50 frames.
std::shared_ptr<const Song> twoTrackSong() {
  TrackBuilder setup, notes;
  // Out of playing order on purpose: on frame 0 the reset, then bank, then program must come.
  setup.program(0, 0, 5).controller(0, 0, 0, 1).sysex(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7});
  setup.controller(100, 0, 7, 90).pitchBend(100, 0, 9000).endOfTrack(100);
  notes.noteOn(0, 0, 60, 100).noteOff(150, 0, 60).noteOn(0, 0, 62, 90).noteOff(150, 0, 62);
  notes.endOfTrack();
  return readOk(buildSmf(1, 441, {setup, notes}));
}

TEST(SongCursor, SeekSkipsNotesThatStartedEarlierAndTheirReleases) {
  auto song = twoTrackSong();
  ASSERT_TRUE(song);
  auto cursor = song->makeCursor();
  cursor->seek(100 * 50);  // inside the first note
  std::vector<TimedMessage> rest = drain(*cursor);
  for (const TimedMessage& m : rest) EXPECT_GE(m.frame, 100u * 50);
  for (const TimedMessage& m : rest) EXPECT_NE(m.message.data1, 60) << "the first note sounded";
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.front().message.status, 0xB0);  // the volume change at frame 5000
  EXPECT_EQ(rest.front().frame, 5000u);
}

TEST(SongCursor, SeekBackToStartReplaysEverything) {
  auto song = twoTrackSong();
  ASSERT_TRUE(song);
  auto cursor = song->makeCursor();
  std::vector<TimedMessage> first = drain(*cursor);
  cursor->seek(0);
  std::vector<TimedMessage> again = drain(*cursor);
  ASSERT_EQ(first.size(), again.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].frame, again[i].frame);
    EXPECT_EQ(first[i].message.status, again[i].message.status);
    EXPECT_EQ(first[i].message.data1, again[i].message.data1);
  }
  EXPECT_EQ(first.size(), 5u + 4u);
  cursor->seek(song->lengthFrames() + 1);
  uint64_t frame = 0;
  EXPECT_FALSE(cursor->peek(frame));
}

TEST(SongCursor, SetupBeforeAFrameIsEveryNonNoteMessageInOrder) {
  auto song = twoTrackSong();
  ASSERT_TRUE(song);
  std::vector<TimedMessage> seen;
  song->forEachSetupBefore(200 * 50 + 1, [&](const TimedMessage& m) { seen.push_back(m); });
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].message.status, 0xF0);  // the reset first on its frame
  ASSERT_EQ(seen[0].message.sysexLength, 4u);
  EXPECT_EQ(seen[0].message.sysex[3], 0x01);
  EXPECT_EQ(seen[1].message.status, 0xB0);  // bank select before program
  EXPECT_EQ(seen[2].message.status, 0xC0);
  EXPECT_EQ(seen[3].message.data1, 7);
  EXPECT_EQ(seen[4].message.status, 0xE0);
  seen.clear();
  song->forEachSetupBefore(0, [&](const TimedMessage& m) { seen.push_back(m); });
  EXPECT_TRUE(seen.empty());
}

TEST(SongCursor, ReleaseHeapHoldsTheWholeChord) {
  TrackBuilder track;
  for (uint8_t key = 0; key < 128; ++key) track.noteOn(0, key % 16, key, 100);
  for (uint8_t key = 0; key < 128; ++key) track.noteOff(key ? 0 : 96, key % 16, key);
  track.endOfTrack();
  auto song = readOk(buildSmf(0, 96, {track}));
  ASSERT_TRUE(song);
  EXPECT_EQ(store(*song).releaseCapacity(), 128u);
  std::vector<TimedMessage> all = drain(*song);
  ASSERT_EQ(all.size(), 256u);
  for (size_t i = 128; i < 256; ++i) EXPECT_TRUE(isNoteOff(all[i].message));
}

TEST(SongCursor, SystemExclusiveMessagesOfSeveralTracksKeepTheirBytesInPlayingOrder) {
  // Three tracks whose messages fall on the same frames: sorting them must carry each message's
  // bytes along and keep the tracks' order on each frame.
  std::vector<TrackBuilder> tracks(3);
  for (uint8_t t = 0; t < 3; ++t) {
    for (uint8_t i = 0; i < 40; ++i) {
      tracks[t].sysex(i ? 3 : 0, {0x7D, t, i, 0xF7}).controller(0, t, 7, i);
      if (i % 7 == 0) tracks[t].program(0, t, i);
    }
    tracks[t].endOfTrack();
  }
  auto song = readOk(buildSmf(1, 96, tracks));
  ASSERT_TRUE(song);
  std::vector<TimedMessage> seen;
  song->forEachSetupBefore(UINT64_MAX, [&](const TimedMessage& m) { seen.push_back(m); });
  ASSERT_EQ(seen.size(), 3u * (40 + 40 + 6));
  for (size_t i = 1; i < seen.size(); ++i) ASSERT_LE(seen[i - 1].frame, seen[i].frame);
  int next[3] = {0, 0, 0};
  int lastTrack = -1;
  uint64_t lastFrame = UINT64_MAX;
  for (const TimedMessage& m : seen) {
    if (m.message.status != 0xF0) continue;
    ASSERT_EQ(m.message.sysexLength, 3u);
    const uint8_t track = m.message.sysex[1];
    ASSERT_LT(track, 3);
    EXPECT_EQ(m.message.sysex[2], next[track]++) << "track " << int(track);
    if (m.frame == lastFrame) {
      EXPECT_GT(track, lastTrack) << "frame " << m.frame;
    }
    lastTrack = track;
    lastFrame = m.frame;
  }
  EXPECT_EQ(next[0] + next[1] + next[2], 120);
}

}  // namespace
}  // namespace brisola::sequencer
