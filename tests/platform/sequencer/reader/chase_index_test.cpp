// The chase index: a chase replays only the messages that decide the synth's state, and must
// leave the synth exactly as replaying every message before the same point would.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/sequencer/engine/synth.h"
#include "platform/sequencer/reader/song_reader.h"
#include "platform/sequencer/reader/song_store.h"
#include "platform/sequencer/soundfont/song_presets.h"
#include "tests/platform/sequencer/test_audio.h"
#include "tests/support/offline_engine.h"
#include "tests/support/smf_builder.h"

namespace brisola::sequencer {
namespace {

using brisola::test::kSmallSoundFont;
using Bytes = std::vector<uint8_t>;

// A GS data set 1 message for 'address' with one value and its checksum.
Bytes gsDataSet(uint8_t a, uint8_t b, uint8_t c, uint8_t value, int checksumError = 0) {
  // The sum and the checksum must come to a multiple of 128, so the checksum is what 0x80 lacks,
  // and the last mask turns a 0x80 into 0. For 40 00 7F 00 the sum is 0xBF, its low seven bits are
  // 0x3F, and 0x80 - 0x3F gives 0x41. A nonzero checksumError shifts the result and makes a
  // message whose checksum does not match.
  const int sum = a + b + c + value;
  return {0x41, 0x10,  0x42,
          0x12, a,     b,
          c,    value, static_cast<uint8_t>((0x80 - (sum & 0x7F) + checksumError) & 0x7F),
          0xF7};
}

// The shares are tried in this order, each on what the ones before it left over, so they are not
// shares of the whole song. With {150, 30, 0, 0, 100, 16}, 15% are resets, 3% of the other 85%
// (2.55%) are other sysex, and 10% of the 82.45% still left (about 8.2%) are programs. Whatever
// remains goes to the switch at the end of randomSong.
struct Mix {
  int resets;    // in a thousand messages
  int sysex;     // other system exclusive messages
  int modes;     // channel mode messages
  int nrpn;      // SoundFont NRPN edits
  int programs;  // bank selects with program changes
  int channels;  // how many channels take part (more interleavings with fewer)
};

// A format 0 song of random setup messages (and a few notes) in the given proportions.
Bytes randomSong(uint32_t seed, const Mix& mix, int messages) {
  // All randomness comes from the seed, so a failure that names its seed can be run again with the
  // same song. Adding or removing a draw anywhere below changes every song after that point.
  std::mt19937 random(seed);
  // Gives 0 to n - 1, and n must be above zero.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  // A share of 0 never comes true, though it still uses up one draw.
  auto chance = [&](int perThousand) { return pick(1000) < perThousand; };
  test::TrackBuilder track;
  // Controllers 0, 6, 32 and 124 to 127 are left out because they have branches of their own. The
  // parameter selects 98 to 101 are in, so a later data entry may meet a selection half changed by
  // a stray message.
  const uint8_t controllers[] = {1,  2,  7,  10, 11, 38, 64,  65,  66,  68,  71,
                                 74, 84, 91, 93, 98, 99, 100, 101, 120, 121, 123};
  for (int i = 0; i < messages; ++i) {
    // At least a third of the deltas are 0, so many messages share a tick and their order alone
    // decides the result.
    const uint32_t delta = static_cast<uint32_t>(pick(3) == 0 ? 0 : pick(40));
    // The drum channel and the one the rhythm part messages below may name first.
    const uint8_t channelOrder[16] = {9, 3, 0, 1, 2, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15};
    // Takes the first mix.channels entries, which must be 1 to 16: a mix of 2 channels plays on 9
    // and 3 only.
    const uint8_t ch = channelOrder[pick(mix.channels)];
    if (chance(mix.resets)) {
      // The array holds five entries, and pick(5) must follow if one is added.
      const Bytes resets[] = {{0x7E, 0x7F, 0x09, 0x01, 0xF7},
                              {0x7E, 0x10, 0x09, 0x03, 0xF7},
                              gsDataSet(0x40, 0x00, 0x7F, 0x00),
                              gsDataSet(0x40, 0x00, 0x7F, 0x7F),
                              {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}};
      track.sysex(delta, resets[pick(5)]);
    } else if (chance(mix.sysex)) {
      // Part 0x14, which is channel 3, comes up in 17 of 32 draws: half of them outright, and one
      // in 16 of the other half. That makes rhythm part changes meet the bank selects of channel 3
      // often, above all in the mix with two channels.
      const uint8_t part = static_cast<uint8_t>(0x10 | (pick(2) ? 4 : pick(16)));
      // Only the first entry is a well-formed rhythm part message with a value in range (0 to 2).
      // The last one differs from the GS reset above only in its device number, 0x20 for 0x10, and
      // its checksum 0x41 is right.
      const Bytes others[] = {gsDataSet(0x40, part, 0x15, static_cast<uint8_t>(pick(3))),
                              gsDataSet(0x40, part, 0x15, 0x01, 1),  // a wrong checksum
                              gsDataSet(0x40, part, 0x15, 0x05),     // a value out of range
                              {0x7E, 0x7F, 0x09, 0x02, 0xF7},        // GM off: nothing
                              {0x43, 0x10, 0x4C, 0x08, ch, 0x07, 0x02, 0xF7},
                              {0x41, 0x20, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}};
      track.sysex(delta, others[pick(6)]);
    } else if (chance(mix.modes)) {
      track.controller(delta, ch, static_cast<uint8_t>(124 + pick(4)),
                       static_cast<uint8_t>(pick(3)));
    } else if (chance(mix.nrpn)) {
      // Controller 99 at 120 announces a SoundFont generator, whose number 98 then gives. Values
      // of 98 from 100 to 102 add hundreds, thousands or ten thousands instead of naming a
      // generator, so the optional second 98 may build on the first: a chase that kept only the
      // latest 98 would edit another generator.
      track.controller(delta, ch, 99, 120).controller(0, ch, 98, static_cast<uint8_t>(pick(104)));
      if (pick(2)) track.controller(0, ch, 98, static_cast<uint8_t>(pick(60)));
      // Controller 38 is not sent here, so the fine part of the value is whatever an earlier
      // message left there.
      track.controller(0, ch, 6, static_cast<uint8_t>(pick(128)));
    } else if (chance(mix.programs)) {
      // One bank in four is 120 to 127, the others 0 to 19. Each bank select is left out half the
      // time, so a program change often depends on a bank chosen much earlier.
      if (pick(2))
        track.controller(delta, ch, 0,
                         static_cast<uint8_t>(pick(4) == 0 ? 120 + pick(8) : pick(20)));
      if (pick(2)) track.controller(0, ch, 32, static_cast<uint8_t>(pick(4)));
      track.program(0, ch, static_cast<uint8_t>(pick(128)));
    } else {
      switch (pick(7)) {
        case 0:  // an RPN: bend range, tuning, or one of no meaning
          track.controller(delta, ch, 101, static_cast<uint8_t>(pick(4) ? 0 : 127))
              .controller(0, ch, 100, static_cast<uint8_t>(pick(7)))
              .controller(0, ch, 38, static_cast<uint8_t>(pick(128)))
              .controller(0, ch, 6, static_cast<uint8_t>(pick(25)));
          break;
        case 1:
          track.pitchBend(delta, ch, static_cast<uint16_t>(pick(16384)));
          break;
        case 2:
          track.message(delta, {static_cast<uint8_t>(0xD0 | ch), static_cast<uint8_t>(pick(128))});
          break;
        case 3:
          // The keys run from 48 to 71 and so take in the 50, 60 and 67 that soundOf plays, where
          // a pressure wrongly kept or lost can be heard.
          track.message(delta,
                        {static_cast<uint8_t>(0xA0 | ch), static_cast<uint8_t>(48 + pick(24)),
                         static_cast<uint8_t>(pick(128))});
          break;
        case 4:
          // The note-off draws a key of its own, so it matches the note just started only about
          // once in 24.
          track.noteOn(delta, ch, static_cast<uint8_t>(48 + pick(24)), 90)
              .noteOff(static_cast<uint32_t>(pick(30)), ch, static_cast<uint8_t>(48 + pick(24)));
          break;
        default:
          // The sizeof is the number of entries only because each one is a single byte.
          track.controller(delta, ch, controllers[pick(sizeof controllers)],
                           static_cast<uint8_t>(pick(128)));
      }
    }
  }
  track.endOfTrack(100);
  return test::buildSmf(0, 96, {track});
}

// Everything of a channel that the synth lets us read.
std::vector<int> channelState(Synth& synth, int channel) {
  // The state is one flat list of numbers in a fixed order, so two channels compare with a plain
  // ==. Key pressures are missing from it, and soundOf covers those.
  fluid_synth_t* fluid = synth.fluid();
  std::vector<int> state;
  int sfont = 0, bank = 0, program = 0, value = 0;
  fluid_synth_get_program(fluid, channel, &sfont, &bank, &program);
  state.insert(state.end(), {sfont, bank, program});
  // The preset in use is read besides the bank and program asked for, because FluidSynth may put
  // another in place of one the font lacks. Without a preset both numbers are -1.
  fluid_preset_t* preset = fluid_synth_get_channel_preset(fluid, channel);
  state.push_back(preset ? fluid_preset_get_banknum(preset) : -1);
  state.push_back(preset ? fluid_preset_get_num(preset) : -1);
  for (int cc = 0; cc < 128; ++cc) {
    // Set anew for each controller, so that a read that fails shows as -1 and not as the value of
    // the controller before.
    value = -1;
    fluid_synth_get_cc(fluid, channel, cc, &value);
    state.push_back(value);
  }
  fluid_synth_get_pitch_bend(fluid, channel, &value);
  state.push_back(value);
  fluid_synth_get_pitch_wheel_sens(fluid, channel, &value);
  state.push_back(value);
  // Generator offsets are compared in whole thousandths: 0.5 becomes 500.
  for (int gen = 0; gen < GEN_LAST; ++gen)
    state.push_back(static_cast<int>(fluid_synth_get_gen(fluid, channel, gen) * 1000));
  int basic = 0, mode = 0, modeValue = 0;
  fluid_synth_get_basic_channel(fluid, channel, &basic, &mode, &modeValue);
  state.insert(state.end(), {basic, mode, modeValue});
  return state;
}

// A chord on every channel after the state is set: what the state sounds like, including the
// key pressures that cannot be read back.
std::vector<float> soundOf(Synth& synth) {
  // Presses 48 notes, three on each of the 16 channels, then renders 4096 frames. The result is
  // the left channel followed by the right, 8192 samples that callers compare exactly.
  for (uint8_t ch = 0; ch < 16; ++ch)
    for (uint8_t key : {50, 60, 67}) synth.send({static_cast<uint8_t>(0x90 | ch), key, 100});
  std::vector<float> left(4096), right(4096);
  synth.render(left.data(), right.data(), left.size());
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

// Both synths get their state for 'frame': one from every message, one from the chase.
size_t chaseBoth(const Song& song, uint64_t frame, Synth& everything, Synth& chased) {
  // Both synths start from a reset, so nothing of the previous landing can hide a message the
  // chase left out. The count returned is that of the chase alone, which the test of its length
  // holds to a limit.
  everything.reset();
  song.forEachSetupBefore(frame, [&](const TimedMessage& m) { everything.send(m.message); });
  chased.reset();
  size_t replayed = 0;
  song.forEachChaseMessageBefore(frame, [&](const TimedMessage& m) {
    chased.send(m.message);
    ++replayed;
  });
  return replayed;
}

class ChaseIndexTest : public ::testing::Test {
 protected:
  // channelState compares font ids and presets, so both synths must load the same fonts in the
  // same order.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(everything.loadSoundFont(kSmallSoundFont, error)) << error;
    ASSERT_TRUE(chased.loadSoundFont(kSmallSoundFont, error)) << error;
  }
  size_t setBoth(const Song& song, uint64_t frame) {
    return chaseBoth(song, frame, everything, chased);
  }
  Synth everything, chased;
};

struct MixCase {
  const char* name;
  Mix mix;
};

// Six mixes with six seeds make 36 songs, each landed on at 12 frames and compared on all 16
// channels. The fixture's two synths are used throughout, so a landing may go backwards as well as
// forwards.
TEST_F(ChaseIndexTest, LeavesTheSynthAsReplayingEveryMessageWould) {
  const MixCase mixes[] = {
      {"controllers and programs", {2, 5, 0, 0, 150, 16}},
      {"resets everywhere", {150, 30, 0, 0, 100, 16}},
      {"rhythm parts and other system exclusive", {10, 150, 0, 0, 150, 16}},
      {"rhythm parts and bank selects on two channels", {5, 100, 0, 0, 300, 2}},
      {"SoundFont NRPNs", {5, 5, 0, 120, 50, 4}},
      {"channel mode messages", {20, 10, 8, 10, 100, 16}},
  };
  for (const MixCase& row : mixes) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      // Songs use seeds 101 to 606 and the frames below 1 to 6, so the landings do not follow the
      // same random numbers as the messages.
      ReadResult read = readSong(randomSong(seed * 101, row.mix, 3000));
      ASSERT_TRUE(read.song) << read.error.message;
      const Song& song = *read.song;
      // As when the engine opens a song: its instruments stay loaded while it plays.
      everything.keepLoaded(presetsSongCanSelect(song));
      chased.keepLoaded(presetsSongCanSelect(song));
      std::mt19937 random(seed);
      // The start, with nothing before it, and the end come first, so frames[2] and frames[3] are
      // the first two random landings.
      std::vector<uint64_t> frames = {0, song.lengthFrames()};
      // The + 1 lets the end itself be drawn and keeps the divisor above zero.
      for (int i = 0; i < 10; ++i) frames.push_back(random() % (song.lengthFrames() + 1));
      for (uint64_t frame : frames) {
        setBoth(song, frame);
        for (int ch = 0; ch < 16; ++ch)
          ASSERT_EQ(channelState(chased, ch), channelState(everything, ch))
              << row.name << ", seed " << seed << ", frame " << frame << ", channel " << ch;
      }
      // The sound after the chase, on synths with no history: FluidSynth's voices carry some
      // of it from one note to the next.
      for (uint64_t frame : {frames[2], frames[3], song.lengthFrames()}) {
        Synth fromEverything, fromChase;
        std::string error;
        ASSERT_TRUE(fromEverything.loadSoundFont(kSmallSoundFont, error) &&
                    fromChase.loadSoundFont(kSmallSoundFont, error));
        fromEverything.reset();
        song.forEachSetupBefore(frame,
                                [&](const TimedMessage& m) { fromEverything.send(m.message); });
        fromChase.reset();
        song.forEachChaseMessageBefore(frame,
                                       [&](const TimedMessage& m) { fromChase.send(m.message); });
        ASSERT_EQ(soundOf(fromChase), soundOf(fromEverything))
            << row.name << ", seed " << seed << ", frame " << frame;
      }
    }
  }
}

