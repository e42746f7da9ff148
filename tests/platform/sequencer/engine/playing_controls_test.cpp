// Speed and repeat on the scheduler: onsets against the scaled song time, a song played again
// at its end. The transpose's tests are the note shift's (note_shift_test.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/sequencer/engine/scheduler.h"
#include "platform/sequencer/reader/song_reader.h"
#include "tests/platform/sequencer/engine/playing_test.h"
#include "tests/platform/sequencer/test_audio.h"
#include "tests/platform/sequencer/test_song.h"
#include "tests/support/smf_builder.h"

namespace brisola::sequencer {
namespace {

using test::kSmallSoundFont;
using testing::NoteOnLog;
using testing::renderMono;
using testing::TestSong;

class PlayingControlsTest : public testing::PlayingTest {};

// Clicks at irregular frames, each a short note.
std::shared_ptr<const TestSong> clickTrack(const std::vector<uint64_t>& frames, uint64_t length) {
  TestSong song;
  for (uint64_t frame : frames) song.at(frame, 0x99, 37, 100).at(frame + 200, 0x89, 37, 0);
  return song.length(length).done();
}

// Whether each onset is within half a block of the song's frame scaled by the speed.
void expectScaledOnsets(const std::vector<uint64_t>& songFrames, const std::vector<uint64_t>& heard,
                        uint32_t speed, double& firstTen, double& lastTen) {
  ASSERT_EQ(heard.size(), songFrames.size());
  double worst = 0;
  firstTen = lastTen = 0;
  for (size_t i = 0; i < heard.size(); ++i) {
    const double exact = static_cast<double>(songFrames[i]) * kNormalSpeed / speed;
    const double error = static_cast<double>(heard[i]) - exact;
    worst = std::max(worst, std::fabs(error));
    if (i < 10) firstTen += error / 10;
    if (i + 10 >= heard.size()) lastTen += error / 10;
  }
  EXPECT_LE(worst, kBlockFrames / 2 + 1.0) << "speed " << speed;
}

TEST_F(PlayingControlsTest, AtEverySpeedTheOnsetsAreTheSongsScaledWithinHalfABlock) {
  std::mt19937 random(11);
  std::vector<uint64_t> clicks;
  for (uint64_t frame = 777; clicks.size() < 60; frame += 2000 + random() % 9000)
    clicks.push_back(frame);
  const auto song = clickTrack(clicks, clicks.back() + 4410);
  for (const uint32_t speed : {250000u, 500000u, 750000u, 900000u, 1000000u, 1100000u, 1250000u,
                               1500000u, 2000000u, 3333333u, 4000000u}) {
    log = NoteOnLog{};
    scheduler.load(song);
    scheduler.setSpeed(speed);
    scheduler.play();
    playFor(UINT64_MAX);
    double first = 0, last = 0;
    expectScaledOnsets(clicks, log.frames, speed, first, last);
    // The song's own length is reached, in its own time.
    EXPECT_EQ(scheduler.frame(), song->lengthFrames());
    EXPECT_EQ(scheduler.positionMs(), song->lengthMs());
    const double expectedEnd = static_cast<double>(song->lengthFrames()) * kNormalSpeed / speed;
    EXPECT_NEAR(static_cast<double>(log.rendered), expectedEnd, kBlockFrames) << speed;
  }
}

TEST_F(PlayingControlsTest, TwoThousandTempoChangesPlayedFasterOrSlowerDoNotDrift) {
  // A click after each of 2,000 tempo changes, read from a file: the frames come from the
  // tempo map, and the speed scales them without adding up any rounding.
  std::mt19937 random(5);
  test::TrackBuilder track;
  for (int i = 0; i < 2000; ++i) {
    track.tempo(0, 300000 + random() % 700001);
    track.noteOn(0, 9, 37, 100).noteOff(7 + random() % 40, 9, 37);
  }
  track.endOfTrack(1);
  test::Bytes file = test::header(0, 1, 479);
  const test::Bytes body = track.chunk();
  file.insert(file.end(), body.begin(), body.end());
  const ReadResult read = readSong(file);
  ASSERT_TRUE(read.song);
  std::vector<uint64_t> onsets;
  auto cursor = read.song->makeCursor();
  uint64_t next = 0;
  while (cursor->peek(next)) {
    const TimedMessage timed = cursor->next();
    if ((timed.message.status & 0xF0) == 0x90 && timed.message.data2 != 0)
      onsets.push_back(timed.frame);
  }
  ASSERT_EQ(onsets.size(), 2000u);
  for (const uint32_t speed : {500000u, 1250000u, 2000000u}) {
    log = NoteOnLog{};
    scheduler.load(read.song);
    scheduler.setSpeed(speed);
    scheduler.play();
    playFor(UINT64_MAX);
    double first = 0, last = 0;
    expectScaledOnsets(onsets, log.frames, speed, first, last);
    EXPECT_LT(std::fabs(last - first), 16.0) << "drift at speed " << speed;
  }
}

TEST_F(PlayingControlsTest, ASpeedChangedWhilePlayingTakesTheSongOnFromWhereItStands) {
  std::vector<uint64_t> clicks;
  for (uint64_t frame = 4410; frame < 88200; frame += 4410) clicks.push_back(frame);
  scheduler.load(clickTrack(clicks, 88200));
  scheduler.play();
  playFor(44100);  // half the song at its own speed
  const uint64_t changedAt = log.rendered;
  const uint64_t songAt = scheduler.frame();
  scheduler.setSpeed(2000000);
  playFor(UINT64_MAX);
  ASSERT_EQ(log.frames.size(), clicks.size());
  for (size_t i = 0; i < clicks.size(); ++i) {
    const double exact = clicks[i] < songAt ? static_cast<double>(clicks[i])
                                            : changedAt + (clicks[i] - songAt) / 2.0;
    EXPECT_NEAR(static_cast<double>(log.frames[i]), exact, kBlockFrames / 2 + 1.0) << i;
  }
}

TEST_F(PlayingControlsTest, ARepeatedSongPlaysAgainWithinOneBlockAndHoldsNoNoteOverTheLoop) {
  // A note that never ends before the song does, and two later ones.
  const uint64_t length = 30000;
  const auto song = TestSong()
                        .at(3000, 0x90, 60, 100)
                        .at(9000, 0x90, 64, 100)
                        .at(12000, 0x80, 64, 0)
                        .at(20000, 0x90, 67, 100)
                        .at(26000, 0x80, 67, 0)
                        .length(length)
                        .done();
  scheduler.load(song);
  scheduler.setRepeat(true);
  scheduler.play();
  playFor(length * 2 + 100);
  EXPECT_EQ(scheduler.mode(), Mode::Playing);
  ASSERT_EQ(log.keys, std::vector<uint8_t>({60, 64, 67, 60, 64, 67}));
  for (size_t i = 0; i < 3; ++i) {
    const int64_t gap =
        static_cast<int64_t>(log.frames[i + 3] - log.frames[i]) - static_cast<int64_t>(length);
    EXPECT_GE(gap, 0) << i;
    EXPECT_LE(gap, static_cast<int64_t>(kBlockFrames)) << i;
  }
  // Repeat off: the song stops at its end as it always has.
  scheduler.setRepeat(false);
  playFor(UINT64_MAX);
  EXPECT_EQ(scheduler.mode(), Mode::Stopped);
  EXPECT_EQ(scheduler.frame(), length);

  // Past the loop and before the first note of the second pass nothing sounds, below half a
  // 16-bit step: a synth without reverb and chorus, whose tails no note-off ends.
  Synth dry;
  fluid_settings_setint(dry.settings(), "synth.reverb.active", 0);
  fluid_settings_setint(dry.settings(), "synth.chorus.active", 0);
  std::string error;
  ASSERT_TRUE(dry.loadSoundFont(kSmallSoundFont, error)) << error;
  Scheduler looping(dry);
  looping.load(song);
  looping.setRepeat(true);
  looping.play();
  const std::vector<float> sound = renderMono(looping, length + 2000);
  EXPECT_GT(testing::peak(sound, length - 1000, length), 0.005f);  // the held note
  EXPECT_LT(testing::peak(sound, length + kBlockFrames, sound.size()), 0.5f / 32768);
}

}  // namespace
}  // namespace brisola::sequencer
