#include "platform/sequencer/soundfont.h"

#include <filesystem>

namespace brisola::sequencer {

const std::vector<std::string>& defaultSoundFonts() {
  static const std::vector<std::string> candidates = {
      "/usr/share/sounds/sf2/default-GM.sf2",
      "/usr/share/sounds/sf2/FluidR3_GM.sf2",
      "/usr/share/sounds/sf2/TimGM6mb.sf2",
  };
  return candidates;
}

std::string noSoundFontInstalledCause() {
  return "No General MIDI SoundFont is installed; install the package fluid-soundfont-gm.";
}

std::unique_ptr<SynthSound> loadPreferredSound(const Synth& synth, const std::string& chosen,
                                               bool onlyChosen, std::string& cause,
                                               const std::vector<std::string>& defaults) {
  cause.clear();
  if (!chosen.empty()) {
    if (auto sound = synth.makeSound(chosen, cause)) return sound;
    if (onlyChosen) return nullptr;
  }
  for (const std::string& candidate : defaults) {
    std::error_code error;
    // A candidate that is not installed is no fault; one that is and does not load is.
    if (!std::filesystem::exists(candidate, error)) continue;
    std::string failure;
    if (auto sound = synth.makeSound(candidate, failure)) return sound;
    if (cause.empty()) cause = failure;
  }
  if (cause.empty()) cause = noSoundFontInstalledCause();
  return nullptr;
}

}  // namespace brisola::sequencer
