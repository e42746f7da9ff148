// The device playing real files: read by the SMF reader, rendered offline by the engine.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <random>
#include <set>

#include "platform/sequencer/device.h"
#include "platform/sequencer/engine/engine.h"
#include "platform/sequencer/soundfont/soundfont_loader.h"
#include "tests/platform/sequencer/test_audio.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/smf_builder.h"

namespace brisola::sequencer {
namespace {

using test::kSmallSoundFont;
using testing::detectOnsets;
using testing::peak;
using testing::renderMono;

class FilePlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override { test::useOfflineEngine(); }
  void TearDown() override {
    if (Engine::instance().synth()) Engine::instance().synth()->setObserver(nullptr, nullptr);
  }
  OpenResult openBytes(const test::Bytes& bytes) {
    test::writeFile(path.string(), bytes);
    return Device::open(path.string());
  }
  const brisola::test::ScratchFolder scratch_{"brisola_engine_file_test"};
  const std::filesystem::path path = scratch_.path("song.mid");
};

TEST_F(FilePlaybackTest, AMissingFileAndARefusedFileSayWhy) {
  OpenResult missing = Device::open("/nonexistent/song.mid");
  EXPECT_EQ(missing.failure, OpenFailure::FileNotFound);
  EXPECT_EQ(missing.readError.category, ReadErrorCategory::NotFound);
  EXPECT_FALSE(missing.reason.empty());

  OpenResult refused = openBytes(test::Bytes{'R', 'I', 'F', 'X', 0, 0});
  EXPECT_EQ(refused.failure, OpenFailure::InvalidFile);
  EXPECT_EQ(refused.device, nullptr);
  EXPECT_EQ(refused.reason, refused.readError.message);
  EXPECT_FALSE(refused.reason.empty());
  // A refused open leaves the engine free.
  OpenResult demo = Device::open(BRISOLA_SOURCE_DIR "/assets/demo.mid");
  EXPECT_EQ(demo.failure, OpenFailure::None) << demo.reason;
}

std::vector<MidiMessage>* seenMessages = nullptr;
void recordMessage(void*, const MidiMessage& message) {
  if (seenMessages) seenMessages->push_back(message);
}

TEST_F(FilePlaybackTest, EveryOneOfTwoHundredTracksPlays) {
  std::vector<test::TrackBuilder> tracks(200);
  for (uint32_t i = 0; i < tracks.size(); ++i) {
    const uint8_t channel = i % 16, key = 20 + i / 16;
    tracks[i].noteOn(i * 5, channel, key, 100).noteOff(100, channel, key).endOfTrack();
  }
  OpenResult opened = openBytes(test::buildSmf(1, 480, tracks));
  ASSERT_EQ(opened.failure, OpenFailure::None) << opened.reason;
  std::vector<MidiMessage> seen;
  seenMessages = &seen;
  Engine::instance().synth()->setObserver(&recordMessage, nullptr);
  opened.device->play();
  advanceOffline(opened.device->lengthMs() + 10);
  seenMessages = nullptr;
  EXPECT_EQ(opened.device->mode(), Mode::Stopped);
  std::set<std::pair<int, int>> played;
  for (const MidiMessage& m : seen) {
    if ((m.status & 0xF0) == 0x90 && m.data2 > 0) played.insert({m.status & 0x0F, m.data1});
  }
  EXPECT_EQ(played.size(), 200u);
}

TEST_F(FilePlaybackTest, Smpte25FramesASecondPlaysAtTheRightSpeed) {
  // 25 frames of 40 ticks: a millisecond a tick. A note at 5 s, the end at 8 s.
  test::TrackBuilder track;
  track.noteOn(5000, 0, 60, 100).noteOff(1000, 0, 60).endOfTrack(2000);
  OpenResult opened = openBytes(test::buildSmf(0, test::smpteDivision(25, 40), {track}));
  ASSERT_EQ(opened.failure, OpenFailure::None) << opened.reason;
  EXPECT_EQ(opened.device->lengthMs(), 8000u);
  std::vector<MidiMessage> seen;
  seenMessages = &seen;
  Engine::instance().synth()->setObserver(&recordMessage, nullptr);
  opened.device->play();
  auto noteOns = [&] {
    return std::count_if(seen.begin(), seen.end(),
                         [](const MidiMessage& m) { return m.status == 0x90; });
  };
  advanceOffline(4990);
  EXPECT_EQ(noteOns(), 0);
  advanceOffline(20);
  EXPECT_EQ(noteOns(), 1);
  advanceOffline(2980);
  EXPECT_EQ(opened.device->mode(), Mode::Playing);
  advanceOffline(20);
  EXPECT_EQ(opened.device->mode(), Mode::Stopped);
  EXPECT_EQ(opened.device->positionMs(), 8000u);
  seenMessages = nullptr;
}

TEST_F(FilePlaybackTest, ClicksStayOnTimeThroughHundredsOfTempoChanges) {
  // Clicks at irregular ticks, and a tempo change between every two of them; the exact time of
  // each click is summed here independently of the reader, in microseconds times 44100.
  constexpr uint16_t kDivision = 480;
  std::mt19937 random(11);
  test::TrackBuilder track;
  track.controller(0, 9, 91, 0).controller(0, 9, 93, 0);
  std::vector<double> exactFrames;
  long double micros = 0;
  uint32_t tempo = 500000;
  track.tempo(0, tempo);
  // Warm-up click: FluidSynth's first voice starts late (see the scheduler's onset test).
  track.noteOn(0, 9, 75, 127);
  for (int i = 0; i < 600; ++i) {
    const uint32_t toChange = 100 + random() % 300, toClick = 100 + random() % 300;
    track.noteOff(toChange, 9, 75);
    micros += static_cast<long double>(toChange) * tempo / kDivision;
    tempo = 250000 + random() % 750000;  // 60 to 240 beats a minute
    track.tempo(0, tempo);
    track.noteOn(toClick, 9, 75, 127);
    micros += static_cast<long double>(toClick) * tempo / kDivision;
    exactFrames.push_back(static_cast<double>(micros * 44100 / 1000000));
  }
  track.noteOff(200, 9, 75).endOfTrack(480);
  ReadResult read = readSong(test::buildSmf(0, kDivision, {track}));
  ASSERT_TRUE(read.song) << read.error.message;

  Synth synth;
  std::string error;
  ASSERT_TRUE(synth.loadSoundFont(kSmallSoundFont, error));
  Scheduler scheduler(synth);
  scheduler.load(read.song);
  scheduler.play();
  const auto sound = renderMono(scheduler, read.song->lengthFrames() + 1000, {333, 64, 4096, 7});
  const auto onsets = detectOnsets(sound, peak(sound, 0, sound.size()) * 0.05f, 3000);
  ASSERT_EQ(onsets.size(), exactFrames.size() + 1);
  // The attack delay of the sample, from the clicks themselves: the median of the offsets.
  std::vector<double> offsets;
  for (size_t i = 0; i < exactFrames.size(); ++i) offsets.push_back(onsets[i + 1] - exactFrames[i]);
  std::vector<double> sorted = offsets;
  std::sort(sorted.begin(), sorted.end());
  const double attack = std::round((sorted.front() + sorted.back()) / 2);
  // Block rounding spreads the offsets over one block at most; drift would widen it.
  EXPECT_LE(sorted.back() - sorted.front(), 65.0);
  double worst = 0;
  for (size_t i = 0; i < offsets.size(); ++i) {
    worst = std::max(worst, std::fabs(offsets[i] - attack));
    EXPECT_LE(std::fabs(offsets[i] - attack), 33.0) << "click " << i;
  }
  std::printf(
      "[ measure ] %zu clicks over %.1f min, 600 tempo changes: worst onset error %.1f "
      "frames, last click %.1f frames, offsets spread %.1f frames\n",
      exactFrames.size(), exactFrames.back() / 44100 / 60, worst, offsets.back() - attack,
      sorted.back() - sorted.front());
}

// The player reads the song it was started with, and its samples, while its window is built;
// the open takes that only while the file is still the one that was read.
TEST_F(FilePlaybackTest, AnOpenTakesThePrereadSongOnlyWhileTheFileIsUnchanged) {
  auto violin = [](uint32_t lengthMs) {
    test::TrackBuilder track;
    track.program(0, 0, 40).noteOn(0, 0, 67, 100).noteOff(lengthMs, 0, 67).endOfTrack();
    return test::buildSmf(0, 500, {track});  // 120 beats a minute: a tick a millisecond
  };
  struct Change {
    const char* name;
    uint32_t readMs;    // the file when the engine starts
    uint32_t openedMs;  // the file when it is opened (0: unchanged)
  };
  for (const Change& row : {Change{"unchanged", 1000, 0}, Change{"rewritten longer", 1000, 20000},
                            Change{"rewritten, same size", 1000, 2000}}) {
    configureEngine({OutputKind::Null, kSmallSoundFont, ""});  // a fresh engine for each row
    test::useOfflineEngine();
    test::writeFile(path.string(), violin(row.readMs));
    preloadSoundFont(path.string());
    std::string reason;
    ASSERT_TRUE(Engine::instance().waitUntilReady(reason)) << reason;
    if (row.openedMs) {
      test::writeFile(path.string(), violin(row.openedMs));
      // A rewrite within the file system's clock tick still shows as another file.
      const timespec later[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 10, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    }
    const uint64_t readsBefore = soundFontFileOpens();
    OpenResult opened = Device::open(path.string());
    ASSERT_EQ(opened.failure, OpenFailure::None) << row.name << ": " << opened.reason;
    EXPECT_EQ(opened.device->lengthMs(), row.openedMs ? row.openedMs : row.readMs) << row.name;
    if (!row.openedMs) {
      EXPECT_EQ(soundFontFileOpens(), readsBefore) << "the samples were read again";
    }
  }
}

}  // namespace
}  // namespace brisola::sequencer
