// Speed, transpose and repeat on the scheduler: onsets against the scaled song time, pitch
// against the semitones asked, a song played again at its end.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "platform/sequencer/engine/scheduler.h"
#include "platform/sequencer/reader/song_reader.h"
#include "tests/platform/sequencer/test_audio.h"
#include "tests/platform/sequencer/test_song.h"
#include "tests/support/smf_builder.h"

namespace brisola::sequencer {
namespace {

using test::kSmallSoundFont;
using testing::renderMono;
using testing::TestSong;

// The output frame of the block each note-on was applied in, the synth rendered block by block.
struct NoteOnLog {
  uint64_t rendered = 0;
  std::vector<uint64_t> frames;
  std::vector<uint8_t> keys;
  static void observe(void* context, const MidiMessage& message) {
    auto* log = static_cast<NoteOnLog*>(context);
    if ((message.status & 0xF0) == 0x90 && message.data2 != 0) {
      log->frames.push_back(log->rendered);
      log->keys.push_back(message.data1);
    }
  }
};

class PlayingControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(synth.loadSoundFont(kSmallSoundFont, error)) << error;
    synth.setObserver(&NoteOnLog::observe, &log);
  }
  // Renders block by block until the song stops or 'frames' have passed.
  void playFor(uint64_t frames) {
    std::array<float, kBlockFrames> left{}, right{};
    for (uint64_t done = 0; done < frames && scheduler.mode() == Mode::Playing;
         done += kBlockFrames) {
      scheduler.render(left.data(), right.data(), kBlockFrames);
      log.rendered += kBlockFrames;
    }
  }
  Synth synth;
  Scheduler scheduler{synth};
  NoteOnLog log;
};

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

// The power of 'samples' at 'frequency', through a Hann window.
double powerAt(const std::vector<float>& samples, double frequency) {
  double re = 0, im = 0;
  const double step = 2 * std::numbers::pi * frequency / kSampleRate;
  for (size_t i = 0; i < samples.size(); ++i) {
    const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / samples.size());
    re += samples[i] * window * std::cos(step * i);
    im += samples[i] * window * std::sin(step * i);
  }
  return re * re + im * im;
}

// The strongest frequency of 'samples' between 'low' and 'high' Hz, to a tenth of a hertz.
double strongestFrequency(const std::vector<float>& samples, double low, double high) {
  double coarse = low, bestPower = -1;
  for (double f = low; f <= high; f += 1.0) {
    if (const double power = powerAt(samples, f); power > bestPower) {
      bestPower = power;
      coarse = f;
    }
  }
  double best = coarse;
  for (double f = coarse - 1; f <= coarse + 1; f += 0.1) {
    if (const double power = powerAt(samples, f); power > bestPower) {
      bestPower = power;
      best = f;
    }
  }
  return best;
}

TEST_F(PlayingControlsTest, ATransposedNoteSoundsItsSemitonesAwayAndNotesOutsideTheKeysAreDropped) {
  // A flute's A4 held: its fundamental is its strongest partial.
  const auto song =
      TestSong().at(0, 0xC0, 73).at(100, 0x90, 69, 100).at(60000, 0x80, 69, 0).length(66150).done();
  const auto pitchAt = [&](int semitones) {
    scheduler.load(song);
    scheduler.setTranspose(semitones);
    scheduler.play();
    std::vector<float> sound = renderMono(scheduler, 30000);
    sound.erase(sound.begin(), sound.begin() + 13616);  // past the attack: 16384 left
    const double around = 440.0 * std::pow(2.0, semitones / 12.0);
    // Three semitones either way: the untransposed note is outside for every shift tested.
    return strongestFrequency(sound, around * std::pow(2.0, -3.0 / 12),
                              around * std::pow(2.0, 3.0 / 12));
  };
  const double own = pitchAt(0);
  EXPECT_NEAR(own, 440.0, 440.0 * 0.03);
  for (const int semitones : {-12, -7, -1, 2, 5, 7}) {
    // Within 1 % (a sixth of a semitone): the font's samples are not all tuned alike.
    EXPECT_NEAR(pitchAt(semitones) / own, std::pow(2.0, semitones / 12.0), 0.01)
        << semitones << " semitones";
  }
  // Up an octave from key 120 is past 127: nothing sounds, nothing is folded back.
  log = NoteOnLog{};
  scheduler.load(TestSong().at(0, 0x90, 120, 100).at(100, 0x90, 60, 100).length(4410).done());
  scheduler.setTranspose(12);
  scheduler.play();
  playFor(UINT64_MAX);
  EXPECT_EQ(log.keys, std::vector<uint8_t>({72}));
}

