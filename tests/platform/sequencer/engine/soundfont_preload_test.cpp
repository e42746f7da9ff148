// The samples a song can use are read from the SoundFont when it opens, and never while it
// plays; the previous song's are given back.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/sequencer/device.h"
#include "platform/sequencer/engine/engine.h"
#include "platform/sequencer/soundfont/song_presets.h"
#include "platform/sequencer/soundfont/soundfont_loader.h"
#include "tests/platform/sequencer/test_audio.h"
#include "tests/platform/sequencer/test_song.h"

namespace brisola::sequencer {
namespace {

using test::kSmallSoundFont;
using testing::peak;
using testing::renderMono;
using testing::TestSong;

// Tests a song's presets at two levels. The scan table builds small songs and checks which bank
// and program pairs presetsSongCanSelect() finds in their events, without touching the engine. The
// fixture's tests then open songs as devices on the shared Engine and look at the kept presets,
// the rendered sound and soundFontFileOpens(). That counter also moves for synths outside the
// engine, so it is judged by its change between two readings, and where those readings stand
// matters.
constexpr uint64_t kSecond = kSampleRate;

bool has(const std::vector<PresetId>& presets, PresetId preset) {
  return std::find(presets.begin(), presets.end(), preset) != presets.end();
}

// Pairs in neither list are not judged, so a row need not name the whole result of the scan.
struct ScanCase {
  const char* name;
  std::shared_ptr<const TestSong> song;
  std::vector<PresetId> expected;
  std::vector<PresetId> absent;
};

// These message bodies leave out the F0 and F7 that frame a system exclusive message. A change to
// the address or data of the GS one needs a new checksum: 0x40 + 0x14 + 0x15 + 0x02 is 0x6B, and
// 0x80 - 0x6B gives the final 0x15.
const std::vector<uint8_t> kGmOn = {0x7E, 0x7F, 0x09, 0x01};
const std::vector<uint8_t> kXgOn = {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00};
// GS "use for rhythm part" for the fourth channel (part 4), with its checksum.
const std::vector<uint8_t> kGsRhythmPart4 = {0x41, 0x10, 0x42, 0x12, 0x40, 0x14, 0x15, 0x02, 0x15};

// A pair counts when its bank is in force as the program change arrives: bank 8, program 1, bank
// 9, program 2 gives 8:1 and 9:2, but not 9:1 or 8:2. In the GS row, 8 << 7 | 3 is 1027, the bank
// that MSB 8 and LSB 3 would form together.
TEST(SongPresets, EachProgramChangeSelectsTheBankItsChannelHasThen) {
  const std::vector<ScanCase> cases = {
      {"an empty song still needs the power-on presets",
       TestSong().done(),
       {{0, 0}, {kDrumBank, 0}},
       {{0, 1}}},
      {"GS reads the bank MSB only; bank 0 is the fallback",
       TestSong().at(0, 0xB0, 0, 8).at(0, 0xB0, 32, 3).at(0, 0xC0, 5).done(),
       {{8, 5}, {0, 5}},
       {{3, 5}, {8 << 7 | 3, 5}, {kDrumBank, 5}}},
      {"a drum kit on channel 10",
       TestSong().at(10, 0xC9, 25).done(),
       {{kDrumBank, 25}},
       {{0, 25}}},
      {"a bank select after the program change does not reach it",
       TestSong().at(0, 0xC2, 48).at(100, 0xB2, 0, 16).done(),
       {{0, 48}},
       {{16, 48}}},
      {"banks and programs pair as the song goes, not every bank with every program",
       TestSong().at(0, 0xB0, 0, 8).at(1, 0xC0, 1).at(2, 0xB0, 0, 9).at(3, 0xC0, 2).done(),
       {{8, 1}, {9, 2}},
       {{9, 1}, {8, 2}}},
      {"after an XG reset a drum bank MSB makes a drum part and the LSB names the bank",
       TestSong()
           .sysexAt(0, kXgOn)
           .at(1, 0xB4, 0, 127)
           .at(2, 0xC4, 40)
           .at(3, 0xB5, 32, 5)
           .at(4, 0xC5, 3)
           .done(),
       {{kDrumBank, 40}, {5, 3}},
       {{127, 40}, {0, 40}}},
      {"after a GM reset bank selects are ignored",
       TestSong().sysexAt(0, kGmOn).at(1, 0xB0, 0, 8).at(2, 0xC0, 5).done(),
       {{0, 5}},
       {{8, 5}}},
      {"a GS rhythm part plays drum kits",
       TestSong().sysexAt(0, kGsRhythmPart4).at(5, 0xC3, 16).done(),
       {{kDrumBank, 16}},
       {{0, 16}}},
      {"programs stay with their channel",
       TestSong().at(0, 0xB0, 0, 8).at(0, 0xC1, 40).done(),
       {{0, 40}},
       {{8, 40}, {kDrumBank, 40}}},
      {"after a channel mode message any bank named may meet any program",
       TestSong().at(0, 0xB0, 126, 1).at(1, 0xB0, 0, 8).at(2, 0xC1, 5).done(),
       {{8, 5}, {0, 5}, {kDrumBank, 5}},
       {}},
  };
  for (const ScanCase& row : cases) {
    const std::vector<PresetId> presets = presetsSongCanSelect(*row.song);
    // Equal neighbours also pass as sorted, so this does not rule out duplicates.
    EXPECT_TRUE(std::is_sorted(presets.begin(), presets.end())) << row.name;
    for (PresetId preset : row.expected)
      EXPECT_TRUE(has(presets, preset)) << row.name << ": " << preset.bank << ":" << preset.program;
    for (PresetId preset : row.absent)
      EXPECT_FALSE(has(presets, preset))
          << row.name << ": " << preset.bank << ":" << preset.program;
  }
}

// Violin on channel 1, a missing bank on channel 2 (falls back to bank 0), the TR-808 kit on
// channel 10, and a flute chosen on channel 3 in the middle of the song.
std::shared_ptr<const TestSong> orchestra() {
  TestSong song;
  song.at(0, 0xC0, 40).at(0, 0xB1, 0, 8).at(0, 0xC1, 4).at(0, 0xC9, 25);
  song.at(2 * kSecond, 0xC2, 73);
  // Six strokes, from 1 s to 3.5 s, each a quarter second long. Nothing sounds in the first
  // second, so playback can start at 1 s with the program changes at frame 0 already behind it.
  for (uint64_t at = kSecond; at < 4 * kSecond; at += kSecond / 2) {
    song.at(at, 0x90, 67, 100).at(at + kSecond / 4, 0x80, 67, 0);
    song.at(at, 0x91, 60, 100).at(at + kSecond / 4, 0x81, 60, 0);
    song.at(at, 0x99, 36, 110).at(at + kSecond / 4, 0x89, 36, 0);
  }
  // The flute starts 100 frames after its program change, which is therefore in force when the
  // note is struck.
  song.at(2 * kSecond + 100, 0x92, 72, 100).at(3 * kSecond, 0x82, 72, 0);
  return song.length(5 * kSecond).done();
}

// The lambda fills a local by reference, so this relies on command() having run it before
// returning.
std::vector<float> playFrom(uint64_t from, size_t frames) {
  std::vector<float> sound;
  Engine::instance().command([&](Scheduler& scheduler) {
    scheduler.play(from);
    sound = renderMono(scheduler, frames, {256, 64, 1000});
  });
  return sound;
}

// Asks FluidSynth what the channel really holds, counting channels from 0, so 9 is MIDI channel
// 10. A fallback shows as the bank found, not the one requested. With no preset the result is
// -1:-1, which matches no real one.
PresetId channelPreset(int channel) {
  fluid_preset_t* preset =
      fluid_synth_get_channel_preset(Engine::instance().synth()->fluid(), channel);
  if (!preset) return {-1, -1};
  return {fluid_preset_get_banknum(preset), fluid_preset_get_num(preset)};
}

class SoundFontPreloadTest : public ::testing::Test {
 protected:
  void SetUp() override { test::useOfflineEngine(); }

