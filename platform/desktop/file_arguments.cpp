#include "platform/desktop/file_arguments.h"

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <fstream>

#include "platform/kernel/ascii_case.h"
#include "platform/kernel/short_path.h"

namespace brisola::desktop {

using kernel::equalsNoCase;
using kernel::percentDecoded;
using kernel::startsWithNoCase;

namespace {

bool namesFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// A file whose bytes can be read at once: a named pipe or a device would keep the read
// waiting, and is no song.
bool namesRegularFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::optional<std::string> localPathFromUri(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (!startsWithNoCase(uri, scheme)) return std::nullopt;
  std::string_view rest = uri.substr(scheme.size());
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && !equalsNoCase(host, "localhost")) {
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
  if (!namesRegularFile(path)) return false;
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
