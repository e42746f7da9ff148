/*
 * Finds SoundFont files on the system and turns one into a sound for the synth. Listing scans the
 * given folders, keeps one path per real file and sorts by title. Loading is separate: it tries an
 * explicit choice and then a list of candidates in order, so the order of that list decides which
 * font plays. File system errors are taken as error codes, and the folder or file concerned is
 * skipped.
 */
#include "platform/sequencer/soundfont.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/sequencer/soundfont_file.h"

namespace brisola::sequencer {

const std::vector<std::string>& defaultSoundFonts() {
  static const std::vector<std::string> candidates = {
      "/usr/share/sounds/sf2/default-GM.sf2",
      "/usr/share/sounds/sf2/FluidR3_GM.sf2",
      "/usr/share/sounds/sf2/TimGM6mb.sf2",
  };
  return candidates;
}

std::vector<std::string> soundFontFolders() {
  std::vector<std::string> folders = {"/usr/share/sounds/sf2", "/usr/share/sounds/sf3"};
  const char* home = std::getenv("HOME");
  // An unset, empty or relative HOME adds no folder, so the list does not depend on the working
  // directory.
  if (home != nullptr && home[0] == '/') {
    folders.push_back(std::string(home) + "/.local/share/sounds/sf2");
    folders.push_back(std::string(home) + "/.local/share/sounds/sf3");
  }
  return folders;
}

std::vector<InstalledSoundFont> installedSoundFonts(const std::vector<std::string>& folders) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (const std::string& folder : folders) {
    std::error_code error;
    // A folder that cannot be opened sets the error and yields no entries; an error while stepping
    // ends only this folder.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const fs::path& file = it->path();
      std::string extension = file.extension().string();
      std::transform(extension.begin(), extension.end(), extension.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (extension != ".sf2" && extension != ".sf3") continue;
      if (file.stem() == "default-GM") continue;
      // Kept apart from the loop's own error code, so that one unreadable entry does not end the
      // scan of the folder.
      std::error_code notRegular;
      if (fs::is_regular_file(file, notRegular)) files.push_back(file);
    }
  }
  // A file itself before the links to it, so that each is listed under its own name.
  std::stable_sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    std::error_code ignored;
    return !fs::is_symlink(a, ignored) && fs::is_symlink(b, ignored);
  });
  std::set<fs::path> seen;
  std::vector<InstalledSoundFont> fonts;
  for (const fs::path& file : files) {
    std::error_code error;
    fs::path real = fs::canonical(file, error);
    // A file and the links to it resolve to the same path, so only the first in the sorted list is
    // kept; a path that cannot be resolved is dropped.
    if (error || !seen.insert(real).second) continue;
    fonts.push_back({file.string(), soundFontTitle(file.string())});
  }
  std::sort(fonts.begin(), fonts.end(),
            [](const InstalledSoundFont& a, const InstalledSoundFont& b) {
              return a.title != b.title ? a.title < b.title : a.path < b.path;
            });
  return fonts;
}

std::string noSoundFontInstalledCause() {
  return "No General MIDI SoundFont is installed; install the package fluid-soundfont-gm.";
}

std::unique_ptr<SynthSound> loadPreferredSound(const Synth& synth, const std::string& chosen,
                                               bool onlyChosen, std::string& cause,
                                               const std::vector<std::string>& defaults,
                                               const SongNotes* notes) {
  auto make = [&](const std::string& path, std::string& failure) {
    return notes ? synth.makeSound(path, *notes, failure) : synth.makeSound(path, failure);
  };
  // From here on an empty cause means that no failure has been recorded, which the steps below
  // test before they write one.
  cause.clear();
  if (!chosen.empty()) {
    // When the choice fails and a default then loads, the cause keeps what the failed attempt left
    // there, so success is told by the returned pointer and not by an empty cause.
    if (auto sound = make(chosen, cause)) return sound;
    if (onlyChosen) return nullptr;
  }
  for (const std::string& candidate : defaults) {
    std::error_code error;
    // A candidate that is not installed is no fault; one that is and does not load is.
    if (!std::filesystem::exists(candidate, error)) continue;
    std::string failure;
    if (auto sound = make(candidate, failure)) return sound;
    if (cause.empty()) cause = failure;
  }
  if (cause.empty()) cause = noSoundFontInstalledCause();
  return nullptr;
}

}  // namespace brisola::sequencer