  std::unique_ptr<Device> open(std::shared_ptr<const Song> song) {
    OpenResult opened = Device::open(std::move(song));
    // ASSERT_EQ cannot be used in a function that returns a value, so a failure does not stop here
    // and callers that use the device must check it.
    EXPECT_EQ(opened.failure, OpenFailure::None) << opened.reason;
    return std::move(opened.device);
  }
};

TEST_F(SoundFontPreloadTest, PlaysEveryInstrumentAfterASeekWithoutReadingTheSoundFont) {
  auto song = orchestra();
  auto device = open(song);
  ASSERT_TRUE(device);
  // Read after the device is open, so the reads of opening are not counted.
  const uint64_t readsAtOpen = soundFontFileOpens();

  // The same song through a synth of its own, loading as it goes, is the reference.
  Synth referenceSynth;
  std::string error;
  ASSERT_TRUE(referenceSynth.loadSoundFont(kSmallSoundFont, error)) << error;
  // Peaks are compared below, so both synths must play at the same gain.
  referenceSynth.setGain(synthGain());
  Scheduler reference(referenceSynth);
  reference.load(song);
  reference.play(kSecond);
  const auto expected = renderMono(reference, 3 * kSecond);
  // Read again once the reference has finished, since its own reads raise the same counter.
  const uint64_t readsAfterReference = soundFontFileOpens();
  ASSERT_GT(readsAfterReference, readsAtOpen);  // the counter does see reads

  // Frame 1000 lies past the program changes at 0 and before the first note, so the instruments
  // must be restored by the jump, not by playing through them.
  device->seek(1000);
  const auto sound = playFrom(kSecond, 3 * kSecond);
  EXPECT_EQ(soundFontFileOpens(), readsAfterReference) << "samples were read while playing";

  EXPECT_EQ(channelPreset(0), (PresetId{0, 40}));
  // The song asked for bank 8 here; bank 0 shows the fallback took place.
  EXPECT_EQ(channelPreset(1), (PresetId{0, 4}));
  EXPECT_EQ(channelPreset(2), (PresetId{0, 73}));
  EXPECT_EQ(channelPreset(9), (PresetId{kDrumBank, 25}));
  // Each half second holds one stroke of every part; the flute joins at 2 s.
  for (size_t at = 0; at + kSecond / 2 <= sound.size(); at += kSecond / 2) {
    // Index 0 of both buffers is 1 s into the song, so the flute enters in the third window.
    const float ours = peak(sound, at, at + kSecond / 2);
    const float theirs = peak(expected, at, at + kSecond / 2);
    // Without this floor, two silent renderings would agree and pass.
    EXPECT_GT(theirs, 0.05f) << "at " << at;
    EXPECT_NEAR(ours, theirs, theirs * 0.05f) << "at " << at;
  }
}

TEST_F(SoundFontPreloadTest, OpeningAnotherSongReleasesThePreviousInstruments) {
  auto violin = TestSong().at(0, 0xC0, 40).at(10, 0x90, 67, 100).length(kSecond).done();
  auto piano = TestSong().at(10, 0x90, 60, 100).length(kSecond).done();

  open(violin).reset();
  // The device is already closed: its instruments stay loaded until another song is opened.
  EXPECT_TRUE(has(Engine::instance().synth()->keptLoaded(), {0, 40}));
  open(piano).reset();
  EXPECT_FALSE(has(Engine::instance().synth()->keptLoaded(), {0, 40}));
  EXPECT_TRUE(has(Engine::instance().synth()->keptLoaded(), {0, 0}));

  // The violin's samples were given back: opening its song again must read them anew.
  uint64_t before = soundFontFileOpens();
  // The piano song must have been opened in between, or the violin would still be loaded and
  // nothing would be read.
  open(violin).reset();
  EXPECT_GT(soundFontFileOpens(), before);
  // Opening the song whose instruments are kept reads nothing.
  before = soundFontFileOpens();
  open(violin).reset();
  EXPECT_EQ(soundFontFileOpens(), before);
}

}  // namespace
}  // namespace brisola::sequencer
