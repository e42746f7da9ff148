#pragma once
// What the desktop hands the program as files: paths or file:// URIs on the command line, or
// a list of URIs dropped on the window. Plain text work and a look at the files' first bytes.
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

// The files a command line names. When the arguments joined with blanks name an existing file,
// that is the one file, so a path with blanks needs no quotes. When each argument is a file
// or a file:// URI, each is one file, the URIs decoded to their paths. Otherwise the joined
// text is the one path, as typed. No arguments: no files.
std::vector<std::string> filesFromArguments(const std::vector<std::string>& arguments);

// Whether the file is a regular file that starts as a Standard MIDI File does ("MThd", or a
// RIFF RMID wrapper). Never waits: a named pipe or a device is no song.
bool looksLikeMidiFile(const std::string& path);

// The MIDI types a player of Standard MIDI Files announces.
const std::vector<std::string>& midiMimeTypes();

}  // namespace brisola::desktop
