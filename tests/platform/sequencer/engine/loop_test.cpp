// Loops on the scheduler, rendered offline on a synth without reverb and chorus (whose tails
// are the one thing a loop may carry over): each pass is, sample for sample, the render of
// the song played from the loop's start to its end on a synth of its own, joined by hand.
// But for one thing of FluidSynth's: a voice starts by ramping its level over its first
// block from what the voice it reuses last had, so that a note struck again in a later pass
// may differ from a fresh synth's for up to two blocks from its onset.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/sequencer/engine/scheduler.h"
#include "tests/platform/sequencer/test_song.h"
#include "tests/support/offline_engine.h"

namespace brisola::sequencer {
namespace {

using test::kSmallSoundFont;
using testing::TestSong;

// A and B off the synth's 64-frame blocks; the state changes between them (program, volume,
// bend) must be undone at every pass; note 62 sounds over A and is not struck again, note 67
// sounds over B and must not ring on into the next pass, note 72 is past B.
constexpr uint64_t kA = 30011, kB = 70003, kLength = 100000;

TestSong& loopSong(TestSong& song) {
  song.at(0, 0xC0, 0).at(0, 0xC1, 48).at(0, 0xB1, 7, 100);
  song.at(1000, 0x90, 60, 100).at(9000, 0x80, 60, 0);
  song.at(20000, 0x91, 62, 100).at(40000, 0x81, 62, 0);
  song.at(35000, 0x90, 64, 100).at(50000, 0x80, 64, 0);
  song.at(45000, 0xC0, 11).at(46000, 0xB1, 7, 40).at(47000, 0xE1, 0, 96);
  song.at(52000, 0x90, 65, 110).at(60000, 0x80, 65, 0);
  song.at(65000, 0x91, 67, 100).at(80000, 0x81, 67, 0);
  song.at(85000, 0x90, 72, 100).at(95000, 0x80, 72, 0);
  return song.length(kLength);
}

class LoopTest : public ::testing::Test {
 protected:
  // A synth and its scheduler with 'song' loaded.
  struct Player {
    std::unique_ptr<Synth> synth;
    std::unique_ptr<Scheduler> scheduler;
  };
  static Player player(std::shared_ptr<const Song> song) {
    Player made{std::make_unique<Synth>(), nullptr};
    std::string error;
    EXPECT_TRUE(made.synth->loadSoundFont(kSmallSoundFont, error)) << error;
    fluid_synth_reverb_on(made.synth->fluid(), -1, 0);
    fluid_synth_chorus_on(made.synth->fluid(), -1, 0);
    made.scheduler = std::make_unique<Scheduler>(*made.synth);
    made.scheduler->load(std::move(song));
    return made;
  }
  // The test's own player, made anew.
  Scheduler& fresh(std::shared_ptr<const Song> song) {
    own = player(std::move(song));
    return *own.scheduler;
  }
  // 'frames' of the left channel, rendered in pieces of odd sizes.
  static std::vector<float> render(Scheduler& scheduler, uint64_t frames) {
    std::vector<float> left(frames), right(frames);
    const size_t sizes[] = {777, 64, 1, 4096, 333};
    for (uint64_t done = 0, turn = 0; done < frames; ++turn) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(sizes[turn % 5], frames - done));
      scheduler.render(left.data() + done, right.data() + done, n);
      done += n;
    }
    return left;
  }
  // The song played from 'from' to 'to' on a synth of its own.
  std::vector<float> played(std::shared_ptr<const Song> song, uint64_t from, uint64_t to,
                            uint64_t frames) {
    Player alone = player(std::move(song));
    alone.scheduler->play(from, to);
    return render(*alone.scheduler, frames);
  }
  // The song's stretches [from, to) played each on a synth of its own and joined by hand,
  // and the first frame where 'heard' differs from them other than at an onset of a later
  // piece (see the top); -1 where it does not.
  struct Piece {
    uint64_t from, to;
  };
  int64_t firstDifferenceFromJoined(const std::vector<float>& heard,
                                    const std::shared_ptr<const TestSong>& song,
                                    const std::vector<Piece>& pieces) {
    std::vector<float> expected;
    std::vector<bool> onset;
    for (size_t p = 0; p < pieces.size(); ++p) {
      const Piece& piece = pieces[p];
      const uint64_t at = expected.size();
      const std::vector<float> alone = played(song, piece.from, piece.to, piece.to - piece.from);
      expected.insert(expected.end(), alone.begin(), alone.end());
      onset.resize(expected.size());
      for (const TimedMessage& timed : song->messages()) {
        const bool noteOn = (timed.message.status & 0xF0) == 0x90 && timed.message.data2 != 0;
        if (p == 0 || !noteOn || timed.frame < piece.from || timed.frame >= piece.to) continue;
        const uint64_t from = at + timed.frame - piece.from - std::min<uint64_t>(32, timed.frame);
        for (uint64_t i = from; i < std::min<uint64_t>(from + 2 * kBlockFrames + 32, onset.size());
             ++i)
          onset[i] = true;
      }
    }
    if (heard.size() != expected.size()) return static_cast<int64_t>(heard.size());
    for (size_t i = 0; i < heard.size(); ++i)
      if (!onset[i] && std::memcmp(&heard[i], &expected[i], sizeof(float)) != 0)
        return static_cast<int64_t>(i);
    return -1;
  }
  Player own;
};

