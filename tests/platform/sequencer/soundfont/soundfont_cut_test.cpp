// A song played with the SoundFont cut to it sounds exactly as with the whole SoundFont: every
// frame of both channels, bit for bit, while far fewer of the font's bytes are read. A
// transposed song sounds as the song written shifted: the cut holds what a transpose reaches.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/sequencer/device.h"
#include "platform/sequencer/engine/scheduler.h"
#include "platform/sequencer/engine/synth.h"
#include "platform/sequencer/reader/song_reader.h"
#include "platform/sequencer/soundfont/song_notes.h"
#include "platform/sequencer/soundfont/song_presets.h"
#include "platform/sequencer/soundfont/soundfont_loader.h"
#include "tests/platform/sequencer/test_song.h"
#include "tests/support/bench_inputs.h"
#include "tests/support/row_name.h"
#include "tests/support/smf_builder.h"

namespace brisola::sequencer {
namespace {

using testing::TestSong;

constexpr uint64_t kSecond = kSampleRate;
constexpr const char* kFluidR3 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr const char* kTimGM = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr const char* kMuseScore = "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3";

struct Rendered {
  std::vector<float> left, right;
  uint64_t bytesRead = 0;
};

// The song from its start to two seconds past its end, rendered in blocks of varied sizes.
Rendered render(const std::shared_ptr<const Song>& song, std::unique_ptr<SynthSound> sound,
                uint64_t bytesBefore) {
  Rendered out;
  out.bytesRead = soundFontBytesRead() - bytesBefore;
  Synth synth;
  synth.exchangeSound(std::move(sound));
  Scheduler scheduler(synth);
  scheduler.load(song);
  scheduler.play(0);
  const size_t frames = song->lengthFrames() + 2 * kSecond;
  out.left.resize(frames);
  out.right.resize(frames);
  const size_t blocks[] = {256, 64, 1000, 37};
  for (size_t done = 0, turn = 0; done < frames;) {
    const size_t n = std::min(blocks[turn++ % 4], frames - done);
    scheduler.render(out.left.data() + done, out.right.data() + done, n);
    done += n;
  }
  return out;
}

// The whole font, with the song's presets kept loaded, as songs played before the cut.
Rendered renderWhole(const std::shared_ptr<const Song>& song, const std::string& font) {
  Synth factory;
  std::string error;
  const uint64_t before = soundFontBytesRead();
  std::unique_ptr<SynthSound> sound = factory.makeSound(font, error);
  EXPECT_TRUE(sound) << error;
  if (!sound) return {};
  sound->keepLoaded(presetsSongCanSelect(*song));
  return render(song, std::move(sound), before);
}

Rendered renderCut(const std::shared_ptr<const Song>& song, const std::string& font) {
  Synth factory;
  std::string error;
  const uint64_t before = soundFontBytesRead();
  std::unique_ptr<SynthSound> sound =
      factory.makeSound(font, songNotes(*song, presetsSongCanSelect(*song)), error);
  EXPECT_TRUE(sound) << error;
  if (!sound) return {};
  EXPECT_TRUE(sound->file()->hydra()) << font << " is played whole, not cut";
  return render(song, std::move(sound), before);
}

// The first frame at which the two differ, or -1.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<long>(i);
  }
  return -1;
}

std::shared_ptr<const Song> read(const test::Bytes& bytes) {
  ReadResult result = readSong(bytes);
  EXPECT_TRUE(result.song) << result.error.message;
  return result.song;
}

// Notes on 'channel' at 'at', a quarter of a second apart, each held for a fifth of a second.
void notes(TestSong& song, uint64_t at, int channel, std::initializer_list<int> keys,
           int velocity = 100) {
  for (int key : keys) {
    song.at(at, 0x90 | channel, key, velocity).at(at + kSecond / 5, 0x80 | channel, key, 0);
    at += kSecond / 4;
  }
}

// The bytes between F0 and F7 of GS, XG and GM messages (device 16 where there is one).
const std::vector<uint8_t> kGsReset = {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41};
const std::vector<uint8_t> kChannel3IsRhythm = {0x41, 0x10, 0x42, 0x12, 0x40,
                                                0x13, 0x15, 0x02, 0x16};
const std::vector<uint8_t> kXgOn = {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00};
const std::vector<uint8_t> kGmOn = {0x7E, 0x7F, 0x09, 0x01};

