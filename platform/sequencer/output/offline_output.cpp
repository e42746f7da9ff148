/*
 * Renders on the caller's thread, chunk by chunk through two shared buffers, into the sound file
 * if there is one: advance() up to a running total of milliseconds, ringOut() by loudness.
 */
#include "platform/sequencer/output/offline_output.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/sequencer/reader/song.h"

namespace brisola::sequencer {

namespace {
constexpr size_t kOfflineChunkFrames = 4096;
}  // namespace

OfflineOutput::OfflineOutput(Renderer& renderer, std::shared_ptr<SoundFile> wav)
    : renderer_(renderer),
      wav_(std::move(wav)),
      left_(kOfflineChunkFrames),
      right_(kOfflineChunkFrames) {}

void OfflineOutput::advance(uint32_t ms) {
  elapsedMs_ += ms;
  // Reckoned from the total, so fractions of a frame carry over between calls: at 44.1 kHz, ten
  // calls of 1 ms give 441 frames, not 440.
  const uint64_t due = elapsedMs_ * kSampleRate / 1000;
  while (renderedFrames_ < due) {
    const size_t chunk =
        static_cast<size_t>(std::min<uint64_t>(due - renderedFrames_, kOfflineChunkFrames));
    renderer_.renderWaiting(left_.data(), right_.data(), chunk);
    if (wav_) wav_->write(left_.data(), right_.data(), chunk);
    renderedFrames_ += chunk;
  }
  if (wav_) wav_->flush();
}

void OfflineOutput::ringOut() {
  if (!wav_) return;
  // The limit is checked before each whole chunk, so at most 108 chunks (442368 frames) are
  // rendered. They are not added to renderedFrames_, so a later advance() still renders its full
  // share.
  for (uint64_t rung = 0; rung < kLongestRingOutFrames && !renderer_.playing() && !renderer_.idle();
       rung += kOfflineChunkFrames) {
    renderer_.renderWaiting(left_.data(), right_.data(), kOfflineChunkFrames);
    wav_->write(left_.data(), right_.data(), kOfflineChunkFrames);
    // The file ends with a whole chunk of silence.
    float loudest = 0;
    for (size_t i = 0; i < kOfflineChunkFrames; ++i)
      loudest = std::max({loudest, std::fabs(left_[i]), std::fabs(right_[i])});
    if (loudest < kSilentLevel) break;
  }
  wav_->flush();
}

}  // namespace brisola::sequencer
