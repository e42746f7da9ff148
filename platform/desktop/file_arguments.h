#pragma once
// What the desktop hands the program as files: paths or file:// URIs on the command line, or
// a list of URIs dropped on the window. Plain text work and a look at what the paths name.
// Any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisola::desktop {

// The local path a file:// URI names ("file:///a%20b.mid", "file://localhost/a.mid"), or
// nothing when the text is not such a URI: another scheme, another host, a bad escape, or an
// escaped NUL.
std::optional<std::string> localPathFromUri(std::string_view uri);

// The file:// URI of an absolute path, built from its bytes: every byte other than a letter,
// a digit, '/', '-', '.', '_' and '~' is percent-encoded, so a name that is not UTF-8 stays
// the name it is. localPathFromUri() gives the path back.
std::string fileUriFromPath(std::string_view absolutePath);

// What a command line names: the files to play, in order, and the arguments left out.
struct FileArguments {
  std::vector<std::string> files;
  std::vector<std::string> leftOut;  // arguments that are neither a file nor a file:// URI
  bool operator==(const FileArguments&) const = default;
};

// The files a command line names. When the arguments joined with blanks name an existing file,
// that is the one file, so a path with blanks needs no quotes. Otherwise each argument that is
// a file or a file:// URI is one file, the URIs decoded to their paths, and the others are
// left out. When none is, the joined text is the one path, as typed. No arguments: no files.
FileArguments filesFromArguments(const std::vector<std::string>& arguments);

// The MIDI types a player of Standard MIDI Files announces.
const std::vector<std::string>& midiMimeTypes();

}  // namespace brisola::desktop
