#include "platform/sequencer/soundfont_choice.h"

#include "platform/sequencer/engine/engine.h"
#include "platform/sequencer/soundfont/installed_soundfonts.h"
#include "platform/sequencer/soundfont/soundfont_file.h"

namespace brisola::sequencer {

std::vector<InstalledSoundFont> soundFontsToChooseFrom() { return installedSoundFonts(); }

std::string titleOfSoundFont(const std::string& path) { return soundFontTitle(path); }

std::vector<std::string> soundFontMenuCaptions(const std::vector<InstalledSoundFont>& fonts) {
  return soundFontCaptions(fonts);
}

std::string defaultSoundFont() { return firstDefaultSoundFont(); }

SoundFontState soundFontChoice() { return Engine::instance().soundFontState(); }

void chooseSoundFont(const std::string& path) { Engine::instance().chooseSoundFont(path); }

}  // namespace brisola::sequencer
