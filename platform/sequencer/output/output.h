#pragma once
// Internal to the sequencer library and its tests.
// Where the engine's sound goes, as the engine sees it: the sound card (AudioOutput), the
// silent clock (NullOutput) or the offline renderer (OfflineOutput). Each pulls its frames
// from a Renderer.
//
// Threads: outputs are made and destroyed on the UI thread (or the engine's loader thread);
// AudioOutput and NullOutput render on threads of their own, OfflineOutput on the thread
// that calls advance(). No call into an output waits for the sound server.

#include <cstdint>
#include <string>

#include "platform/sequencer/device_types.h"

namespace brisola::sequencer {

class Output {
 public:
  virtual ~Output() = default;
  // What is playing the sound now (an audio output that lost its device reads Null).
  virtual OutputKind kind() const = 0;
  // Offline only: renders 'ms' more milliseconds of device time.
  virtual void advance(uint32_t ms) {}
  // Offline only: the song is closed and no longer plays: what still sounds of it rings out
  // into the file until it falls silent. The song's own time does not move.
  virtual void ringOut() {}
  // Playing has started: a device put to sleep while idle runs again. Returns at once; the
  // song's clock starts with the first frames the output renders. UI thread.
  virtual void wake() {}
  // The file of the song now open (empty: none): the desktop's mixer names the stream after
  // it. UI thread; returns at once.
  virtual void nameSong(const std::string& /*path*/) {}
  // Times a song was playing and the output could not render it in time: a real device would
  // have gone silent. Any thread.
  virtual uint64_t underruns() const { return 0; }
  // A song plays with no real sound output: the device was lost and is being reopened. Any
  // thread.
  virtual bool soundLost() const { return false; }
};

}  // namespace brisola::sequencer