struct CutRow {
  const char* name;
  const char* font;
  std::function<std::shared_ptr<const Song>()> song;
};

std::vector<CutRow> rows() {
  return {
      {"one note on the power-on piano", kFluidR3,
       [] {
         TestSong song;
         notes(song, 0, 0, {60});
         return song.done();
       }},
      {"a bank the font lacks falls back to bank 0, a bank it has is used", kFluidR3,
       [] {
         TestSong song;
         song.at(0, 0xB0, 0, 5).at(0, 0xC0, 19).at(0, 0xB1, 0, 8).at(0, 0xC1, 4);
         notes(song, 10, 0, {48, 60, 72});
         notes(song, 10, 1, {55, 67, 79});
         return song.done();
       }},
      {"drum kits, and a kit the font lacks falls back to the standard one", kFluidR3,
       [] {
         TestSong song;
         song.at(0, 0xC9, 25);
         notes(song, 10, 9, {36, 38, 42, 46, 49});
         song.at(kSecond + kSecond / 2, 0xC9, 20);
         notes(song, kSecond + kSecond / 2 + 10, 9, {35, 40, 51, 57});
         return song.done();
       }},
      {"a GS reset, then a rhythm part on channel 3", kFluidR3,
       [] {
         TestSong song;
         song.sysexAt(0, kGsReset).sysexAt(10, kChannel3IsRhythm).at(20, 0xC2, 16);
         notes(song, 100, 2, {36, 38, 60, 81});
         notes(song, 100, 0, {64, 67});
         return song.done();
       }},
      {"an XG reset, then an XG drum bank and a melodic bank", kFluidR3,
       [] {
         TestSong song;
         song.sysexAt(0, kXgOn).at(10, 0xB3, 0, 127).at(10, 0xC3, 0);
         song.at(10, 0xB4, 0, 0).at(10, 0xB4, 32, 0).at(10, 0xC4, 24);
         notes(song, 100, 3, {36, 42, 44});
         notes(song, 100, 4, {52, 59, 64});
         return song.done();
       }},
      {"a GM reset takes a channel back to the piano", kFluidR3,
       [] {
         TestSong song;
         song.at(0, 0xC0, 40);
         notes(song, 10, 0, {67, 74});
         song.sysexAt(kSecond, kGmOn);
         notes(song, kSecond + 10, 0, {36, 96});
         return song.done();
       }},
      {"keys at both ends of the range on several instruments", kFluidR3,
       [] {
         TestSong song;
         song.at(0, 0xC0, 0).at(0, 0xC1, 33).at(0, 0xC2, 73);
         notes(song, 10, 0, {0, 21, 108, 127});
         notes(song, 10, 1, {0, 28, 60, 127});
         notes(song, 10, 2, {1, 59, 96, 126});
         return song.done();
       }},
      {"velocity layers from the softest to the loudest", kFluidR3,
       [] {
         TestSong song;
         uint64_t at = 0;
         for (int velocity : {1, 30, 63, 64, 95, 96, 127}) {
           notes(song, at, 0, {60}, velocity);
           notes(song, at, 9, {38}, velocity);
           at += kSecond / 4;
         }
         return song.done();
       }},
      {"a program change in the middle of a held note", kFluidR3,
       [] {
         TestSong song;
         song.at(0, 0xC0, 48).at(10, 0x90, 60, 100).at(kSecond / 2, 0xC0, 56);
         song.at(kSecond / 2 + 100, 0x90, 64, 90).at(kSecond, 0x80, 60, 0);
         song.at(kSecond + kSecond / 4, 0x80, 64, 0);
         return song.done();
       }},
      {"mono legato after a mode message", kFluidR3,
       [] {
         TestSong song;
         song.at(0, 0xC0, 73).at(0, 0xB0, 126, 1).at(0, 0xB0, 68, 127);
         song.at(10, 0x90, 60, 100).at(kSecond / 4, 0x90, 62, 80).at(kSecond / 2, 0x80, 60, 0);
         song.at(kSecond / 2 + 10, 0x90, 65, 120).at(kSecond, 0x80, 62, 0);
         song.at(kSecond + 10, 0x80, 65, 0);
         return song.done();
       }},
      {"a small SoundFont", kTimGM,
       [] {
         TestSong song;
         song.at(0, 0xC0, 24).at(0, 0xC9, 0);
         notes(song, 10, 0, {40, 52, 64, 76});
         notes(song, 10, 9, {36, 38, 42, 49});
         return song.done();
       }},
      {"compressed samples", kMuseScore,
       [] {
         TestSong song;
         song.at(0, 0xC0, 0).at(0, 0xC1, 40).at(0, 0xC9, 0);
         notes(song, 10, 0, {36, 60, 84}, 40);
         notes(song, 10, 1, {55, 67, 79}, 110);
         notes(song, 10, 9, {36, 38, 42});
         return song.done();
       }},
      {"a file whose programs change on the frames of notes in another track", kFluidR3,
       [] {
         // Track 1 selects the programs, track 2 plays: a note sounds under the program
         // selected on its own tick, and a GS reset takes the channel back to the piano.
         test::TrackBuilder programs, notes;
         programs.program(0, 0, 40).program(96, 0, 56).program(96, 0, 73);
         programs.sysex(96, {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
         programs.endOfTrack(96);
         for (uint8_t key : {60, 64, 67, 72})
           notes.noteOn(key == 60 ? 0 : 48, 0, key, 100).noteOff(48, 0, key);
         notes.endOfTrack();
         return read(test::buildSmf(1, 96, {programs, notes}));
       }},
      {"the demo song", kFluidR3,
       [] {
         ReadResult result = readSongFile(BRISOLA_SOURCE_DIR "/assets/demo.mid");
         return result.song;
       }},
      {"the dense piece", kFluidR3, [] { return read(bench::densePiece().bytes); }},
      {"the dense piece with compressed samples", kMuseScore,
       [] { return read(bench::densePiece().bytes); }},
  };
}

void PrintTo(const CutRow& row, std::ostream* out) { *out << row.name; }

class SoundFontCutTest : public ::testing::TestWithParam<CutRow> {};

TEST_P(SoundFontCutTest, RendersEveryFrameAsTheWholeFontDoes) {
  const CutRow& row = GetParam();
  if (!std::filesystem::exists(row.font)) GTEST_SKIP() << row.font << " is not installed";
  const std::shared_ptr<const Song> song = row.song();
  ASSERT_TRUE(song);
  const Rendered whole = renderWhole(song, row.font);
  const Rendered cut = renderCut(song, row.font);
  ASSERT_FALSE(whole.left.empty());
  ASSERT_EQ(cut.left.size(), whole.left.size());
  EXPECT_EQ(firstDifference(cut.left, whole.left), -1) << "left channel";
  EXPECT_EQ(firstDifference(cut.right, whole.right), -1) << "right channel";
  float loudest = 0;
  for (float sample : whole.left) loudest = std::max(loudest, std::abs(sample));
  EXPECT_GT(loudest, 0.01f) << "the song must be heard for the comparison to mean anything";
  EXPECT_LT(cut.bytesRead, whole.bytesRead);
}

// The transpose in force when a song opens, and the one it is changed to at 'changeMs' of
// its time, if it is.
struct Transposing {
  int atOpen = 0;
  uint32_t changeMs = 0;
  std::optional<int> changeTo;
};

// The song as the player renders it: opened on the engine with the offline output, played to
// its end and past, written to a WAV file; its bytes.
std::vector<char> playThroughEngine(const std::shared_ptr<const Song>& song, const char* font,
                                    bool wholeSoundFont, const Transposing& transposing = {}) {
  // Rows run as processes of their own, side by side: each writes a file of its own.
  const std::string wav =
      ::testing::TempDir() + "soundfont-cut-" + std::to_string(::getpid()) + ".wav";
  // One synth thread: with several, FluidSynth hands voices to whichever thread is free and
  // sums the threads' buffers, so a loaded machine can change the last bit of a frame.
  ::setenv("BRISOLA_SYNTH_THREADS", "1", 1);
  configureEngine({OutputKind::Offline, font, wav, wholeSoundFont});
  setTransposition(transposing.atOpen);
  {
    OpenResult opened = Device::open(song);
    EXPECT_TRUE(opened.device) << opened.reason;
    if (!opened.device) return {};
    opened.device->play(0);
    if (transposing.changeTo) {
      advanceOffline(transposing.changeMs);
      setTransposition(*transposing.changeTo);
    }
    advanceOffline(song->lengthMs() + 2000 - (transposing.changeTo ? transposing.changeMs : 0));
  }
  configureEngine({OutputKind::Offline, font, "", false});  // closes the file
  std::ifstream in(wav, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(wav);
  return bytes;
}

TEST_P(SoundFontCutTest, ThePlayerRendersEveryFrameAsWithTheWholeFont) {
  const CutRow& row = GetParam();
  if (!std::filesystem::exists(row.font)) GTEST_SKIP() << row.font << " is not installed";
  const std::shared_ptr<const Song> song = row.song();
  ASSERT_TRUE(song);
  const std::vector<char> whole = playThroughEngine(song, row.font, true);
  const std::vector<char> cut = playThroughEngine(song, row.font, false);
  ASSERT_GT(whole.size(), 44u + song->lengthFrames() * 4);
  EXPECT_TRUE(cut == whole) << "the renders differ";
}

INSTANTIATE_TEST_SUITE_P(Songs, SoundFontCutTest, ::testing::ValuesIn(rows()), test::rowName);

// 'song' as if written 'semitones' higher from 'fromFrame' on: the melodic notes begun from then
// on, each with its note-off; a note pushed past the keys is left out. The drum notes (channel
// 10, the only drum part of these songs) stay as they are.
std::shared_ptr<const Song> writtenShifted(const Song& song, int semitones, uint64_t fromFrame) {
  TestSong shifted;
  std::array<std::array<int, 128>, kMidiChannels> began{};  // the shift of each key's note
  auto cursor = song.makeCursor();
  cursor->seek(0);
  for (uint64_t frame = 0; cursor->peek(frame);) {
    MidiMessage message = cursor->next().message;
    if (message.status == 0xF0) {
      shifted.sysexAt(frame, {message.sysex, message.sysex + message.sysexLength});
      continue;
    }
    const int kind = message.status & 0xF0, channel = message.status & 0x0F;
    if ((kind == 0x80 || kind == 0x90) && channel != kDrumChannel) {
      int& shift = began[channel][message.data1];
      if (kind == 0x90 && message.data2 != 0) shift = frame >= fromFrame ? semitones : 0;
      const int key = message.data1 + shift;
      if (key < 0 || key > 127) continue;
      message.data1 = static_cast<uint8_t>(key);
    }
    shifted.at(frame, message.status, message.data1, message.data2);
  }
  return shifted.length(song.lengthFrames()).done();
}

// The level of each tenth of a second of a WAV file the engine wrote (16-bit stereo), in dBFS.
std::vector<double> tenthLevels(const std::vector<char>& wav) {
  constexpr size_t kHeader = 44, kTenth = kSampleRate / 10 * 2;
  std::vector<double> levels;
  if (wav.size() < kHeader) return levels;
  const size_t samples = (wav.size() - kHeader) / 2;
  for (size_t from = 0; from + kTenth <= samples; from += kTenth) {
    double sum = 0;
    for (size_t i = from; i < from + kTenth; ++i) {
      int16_t sample;
      std::memcpy(&sample, wav.data() + kHeader + 2 * i, 2);
      sum += double(sample) * sample;
    }
    levels.push_back(sum > 0 ? 10 * std::log10(sum / kTenth / (32768.0 * 32768.0)) : -200);
  }
  return levels;
}

// A song of one track at 120 beats a minute, a beat (0.5 s) of 480 ticks, ending at 2.5 s.
test::Bytes songOf(std::function<void(test::AbsoluteTrack&)> write) {
  test::AbsoluteTrack track;
  write(track);
  return test::buildSmf(0, 480, {track.build(2400)});
}

struct TransposeRow {
  const char* name;
  const char* font;
  std::function<std::shared_ptr<const Song>()> song;
  uint32_t changeMs;  // when the transpose is changed while it plays: no note begins near it
  std::vector<int> semitones;
};

std::vector<TransposeRow> transposeRows() {
  const std::vector<int> every = {-12, -11, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1,
                                  1,   2,   3,   4,  5,  6,  7,  8,  9,  10, 11, 12};
  const auto flute = [] {
    return read(
        songOf([](test::AbsoluteTrack& t) { t.program(0, 0, 73).note(480, 960, 0, 69, 100); }));
  };
  // A piano triad on key 60, the flute's A4 above it and a snare drum.
  const auto chord = [] {
    return read(songOf([](test::AbsoluteTrack& t) {
      t.program(0, 1, 73);
      for (uint8_t key : {60, 64, 67}) t.note(480, 960, 0, key, 90);
      t.note(480, 960, 1, 69, 100).note(480, 240, 9, 38, 100);
    }));
  };
  // The demo: its melodic notes begin on the beats, 0.6 s apart at first.
  const auto demo = [] { return readSongFile(BRISOLA_SOURCE_DIR "/assets/demo.mid").song; };
  const std::vector<int> some = {-12, -7, -3, -1, 1, 4, 12};
  return {
      {"one flute note", kFluidR3, flute, 250, every},
      {"one flute note on a small SoundFont", kTimGM, flute, 250, every},
      {"a chord", kFluidR3, chord, 250, every},
      {"a chord on a small SoundFont", kTimGM, chord, 250, every},
      {"the demo", kFluidR3, demo, 1350, some},
      {"the demo on a small SoundFont", kTimGM, demo, 1350, some},
  };
}

void PrintTo(const TransposeRow& row, std::ostream* out) { *out << row.name; }

class TransposeTest : public ::testing::TestWithParam<TransposeRow> {};

// The SoundFont is cut to what a transpose can make of the song: every transposed note sounds
// as the song written already shifted does, whether the transpose is set before the song opens
// or changed while it plays.
TEST_P(TransposeTest, SoundsAsTheSongWrittenShifted) {
  const TransposeRow& row = GetParam();
  if (!std::filesystem::exists(row.font)) GTEST_SKIP() << row.font << " is not installed";
  const std::shared_ptr<const Song> song = row.song();
  ASSERT_TRUE(song);
  const uint64_t changeFrame = uint64_t{row.changeMs} * kSampleRate / 1000;
  for (const int semitones : row.semitones) {
    for (const bool whilePlaying : {false, true}) {
      const auto shifted = writtenShifted(*song, semitones, whilePlaying ? changeFrame : 0);
      const std::vector<double> expected = tenthLevels(playThroughEngine(shifted, row.font, false));
      Transposing transposing;
      if (whilePlaying) {
        transposing.changeMs = row.changeMs;
        transposing.changeTo = semitones;
      } else {
        transposing.atOpen = semitones;
      }
      const std::vector<double> heard =
          tenthLevels(playThroughEngine(song, row.font, false, transposing));
      ASSERT_EQ(heard.size(), expected.size());
      ASSERT_GT(*std::max_element(expected.begin(), expected.end()), -40.0);
      for (size_t tenth = 0; tenth < heard.size(); ++tenth) {
        if (std::max(heard[tenth], expected[tenth]) < -70) continue;  // silence, or a tail's end
        EXPECT_NEAR(heard[tenth], expected[tenth], 0.5)
            << semitones << " semitones "
            << (whilePlaying ? "from " + std::to_string(row.changeMs) + " ms"
                             : "set before opening")
            << ", at " << tenth * 100 << " ms";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Songs, TransposeTest, ::testing::ValuesIn(transposeRows()), test::rowName);

}  // namespace
}  // namespace brisola::sequencer

namespace brisola::sequencer {
namespace {

uint64_t bytesReadByCut(const std::shared_ptr<const Song>& song) {
  Synth factory;
  std::string error;
  const uint64_t before = soundFontBytesRead();
  auto sound = factory.makeSound(kFluidR3, songNotes(*song, presetsSongCanSelect(*song)), error);
  EXPECT_TRUE(sound) << error;
  return soundFontBytesRead() - before;
}

TEST(SoundFontCut, ReadsNoSampleASongDoesNotPlay) {
  if (!std::filesystem::exists(kFluidR3)) GTEST_SKIP() << kFluidR3 << " is not installed";
  // Before a song opens: the font's headers and preset data only (FluidR3_GM's are 0.3 MB of
  // its 148 MB).
  EXPECT_LT(bytesReadByCut(TestSong().done()), 1u << 20);
  // Two violin notes: the power-on piano and drum kit (19 MB), though selectable, are not
  // read, nor the violin's other zones.
  TestSong violin;
  violin.at(0, 0xC0, 40);
  notes(violin, 10, 0, {55, 62});
  EXPECT_LT(bytesReadByCut(violin.done()), 2u << 20);
}

}  // namespace
}  // namespace brisola::sequencer
