#pragma once
// Internal to the sequencer library and its tests.
// JACK's graph as a backend: a client "Brisola" with two output ports, connected to the
// system's playback ports where there are any, which the synth's sound reaches in JACK's own
// process callback. Used when the output is chosen as "jack", never by default.
//
// Threads: serve() is reached from JACK's process thread (real time: no lock, no allocation,
// no message); JACK's other callbacks (shutdown, xrun) from its notification thread, where
// they only count. open() talks to the server and may wait for it; close() returns once no
// callback runs any more.

#include <memory>

#include "platform/sequencer/output/audio_drivers.h"

namespace brisola::sequencer {

// Clients on the server that JACK_DEFAULT_SERVER names (else JACK's default): null from
// open() when no JACK server answers (it never starts one), or when it does not take the client
// within a quarter of a second (a frozen server). At a rate other than the song's the sound is
// resampled on its way to JACK's ports.
std::shared_ptr<AudioDrivers> jackDrivers();

// Whether a JACK server answers now (a client opens on it within a tenth of a second). Not on
// the audio thread.
bool jackServerAnswers();

}  // namespace brisola::sequencer
