#include "platform/sequencer/output/resampler.h"

#include <cmath>
#include <numbers>

namespace brisola::sequencer {

namespace {

// 48000 / 44100 = 160 / 147: output frame n stands at input time n * 147 / 160.
constexpr uint64_t kUp = 160;
constexpr uint64_t kDown = 147;
constexpr int kHalfTaps = 32;
constexpr int kTaps = 2 * kHalfTaps;
constexpr size_t kPhases = kUp;
// Half the band kept, as a share of the input's rate: 21 kHz, past which Opus keeps nothing.
constexpr double kCutoff = 21000.0 / Resampler::kInRate;
constexpr double kKaiserBeta = 8.0;

// The modified Bessel function of the first kind, order 0, for the Kaiser window.
double besselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 30; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

}  // namespace

Resampler::Resampler() : kernel_(kPhases * kTaps) {
  const double windowScale = 1 / besselI0(kKaiserBeta);
  for (size_t phase = 0; phase < kPhases; ++phase) {
    const double fraction = static_cast<double>(phase) / kPhases;
    float* row = &kernel_[phase * kTaps];
    double sum = 0;
    for (int tap = 0; tap < kTaps; ++tap) {
      // Tap 'tap' weighs input frame i - kHalfTaps + 1 + tap, at this distance from the output.
      const double distance = (tap - kHalfTaps + 1) - fraction;
      const double x = 2 * kCutoff * distance;
      const double sinc = x == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      const double edge = distance / kHalfTaps;
      const double window = std::abs(edge) >= 1
                                ? 0
                                : besselI0(kKaiserBeta * std::sqrt(1 - edge * edge)) * windowScale;
      row[tap] = static_cast<float>(sinc * window);
      sum += row[tap];
    }
    // Each phase passes a constant unchanged.
    for (int tap = 0; tap < kTaps; ++tap) row[tap] = static_cast<float>(row[tap] / sum);
  }
  // The silence before the first frame, for the first outputs' filters.
  left_.assign(kHalfTaps - 1, 0.0f);
  right_.assign(kHalfTaps - 1, 0.0f);
  base_ = -(kHalfTaps - 1);
}

void Resampler::process(const float* left, const float* right, size_t frames,
                        std::vector<float>& out) {
  left_.insert(left_.end(), left, left + frames);
  right_.insert(right_.end(), right, right + frames);
  taken_ += frames;
  produce(out, UINT64_MAX);
}

void Resampler::finish(std::vector<float>& out) {
  // The silence after the last frame, for the last outputs' filters.
  left_.insert(left_.end(), kHalfTaps, 0.0f);
  right_.insert(right_.end(), kHalfTaps, 0.0f);
  produce(out, (taken_ * kUp + kDown - 1) / kDown);
}

void Resampler::produce(std::vector<float>& out, uint64_t limit) {
  const int64_t available = base_ + static_cast<int64_t>(left_.size());
  for (; made_ < limit; ++made_) {
    const uint64_t at = made_ * kDown;
    const int64_t frame = static_cast<int64_t>(at / kUp);
    if (frame + kHalfTaps >= available) break;
    const float* row = &kernel_[(at % kUp) * kTaps];
    const size_t first = static_cast<size_t>(frame - kHalfTaps + 1 - base_);
    float l = 0, r = 0;
    for (int tap = 0; tap < kTaps; ++tap) {
      l += row[tap] * left_[first + tap];
      r += row[tap] * right_[first + tap];
    }
    out.push_back(l);
    out.push_back(r);
  }
  // Keeps what the next output's filter starts at.
  const int64_t next = static_cast<int64_t>(made_ * kDown / kUp) - kHalfTaps + 1;
  if (next > base_) {
    const size_t drop = std::min(static_cast<size_t>(next - base_), left_.size());
    left_.erase(left_.begin(), left_.begin() + static_cast<std::ptrdiff_t>(drop));
    right_.erase(right_.begin(), right_.begin() + static_cast<std::ptrdiff_t>(drop));
    base_ += static_cast<int64_t>(drop);
  }
}

}  // namespace brisola::sequencer
