/*
 * Finds, reads and rewrites a small text file of "key = value" lines. Reading and writing share
 * readLines and parseLine, so both agree on which lines hold the soundfont key. Reading falls back
 * to defaults on any trouble, while writing builds the whole new contents in memory, puts them in
 * a temporary file and renames that into place, reporting the first failure.
 */
#include "platform/sequencer/sequencer_settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

namespace brisola::sequencer {

namespace {

constexpr const char* kSoundFontKey = "soundfont";
// A settings file is a few lines; anything much larger is not one.
constexpr size_t kMaxFileBytes = 64 * 1024;

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The file's lines, or none when it is missing, no regular file, too large or unreadable.
std::optional<std::vector<std::string>> readLines(const std::string& file) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the check for a
  // regular file then turns it down.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  std::string bytes;
  bool usable = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                static_cast<uint64_t>(status.st_size) <= kMaxFileBytes;
  if (usable) {
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) usable = false;
      if (got <= 0) break;
      bytes.append(buffer, static_cast<size_t>(got));
      // Checked again here because the file may have grown since fstat.
      if (bytes.size() > kMaxFileBytes) usable = false;
    }
  }
  ::close(fd);
  if (!usable) return std::nullopt;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    // A last line without a newline still counts, and a final newline adds no empty line: "a\nb"
    // and "a\nb\n" both give two lines.
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The key and value of a "key = value" line; none for a comment, a blank or a garbled line.
std::optional<std::pair<std::string, std::string>> parseLine(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::string text = trimmed(line);
  if (text.empty() || text[0] == '#') return std::nullopt;
  if (text.find('\0') != std::string::npos) return std::nullopt;
  // Splits at the first '=', so a value may hold more of them: "soundfont = /a=b.sf2" gives
  // "/a=b.sf2".
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return std::nullopt;
  std::string key = trimmed(text.substr(0, equals));
  if (key.empty() || key.find_first_of(" \t") != std::string::npos) return std::nullopt;
  return std::make_pair(std::move(key), trimmed(text.substr(equals + 1)));
}

bool isSoundFontLine(const std::string& line) {
  auto parsed = parseLine(line);
  return parsed && parsed->first == kSoundFontKey;
}

std::string reasonOf(const std::string& what, int error) {
  return what + ": " + std::strerror(error) + ".";
}

}  // namespace

// A relative XDG_CONFIG_HOME or HOME counts as unset. With HOME unusable, the user's entry in the
// password database supplies the folder.
std::string sequencerSettingsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (config != nullptr && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      const passwd* user = ::getpwuid(::getuid());
      home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') return {};
    base = std::string(home) + "/.config";
  }
  return base + "/brisola/sequencer.conf";
}

SequencerSettings readSequencerSettings(const std::string& file) {
  SequencerSettings settings;
  if (file.empty()) return settings;
  auto lines = readLines(file);
  if (!lines) return settings;
  for (const std::string& line : *lines) {
    auto parsed = parseLine(line);
    // Of several usable soundfont lines the last wins; a later one with an empty or relative path
    // leaves the earlier value standing.
    if (!parsed || parsed->first != kSoundFontKey) continue;
    // Only an absolute path names a file independently of where the program runs.
    if (!parsed->second.empty() && parsed->second[0] == '/') settings.soundFont = parsed->second;
  }
  return settings;
}

bool writeSoundFontSetting(const std::string& file, const std::string& soundFont,
                           std::string& error) {
  if (file.empty()) {
    error = "There is no folder for the settings: neither XDG_CONFIG_HOME nor HOME is set.";
    return false;
  }
  std::vector<std::string> kept;
  // Starting as true when there is nothing to set makes the loop drop every soundfont line and
  // adds none at the end. Otherwise the first such line is replaced in place and further ones are
  // dropped.
  bool written = soundFont.empty();
  for (const std::string& line : readLines(file).value_or(std::vector<std::string>{})) {
    if (!isSoundFontLine(line)) {
      kept.push_back(line);
    } else if (!written) {
      kept.push_back(std::string(kSoundFontKey) + " = " + soundFont);  // where it was
      written = true;
    }
  }
  if (!written) kept.push_back(std::string(kSoundFontKey) + " = " + soundFont);
  std::string contents;
  // Lines keep a carriage return they ended with, since readLines cuts only at the newline.
  for (const std::string& line : kept) contents += line + "\n";

  const std::filesystem::path target(file);
  std::error_code made;
  // Its error is not looked at: if the folder is still absent, mkostemp fails next and gives the
  // reason.
  std::filesystem::create_directories(target.parent_path(), made);
  // Placed beside the target because rename cannot cross file systems. mkostemp replaces the X's
  // in this string, which then names the file to rename or remove.
  std::string temporary = (target.parent_path() / ".sequencer.conf.XXXXXX").string();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    error = reasonOf("Cannot write the settings in " + target.parent_path().string(), errno);
    return false;
  }
  const char* bytes = contents.data();
  size_t left = contents.size();
  int failure = 0;
  while (left > 0 && failure == 0) {
    const ssize_t put = ::write(fd, bytes, left);
    if (put < 0 && errno == EINTR) continue;
    // A write that takes nothing is treated as a full disk, so the loop cannot spin forever.
    if (put <= 0) {
      failure = put < 0 ? errno : ENOSPC;
    } else {
      bytes += put;
      left -= static_cast<size_t>(put);
    }
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the new name on
  // an empty or partial file.
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  // Closes the descriptor on failure too, but keeps the first error as the one reported.
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 && ::rename(temporary.c_str(), file.c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    error = reasonOf("Cannot write the settings file " + file, failure);
    return false;
  }
  return true;
}

}  // namespace brisola::sequencer
