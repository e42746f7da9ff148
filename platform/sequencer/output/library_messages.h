#pragma once
// Internal to the sequencer library and its tests.
// What the sound libraries print is not for the user: ALSA gives eight lines or so of reasons
// at each try to open a device that is not there, FluidSynth logs what its drivers and its
// synth meet, from the rendering thread too, where nothing may log; JACK's client library why
// a server cannot be reached, at every try. All are dropped; the
// output says in the program's own words what the user needs to know (see AudioOutput).

namespace brisola::sequencer {

// Installs the handlers that drop the libraries' messages. The first call does it, once per
// process; it must come before any thread calls ALSA or FluidSynth. Any thread.
void quietSoundLibraries();

}  // namespace brisola::sequencer
