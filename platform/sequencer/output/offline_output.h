#pragma once
// Internal to the sequencer library and its tests.
// The offline renderer, for the tests and the console tool: the song's time passes only when
// the caller says. Threads: see output.h.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sequencer/output/output.h"
#include "platform/sequencer/output/renderer.h"
#include "platform/sequencer/output/sound_file.h"

namespace brisola::sequencer {

// Renders only inside advance(), as fast as it can, optionally into a sound file that the
// engine opened (null: none).
class OfflineOutput final : public Output {
 public:
  OfflineOutput(Renderer& renderer, std::shared_ptr<SoundFile> file);
  OutputKind kind() const override { return OutputKind::Offline; }
  void advance(uint32_t ms) override;
  // Renders on while the renderer does not play, until a chunk stays below kSilentLevel (about
  // -90 dBFS) or for kLongestRingOutFrames at most.
  void ringOut() override;

  static constexpr float kSilentLevel = 3.2e-5f;
  static constexpr uint64_t kLongestRingOutFrames = 10 * 44100;

 private:
  Renderer& renderer_;
  std::shared_ptr<SoundFile> wav_;
  uint64_t elapsedMs_ = 0;
  uint64_t renderedFrames_ = 0;
  std::vector<float> left_;
  std::vector<float> right_;
};

}  // namespace brisola::sequencer
