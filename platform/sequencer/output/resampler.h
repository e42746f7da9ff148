#pragma once
// Internal to the sequencer library and its tests.
// Takes the engine's 44.1 kHz stereo to 48 kHz, for the sound files that know no other rate
// (Opus): a windowed-sinc polyphase filter of 64 taps (Kaiser), whose band passes a tone of
// 15 kHz unchanged to -60 dB and ends about 21 kHz, past which Opus keeps nothing. The output
// is aligned with the input (no delay) and, once finished, exactly as long in time, to the
// frame.
// One thread at a time.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brisola::sequencer {

class Resampler {
 public:
  static constexpr uint32_t kInRate = 44100;
  static constexpr uint32_t kOutRate = 48000;

  Resampler();
  // Takes 'frames' more input frames and appends to 'out' (interleaved stereo) what they
  // complete.
  void process(const float* left, const float* right, size_t frames, std::vector<float>& out);
  // The input has ended: appends the last frames.
  void finish(std::vector<float>& out);

 private:
  // Appends the output frames whose filter lies within the input taken; 'limit' stops at
  // that many output frames in all.
  void produce(std::vector<float>& out, uint64_t limit);

  std::vector<float> kernel_;  // kPhases rows of kTaps
  std::vector<float> left_;    // the input from base_ on
  std::vector<float> right_;
  int64_t base_ = 0;    // the input frame left_[0] is (before 0: the silence before the song)
  uint64_t taken_ = 0;  // input frames taken
  uint64_t made_ = 0;   // output frames made
};

}  // namespace brisola::sequencer
