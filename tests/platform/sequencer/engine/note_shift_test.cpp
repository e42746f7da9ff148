// The note shift on its way from the scheduler to the synth: pitch against the semitones asked,
// notes pushed past the keys dropped, the drum parts as written, and each note ended with the
// shift it began with.
#include "platform/sequencer/engine/note_shift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "tests/platform/sequencer/engine/playing_test.h"
#include "tests/platform/sequencer/test_audio.h"
#include "tests/platform/sequencer/test_song.h"

namespace brisola::sequencer {
namespace {

using test::kSmallSoundFont;
using testing::NoteOnLog;
using testing::renderMono;
using testing::TestSong;

class NoteShiftTest : public testing::PlayingTest {};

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

TEST_F(NoteShiftTest, ATransposedNoteSoundsItsSemitonesAwayAndNotesOutsideTheKeysAreDropped) {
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

TEST_F(NoteShiftTest, TheDrumPartsSoundBitForBitAsWrittenWhateverTheTranspose) {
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

TEST_F(NoteShiftTest, ATransposeChangedWhileNotesSoundEndsEachWithItsOwnNoteOff) {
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

}  // namespace
}  // namespace brisola::sequencer
