#pragma once
// Internal to the sequencer library and its tests.
// The three places the engine's sound can go. Each output pulls its frames from a Renderer,
// which keeps the synth to one thread at a time.
//
// Threads: outputs are made and destroyed on the UI thread (or the engine's loader thread);
// AudioOutput and NullOutput render on threads of their own, OfflineOutput on the thread
// that calls advance().

#include <fluidsynth.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sequencer/device.h"
#include "platform/sequencer/wav_writer.h"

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
};

class Output {
 public:
  virtual ~Output() = default;
  // What is playing the sound now (an audio output that lost its device reads Null).
  virtual OutputKind kind() const = 0;
  // Offline only: renders 'ms' more milliseconds of device time.
  virtual void advance(uint32_t ms) {}
  // Playing is about to start: a device put to sleep while idle runs again. UI thread.
  virtual void wake() {}
  // Times a song was playing and the output could not render it in time: a real device would
  // have gone silent. Any thread.
  virtual uint64_t underruns() const { return 0; }
};

// No sound: a thread that renders in real time and throws the samples away.
class NullOutput final : public Output {
 public:
  explicit NullOutput(Renderer& renderer);
  ~NullOutput() override;
  OutputKind kind() const override { return OutputKind::Null; }
  uint64_t underruns() const override { return underruns_.load(); }

 private:
  void run();

  Renderer& renderer_;
  std::atomic<uint64_t> underruns_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

// A FluidSynth audio driver calling back into the renderer. Where no device opens, or the
// device stops asking for sound mid-song, the clock goes on through a NullOutput. After a
// while with nothing to play the device is closed, so that idling costs nothing; wake()
// opens it again.
class AudioOutput final : public Output {
 public:
  AudioOutput(fluid_settings_t* settings, Renderer& renderer);
  ~AudioOutput() override;
  OutputKind kind() const override;
  void wake() override;
  uint64_t underruns() const override;

  // Tests: whether the device is closed for idling.
  bool asleep();
  // Tests: the device stops calling for sound, as a failed sound card would.
  void simulateDeviceFailure() { simulatedFailure_.store(true); }

 private:
  static int callback(void* data, int frames, int effectCount, float* effects[], int outCount,
                      float* out[]);
  void watch();
  void fallBackToNull();

  Renderer& renderer_;
  fluid_settings_t* settings_;
  fluid_audio_driver_t* driver_ = nullptr;  // null while asleep; changed under mutex_
  std::atomic<bool> simulatedFailure_{false};
  std::atomic<bool> driverAbandoned_{false};
  std::atomic<uint64_t> heartbeat_{0};
  std::atomic<uint64_t> silencedWhilePlaying_{0};

  std::mutex mutex_;  // guards the fallback and the watcher's wake-up, never the callback
  std::condition_variable wake_;
  bool stopping_ = false;
  bool asleep_ = false;
  bool reopened_ = false;  // woken since the watcher last looked
  std::unique_ptr<NullOutput> fallback_;
  std::atomic<bool> fellBack_{false};
  std::thread watcher_;
};

// Renders only inside advance(), as fast as it can, optionally into a WAV file that the
// engine opened (null: none).
class OfflineOutput final : public Output {
 public:
  OfflineOutput(Renderer& renderer, std::shared_ptr<WavWriter> wav);
  OutputKind kind() const override { return OutputKind::Offline; }
  void advance(uint32_t ms) override;

 private:
  Renderer& renderer_;
  std::shared_ptr<WavWriter> wav_;
  uint64_t elapsedMs_ = 0;
  uint64_t renderedFrames_ = 0;
  std::vector<float> left_;
  std::vector<float> right_;
};

}  // namespace brisola::sequencer