TEST_F(LoopTest, AnABLoopPlaysEachPassAsTheSongFromAToBJoinedByHand) {
  TestSong song;
  const auto plain = loopSong(song).done();
  const uint64_t pass = kB - kA;
  Scheduler& looping = fresh(plain);
  looping.setLoop(LoopPoints{kA, kB});
  looping.play();
  const std::vector<float> heard = render(looping, kB + 3 * pass);
  EXPECT_EQ(firstDifferenceFromJoined(heard, plain, {{0, kB}, {kA, kB}, {kA, kB}, {kA, kB}}), -1);
  EXPECT_EQ(looping.mode(), Mode::Playing);
  EXPECT_EQ(looping.frame(), kA);  // back from the end of the third pass
  ASSERT_TRUE(looping.loop());
  EXPECT_FALSE(looping.songLoopInUse());

  // Cleared, the song plays on past B to its end.
  looping.setLoop(std::nullopt);
  render(looping, kLength);
  EXPECT_EQ(looping.mode(), Mode::Stopped);
  EXPECT_EQ(looping.frame(), kLength);
}

TEST_F(LoopTest, ALoopEndSetWhereTheSongAlreadyIsLoopsBackAtOnce) {
  TestSong song;
  const auto plain = loopSong(song).done();
  const uint64_t at = 75000;  // past B: B is set "here"
  Scheduler& looping = fresh(plain);
  looping.play();
  render(looping, at);
  looping.setLoop(LoopPoints{kA, at});
  EXPECT_EQ(looping.frame(), kA);
  // Loops that are none: empty, backwards, past the song's end.
  for (const LoopPoints none :
       {LoopPoints{kA, kA}, LoopPoints{kB, kA}, LoopPoints{0, kLength + 1}}) {
    looping.setLoop(none);
    EXPECT_FALSE(looping.loop());
  }
}

TEST_F(LoopTest, TheSongsOwnLoopPointsLoopItWhileItRepeatsOrForTheCountedPasses) {
  TestSong carried;
  const auto song = loopSong(carried).loop(kA, kB).done();
  struct Case {
    const char* name;
    bool repeat;
    uint32_t passes;
    std::vector<Piece> pieces;
  } cases[] = {
      {"repeating", true, 0, {{0, kB}, {kA, kB}, {kA, kB}}},
      {"not repeating: straight through", false, 0, {{0, kLength}}},
      // Two passes, then on from A to the end of the song.
      {"two passes", false, 2, {{0, kB}, {kA, kLength}}},
      {"one pass: straight through", false, 1, {{0, kLength}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t frames = 0;
    for (const Piece& piece : c.pieces) frames += piece.to - piece.from;
    Scheduler& looping = fresh(song);
    looping.setRepeat(c.repeat);
    looping.setLoopPasses(c.passes);
    EXPECT_EQ(looping.songLoopInUse(), c.repeat || c.passes > 0);
    looping.play();
    const std::vector<float> heard = render(looping, frames);
    EXPECT_EQ(firstDifferenceFromJoined(heard, song, c.pieces), -1);
  }

  // A song without loop points played for three passes plays whole three times; repeated, it
  // starts again at its end as it always has.
  TestSong whole;
  const auto noPoints = loopSong(whole).done();
  Scheduler& thrice = fresh(noPoints);
  thrice.setLoopPasses(3);
  EXPECT_FALSE(thrice.songLoopInUse());
  thrice.play();
  const std::vector<float> heard = render(thrice, 3 * kLength);
  EXPECT_EQ(firstDifferenceFromJoined(heard, noPoints, {{0, kLength}, {0, kLength}, {0, kLength}}),
            -1);
  EXPECT_EQ(thrice.mode(), Mode::Stopped);
}

}  // namespace
}  // namespace brisola::sequencer
