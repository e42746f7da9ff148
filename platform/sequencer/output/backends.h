#pragma once
// Internal to the sequencer library and its tests.
// The ways to the sound card, in the order the audio output tries them: a table in
// backends.cpp with a row for each backend, each backend a file of its own (audio_drivers.h).
// A backend played only where it is chosen (JACK) goes ahead of the others then.
//
// Threads: see audio_drivers.h.

#include <fluidsynth.h>

#include <memory>

#include "platform/sequencer/output/audio_drivers.h"

namespace brisola::sequencer {

// Drivers that open the first backend of the table that opens one. Each backend takes from
// the synth's settings what it needs, as it is made.
std::shared_ptr<AudioDrivers> backendsInOrder(fluid_settings_t* synthSettings);

}  // namespace brisola::sequencer
