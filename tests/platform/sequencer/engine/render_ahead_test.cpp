// The ring rendered ahead of the sound card, with a real synth, played from by the test as a
// card would, one 256-frame period at a time: what is heard is what the scheduler renders
// straight, to the sample; positions are those heard; a command is heard at the next period.

#include "platform/sequencer/engine/render_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "tests/platform/sequencer/test_audio.h"
#include "tests/platform/sequencer/test_song.h"
#include "tests/support/offline_engine.h"

namespace brisola::sequencer {
namespace {

using namespace std::chrono_literals;
using test::kSmallSoundFont;
using testing::peak;
using testing::TestSong;

constexpr size_t kPeriod = 256;

// Clicks on frames that fall anywhere in a block, and a chord held across the whole song.
std::shared_ptr<const TestSong> clicksOverAChord() {
  TestSong song;
  song.at(0, 0xC0, 19).at(0, 0xC9, 0);
  for (uint8_t key : {48, 55, 64}) song.at(0, 0x90, key, 90);
  for (uint64_t frame = 3001; frame < 5 * 44100; frame += 4410 + 37)
    song.at(frame, 0x99, 37, 120).at(frame + 500, 0x89, 37, 0);
  return song.length(5 * 44100).done();
}

// The largest step between two samples in [from, to).
float largestStep(const std::vector<float>& samples, size_t from, size_t to) {
  float result = 0;
  for (size_t i = from + 1; i < std::min(to, samples.size()); ++i)
    result = std::max(result, std::fabs(samples[i] - samples[i - 1]));
  return result;
}

class RenderAheadTest : public ::testing::Test {
 public:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(synth.loadSoundFont(kSmallSoundFont, error)) << error;
    scheduler.load(nullptr);  // as the engine builds it: nothing to render
    ahead = std::make_unique<RenderAhead>(lock, scheduler, fluid_synth_get_gain(synth.fluid()));
  }
  void TearDown() override { ahead.reset(); }

