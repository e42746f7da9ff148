#pragma once
// Internal to the sequencer library and its tests.
// FluidSynth's own audio drivers as a backend: ALSA unless the synth's settings name another
// (audio.driver), which may play into the system's sound server through its ALSA route.
//
// Threads: see audio_drivers.h.

#include <fluidsynth.h>

#include <memory>

#include "platform/sequencer/output/audio_drivers.h"

namespace brisola::sequencer {

// With settings of their own, that take the synth's choice of driver (a driver left behind at
// exit must not read the synth's, which are freed by then).
std::shared_ptr<AudioDrivers> fluidSynthDrivers(fluid_settings_t* synthSettings);

}  // namespace brisola::sequencer
