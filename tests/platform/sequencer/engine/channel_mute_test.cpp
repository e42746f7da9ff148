// Mute and solo on the scheduler, rendered offline: what a silenced channel leaves is, sample
// for sample, the song with that channel's notes taken out of it (and its sounding notes
// released where the mute came), and nothing of any other channel changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/sequencer/engine/scheduler.h"
#include "tests/platform/sequencer/test_audio.h"
#include "tests/platform/sequencer/test_song.h"

namespace brisola::sequencer {
namespace {

using test::kSmallSoundFont;
using testing::TestSong;

constexpr uint64_t kLength = 3 * 44100;

// Notes on channels 1, 2 and 3 (0, 1 and 2 here), each with its program, overlapping one
// another, with a sustain pedal on channel 2 holding a note past its note-off, a pitch bend
// and a program change on channel 2 in the middle, and a drum on channel 10. 'keep' says
// which of the song's notes are written: the channel and the frame of the note-on.
std::shared_ptr<const TestSong> fourChannels(
    const std::function<bool(int channel, uint64_t frame)>& keep = {},
    const std::function<void(TestSong&)>& more = {}) {
  TestSong song;
  song.at(0, 0xC0, 0).at(0, 0xC1, 19).at(0, 0xC2, 40);  // piano, organ, violin
  const auto note = [&](int channel, uint64_t on, uint64_t off, uint8_t key) {
    if (keep && !keep(channel, on)) {
      return;
    }
    song.at(on, static_cast<uint8_t>(0x90 | channel), key, 100);
    song.at(off, static_cast<uint8_t>(0x80 | channel), key, 0);
  };
  for (uint64_t at = 1000; at + 20000 < kLength; at += 15000) note(0, at, at + 12000, 60);
  song.at(30000, 0xB1, 64, 127).at(90000, 0xB1, 64, 0);  // the pedal of channel 2
  note(1, 20000, 40000, 67);                             // held by the pedal to 90000
  note(1, 50000, 70000, 71);
  note(1, 72000, 75000, 62);                        // struck and ended while muted below
  song.at(66000, 0xE1, 0, 80).at(68000, 0xC1, 52);  // bend up, then a choir
  note(1, 80000, 110000, 74);
  for (uint64_t at = 7000; at + 9000 < kLength; at += 9000) note(2, at, at + 8000, 76);
  for (uint64_t at = 3000; at + 5000 < kLength; at += 11025) note(9, at, at + 500, 38);
  if (more) more(song);
  return song.length(kLength).done();
}

class ChannelMuteTest : public ::testing::Test {
 protected:
  // The whole song on a synth of its own (the reverb of one render never rings into the
  // next), left and right one after the other; 'during' runs before the play (SIZE_MAX) and
  // at each frame of 'at'.
  std::vector<float> render(std::shared_ptr<const TestSong> song,
                            const std::vector<uint64_t>& at = {},
                            const std::function<void(size_t turn)>& during = {}) {
    synth = std::make_unique<Synth>();
    std::string error;
    EXPECT_TRUE(synth->loadSoundFont(kSmallSoundFont, error)) << error;
    scheduler = std::make_unique<Scheduler>(*synth);
    scheduler->load(std::move(song));
    if (during) during(SIZE_MAX);
    scheduler->play();
    std::vector<float> left(kLength), right(kLength);
    uint64_t done = 0;
    for (size_t turn = 0; turn <= at.size(); ++turn) {
      const uint64_t to = turn < at.size() ? at[turn] : kLength;
      scheduler->render(left.data() + done, right.data() + done, to - done);
      done = to;
      if (turn < at.size()) during(turn);
    }
    left.insert(left.end(), right.begin(), right.end());
    return left;
  }
  static bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
  }
  std::unique_ptr<Synth> synth;
  std::unique_ptr<Scheduler> scheduler;
};

float energy(const std::vector<float>& samples) {
  double sum = 0;
  for (float s : samples) sum += double{s} * s;
  return static_cast<float>(sum);
}

TEST_F(ChannelMuteTest, ASilencedChannelFromTheStartLeavesTheSongWithoutItsNotes) {
  struct Case {
    const char* name;
    uint16_t muted;
    uint16_t solo;
    uint16_t heard;  // the channels whose notes the reference keeps
  };
  const uint16_t all = 0xFFFF;
  const Case cases[] = {
      {"mute 2", 0x0002, 0, static_cast<uint16_t>(all & ~0x0002)},
      {"mute 1 and 10", 0x0201, 0, static_cast<uint16_t>(all & ~0x0201)},
      {"solo 3", 0, 0x0004, 0x0004},
      {"solo 2 and 3", 0, 0x0006, 0x0006},
      {"solo 1 and 2, 2 muted", 0x0002, 0x0003, 0x0001},
      {"solo a channel with no notes", 0, 0x0100, 0},
  };
  const float whole = energy(render(fourChannels()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> silenced = render(fourChannels(), {}, [&](size_t) {
      scheduler->setMutedChannels(c.muted);
      scheduler->setSoloChannels(c.solo);
    });
    EXPECT_EQ(scheduler->mutedChannels(), c.muted);
    EXPECT_EQ(scheduler->soloChannels(), c.solo);
    const std::vector<float> without =
        render(fourChannels([&](int channel, uint64_t) { return (c.heard >> channel & 1) != 0; }));
    EXPECT_TRUE(sameBits(silenced, without));
    if (c.heard != 0) {
      EXPECT_LT(energy(silenced), whole * 0.95f);
      EXPECT_GT(energy(silenced), whole * 0.02f);
    } else {
      EXPECT_LT(energy(silenced), 1e-6f);
    }
  }
  // A song loaded plays every channel again.
  render(fourChannels(), {}, [&](size_t) { scheduler->setMutedChannels(0x00FF); });
  scheduler->load(fourChannels());
  EXPECT_EQ(scheduler->mutedChannels(), 0);
  EXPECT_EQ(scheduler->soloChannels(), 0);
}

// Channel 2 is muted at frame 64000, while its note 71 sounds and the pedal holds 67, and heard
// again at 76800. The reference is the song as written out by hand: channel 2's notes end at
// 64000 (the pedal lifted and put down again there, so that the note it held ends too), note
// 62 struck meanwhile is left out, and the bend and program change that came meanwhile stay
// where they are, so that note 74 sounds as a choir, bent.
TEST_F(ChannelMuteTest, AChannelMutedWhilePlayingIsReleasedThereAndSoundsRightAfter) {
  const uint64_t mutedAt = 64000, heardAt = 76800;
  for (const bool solo : {false, true}) {
    SCOPED_TRACE(solo ? "the others soloed" : "muted");
    const std::vector<float> played = render(fourChannels(), {mutedAt, heardAt}, [&](size_t turn) {
      const uint16_t set = turn == 0 ? (solo ? 0xFFFD : 0x0002) : 0;
      if (turn == SIZE_MAX) return;
      if (solo)
        scheduler->setSoloChannels(set);
      else
        scheduler->setMutedChannels(set);
    });
    const auto byHand = fourChannels(
        [&](int channel, uint64_t on) { return channel != 1 || on < mutedAt || on >= heardAt; },
        [&](TestSong& song) {
          // Note 71 (struck at 50000) was kept: it ends here rather than at 70000; the note
          // 67 the pedal held ends with the pedal lifted for a moment.
          song.at(mutedAt, 0x81, 71, 0).at(mutedAt, 0xB1, 64, 0).at(mutedAt, 0xB1, 64, 127);
        });
    EXPECT_TRUE(sameBits(played, render(byHand)));
  }
}

}  // namespace
}  // namespace brisola::sequencer