  void command(const std::function<void(Scheduler&)>& change) {
    std::lock_guard guard(lock);
    ahead->change(change);
  }
  // One period as the card takes it, once the ring holds it (or nothing more will come).
  std::vector<float> period() {
    const auto limit = std::chrono::steady_clock::now() + 5s;
    while (ahead->framesAhead() < kPeriod && !scheduler.idle() &&
           std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(1ms);
    std::vector<float> left(kPeriod), right(kPeriod), mono(kPeriod);
    EXPECT_TRUE(ahead->renderOrSilence(left.data(), right.data(), kPeriod));
    for (size_t i = 0; i < kPeriod; ++i) mono[i] = left[i] + right[i];
    return mono;
  }
  std::vector<float> periods(size_t count) {
    std::vector<float> all;
    for (size_t i = 0; i < count; ++i) {
      const auto one = period();
      all.insert(all.end(), one.begin(), one.end());
    }
    return all;
  }

  std::mutex lock;
  Synth synth;
  Scheduler scheduler{synth};
  std::unique_ptr<RenderAhead> ahead;
};

// With 'interrupted', another thread takes the engine's lock over and over as a command does,
// so that bursts end early at every slice: the song goes on from each cut unbroken.
void expectHeardAsRenderedStraight(RenderAheadTest& t, bool interrupted);

TEST_F(RenderAheadTest, WhatIsHeardIsWhatTheSchedulerRendersStraightToTheSample) {
  expectHeardAsRenderedStraight(*this, false);
}

TEST_F(RenderAheadTest, BurstsCutShortForWaitingCommandsStillPlayTheSongToTheSample) {
  expectHeardAsRenderedStraight(*this, true);
}

void expectHeardAsRenderedStraight(RenderAheadTest& t, bool interrupted) {
  const auto song = clicksOverAChord();
  Synth straightSynth;
  std::string error;
  ASSERT_TRUE(straightSynth.loadSoundFont(kSmallSoundFont, error)) << error;
  Scheduler straight(straightSynth);
  straight.load(song);
  straight.play();
  const std::vector<float> expected = testing::renderMono(straight, 4 * 44100, {kPeriod});

  t.command([&](Scheduler& s) { s.load(song); });
  t.command([](Scheduler& s) { s.play(); });
  std::atomic<bool> done{false};
  std::thread commands;
  if (interrupted) {
    commands = std::thread([&] {
      while (!done) {
        RenderAhead::CommandLock lock(t.lock, t.ahead.get());
        std::this_thread::yield();
      }
    });
  }
  const std::vector<float> heard = t.periods(expected.size() / kPeriod);
  done = true;
  if (commands.joinable()) commands.join();
  ASSERT_GT(peak(expected, 0, expected.size()), 0.05f);
  size_t differing = 0;
  for (size_t i = 0; i < heard.size(); ++i) differing += heard[i] != expected[i];
  EXPECT_EQ(differing, 0u) << "the bursts moved the sound";
}

struct Command {
  const char* name;
  std::function<void(Scheduler&)> apply;
  // Where the song stands once it is applied, from where it was heard.
  std::function<uint64_t(uint64_t heard)> standsAt;
  Mode mode;
};

void PrintTo(const Command& command, std::ostream* out) { *out << command.name; }

class RenderAheadCommandTest : public RenderAheadTest,
                               public ::testing::WithParamInterface<Command> {};

TEST_P(RenderAheadCommandTest, TakesEffectFromWhereTheSongWasHeardAtTheNextPeriod) {
  const Command& c = GetParam();
  command([](Scheduler& s) { s.load(clicksOverAChord()); });
  command([](Scheduler& s) { s.play(); });
  const size_t played = 200;  // about 1.2 s
  std::vector<float> last;
  for (size_t i = 0; i < played; ++i) {
    last = period();
    ASSERT_EQ(ahead->heard().frame, (i + 1) * kPeriod) << "not the frame heard";
  }
  const uint64_t heard = played * kPeriod;
  const auto limit = std::chrono::steady_clock::now() + 5s;
  while (ahead->framesAhead() < RenderAhead::kAheadFrames &&
         std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(1ms);
  ASSERT_GE(ahead->framesAhead(), RenderAhead::kAheadFrames) << "nothing rendered ahead";
  ASSERT_GT(scheduler.frame(), heard);

  command(c.apply);
  EXPECT_EQ(ahead->heard().frame, c.standsAt(heard));
  EXPECT_EQ(ahead->heard().mode, c.mode);
  EXPECT_TRUE(ahead->playing() == (c.mode == Mode::Playing));
  const std::vector<float> next = period();
  // What the card was to play next fades out first, going on from the last frame it played.
  std::vector<float> around(last.end() - 64, last.end());
  around.insert(around.end(), next.begin(), next.begin() + RenderAhead::kFadeInFrames);
  EXPECT_LE(largestStep(around, 0, around.size()), 1.5f * largestStep(last, 0, last.size()))
      << "cut in one sample";
  if (c.mode != Mode::Playing) {
    EXPECT_LT(peak(next, RenderAhead::kFadeInFrames, next.size()), 1e-4f)
        << "still sounding after the fade";
    EXPECT_EQ(ahead->heard().frame, c.standsAt(heard)) << "the halted song moved";
    command([](Scheduler& s) { s.play(); });
  }
  // Playing again goes on from there, frame for frame.
  const uint64_t from = ahead->heard().frame;
  const size_t more = 50;
  periods(more);
  EXPECT_EQ(ahead->heard().frame, from + more * kPeriod);
  EXPECT_EQ(ahead->heard().mode, Mode::Playing);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RenderAheadCommandTest,
    ::testing::Values(Command{"Stop", [](Scheduler& s) { s.stop(); },
                              [](uint64_t at) { return at; }, Mode::Stopped},
                      Command{"Pause", [](Scheduler& s) { s.pause(); },
                              [](uint64_t at) { return at; }, Mode::Paused},
                      Command{"SeekBack", [](Scheduler& s) { s.seek(1000); },
                              [](uint64_t) { return 1000; }, Mode::Stopped},
                      Command{"SeekOn", [](Scheduler& s) { s.seek(150000); },
                              [](uint64_t) { return 150000; }, Mode::Stopped},
                      Command{"PlayFromElsewhere", [](Scheduler& s) { s.play(100000); },
                              [](uint64_t) { return 100000; }, Mode::Playing},
                      Command{"PlayWhilePlaying", [](Scheduler& s) { s.play(); },
                              [](uint64_t at) { return at; }, Mode::Playing}),
    [](const ::testing::TestParamInfo<Command>& info) { return std::string(info.param.name); });

// A song paused and resumed fades in rather than starting in one sample: a drum struck right
// at the resume rises over the fade, and is then the very sound of the song played from a
// stop at the same frame, which starts unfaded.
TEST_F(RenderAheadTest, ASongResumedFadesIn) {
  const uint64_t pausedAt = 172 * kPeriod;  // 44,032
  TestSong written;
  written.at(0, 0xC9, 0).at(pausedAt + 64, 0x99, 37, 120);  // the block after it
  command([&](Scheduler& s) { s.load(written.length(3 * 44100).done()); });
  command([](Scheduler& s) { s.play(); });
  periods(pausedAt / kPeriod);
  command([](Scheduler& s) { s.pause(); });
  period();  // its fade-out
  command([](Scheduler& s) { s.resume(); });
  const std::vector<float> resumed = periods(3);
  command([](Scheduler& s) { s.stop(); });
  period();  // its fade-out
  command([&](Scheduler& s) { s.seek(pausedAt); });
  command([](Scheduler& s) { s.play(); });
  const std::vector<float> started = periods(3);

  EXPECT_LT(peak(started, 0, 64), 1e-4f) << "sound before the drum";
  ASSERT_GT(peak(started, 64, 96), 1e-2f) << "the drum is not struck at once";
  EXPECT_LT(peak(resumed, 64, 96), 0.6f * peak(started, 64, 96)) << "not faded in";
  size_t differing = 0;
  for (size_t i = RenderAhead::kFadeInFrames; i < started.size(); ++i)
    differing += std::fabs(resumed[i] - started[i]) > 1e-6f;
  EXPECT_EQ(differing, 0u) << "not the song's own sound once faded in";
}

// While a held flute chord plays, 'change' is made under the engine's lock, as the engine
// makes it: no step between two samples where it is heard is half as large again as the
// chord's own (which varies by a few percent from one stretch to the next), where voices ended
// in one sample make one several times that.
void expectNoStepAtAChange(RenderAheadTest& t, const std::function<void()>& change) {
  TestSong written;
  written.at(0, 0xC0, 73);
  for (uint8_t key : {45, 48, 52}) written.at(0, 0x90, key, 100);
  t.command([&](Scheduler& s) { s.load(written.length(10 * 44100).done()); });
  t.command([](Scheduler& s) { s.play(); });
  const std::vector<float> before = t.periods(200);
  const float own = largestStep(before, 50 * kPeriod, before.size());
  ASSERT_GT(peak(before, 100 * kPeriod, before.size()), 0.05f) << "the chord does not sound";
  uint64_t changedAt = 0;  // in the frames heard from here
  {
    std::lock_guard guard(t.lock);
    changedAt = t.ahead->framesAhead();
    change();
  }
  // What was rendered ahead before the change, and then after it.
  const std::vector<float> after = t.periods(RenderAhead::kCapacityFrames / kPeriod + 20);
  EXPECT_GT(peak(after, after.size() - 10 * kPeriod, after.size()), 0.05f)
      << "the chord does not sound on";
  EXPECT_LT(largestStep(after, changedAt - 64, changedAt + 1024), 1.5f * own)
      << "a sound cut short";
}

// The old sound fades into the new one, whose notes are struck again.
TEST_F(RenderAheadTest, ASoundExchangedWhilePlayingFadesIntoTheNew) {
  std::string error;
  std::unique_ptr<SynthSound> sound = synth.makeSound(kSmallSoundFont, error);
  ASSERT_TRUE(sound) << error;
  expectNoStepAtAChange(*this, [&] {
    const std::vector<Synth::SoundingNote> sounding = synth.soundingNotes();
    ahead->soundLeaving(synth);
    sound = synth.exchangeSound(std::move(sound));
    scheduler.soundChanged(sounding);
  });
}

// A transpose cuts nothing: the notes sounding end with the shift they began with.
TEST_F(RenderAheadTest, ATransposeWhilePlayingCutsNothing) {
  expectNoStepAtAChange(*this, [&] { scheduler.setTranspose(5); });
}

// A consumer that keeps a buffer of its own (the sound server's stream) says how much of what
// it took waits there: the song is heard to stand that much earlier, a pause takes effect from
// there, and the word of a buffer thrown away a moment ago never moves the song back.
TEST_F(RenderAheadTest, WhatWaitsInTheConsumersBufferIsNotYetHeard) {
  EXPECT_EQ(ahead->framesReady(), UINT64_MAX) << "nothing plays: silence without end";
  command([](Scheduler& s) { s.load(clicksOverAChord()); });
  command([](Scheduler& s) { s.play(); });
  const uint32_t discardsBefore = ahead->discards();
  const size_t taken = 100;
  const uint64_t queued = 20 * kPeriod;
  for (size_t i = 0; i < taken; ++i) {
    period();
    ahead->stillQueued(std::min<uint64_t>((i + 1) * kPeriod, queued));
  }
  EXPECT_EQ(ahead->heard().frame, taken * kPeriod - queued);
  EXPECT_LE(ahead->framesReady(), RenderAhead::kCapacityFrames) << "only what is rendered";
  ahead->stillQueued(2 * queued);
  EXPECT_EQ(ahead->heard().frame, taken * kPeriod - queued) << "the song moved back";

  command([](Scheduler& s) { s.pause(); });
  EXPECT_EQ(ahead->heard().frame, taken * kPeriod - queued) << "paused where it was not heard";
  EXPECT_EQ(ahead->heard().mode, Mode::Paused);
  EXPECT_GT(ahead->discards(), discardsBefore) << "the consumer is not told to throw it away";
  // Resumed, the song goes on from the frame the pause was heard at.
  command([](Scheduler& s) { s.play(); });
  ahead->stillQueued(0);
  periods(10);
  EXPECT_EQ(ahead->heard().frame, taken * kPeriod - queued + 10 * kPeriod);
}

TEST_F(RenderAheadTest, TheSongEndsWhenItsLastFrameIsHeardNotWhenItIsRendered) {
  command([](Scheduler& s) { s.load(TestSong().at(0, 0x90, 60, 100).length(44100).done()); });
  command([](Scheduler& s) { s.play(); });
  const size_t lastPeriod = 44100 / kPeriod;  // holds frame 44100
  for (size_t i = 0; i < lastPeriod; ++i) {
    period();
    ASSERT_EQ(ahead->heard().mode, Mode::Playing) << "ended " << i << " periods early";
  }
  const auto limit = std::chrono::steady_clock::now() + 5s;
  while (scheduler.mode() != Mode::Stopped && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(scheduler.mode(), Mode::Stopped) << "the end is rendered long before it is heard";
  EXPECT_EQ(ahead->heard().mode, Mode::Playing);
  period();
  EXPECT_EQ(ahead->heard().mode, Mode::Stopped);
  EXPECT_EQ(ahead->heard().frame, 44100u);
}

TEST_F(RenderAheadTest, AtAnotherSpeedAndPastARepeatTheHeardPlaceIsTheSongsOwn) {
  // Twice the song's speed: half a second of song in each quarter second heard; at the end
  // of the second of song it starts again, and the place heard starts again with it.
  command([](Scheduler& s) {
    s.load(TestSong().at(0, 0x90, 60, 100).length(44100).done());
    s.setSpeed(2 * kNormalSpeed);
    s.setRepeat(true);
  });
  command([](Scheduler& s) { s.play(); });
  const uint64_t loopHeardAt = 44100 / 2;  // output frames
  for (uint64_t heard = kPeriod; heard < 3 * loopHeardAt; heard += kPeriod) {
    period();
    const uint64_t expected = heard < loopHeardAt            ? 2 * heard
                              : heard < 2 * loopHeardAt + 64 ? 2 * (heard - loopHeardAt)
                                                             : 2 * (heard - 2 * loopHeardAt);
    const uint64_t frame = ahead->heard().frame;
    // Within a few blocks of the song's time: each pass starts on a block boundary.
    ASSERT_NEAR(static_cast<double>(frame), static_cast<double>(expected), 6.0 * kBlockFrames)
        << "heard " << heard;
    ASSERT_EQ(ahead->heard().mode, Mode::Playing);
  }
}

TEST_F(RenderAheadTest, PastTheEndOfAnABLoopTheHeardPlaceIsBackAtItsStart) {
  // Every pass of the loop is heard in its place, also where a burst holds the loop's end
  // and a period begins before it.
  constexpr uint64_t kA = 20011, kB = 50003;
  command([](Scheduler& s) {
    s.load(TestSong().at(0, 0x90, 60, 100).length(2 * 44100).done());
    s.setLoop(LoopPoints{kA, kB});
  });
  command([](Scheduler& s) { s.play(); });
  for (uint64_t heard = kPeriod; heard < kB + 3 * (kB - kA); heard += kPeriod) {
    period();
    const uint64_t expected = heard < kB ? heard : kA + (heard - kB) % (kB - kA);
    ASSERT_NEAR(static_cast<double>(ahead->heard().frame), static_cast<double>(expected),
                2.0 * kBlockFrames)
        << "heard " << heard;
  }
}

TEST_F(RenderAheadTest, RunningDryWhilePlayingIsAnUnderrunAndAFreshStartIsNot) {
  command([](Scheduler& s) { s.load(clicksOverAChord()); });
  std::vector<float> left(kPeriod), right(kPeriod);
  {
    std::lock_guard guard(lock);  // the render thread can render nothing
    ahead->change([](Scheduler& s) { s.play(); });
    EXPECT_TRUE(ahead->renderOrSilence(left.data(), right.data(), kPeriod))
        << "nothing rendered yet since the play: not an underrun";
  }
  period();
  std::lock_guard guard(lock);
  bool ranDry = false;
  for (int i = 0; i < 100 && !ranDry; ++i)
    ranDry = !ahead->renderOrSilence(left.data(), right.data(), kPeriod);
  EXPECT_TRUE(ranDry);
}

TEST_F(RenderAheadTest, AGainChangeIsHeardAtTheNextPeriodThoughTheSoundWasRenderedBefore) {
  TestSong song;
  song.at(0, 0xC0, 19).at(0, 0xB0, 91, 0).at(0, 0xB0, 93, 0);  // a dry organ, steady
  song.at(0, 0x90, 60, 100);
  command([&](Scheduler& s) { s.load(song.length(5 * 44100).done()); });
  command([](Scheduler& s) { s.play(); });
  periods(100);
  const auto before = period();
  while (ahead->framesAhead() < RenderAhead::kAheadFrames) std::this_thread::sleep_for(1ms);
  {
    std::lock_guard guard(lock);
    const float gain = fluid_synth_get_gain(synth.fluid());
    fluid_synth_set_gain(synth.fluid(), gain / 4);
    ahead->setGain(gain / 4);
  }
  const auto after = period();
  EXPECT_NEAR(peak(after, 0, kPeriod) / peak(before, 0, kPeriod), 0.25, 0.05);
  // Rendered at the new gain, the sound goes on at it, not scaled twice.
  const auto later = periods(40);
  EXPECT_NEAR(peak(later, later.size() - kPeriod, later.size()) / peak(before, 0, kPeriod), 0.25,
              0.05);
}

TEST_F(RenderAheadTest, AnotherConsumerNeverPlaysWhatThePreviousOneLeftButTheSongGoesOn) {
  command([](Scheduler& s) { s.load(clicksOverAChord()); });
  command([](Scheduler& s) { s.play(); });
  periods(20);
  while (ahead->framesAhead() < RenderAhead::kAheadFrames) std::this_thread::sleep_for(1ms);
  const uint64_t heard = ahead->heard().frame;
  ahead->consumerChanged();
  period();  // no underrun, though the ring was emptied
  EXPECT_GE(ahead->heard().frame, heard + RenderAhead::kAheadFrames + kPeriod)
      << "played what the previous consumer left";
  EXPECT_EQ(ahead->heard().mode, Mode::Playing);
}

}  // namespace
}  // namespace brisola::sequencer
