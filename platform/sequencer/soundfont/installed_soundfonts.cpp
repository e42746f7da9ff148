#include "platform/sequencer/soundfont/installed_soundfonts.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/sequencer/soundfont/soundfont_file.h"

namespace brisola::sequencer {

namespace {

// The XDG data folders, most personal first: $XDG_DATA_HOME (else ~/.local/share), then
// $XDG_DATA_DIRS (else /usr/local/share and /usr/share); /usr/share and ~/.local/share are
// always among them, where Debian and users have always put their sounds. Relative entries
// are no folder by the XDG rules and are left out.
std::vector<std::string> dataFolders() {
  std::vector<std::string> folders;
  auto add = [&](const std::string& folder) {
    if (folder.empty() || folder[0] != '/') return;
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  };
  const char* home = std::getenv("HOME");
  const std::string homeData =
      home != nullptr && home[0] == '/' ? std::string(home) + "/.local/share" : std::string();
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  add(dataHome != nullptr && dataHome[0] == '/' ? std::string(dataHome) : homeData);
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  std::string dirs =
      dataDirs != nullptr && dataDirs[0] != '\0' ? dataDirs : "/usr/local/share:/usr/share";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    add(dirs.substr(start, end - start));
    start = end + 1;
  }
  add("/usr/share");
  add(homeData);
  return folders;
}

}  // namespace

std::vector<std::string> defaultSoundFonts() {
  // Debian's default-GM alternatives stand for the preferred installed font; an SF3 one may
  // be all there is.
  static const char* const kNames[] = {"sounds/sf2/default-GM.sf2", "sounds/sf2/FluidR3_GM.sf2",
                                       "sounds/sf2/TimGM6mb.sf2", "sounds/sf3/default-GM.sf3"};
  // A folder before the next, as XDG ranks them: the user's own fonts come first.
  std::vector<std::string> candidates;
  for (const std::string& folder : dataFolders()) {
    for (const char* name : kNames) candidates.push_back(folder + "/" + name);
  }
  return candidates;
}

std::vector<std::string> soundFontFolders() {
  std::vector<std::string> folders;
  for (const std::string& data : dataFolders()) {
    folders.push_back(data + "/sounds/sf2");
    folders.push_back(data + "/sounds/sf3");
  }
  return folders;
}

std::vector<InstalledSoundFont> installedSoundFonts(const std::vector<std::string>& folders) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (const std::string& folder : folders) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const fs::path& file = it->path();
      std::string extension = file.extension().string();
      std::transform(extension.begin(), extension.end(), extension.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (extension != ".sf2" && extension != ".sf3") continue;
      if (file.stem() == "default-GM") continue;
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
    if (error || !seen.insert(real).second) continue;
    fonts.push_back({file.string(), soundFontTitle(file.string())});
  }
  std::sort(fonts.begin(), fonts.end(),
            [](const InstalledSoundFont& a, const InstalledSoundFont& b) {
              return a.title != b.title ? a.title < b.title : a.path < b.path;
            });
  return fonts;
}

std::vector<std::string> soundFontCaptions(const std::vector<InstalledSoundFont>& fonts) {
  namespace fs = std::filesystem;
  // The last 'parts' parts of 'path', with "…/" before them when there are more.
  auto tail = [](const std::string& path, size_t parts) {
    size_t at = path.size();
    for (size_t part = 0; part < parts && at != std::string::npos && at > 0; ++part)
      at = path.rfind('/', at - 1);
    if (at == std::string::npos || at == 0) return path;
    return "…" + path.substr(at);
  };
  // The file's name (one part), else its last 'parts' parts after "…/", else the whole path.
  auto told = [&](const std::string& path, size_t parts) {
    return parts == 1 ? fs::path(path).filename().string() : tail(path, parts);
  };
  std::vector<std::string> captions;
  captions.reserve(fonts.size());
  for (const InstalledSoundFont& font : fonts) {
    std::vector<const InstalledSoundFont*> namesakes;
    for (const InstalledSoundFont& other : fonts)
      if (other.title == font.title && &other != &font) namesakes.push_back(&other);
    if (namesakes.empty()) {
      captions.push_back(font.title);
      continue;
    }
    // As few of the path's parts as tell it from each namesake's.
    std::string shown;
    for (size_t parts = 1;; ++parts) {
      shown = told(font.path, parts);
      if (shown == font.path || std::none_of(namesakes.begin(), namesakes.end(), [&](auto* other) {
            return told(other->path, parts) == shown;
          }))
        break;
    }
    captions.push_back(font.title + " (" + shown + ")");
  }
  return captions;
}

std::string firstDefaultSoundFont() {
  for (const std::string& candidate : defaultSoundFonts()) {
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return {};
}

std::string noSoundFontInstalledCause() {
  return "No General MIDI SoundFont is installed; install the package fluid-soundfont-gm.";
}

}  // namespace brisola::sequencer
