#pragma once
// Internal to the sequencer library and its tests.
// Which SoundFont the synth plays with: the one chosen (on a command line or in the
// sequencer's settings), else the first of the system's General MIDI SoundFonts that loads,
// in the order Debian prefers them. Any thread but the audio thread.

#include <memory>
#include <string>
#include <vector>

#include "platform/sequencer/engine/synth.h"
#include "platform/sequencer/soundfont/installed_soundfonts.h"

namespace brisola::sequencer {

// A sound for 'synth' from 'chosen' alone when 'onlyChosen' (a SoundFont named on a command
// line), else from 'chosen' (when not empty) and then 'defaults', the first that loads.
// Null with the error: that of 'chosen', else of the first default that exists but does not
// load, else that none is installed. With 'notes', the sound is the cut for that song.
std::unique_ptr<SynthSound> loadPreferredSound(
    const Synth& synth, const std::string& chosen, bool onlyChosen, std::string& error,
    const std::vector<std::string>& defaults = defaultSoundFonts(),
    const SongNotes* notes = nullptr);

}  // namespace brisola::sequencer
