#include "platform/sequencer/engine/limiter.h"

#include <algorithm>
#include <cmath>

#include "platform/sequencer/reader/song.h"

namespace brisola::sequencer {

namespace {
// The gain slides down by at most this much a frame before a peak: from 1 to any gain in
// 1 ms at most, smooth enough for the peaks between the samples to stay near theirs.
constexpr float kAttackStep = 1.0f / (kSampleRate / 1000);
// After the last frame that needed it, the gain holds 20 ms and then comes back up with a
// time constant of 150 ms: quick enough to be gone after a peak, slow enough not to follow
// the waveform (which would distort the bass).
constexpr uint32_t kHoldFrames = kSampleRate / 50;
const float kRelease = static_cast<float>(std::exp(-1.0 / (0.150 * kSampleRate)));
// A depth under this is none: the gain is 1 again and the samples pass untouched.
constexpr float kUnity = 1e-5f;
// The gain that takes a peak to the ceiling, a hair under it so that no product rounds over.
constexpr float kUnder = 1.0f - 1.0f / (1 << 21);
}  // namespace

void Limiter::process(float* left, float* right, size_t frames) noexcept {
  for (size_t done = 0; done < frames; done += kPieceFrames) {
    processPiece(left + done, right + done, std::min(kPieceFrames, frames - done));
  }
}

void Limiter::processPiece(float* left, float* right, size_t frames) noexcept {
  // From the end back: the gain each frame may have, for it and the peaks just after it.
  float next = 1.0f;
  bool over = false;
  for (size_t i = frames; i-- > 0;) {
    const float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
    float most = std::min(1.0f, next + kAttackStep);
    if (peak * most > kCeiling) {
      most = kCeiling / peak * kUnder;
      over = true;
    }
    ahead_[i] = most;
    next = most;
  }
  if (!over && depth_ == 0.0f) return;  // the common case: untouched
  for (size_t i = 0; i < frames; ++i) {
    if (hold_ > 0) {
      --hold_;
    } else if (depth_ > 0.0f) {
      // The depth rather than the gain decays: a gain near 1 would stall on the float's steps.
      depth_ *= kRelease;
      if (depth_ < kUnity) depth_ = 0.0f;
    }
    if (ahead_[i] < 1.0f - depth_) {
      depth_ = 1.0f - ahead_[i];
      hold_ = kHoldFrames;
    }
    if (depth_ > 0.0f) {
      // The frame's own bound as it is: 1 - depth_ may have rounded a step above it.
      const float gain = std::min(1.0f - depth_, ahead_[i]);
      left[i] *= gain;
      right[i] *= gain;
    }
  }
}

}  // namespace brisola::sequencer