// Songs whose full replay grows with their length; the chase must not.
TEST_F(ChaseIndexTest, ReplaysAFewHundredMessagesWhereverItLands) {
  auto manyResets = [] {
    test::TrackBuilder track;
    for (int i = 0; i < 5000; ++i) {
      track.sysex(2, gsDataSet(0x40, 0x00, 0x7F, 0x00)).controller(0, i % 16, 7, i % 128);
      track.sysex(1, {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7});
    }
    return test::buildSmf(0, 96, {track.endOfTrack()});
  };
  // Makes 32 x 128 x 16 pairs, 131072 messages. Only channel 0 moves time on, so the pairs of all
  // 16 channels share a tick.
  auto everyBankEveryProgram = [] {
    test::TrackBuilder track;
    for (int bank = 0; bank < 32; ++bank)
      for (int program = 0; program < 128; ++program)
        for (uint8_t ch = 0; ch < 16; ++ch)
          track.controller(ch == 0, ch, 0, bank).program(0, ch, program);
    return test::buildSmf(0, 96, {track.endOfTrack()});
  };
  // Makes 200000 messages. Controller numbers stay under 120, below those that silence a channel
  // or reset its controllers.
  auto controllerStorm = [] {
    test::TrackBuilder track;
    for (int i = 0; i < 100000; ++i)
      track.controller(1, i % 16, i % 120, i % 128).pitchBend(0, i % 16, i % 16384);
    return test::buildSmf(0, 96, {track.endOfTrack()});
  };
  // The limits are far below the songs' sizes: 300 against 15000 and 131072 messages, and 16 * 121
  // + 300 = 2236 against 200000.
  const struct {
    const char* name;
    Bytes bytes;
    size_t limit;
  } rows[] = {
      {"a reset every few messages", manyResets(), 300},
      {"every bank with every program on 16 channels", everyBankEveryProgram(), 300},
      {"every controller on every channel", controllerStorm(), 16 * 121 + 300},
  };
  for (const auto& row : rows) {
    ReadResult read = readSong(row.bytes);
    ASSERT_TRUE(read.song) << read.error.message;
    // The same limit holds a third of the way in and at the end, which a replay growing with the
    // song would not keep to.
    for (uint64_t frame : {read.song->lengthFrames() / 3, read.song->lengthFrames()}) {
      const size_t replayed = setBoth(*read.song, frame);
      EXPECT_LE(replayed, row.limit) << row.name;
      for (int ch = 0; ch < 16; ++ch)
        ASSERT_EQ(channelState(chased, ch), channelState(everything, ch)) << row.name;
    }
  }
}

