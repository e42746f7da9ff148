#pragma once
// Internal to the sequencer library and its tests.
// What every output pulls its frames from. It keeps the synth to one thread at a time: a
// real-time consumer never waits for it, any other may.

#include <cstddef>
#include <cstdint>

namespace brisola::sequencer {

class Renderer {
 public:
  virtual ~Renderer() = default;
  // Real-time side: renders 'frames' frames, or writes silence without moving the clock
  // when the UI thread holds the engine's lock. Never blocks, never allocates.
  // Returns false when it wrote silence.
  virtual bool renderOrSilence(float* left, float* right, size_t frames) noexcept = 0;
  // Non-real-time side: waits for the lock, then renders.
  virtual void renderWaiting(float* left, float* right, size_t frames) = 0;
  // Nothing plays and nothing rings: what would be rendered is silence. Any thread.
  virtual bool idle() const = 0;
  // A song is playing (its clock should be running). Any thread.
  virtual bool playing() const = 0;
  // Another renderer takes over (the device, or the silent clock standing in for it): what a
  // renderer holds for the previous one is stale. The watcher's thread; never waits.
  virtual void consumerChanged() {}

  // For a consumer that keeps a long buffer of its own (the sound server's stream). Real time:
  // none of them blocks, allocates or logs.
  // Frames it may take now that the song made: it takes no more, so that its buffer never
  // fills with a silence that is not the song's. No bound for a renderer that renders on
  // demand, or while there is nothing to play.
  virtual uint64_t framesReady() const noexcept { return UINT64_MAX; }
  // Discards so far (see RenderAhead::discard): frames the consumer took before one are stale
  // and thrown away there too.
  virtual uint32_t discards() const noexcept { return 0; }
  // Of the frames taken, the last 'frames' are not heard yet: they wait in the consumer's
  // buffer, so the song is heard to stand that much earlier.
  virtual void stillQueued(uint64_t /*frames*/) noexcept {}
};

}  // namespace brisola::sequencer
