/*
 * Translates between file URIs and local paths and sorts command-line arguments into files.
 * filesFromArguments() tries three readings in turn: all the text as one existing path, then each
 * argument alone as a URI or an existing path, and last the joined text as typed.
 * localPathFromUri() works on text alone, so a URI counts as a file without a look at the disk.
 */
#include "platform/desktop/file_arguments.h"

#include <sys/stat.h>

#include "platform/kernel/ascii_case.h"
#include "platform/kernel/short_path.h"

namespace brisola::desktop {

using kernel::equalsNoCase;
using kernel::percentDecoded;
using kernel::startsWithNoCase;

namespace {

// stat() follows links, so a link to a directory is no file and a dangling link names nothing.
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
  if (!host.empty() && !equalsNoCase(host, "localhost")) {
    return std::nullopt;
  }
  std::string_view path = rest.substr(slash);
  // Cut before decoding, so an escaped %3F stays part of the name.
  path = path.substr(0, path.find_first_of("?#"));  // a query or fragment is not the file's
  return percentDecoded(path);
}

std::string fileUriFromPath(std::string_view absolutePath) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : absolutePath) {
    // Unsigned, so that the shift below gives an index of 0 to 15: byte 0xC3 becomes %C3.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || c == '/' || c == '-' || c == '.' ||
                       c == '_' || c == '~';
    if (plain) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0xF];
    }
  }
  return uri;
}

FileArguments filesFromArguments(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return {};
  std::string joined = arguments.front();
  for (size_t i = 1; i < arguments.size(); ++i) joined += ' ' + arguments[i];
  if (namesFile(joined)) return {{joined}, {}};
  FileArguments named;
  for (const std::string& argument : arguments) {
    if (std::optional<std::string> path = localPathFromUri(argument)) {
      named.files.push_back(std::move(*path));
    } else if (namesFile(argument)) {
      named.files.push_back(argument);
    } else {
      named.leftOut.push_back(argument);
    }
  }
  // The arguments left out are reported only beside at least one file.
  if (!named.files.empty()) return named;
  // Not a list of files: the whole text is one path, as typed.
  return joined.empty() ? FileArguments{} : FileArguments{{joined}, {}};
}

const std::vector<std::string>& midiMimeTypes() {
  static const std::vector<std::string> types{"audio/midi", "audio/x-midi"};
  return types;
}

}  // namespace brisola::desktop
