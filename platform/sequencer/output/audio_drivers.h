#pragma once
// Internal to the sequencer library and its tests.
// What the audio output asks of a backend: drivers that call back for sound, each into the
// slot it was opened with. A backend is a file, and a row in backends.cpp.
//
// Threads: a driver's callbacks run on its own thread. open() and close() may block for as
// long as the sound server does not answer, so the output calls them on threads of their own.

#include <chrono>
#include <cstddef>
#include <string>

#include "platform/sequencer/output/driver_slot.h"
#include "platform/sequencer/output/sound_server.h"

namespace brisola::sequencer {

// Four periods of 256 frames instead of FluidSynth's sixteen of 64: the same 23 ms of
// buffering, so the first sound and a stop are heard as soon, with a quarter of the wake-ups.
constexpr int kDevicePeriodFrames = 256;
constexpr int kDevicePeriods = 4;
// A new stream's start-up (its first buffer, and one period more) is silence: the sound server
// starts it with a few short underruns and drops frames of that buffer.
constexpr size_t kDeviceStartFrames = (kDevicePeriods + 1) * kDevicePeriodFrames;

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

  // The output chosen by name ("jack"; empty or a name no backend answers to: the sound
  // server, then ALSA): the drivers opened from now on are of that output first. Any thread;
  // returns at once.
  virtual void choose(const std::string& /*output*/) {}
  // Whether 'driver' is of another output than the one chosen (that one was missing when it
  // opened, or another was chosen since): the output then opens the chosen one now and then,
  // and moves to it once it plays. Any thread; returns at once.
  virtual bool outranked(void* /*driver*/) { return false; }
  // A driver of the output chosen and of no other; null when it does not open.
  virtual void* openChosen(DriverSlot& /*slot*/) { return nullptr; }
};

}  // namespace brisola::sequencer