TEST_F(PlayingControlsTest, TheDrumPartsSoundBitForBitAsWrittenWhateverTheTranspose) {
  // Channel 10, and channel 3 made a GS rhythm part (address 40 13 15, map 1, then a program).
  TestSong built;
  built.sysexAt(0, {0x41, 0x10, 0x42, 0x12, 0x40, 0x13, 0x15, 0x01, 0x17}).at(0, 0xC2, 0);
  for (uint64_t i = 0; i < 12; ++i) {
    built.at(100 + i * 3000, 0x99, static_cast<uint8_t>(35 + i), 100)
        .at(1600 + i * 3000, 0x92, static_cast<uint8_t>(38 + i), 90)
        .at(2900 + i * 3000, 0x89, static_cast<uint8_t>(35 + i), 0)
        .at(2950 + i * 3000, 0x82, static_cast<uint8_t>(38 + i), 0);
  }
  const auto song = built.length(44100).done();
  // Each render on a synth of its own, so that no tail of another is left in it.
  const auto render = [&](int semitones) {
    Synth own;
    std::string error;
    EXPECT_TRUE(own.loadSoundFont(kSmallSoundFont, error)) << error;
    Scheduler playing(own);
    playing.load(song);
    playing.setTranspose(semitones);
    playing.play();
    std::vector<float> sound = renderMono(playing, 22050, {64, 100, 7});
    EXPECT_TRUE(own.playsDrums(2));
    return sound;
  };
  const std::vector<float> asWritten = render(0);
  EXPECT_EQ(render(5), asWritten);
  EXPECT_EQ(render(-12), asWritten);
}

TEST_F(PlayingControlsTest, ATransposeChangedWhileNotesSoundEndsEachWithItsOwnNoteOff) {
  // Key 60 held while the shift goes from 0 to +3 and then to -2; key 64 struck again after
  // the change. Every note-on is paired with the note-off of the key it sounded on.
  std::vector<std::pair<uint8_t, uint8_t>> sent;  // status kind, key
  synth.setObserver(
      [](void* context, const MidiMessage& message) {
        auto* sent = static_cast<std::vector<std::pair<uint8_t, uint8_t>>*>(context);
        const int kind =
            (message.status & 0xF0) == 0x90 && message.data2 == 0 ? 0x80 : message.status & 0xF0;
        if (kind == 0x80 || kind == 0x90)
          sent->push_back({static_cast<uint8_t>(kind), message.data1});
      },
      &sent);
  scheduler.load(TestSong()
                     .at(0, 0x90, 60, 100)
                     .at(0, 0x90, 64, 100)
                     .at(10000, 0x90, 64, 100)  // struck again after the change
                     .at(20000, 0x80, 60, 0)
                     .at(20000, 0x80, 64, 0)
                     .at(21000, 0x90, 67, 100)
                     .at(30000, 0x80, 67, 0)
                     .length(33000)
                     .done());
  scheduler.play();
  scheduler.advance(5000);
  scheduler.setTranspose(3);
  scheduler.advance(10000);
  scheduler.setTranspose(-2);
  scheduler.advance(20000);
  const std::vector<std::pair<uint8_t, uint8_t>> expected = {
      {0x90, 60}, {0x90, 64},   // as written
      {0x80, 64}, {0x90, 67},   // 64 struck again at +3: the earlier 64 ends first
      {0x80, 60}, {0x80, 67},   // each ends where it began
      {0x90, 65}, {0x80, 65}};  // struck after the change to -2
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(fluid_synth_get_active_voice_count(synth.fluid()), 0);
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
