/*
 * Forwards a menu's questions about fonts to the installed-font and title functions, and the
 * choice itself to the one Engine. Preset names are worked out here: read from the font's preset
 * records, kept per path, and looked up with a fallback.
 */
#include "platform/sequencer/soundfont_choice.h"

#include <map>
#include <utility>

#include "platform/kernel/regular_file.h"
#include "platform/sequencer/engine/engine.h"
#include "platform/sequencer/soundfont/installed_soundfonts.h"
#include "platform/sequencer/soundfont/soundfont_file.h"
#include "platform/sequencer/soundfont/soundfont_hydra.h"

namespace brisola::sequencer {

std::vector<InstalledSoundFont> soundFontsToChooseFrom() { return installedSoundFonts(); }

std::string titleOfSoundFont(const std::string& path) { return soundFontTitle(path); }

std::vector<std::string> soundFontMenuCaptions(const std::vector<InstalledSoundFont>& fonts) {
  return soundFontCaptions(fonts);
}

std::string defaultSoundFont() { return firstDefaultSoundFont(); }

namespace {

// The presets of a SoundFont by bank and program, as their names.
using PresetNames = std::map<std::pair<int, int>, std::string>;

// Any failure gives an empty map, which callers see as a font without presets.
PresetNames presetNamesOf(const std::string& path) {
  PresetNames names;
  const kernel::RegularFile file = kernel::RegularFile::open(path);
  if (!file.isOpen()) return names;
  const auto hydra = readSoundFontHydra(file.fd(), static_cast<uint64_t>(file.status().st_size));
  if (!hydra) return names;
  for (size_t i = 0; i < hydra->presetCount(); ++i) {
    const char* record = reinterpret_cast<const char*>(hydra->phdr.data() + i * kPresetSize);
    std::string name(record, 20);
    // A name that fills all 20 bytes has no terminating zero and is taken whole.
    name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const PresetId id = hydra->preset(i);
    // When two records share a bank and program, the first in the file keeps its name.
    names.emplace(std::make_pair(id.bank, id.program), std::move(name));
  }
  return names;
}

}  // namespace

std::optional<PresetName> presetNameIn(const std::string& path, int bank, int program) {
  // Empty results are kept too, so an unreadable file is not tried again at each lookup.
  static std::map<std::string, PresetNames> known;  // UI thread
  auto found = known.find(path);
  if (found == known.end()) found = known.emplace(path, presetNamesOf(path)).first;
  const PresetNames& names = found->second;
  // Bank 8 program 5 is tried as such, then as bank 0 program 5; program 9 in the drum bank falls
  // back to program 0 there. The result carries the pair that matched, not the one asked for.
  for (const auto& [b, p] : {std::pair{bank, program},
                             bank == kDrumBank ? std::pair{kDrumBank, 0} : std::pair{0, program}}) {
    auto name = names.find({b, p});
    if (name != names.end()) return PresetName{name->second, b, p};
  }
  return std::nullopt;
}

SoundFontState soundFontChoice() { return Engine::instance().soundFontState(); }

void chooseSoundFont(const std::string& path) { Engine::instance().chooseSoundFont(path); }

}  // namespace brisola::sequencer
