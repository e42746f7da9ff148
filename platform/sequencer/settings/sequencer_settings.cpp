#include "platform/sequencer/settings/sequencer_settings.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/kernel/blanks.h"
#include "platform/sequencer/settings/settings_rewrite.h"

namespace brisola::sequencer {

namespace {

constexpr const char* kSoundFontKey = "soundfont";
constexpr const char* kVolumeKey = "volume";
constexpr const char* kSpeedKey = "speed";
constexpr const char* kTransposeKey = "transpose";
constexpr const char* kRepeatKey = "repeat";
constexpr const char* kRepeatNames[] = {"off", "song", "queue"};
// The longest line a setting can be: a path the system allows (4,095 bytes) with its key and
// spaces. A longer one is no setting; it is kept as it is.
constexpr size_t kMaxLineBytes = 8192;

std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The key and value of a "key = value" line; none for a comment, a blank or a garbled line.
std::optional<std::pair<std::string, std::string>> parseLine(std::string line) {
  if (line.size() > kMaxLineBytes) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::string text(kernel::trimmed(line));
  if (text.empty() || text[0] == '#') return std::nullopt;
  if (text.find('\0') != std::string::npos) return std::nullopt;
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return std::nullopt;
  std::string key(kernel::trimmed(text.substr(0, equals)));
  if (key.empty() || key.find_first_of(" \t") != std::string::npos) return std::nullopt;
  return std::make_pair(std::move(key), std::string(kernel::trimmed(text.substr(equals + 1))));
}

bool isLineOf(const std::string& line, const char* key) {
  auto parsed = parseLine(line);
  return parsed && parsed->first == key;
}

// A number in the C locale, whole, finite and within the gain's range; none otherwise.
std::optional<float> volumeFrom(const std::string& text) {
  float volume = 0.0f;
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, volume);
  if (failure != std::errc() || stop != end || !std::isfinite(volume)) return std::nullopt;
  if (volume < 0.0f || volume > kMaxVolume) return std::nullopt;
  return volume;
}

// The speed as a number from 0.25 to 4, in millionths.
std::optional<uint32_t> speedFrom(const std::string& text) {
  double speed = 0.0;
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, speed);
  if (failure != std::errc() || stop != end || !std::isfinite(speed)) return std::nullopt;
  const double millionths = std::round(speed * 1e6);
  if (millionths < 250000 || millionths > 4000000) return std::nullopt;
  return static_cast<uint32_t>(millionths);
}

std::optional<int> transposeFrom(const std::string& text) {
  int semitones = 0;
  const char* begin = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(begin, end, semitones);
  if (failure != std::errc() || stop != end || semitones < -12 || semitones > 12)
    return std::nullopt;
  return semitones;
}

std::optional<Repeat> repeatFrom(const std::string& text) {
  for (int i = 0; i < 3; ++i) {
    if (text == kRepeatNames[i]) return static_cast<Repeat>(i);
  }
  return std::nullopt;
}

}  // namespace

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
  const SettingsBytes read = readSettingsBytes(file);
  if (read.state == SettingsBytes::State::Unreadable) {
    settings.unreadable = read.error;
    return settings;
  }
  for (const std::string& line : linesOf(read.bytes)) {
    auto parsed = parseLine(line);
    if (!parsed) continue;
    if (parsed->first == kSoundFontKey) {
      // Only an absolute path names a file independently of where the program runs.
      if (!parsed->second.empty() && parsed->second[0] == '/') settings.soundFont = parsed->second;
    } else if (parsed->first == kVolumeKey) {
      if (auto volume = volumeFrom(parsed->second)) settings.volume = volume;
    } else if (parsed->first == kSpeedKey) {
      if (auto speed = speedFrom(parsed->second)) settings.speed = speed;
    } else if (parsed->first == kTransposeKey) {
      if (auto semitones = transposeFrom(parsed->second)) settings.transpose = semitones;
    } else if (parsed->first == kRepeatKey) {
      if (auto repeat = repeatFrom(parsed->second)) settings.repeat = repeat;
    }
  }
  return settings;
}

namespace {

// Sets 'key' to 'value' ('value' empty: removes it) where its first line was, else at the end,
// keeping every other line.
bool writeSetting(const std::string& file, const char* key, const std::string& value,
                  std::string& error) {
  if (value.find_first_of(std::string("\n\r\0", 3)) != std::string::npos) {
    error = "A name with a line break in it cannot be kept in the settings file.";
    return false;
  }
  return rewriteSettingsFile(
      file,
      [&](const std::string& old) {
        std::string contents;
        bool written = value.empty();
        for (const std::string& line : linesOf(old)) {
          if (!isLineOf(line, key)) {
            contents += line + "\n";
          } else if (!written) {
            contents += std::string(key) + " = " + value + "\n";
            written = true;
          }
        }
        if (!written) contents += std::string(key) + " = " + value + "\n";
        return contents;
      },
      error);
}

}  // namespace

bool writeSoundFontSetting(const std::string& file, const std::string& soundFont,
                           std::string& error) {
  return writeSetting(file, kSoundFontKey, soundFont, error);
}

bool writeVolumeSetting(const std::string& file, float volume, std::string& error) {
  // The shortest text that reads back as the same float, in the C locale: 0.05, not
  // 0.0500000007 (32 characters hold any float).
  char text[32];
  const char* end = std::to_chars(text, text + sizeof text, volume).ptr;
  return writeSetting(file, kVolumeKey, std::string(text, static_cast<size_t>(end - text)), error);
}

bool writeSpeedSetting(const std::string& file, uint32_t speed, std::string& error) {
  // Six decimal places at most, trailing zeros left out: 0.75, 1.1, 2.
  std::string text =
      std::to_string(speed / 1000000) + "." + std::to_string(1000000 + speed % 1000000).substr(1);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return writeSetting(file, kSpeedKey, text, error);
}

bool writeTransposeSetting(const std::string& file, int semitones, std::string& error) {
  return writeSetting(file, kTransposeKey, std::to_string(semitones), error);
}

bool writeRepeatSetting(const std::string& file, Repeat repeat, std::string& error) {
  return writeSetting(file, kRepeatKey, kRepeatNames[static_cast<int>(repeat)], error);
}

}  // namespace brisola::sequencer
