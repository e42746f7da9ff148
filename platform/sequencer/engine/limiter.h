#pragma once
// Internal to the sequencer library and its tests.
// The last stage before the samples leave the engine, live and in renders: a peak limiter
// that keeps every sample at or below kCeiling, whatever the volume and the song. Below the
// ceiling it leaves the samples untouched, bit for bit. No frame is delayed (no onset moves):
// it looks ahead within the frames it is given, and the gain slides down over the frames
// before a peak that would go over the ceiling; a peak at the very start of a call sets it
// down at once. The gain then holds for a while and comes back up slowly. Both channels share
// one gain, so the image stays put. Deterministic: the same calls give the same frames.
// One thread at a time (the one consumer that owns it); never allocates, never blocks.

#include <array>
#include <cstddef>
#include <cstdint>

namespace brisola::sequencer {

class Limiter {
 public:
  // -2.5 dBFS on the samples: with the margin the peaks between them stay under -1 dBFS even
  // when it takes a song down by 20 dB or more (at -2 dBFS they reached -0.96 there).
  static constexpr float kCeiling = 0.7498942f;
  // A call looks ahead this far at most: longer ones are taken in pieces of this size.
  static constexpr size_t kPieceFrames = 4096;

  void process(float* left, float* right, size_t frames) noexcept;
  // The gain it applies now: 1 below the ceiling (tests).
  float gain() const noexcept { return 1.0f - depth_; }

 private:
  void processPiece(float* left, float* right, size_t frames) noexcept;

  float depth_ = 0.0f;                       // 1 - the gain
  uint32_t hold_ = 0;                        // frames the gain is held before it comes back up
  std::array<float, kPieceFrames> ahead_{};  // the most gain each frame of a piece may have
};

}  // namespace brisola::sequencer
