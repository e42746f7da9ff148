#pragma once
// Internal to the sequencer library and its tests.
// The sound card as an output: a watcher over the drivers of the backends (backends.h), with
// the silent clock standing in while none plays.
//
// Threads: see output.h; the watcher, and the opening and closing of drivers, run on threads
// of their own.

#include <fluidsynth.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/sequencer/output/audio_drivers.h"
#include "platform/sequencer/output/output.h"
#include "platform/sequencer/output/renderer.h"

namespace brisola::sequencer {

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
  // 'output': the output chosen by name (see AudioDrivers::choose); empty: the default way.
  AudioOutput(fluid_settings_t* settings, Renderer& renderer, const std::string& output = {});
  AudioOutput(std::shared_ptr<AudioDrivers> drivers, Renderer& renderer,
              const std::string& output = {});
  ~AudioOutput() override;
  OutputKind kind() const override;
  bool soundLost() const override;
  void wake() override;
  void nameSong(const std::string& path) override;
  // Another output chosen by name: the sound moves to it once it plays, and goes the default
  // way while it is missing. UI thread; returns at once.
  void chooseOutput(const std::string& output);
  // The output chosen, while the sound goes another way because it is missing (or has not
  // taken over yet); empty otherwise. Any thread.
  std::string playingInstead() const;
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

}  // namespace brisola::sequencer
