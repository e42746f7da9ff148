#pragma once
// Interface of the sequencer library.
// The SoundFonts installed on the system: its General MIDI defaults in the order Debian prefers
// them, and every font in the folders where fonts are installed. Any thread but the audio
// thread.

#include <memory>
#include <string>
#include <vector>

#include "platform/sequencer/device_types.h"

namespace brisola::sequencer {

// The system's GM SoundFonts, most preferred first: in each XDG data folder, the user's
// first, Debian's default-GM.sf2 alternative (which points at the preferred installed one),
// FluidR3_GM and TimGM6mb, then the default-GM.sf3 alternative, which may be all there is.
std::vector<std::string> defaultSoundFonts();

// Where SoundFonts are installed: sounds/sf2 and sounds/sf3 in each XDG data folder, the
// user's first.
std::vector<std::string> soundFontFolders();

// The .sf2 and .sf3 files in 'folders', each file once however many links name it, sorted by
// title. Debian's default-GM alternatives are left out: they stand for the default.
std::vector<InstalledSoundFont> installedSoundFonts(
    const std::vector<std::string>& folders = soundFontFolders());

// The caption of each of 'fonts' in a menu, in their order: its title, and where another
// font has the same title, its file name beside it ("Fluid R3 GM (FluidR3_GM.sf2)"), with its
// folder as well when that too is the same ("Fluid R3 GM (…/sf3/FluidR3_GM.sf2)").
std::vector<std::string> soundFontCaptions(const std::vector<InstalledSoundFont>& fonts);

// The first of defaultSoundFonts() that exists, as the synth would try them; empty when none.
std::string firstDefaultSoundFont();

// The cause given when no General MIDI SoundFont is installed at all.
std::string noSoundFontInstalledCause();

}  // namespace brisola::sequencer