// Messages whose effect depends on what came before them, far enough apart that a checkpoint
// falls between them (filler on the last channel).
TEST_F(ChaseIndexTest, KeepsWhatDecidedTheEffectOfTheMessagesItReplays) {
  using Step = std::function<void(test::TrackBuilder&)>;
  // Takes 600 ticks on channel 15, which no row below uses, so it adds distance without touching
  // the state under test.
  const Step filler = [](test::TrackBuilder& t) {
    for (int i = 0; i < 600; ++i) t.controller(1, 15, 10, static_cast<uint8_t>(i % 128));
  };
  // These helpers return steps that run after their arguments are gone, so they capture by value.
  // Each message takes one tick.
  auto cc = [](uint8_t ch, uint8_t number, uint8_t value) -> Step {
    return [=](test::TrackBuilder& t) { t.controller(1, ch, number, value); };
  };
  auto program = [](uint8_t ch, uint8_t value) -> Step {
    return [=](test::TrackBuilder& t) { t.program(1, ch, value); };
  };
  auto sysex = [](Bytes bytes) -> Step {
    return [=](test::TrackBuilder& t) { t.sysex(1, bytes); };
  };
  const Bytes xgOn = {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
  // Each row sets up a state, then sends a message whose meaning depends on it. In the row with an
  // NRPN between two data entries, the bend range becomes 5, the 30 goes to the NRPN, controller
  // 101 brings the RPN back so that 7 is the new range, and the 9 after controller 99 must not
  // change it.
  const struct {
    const char* name;
    std::vector<Step> steps;
  } rows[] = {
      {"a bank select on a rhythm part changes nothing, though the part was named long before",
       {sysex(gsDataSet(0x40, 0x14, 0x15, 0x01)), filler, cc(3, 0, 5), filler,
        sysex(gsDataSet(0x40, 0x14, 0x15, 0x02)), filler}},
      {"an XG drum bank before a program change makes it a kit, and a later bank does not",
       {sysex(xgOn), cc(0, 0, 127), filler, program(0, 10), filler, cc(0, 0, 0), filler}},
      {"a bank before a program change and another after it",
       {cc(2, 0, 8), filler, program(2, 4), filler, cc(2, 0, 16), filler}},
      {"a data entry long after its RPN",
       {cc(4, 101, 0), cc(4, 100, 0), filler, cc(4, 6, 12), filler, cc(4, 100, 1), filler}},
      {"a data entry for an NRPN between two for the bend range",
       {cc(5, 101, 0), cc(5, 100, 0), cc(5, 6, 5), filler, cc(5, 99, 1), cc(5, 98, 8), filler,
        cc(5, 6, 30), filler, cc(5, 101, 0), filler, cc(5, 6, 7), cc(5, 99, 1), cc(5, 6, 9)}},
      {"a SoundFont NRPN built over several messages",
       {cc(6, 99, 120), filler, cc(6, 98, 8), filler, cc(6, 38, 3), cc(6, 6, 80), filler,
        cc(6, 98, 9), cc(6, 6, 70)}},
      {"reset all controllers between two values",
       {cc(7, 1, 50), cc(7, 7, 30), filler, cc(7, 121, 0), filler, cc(7, 1, 20), filler}},
      {"a channel mode message",
       {cc(8, 7, 40), filler, cc(8, 126, 1), filler, cc(8, 7, 50), program(8, 3), filler}},
  };
  // The full GM SoundFont has the variation banks that tell a program's bank apart.
  Synth fullEverything, fullChased;
  std::string error;
  ASSERT_TRUE(fullEverything.loadSoundFont("/usr/share/sounds/sf2/FluidR3_GM.sf2", error) &&
              fullChased.loadSoundFont("/usr/share/sounds/sf2/FluidR3_GM.sf2", error))
      << error;
  for (const auto& row : rows) {
    test::TrackBuilder track;
    for (const Step& step : row.steps) step(track);
    ReadResult read = readSong(test::buildSmf(0, 96, {track.endOfTrack(10)}));
    ASSERT_TRUE(read.song) << read.error.message;
    const uint64_t length = read.song->lengthFrames();
    // The quarters land between the steps. The first row lasts 1813 ticks with its steps at 1, 602
    // and 1203, so the landings near 453, 906 and 1360 each fall in the filler after one of them,
    // and the last sees the whole song.
    for (uint64_t frame : {length / 4, length / 2, 3 * length / 4, length}) {
      chaseBoth(*read.song, frame, fullEverything, fullChased);
      for (int ch = 0; ch < 16; ++ch)
        ASSERT_EQ(channelState(fullChased, ch), channelState(fullEverything, ch))
            << row.name << ", frame " << frame << ", channel " << ch;
    }
  }
}

}  // namespace
}  // namespace brisola::sequencer
