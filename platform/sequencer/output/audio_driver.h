#pragma once
// Internal to the sequencer library and its tests.
// The sound card as the audio output sees it: drivers that call back for sound, each with the
// slot its callbacks reach, and the FluidSynth drivers that play into the system's sound server.
//
// Threads: a driver's callbacks run on its own thread. open() and close() may block for as
// long as the sound server does not answer, so the output calls them on threads of their own.

#include <fluidsynth.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/sequencer/output/sound_server.h"

namespace brisola::sequencer {

class Renderer;

// Four periods of 256 frames instead of FluidSynth's sixteen of 64: the same 23 ms of
// buffering, so the first sound and a stop are heard as soon, with a quarter of the wake-ups.
constexpr int kDevicePeriodFrames = 256;
constexpr int kDevicePeriods = 4;
// A new stream's start-up (its first buffer, and one period more) is silence: the sound server
// starts it with a few short underruns and drops frames of that buffer.
constexpr size_t kDeviceStartFrames = (kDevicePeriods + 1) * kDevicePeriodFrames;

// What one driver's callbacks reach. It must outlive its driver: a driver that could not be
// deleted keeps calling into it.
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

// Opens and closes drivers. Both may block; neither is called on a thread that must not wait.
class AudioDrivers {
 public:
  virtual ~AudioDrivers() = default;
  // A driver calling slot.serve(); null when no device opens.
  virtual void* open(DriverSlot& slot) = 0;
  // Stops and deletes it; returns once its callbacks have ended.
  virtual void close(void* driver) = 0;
  // What the sound server says of our streams, waiting at most 'patience' (see sound_server.h).
  // Every stream of ours is this process's on the server, whichever driver made it: the
  // server is asked as its own clients find it.
  virtual ServerAnswer askServer(std::chrono::milliseconds patience) {
    return askSoundServer(patience);
  }
  // Names the song a driver plays where the desktop's mixer shows its streams (empty: none);
  // nothing for a driver that has no name there. May wait a moment for the driver's thread.
  virtual void nameSong(void* /*driver*/, const std::string& /*title*/) {}
};

// FluidSynth's drivers, with settings of their own (a driver left behind at exit must not
// read the synth's, which are freed by then).
std::shared_ptr<AudioDrivers> fluidSynthDrivers(fluid_settings_t* synthSettings);

}  // namespace brisola::sequencer
