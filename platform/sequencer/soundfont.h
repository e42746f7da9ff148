#pragma once
// Interface of the sequencer library.
// Which SoundFont the synth plays with: the one chosen (on a command line or in the
// sequencer's settings), else the first of the system's General MIDI SoundFonts that loads,
// in the order Debian prefers them. Any thread but the audio thread.

#include <memory>
#include <string>
#include <vector>

#include "platform/sequencer/synth.h"

namespace brisola::sequencer {

// The system's GM SoundFonts, most preferred first: in each XDG data folder, the user's
// first, Debian's default-GM.sf2 alternative (which points at the preferred installed one),
// FluidR3_GM and TimGM6mb, then the default-GM.sf3 alternative, which may be all there is.
std::vector<std::string> defaultSoundFonts();

// Where SoundFonts are installed: sounds/sf2 and sounds/sf3 in each XDG data folder, the
// user's first.
std::vector<std::string> soundFontFolders();

struct InstalledSoundFont {
  std::string path;
  std::string title;  // the name in its INFO chunk, else its file name
};
// The .sf2 and .sf3 files in 'folders', each file once however many links name it, sorted by
// title. Debian's default-GM alternatives are left out: they stand for the default.
std::vector<InstalledSoundFont> installedSoundFonts(
    const std::vector<std::string>& folders = soundFontFolders());

// The cause given when no General MIDI SoundFont is installed at all.
std::string noSoundFontInstalledCause();

// A sound for 'synth' from 'chosen' alone when 'onlyChosen' (a SoundFont named on a command
// line), else from 'chosen' (when not empty) and then 'defaults', the first that loads.
// Null with the cause: that of 'chosen', else of the first default that exists but does not
// load, else that none is installed. With 'notes', the sound is the cut for that song.
std::unique_ptr<SynthSound> loadPreferredSound(
    const Synth& synth, const std::string& chosen, bool onlyChosen, std::string& cause,
    const std::vector<std::string>& defaults = defaultSoundFonts(),
    const SongNotes* notes = nullptr);

}  // namespace brisola::sequencer
