#pragma once
// Interface of the sequencer library.
// Choosing the SoundFont the sequencer plays with: the fonts installed, each with its title,
// the state of the choice, and a new choice, which loads while the song plays on. Includes no
// room of the sequencer (nor FluidSynth), so that a menu needs only this. UI thread.

#include <optional>
#include <string>
#include <vector>

#include "platform/sequencer/device_types.h"

namespace brisola::sequencer {

// The SoundFonts installed where fonts are installed, each file once, sorted by title.
// Debian's default-GM alternatives are left out: they stand for the default.
std::vector<InstalledSoundFont> soundFontsToChooseFrom();

// The name in the INFO chunk of the file at 'path', else the file's name: the title of a font
// chosen from elsewhere.
std::string titleOfSoundFont(const std::string& path);

// Each of 'fonts' as a menu lists it, in their order: its title, and where titles are the
// same, as much of its path beside it as tells it apart.
std::vector<std::string> soundFontMenuCaptions(const std::vector<InstalledSoundFont>& fonts);

// The file the system's default stands for now (the first of its GM fonts there); empty when
// none is installed.
std::string defaultSoundFont();

// The preset a SoundFont plays for a program change: its name, and the bank and program it
// stands at.
struct PresetName {
  std::string name;
  int bank = 0;
  int program = 0;
};
// What the SoundFont at 'path' plays for 'bank' and 'program', as the synth looks it up: the
// preset itself, else for a melodic one the program in bank 0, for drums the standard kit.
// None where the font has neither, or cannot be read so. The font's presets are read once per
// file and kept.
std::optional<PresetName> presetNameIn(const std::string& path, int bank, int program);

// The SoundFont that plays, the choice in force, and how the last choice ended.
SoundFontState soundFontChoice();

// Loads 'path' (empty: the system's default) while the current sound plays on, then plays on
// with it and remembers the choice; soundFontChoice() says when it has finished and how.
void chooseSoundFont(const std::string& path);

}  // namespace brisola::sequencer
