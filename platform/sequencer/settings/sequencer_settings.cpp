#include "platform/sequencer/settings/sequencer_settings.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/kernel/blanks.h"
#include "platform/sequencer/settings/settings_rewrite.h"

namespace brisola::sequencer {

namespace {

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

// ---- How each key's value is read and written -------------------------------------------------

// Only an absolute path names a file independently of where the program runs.
std::optional<std::string> pathFrom(const std::string& text) {
  if (text.empty() || text[0] != '/') return std::nullopt;
  return text;
}

std::string pathText(const std::string& path) { return path; }

// A number in the C locale, whole and finite; none otherwise.
std::optional<float> volumeFrom(const std::string& text) {
  float volume = 0.0f;
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, volume);
  if (failure != std::errc() || stop != end || !std::isfinite(volume)) return std::nullopt;
  return volume + 0.0f;  // -0 is 0: no minus sign where the volume is shown or written back
}

// The shortest text that reads back as the same float, in the C locale: 0.05, not
// 0.0500000007 (32 characters hold any float).
std::string volumeText(const float& volume) {
  char text[32];
  const char* end = std::to_chars(text, text + sizeof text, volume).ptr;
  return std::string(text, static_cast<size_t>(end - text));
}

// The speed as a number (1: the song's own tempo), in millionths.
std::optional<uint32_t> speedFrom(const std::string& text) {
  double speed = 0.0;
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, speed);
  if (failure != std::errc() || stop != end || !std::isfinite(speed)) return std::nullopt;
  const double millionths = std::round(speed * 1e6);
  if (millionths < 0 || millionths > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(millionths);
}

// Six decimal places at most, trailing zeros left out: 0.75, 1.1, 2.
std::string speedText(const uint32_t& speed) {
  std::string text =
      std::to_string(speed / 1000000) + "." + std::to_string(1000000 + speed % 1000000).substr(1);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

std::optional<int> transposeFrom(const std::string& text) {
  int semitones = 0;
  const char* begin = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(begin, end, semitones);
  if (failure != std::errc() || stop != end) return std::nullopt;
  return semitones;
}

std::string transposeText(const int& semitones) { return std::to_string(semitones); }

std::optional<Repeat> repeatFrom(const std::string& text) {
  for (int i = 0; i < 3; ++i) {
    if (text == kRepeatNames[i]) return static_cast<Repeat>(i);
  }
  return std::nullopt;
}

std::string repeatText(const Repeat& repeat) { return kRepeatNames[static_cast<int>(repeat)]; }

std::optional<bool> openFrom(const std::string& text) {
  if (text == "open") return true;
  if (text == "closed") return false;
  return std::nullopt;
}

std::string openText(const bool& open) { return open ? "open" : "closed"; }

// "WIDTHxHEIGHT", whole pixels.
std::optional<WindowSize> sizeFrom(const std::string& text) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return std::nullopt;
  WindowSize size;
  const char* end = text.data() + text.size();
  const auto [widthEnd, widthFailure] = std::from_chars(text.data(), text.data() + x, size.width);
  const auto [heightEnd, heightFailure] = std::from_chars(text.data() + x + 1, end, size.height);
  if (widthFailure != std::errc() || widthEnd != text.data() + x || heightFailure != std::errc() ||
      heightEnd != end)
    return std::nullopt;
  return size;
}

std::string sizeText(const WindowSize& size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// The output's name as the user gave it ("jack", a port's full name): any text on the line.
std::optional<std::string> outputFrom(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// The range of a key that takes any value of its type.
template <class T>
T anyValue(const T& value) {
  return value;
}

// ---- The table of keys ------------------------------------------------------------------------

// One key of the file: its name, the field it fills, its default, how its text is read (none:
// no value of the key) and written, and its range (the value nearest within it): a value read
// from outside the range is none.
template <class T>
struct Key {
  const char* name;
  std::optional<T> SequencerSettings::*field;
  T fallback;
  std::optional<T> (*parse)(const std::string& text);
  std::string (*format)(const T& value);
  T (*within)(const T& value);
};

// In the order a write adds the keys the file does not have yet.
const auto kKeys = std::make_tuple(
    Key<std::string>{"soundfont", &SequencerSettings::soundFont, "", pathFrom, pathText,
                     anyValue<std::string>},
    Key<float>{"volume", &SequencerSettings::volume, kStartingGain, volumeFrom, volumeText,
               [](const float& gain) { return kGains.clamp(gain); }},
    Key<uint32_t>{"speed", &SequencerSettings::speed, kNormalSpeed, speedFrom, speedText,
                  [](const uint32_t& speed) { return kSpeeds.clamp(speed); }},
    Key<int>{"transpose", &SequencerSettings::transpose, 0, transposeFrom, transposeText,
             [](const int& semitones) { return kTransposes.clamp(semitones); }},
    Key<Repeat>{"repeat", &SequencerSettings::repeat, Repeat::Off, repeatFrom, repeatText,
                anyValue<Repeat>},
    Key<bool>{"song_window", &SequencerSettings::songWindowOpen, false, openFrom, openText,
              anyValue<bool>},
    Key<WindowSize>{
        "song_window_size", &SequencerSettings::songWindowSize, SongWindowPlace{}.size, sizeFrom,
        sizeText,
        [](const WindowSize& size) {
          return WindowSize{kWindowSides.clamp(size.width), kWindowSides.clamp(size.height)};
        }},
    Key<std::string>{"output", &SequencerSettings::output, "", outputFrom, pathText,
                     anyValue<std::string>});

template <class Visit>
void forEachKey(Visit&& visit) {
  std::apply([&](const auto&... key) { (visit(key), ...); }, kKeys);
}

}  // namespace

SequencerSettings SequencerSettings::defaults() {
  SequencerSettings settings;
  forEachKey([&](const auto& key) { settings.*key.field = key.fallback; });
  return settings;
}

void SequencerSettings::take(const SequencerSettings& changes) {
  forEachKey([&](const auto& key) {
    if (changes.*key.field) this->*key.field = changes.*key.field;
  });
}

SequencerSettings SequencerSettings::withinRange() const {
  SequencerSettings within = *this;
  forEachKey([&](const auto& key) {
    if (auto& value = within.*key.field) value = key.within(*value);
  });
  return within;
}

bool SequencerSettings::empty() const {
  bool none = true;
  forEachKey([&](const auto& key) { none = none && !(this->*key.field); });
  return none;
}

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

SettingsRead readSequencerSettings(const std::string& file) {
  SettingsRead settings;
  settings.soundFont.emplace();
  if (file.empty()) return settings;
  const SettingsBytes read = readSettingsBytes(file);
  if (read.state == SettingsBytes::State::Unreadable) {
    settings.unreadable = read.error;
    return settings;
  }
  for (const std::string& line : linesOf(read.bytes)) {
    auto parsed = parseLine(line);
    if (!parsed) continue;
    forEachKey([&](const auto& key) {
      if (parsed->first != key.name) return;
      auto value = key.parse(parsed->second);
      if (value && key.within(*value) == *value) settings.*key.field = std::move(value);
    });
  }
  return settings;
}

bool writeSequencerSettings(const std::string& file, const SequencerSettings& changes,
                            std::string& error) {
  // The name and text of each key to set; an empty text removes the key.
  std::vector<std::pair<std::string, std::string>> keys;
  bool refused = false;
  forEachKey([&](const auto& key) {
    if (!(changes.*key.field)) return;
    std::string text = key.format(*(changes.*key.field));
    if (text.find_first_of(std::string("\n\r\0", 3)) != std::string::npos) {
      error = "A name with a line break in it cannot be kept in the settings file.";
      refused = true;
      return;
    }
    keys.emplace_back(key.name, std::move(text));
  });
  if (keys.empty()) return !refused;
  const bool written = rewriteSettingsFile(
      file,
      [&](const std::string& old) {
        // Each key's first line is set, its later ones left out; a key removed loses them all.
        std::vector<bool> done(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) done[i] = keys[i].second.empty();
        // A line set ends as it did; one added as the file's first line does, so that a file
        // written with CRLF keeps them.
        const std::vector<std::string> lines = linesOf(old);
        const auto endOf = [](const std::string& line) {
          return !line.empty() && line.back() == '\r' ? "\r\n" : "\n";
        };
        const char* added = lines.empty() ? "\n" : endOf(lines.front());
        std::string contents;
        for (const std::string& line : lines) {
          const auto parsed = parseLine(line);
          size_t i = 0;
          while (parsed && i < keys.size() && keys[i].first != parsed->first) ++i;
          if (!parsed || i == keys.size()) {
            contents += line + "\n";
          } else if (!done[i]) {
            contents += keys[i].first + " = " + keys[i].second + endOf(line);
            done[i] = true;
          }
        }
        for (size_t i = 0; i < keys.size(); ++i) {
          if (!done[i]) contents += keys[i].first + " = " + keys[i].second + added;
        }
        return contents;
      },
      error);
  return written && !refused;
}

}  // namespace brisola::sequencer
