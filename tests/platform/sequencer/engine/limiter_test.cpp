// The limiter at the end of the chain: a loud song at full volume leaves the engine with no
// sample near full scale, a quiet one leaves it bit for bit as the synth rendered it, and the
// same calls give the same frames.

#include "platform/sequencer/engine/limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/sequencer/device.h"
#include "platform/sequencer/engine/scheduler.h"
#include "platform/sequencer/engine/synth.h"
#include "tests/platform/sequencer/test_song.h"
#include "tests/support/offline_engine.h"
#include "tests/support/scratch_folder.h"

namespace brisola::sequencer {
namespace {

using testing::chords;
using testing::TestSong;

// Every channel at its loudest, six notes a chord, every quarter second for two seconds.
std::shared_ptr<const TestSong> loudChords() {
  TestSong song;
  for (uint8_t channel = 0; channel < 16; ++channel) {
    song.at(0, 0xC0 | channel, static_cast<uint8_t>(channel * 8));
    song.at(0, 0xB0 | channel, 7, 127);
    song.at(0, 0xB0 | channel, 11, 127);
  }
  for (uint64_t frame = 0; frame < 2 * 44100; frame += 11025) {
    for (uint8_t channel = 0; channel < 16; ++channel) {
      for (uint8_t key = 48; key < 72; key += 4) {
        song.at(frame, 0x90 | channel, key, 127);
        song.at(frame + 9000, 0x80 | channel, key, 0);
      }
    }
  }
  return song.length(2 * 44100 + 22050).done();
}

struct Sound {
  std::vector<float> left, right;
  float peak() const {
    float peak = 0;
    for (size_t i = 0; i < left.size(); ++i)
      peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    return peak;
  }
};

// The song as the synth renders it at 'gain', before the end of the chain, in 'call' frames
// a call.
Sound synthRender(std::shared_ptr<const TestSong> song, float gain, size_t call = 882) {
  Synth synth;
  std::string error;
  EXPECT_TRUE(synth.loadSoundFont(test::kSmallSoundFont, error)) << error;
  synth.setGain(gain);
  Scheduler scheduler(synth);
  scheduler.load(song);
  scheduler.play();
  Sound sound;
  const size_t frames = song->lengthFrames();
  sound.left.resize(frames);
  sound.right.resize(frames);
  for (size_t done = 0; done < frames; done += call) {
    const size_t n = std::min(call, frames - done);
    scheduler.render(sound.left.data() + done, sound.right.data() + done, n);
  }
  return sound;
}

void limit(Limiter& limiter, Sound& sound, size_t call) {
  for (size_t done = 0; done < sound.left.size(); done += call) {
    const size_t n = std::min(call, sound.left.size() - done);
    limiter.process(sound.left.data() + done, sound.right.data() + done, n);
  }
}

float dbfs(float amplitude) { return 20.0f * std::log10(amplitude); }

TEST(Limiter, ALoudSongAtFullVolumeComesOutUnderMinusOneDbfs) {
  const auto song = loudChords();
  ASSERT_GT(synthRender(song, kFullVolumeGain).peak(), 1.0f) << "the song must clip unlimited";

  // Through the engine's offline output into a WAV file, as renders are made.
  const test::ScratchFolder scratch("brisola_limiter_test");
  const std::filesystem::path path = scratch.path("loud.wav");
  configureEngine({OutputKind::Offline, test::kSmallSoundFont, path.string()});
  const float before = synthGain();
  setSynthGain(kFullVolumeGain);
  {
    OpenResult opened = Device::open(song);
    ASSERT_EQ(opened.failure, OpenFailure::None);
    opened.device->play();
    advanceOffline(2500);
  }
  setSynthGain(before);
  test::useOfflineEngine();
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), {});
  ASSERT_GT(bytes.size(), 44u + 44100u * 4);
  int loudest = 0;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
    int16_t sample;
    std::memcpy(&sample, bytes.data() + i, 2);
    loudest = std::max(loudest, std::abs(int(sample)));
  }
  EXPECT_LT(loudest, 32767);
  EXPECT_LE(dbfs(loudest / 32768.0f), -1.0f);
  EXPECT_GT(dbfs(loudest / 32768.0f), -3.0f) << "limited, not turned down";
}

TEST(Limiter, KeepsEverySampleUnderTheCeilingAndGivesTheSameFramesForTheSameCalls) {
  const auto song = loudChords();
  for (const float gain : {kFullVolumeGain, 2.0f, 10.0f}) {
    const Sound raw = synthRender(song, gain);
    for (const size_t call : {size_t{64}, size_t{882}, size_t{10000}}) {
      SCOPED_TRACE(::testing::Message() << "gain " << gain << ", " << call << " frames a call");
      Sound once = raw, again = raw;
      Limiter first, second;
      limit(first, once, call);
      limit(second, again, call);
      EXPECT_LE(once.peak(), Limiter::kCeiling);
      EXPECT_EQ(once.left, again.left);
      EXPECT_EQ(once.right, again.right);
    }
  }
}

TEST(Limiter, AQuietSongPassesBitForBitAndSoDoesTheQuietAfterALoudPart) {
  // The quiet song alone, at the gain a player starts with.
  const Sound quiet = synthRender(chords(3), kStartingGain);
  ASSERT_GT(quiet.peak(), 0.05f);
  Sound limited = quiet;
  Limiter limiter;
  limit(limiter, limited, 882);
  EXPECT_EQ(std::memcmp(limited.left.data(), quiet.left.data(), quiet.left.size() * 4), 0);
  EXPECT_EQ(std::memcmp(limited.right.data(), quiet.right.data(), quiet.right.size() * 4), 0);

  // After a loud part the gain comes back to 1 within a second, and the quiet passes again.
  Sound loud = synthRender(loudChords(), 10.0f);
  limit(limiter, loud, 882);
  EXPECT_LT(limiter.gain(), 0.5f);
  std::vector<float> silentLeft(2 * 44100, 0.0f), silentRight(2 * 44100, 0.0f);
  limiter.process(silentLeft.data(), silentRight.data(), silentLeft.size());
  EXPECT_EQ(limiter.gain(), 1.0f);
  Sound after = quiet;
  limit(limiter, after, 882);
  EXPECT_EQ(after.left, quiet.left);
  EXPECT_EQ(after.right, quiet.right);
}

}  // namespace
}  // namespace brisola::sequencer
