/*
 * Turns a path into a token that a command text can carry, and turns such a token back into the
 * path. GetShortPathNameA tries shortFormOf first, whose result can be read back without stored
 * state, and falls back on shortNameOf, which records the path in a process-wide table, when that
 * result is too long for the buffer. pathFromShortForm goes the other way and tells the forms
 * apart by their prefix alone, so a path passed on unencoded must not begin with "file:".
 */
#include "platform/kernel/short_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/kernel/ascii_case.h"

namespace brisola::kernel {
namespace {

constexpr std::string_view kUriPrefix = "file://";
constexpr std::string_view kShortNamePrefix = "file:~";

// The short names given out: name N stands for paths[N - 1].
struct ShortNames {
  std::mutex mutex;
  std::vector<std::string> paths;
  // The reverse of paths. Both grow together under the mutex and nothing is removed, so a number
  // given out keeps its meaning.
  std::unordered_map<std::string, size_t> numbers;
};

ShortNames& shortNames() {
  static ShortNames names;
  return names;
}

std::optional<std::string> pathOfShortName(std::string_view number) {
  // Nine digits keep the value below 1000000000. Refusing a leading zero gives each number one
  // spelling and rules out 0, for which value - 1 would wrap.
  if (number.empty() || number.size() > 9 || number.front() == '0') return std::nullopt;
  size_t value = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<size_t>(c - '0');
  }
  ShortNames& names = shortNames();
  std::lock_guard lock(names.mutex);
  if (value > names.paths.size()) return std::nullopt;
  return names.paths[value - 1];
}

// Bytes that would split or quote a command token, or be read as an escape.
bool needsEscape(unsigned char c) {
  return c <= 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '%';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string absolutePath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  std::string cwd(4096, '\0');
  if (getcwd(cwd.data(), cwd.size()) == nullptr) return std::string(path);
  cwd.resize(std::strlen(cwd.c_str()));
  // A working directory of "/" already ends in the separator and gets no second one.
  if (cwd.empty() || cwd.back() != '/') cwd += '/';
  return cwd + std::string(path);
}

}  // namespace

std::string shortFormOf(std::string_view path) {
  bool plain = !startsWithNoCase(path, "file:");
  for (unsigned char c : path) plain = plain && !needsEscape(c);
  if (plain) return std::string(path);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri(kUriPrefix);
  for (unsigned char c : absolutePath(path)) {
    if (needsEscape(c)) {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri;
}

std::string shortNameOf(std::string_view path) {
  ShortNames& names = shortNames();
  std::lock_guard lock(names.mutex);
  // The first path gets number 1 and lands in paths[0]; for a known path try_emplace keeps the
  // number it has.
  auto [at, added] = names.numbers.try_emplace(std::string(path), names.paths.size() + 1);
  if (added) names.paths.emplace_back(path);
  return std::string(kShortNamePrefix) + std::to_string(at->second);
}

bool isShortName(std::string_view element) { return startsWithNoCase(element, kShortNamePrefix); }

std::optional<std::string> percentDecoded(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
    // A digit that is missing at the end of the text counts as -1, so "%4" fails, while "%41"
    // gives 4 * 16 + 1 = 65, an 'A'.
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;  // no path holds a NUL
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return decoded;
}

std::optional<std::string> pathFromShortForm(std::string_view element) {
  if (isShortName(element)) return pathOfShortName(element.substr(kShortNamePrefix.size()));
  if (!startsWithNoCase(element, kUriPrefix)) return std::string(element);
  return percentDecoded(element.substr(kUriPrefix.size()));
}

}  // namespace brisola::kernel

uint32_t GetShortPathNameA(const char* longPath, char* shortPath, uint32_t bufferLength) {
  if (longPath == nullptr || *longPath == '\0') return 0;
  struct stat info {};
  if (stat(longPath, &info) != 0) return 0;
  std::string form = brisola::kernel::shortFormOf(longPath);
  // The extra byte is the NUL: "file:~12" has 8 characters and needs a buffer of 9.
  if (form.size() + 1 > bufferLength) form = brisola::kernel::shortNameOf(longPath);
  if (shortPath == nullptr || form.size() + 1 > bufferLength) return 0;
  std::memcpy(shortPath, form.c_str(), form.size() + 1);
  return static_cast<uint32_t>(form.size());
}
