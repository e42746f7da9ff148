#pragma once
// Internal to the sequencer library and its tests.
// The three places the engine's sound can go (see output.h).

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

#include "platform/sequencer/output/audio_drivers.h"
#include "platform/sequencer/output/output.h"
#include "platform/sequencer/output/renderer.h"
#include "platform/sequencer/output/wav_writer.h"

namespace brisola::sequencer {

// No sound: a thread that renders in real time and throws the samples away. While nothing
// plays it sleeps, and lets the idle time go by unrendered; wake() starts its clock again.
class NullOutput final : public Output {
 public:
  // Counts its underruns into 'underruns' when given (it must outlive the output).
  explicit NullOutput(Renderer& renderer, std::atomic<uint64_t>* underruns = nullptr);
  ~NullOutput() override;
  OutputKind kind() const override { return OutputKind::Null; }
  void wake() override;
  uint64_t underruns() const override { return underruns_->load(); }

 private:
  void run();

  Renderer& renderer_;
  std::atomic<uint64_t> ownUnderruns_{0};
  std::atomic<uint64_t>* underruns_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool woken_ = false;
  std::thread thread_;
};

// Plays through the sound card (AudioDrivers), and keeps playing when the card goes away.
//
// A watcher thread looks after the device. A device that stops asking for sound is asked
// about at its sound server: a server that holds the stream and makes it wait (a new stream
// after its first buffer, a sink of long latency) will play it, and the clock goes on in
// silence through a NullOutput until it does, told as sound all the while. A device the
// server does not hold, or whose server does not answer, has failed: the clock goes on in
// silence, and the watcher keeps trying to open the device again, with a back-off, until one
// asks for sound (a new one, or the old one coming back by itself, as after a stalled sound
// server continues); the song then goes on from where the clock stands. Exactly one of them
// renders at any time, and no new stream is opened while the server holds one. After a
// while with nothing to play the device is closed, so that idling costs nothing; wake()
// opens it again. Opening and closing run on threads of their own, since a frozen sound
// server blocks both for as long as it is frozen: the destructor waits a bounded time for
// them and leaves the rest behind.
class AudioOutput final : public Output {
 public:
  AudioOutput(fluid_settings_t* settings, Renderer& renderer);
  AudioOutput(std::shared_ptr<AudioDrivers> drivers, Renderer& renderer);
  ~AudioOutput() override;
  OutputKind kind() const override;
  bool soundLost() const override;
  void wake() override;
  void nameSong(const std::string& path) override;
  uint64_t underruns() const override;

  // Tests: whether the device is closed for idling.
  bool asleep() const;
  // Tests: the device playing now (or, while none does, the next one) stops calling for
  // sound, as a failed sound card would.
  void simulateDeviceFailure();

  // What the watcher and the threads that open and close drivers share; it stays as long as
  // any of them runs.
  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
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
