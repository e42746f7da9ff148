#pragma once
// Internal to the sequencer library and its tests.
// A stream of our own on the sound server's own protocol (PulseAudio, or PipeWire through
// pipewire-pulse), so that the sound reaches a server that ALSA has no route to, and the
// desktop's mixer names the stream and knows it for music.
//
// Threads: the stream's callbacks run on its main-loop thread. open() waits for the server
// to answer, so the output calls it on a thread of its own; close() returns once no callback
// runs any more.

#include <memory>

#include "platform/sequencer/output/audio_drivers.h"

namespace brisola::sequencer {

// Streams of 44.1 kHz float stereo that call slot.serve() for their sound: null from open()
// when no sound server answers (it never starts one).
std::shared_ptr<AudioDrivers> pulseDrivers();

}  // namespace brisola::sequencer
