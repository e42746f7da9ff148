#pragma once
// Rendering and listening helpers for the engine's tests.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/sequencer/engine/scheduler.h"
#include "tests/support/offline_engine.h"

namespace brisola::sequencer::testing {

// Renders 'frames' frames in blocks that cycle through 'blockSizes'; returns left + right.
inline std::vector<float> renderMono(Scheduler& scheduler, size_t frames,
                                     const std::vector<size_t>& blockSizes = {64}) {
  std::vector<float> left(frames), right(frames), mono(frames);
  size_t done = 0, turn = 0;
  while (done < frames) {
    const size_t n = std::min(blockSizes[turn++ % blockSizes.size()], frames - done);
    scheduler.render(left.data() + done, right.data() + done, n);
    done += n;
  }
  for (size_t i = 0; i < frames; ++i) mono[i] = left[i] + right[i];
  return mono;
}

inline float peak(const std::vector<float>& samples, size_t from, size_t to) {
  float result = 0;
  for (size_t i = from; i < std::min(to, samples.size()); ++i)
    result = std::max(result, std::fabs(samples[i]));
  return result;
}

// Frames where the sound first rises above 'threshold' after at least 'quietFrames' below it.
inline std::vector<size_t> detectOnsets(const std::vector<float>& samples, float threshold,
                                        size_t quietFrames) {
  std::vector<size_t> onsets;
  size_t quiet = quietFrames;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (std::fabs(samples[i]) > threshold) {
      if (quiet >= quietFrames) onsets.push_back(i);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return onsets;
}

}  // namespace brisola::sequencer::testing
