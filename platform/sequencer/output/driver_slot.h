#pragma once
// Internal to the sequencer library and its tests.
// What one driver's callbacks reach: the renderer, while the audio output lets this driver
// render, and silence otherwise. Every backend's driver calls into one.
//
// Threads: serve() and the renderer's questions come from the driver's own thread; the rest
// from the audio output's watcher.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace brisola::sequencer {

class Renderer;

// It must outlive its driver: a driver that could not be deleted keeps calling into it.
class DriverSlot {
 public:
  DriverSlot(Renderer& renderer, std::atomic<uint64_t>& silencedWhilePlaying)
      : renderer_(renderer), silenced_(silencedWhilePlaying) {}

  // The driver's callback: fills 'frames' frames of both channels. Renders only while this
  // slot may render; otherwise writes silence. Never blocks, never allocates.
  void serve(float* left, float* right, size_t frames);

  // What a driver with a long buffer of its own asks of the renderer (see Renderer): while
  // this slot may not render, silence is ready without end, nothing was discarded and nothing
  // is told; once it may, what it played on standby counts as discarded. A failed slot has
  // nothing ready.
  // Never blocks, never allocates.
  uint64_t framesReady();
  uint32_t discards();
  void stillQueued(uint64_t frames);

  // The device's own word that it missed a period (JACK's xrun): counted with the periods
  // rendered too late while this slot renders. Any thread; never blocks.
  void countLateCycle() {
    if (mayRender_.load()) silenced_.fetch_add(1, std::memory_order_relaxed);
  }

  // Callbacks entered so far: the watcher's sign that the device is alive.
  uint64_t beats() const { return beats_.load(std::memory_order_relaxed); }
  // Inside a callback now (a slow render is not a stall).
  bool serving() const { return serving_.load(); }
  // Lets the callbacks render, or stops them. Stopping returns once no callback renders any
  // more, so that another renderer may start (or the renderer may go away).
  void allowRendering();
  void revokeRendering();
  // Tests: the device stops calling for sound, as a failed sound card would.
  void fail() { failed_.store(true); }

 private:
  template <class Ask>
  auto askRenderer(Ask&& ask, decltype(ask()) otherwise);

  Renderer& renderer_;               // touched only while rendering is allowed
  std::atomic<uint64_t>& silenced_;  // the same
  std::atomic<uint64_t> beats_{0};
  std::atomic<bool> serving_{false};
  std::atomic<bool> mayRender_{false};
  std::atomic<uint32_t> grants_{0};  // times rendering was allowed
  std::atomic<bool> failed_{false};
};

}  // namespace brisola::sequencer
