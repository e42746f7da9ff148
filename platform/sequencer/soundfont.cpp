#include "platform/sequencer/soundfont.h"

#include <array>
#include <filesystem>

namespace brisola::sequencer {

namespace {
// default-GM.sf2 is Debian's alternative that points at the preferred installed font.
constexpr std::array<const char*, 3> kCandidates = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
};
}  // namespace

std::optional<std::string> findDefaultSoundFont() {
  for (const char* candidate : kCandidates) {
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return std::string(candidate);
  }
  return std::nullopt;
}

std::string missingSoundFontReason() {
  return "No General MIDI SoundFont is installed; install the package fluid-soundfont-gm.";
}

}  // namespace brisola::sequencer
