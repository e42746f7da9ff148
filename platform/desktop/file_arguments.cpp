#include "platform/desktop/file_arguments.h"

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <fstream>

namespace brisola::desktop {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percentDecoded(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexDigit(text[i + 1]);
    const int low = hexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char byte = static_cast<char>(high << 4 | low);
    if (byte == '\0') return std::nullopt;  // no path holds a NUL
    decoded += byte;
    i += 2;
  }
  return decoded;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
    if (c != prefix[i]) return false;
  }
  return true;
}

bool namesFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace

std::optional<std::string> localPathFromUri(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (!startsWithNoCase(uri, scheme)) return std::nullopt;
  std::string_view rest = uri.substr(scheme.size());
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && !(host.size() == 9 && startsWithNoCase(host, "localhost"))) {
    return std::nullopt;
  }
  std::string_view path = rest.substr(slash);
  path = path.substr(0, path.find_first_of("?#"));  // a query or fragment is not the file's
  return percentDecoded(path);
}

std::vector<std::string> filesFromArguments(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return {};
  std::string joined = arguments.front();
  for (size_t i = 1; i < arguments.size(); ++i) joined += ' ' + arguments[i];
  if (namesFile(joined)) return {joined};
  std::vector<std::string> files;
  for (const std::string& argument : arguments) {
    std::optional<std::string> path = localPathFromUri(argument);
    if (!path && !namesFile(argument)) {
      // Not a list of files: the whole text is one path, as typed.
      return joined.empty() ? std::vector<std::string>{} : std::vector<std::string>{joined};
    }
    files.push_back(path.value_or(argument));
  }
  return files;
}

bool looksLikeMidiFile(const std::string& path) {
  if (!namesFile(path)) return false;
  std::ifstream file(path, std::ios::binary);
  std::array<char, 12> head{};
  file.read(head.data(), head.size());
  const std::streamsize got = file.gcount();
  if (got >= 4 && std::memcmp(head.data(), "MThd", 4) == 0) return true;
  return got == 12 && std::memcmp(head.data(), "RIFF", 4) == 0 &&
         std::memcmp(head.data() + 8, "RMID", 4) == 0;
}

const std::vector<std::string>& midiMimeTypes() {
  static const std::vector<std::string> types{"audio/midi", "audio/x-midi"};
  return types;
}

}  // namespace brisola::desktop
