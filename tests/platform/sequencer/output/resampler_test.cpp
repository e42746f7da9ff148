// The resampler that takes the engine's 44.1 kHz to Opus's 48 kHz: as long in time to the
// frame however the input comes, and a tone comes out as the same tone, in time and level.

#include "platform/sequencer/output/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace brisola::sequencer {
namespace {

std::vector<float> resample(const std::vector<float>& left, const std::vector<float>& right,
                            size_t chunk) {
  Resampler resampler;
  std::vector<float> out;
  for (size_t at = 0; at < left.size(); at += chunk) {
    const size_t frames = std::min(chunk, left.size() - at);
    resampler.process(left.data() + at, right.data() + at, frames, out);
  }
  resampler.finish(out);
  return out;
}

TEST(Resampler, TheOutputLastsAsLongToTheFrameHoweverTheInputComes) {
  for (size_t frames : {0u, 1u, 146u, 147u, 148u, 4096u, 44100u, 100003u}) {
    for (size_t chunk : {1u, 63u, 4096u}) {
      if (frames > 5000 && chunk == 1) continue;
      SCOPED_TRACE(testing::Message() << frames << " frames in chunks of " << chunk);
      const std::vector<float> silence(frames, 0.0f);
      const size_t expected = (frames * 160 + 146) / 147;
      EXPECT_EQ(resample(silence, silence, chunk).size(), 2 * expected);
    }
  }
}

// Low and high tones in both channels, at their own levels: each output frame is the tone at
// its own time, to -60 dB of full scale, away from the edges the silence around meets.
TEST(Resampler, AToneComesOutAsTheSameToneInTimeAndLevel) {
  for (double hertz : {1000.0, 15000.0}) {
    SCOPED_TRACE(hertz);
    std::vector<float> left(44100), right(44100);
    for (size_t i = 0; i < left.size(); ++i) {
      const double phase = 2 * std::numbers::pi * hertz * i / 44100;
      left[i] = static_cast<float>(0.5 * std::sin(phase));
      right[i] = static_cast<float>(0.25 * std::cos(phase));
    }
    const std::vector<float> out = resample(left, right, 1000);
    ASSERT_EQ(out.size(), 2u * 48000);
    double worst = 0;
    for (size_t n = 200; n < 48000 - 200; ++n) {
      const double phase = 2 * std::numbers::pi * hertz * n / 48000;
      worst = std::max({worst, std::abs(out[2 * n] - 0.5 * std::sin(phase)),
                        std::abs(out[2 * n + 1] - 0.25 * std::cos(phase))});
    }
    EXPECT_LT(worst, 1e-3);
  }
}

}  // namespace
}  // namespace brisola::sequencer
