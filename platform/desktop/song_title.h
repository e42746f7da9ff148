#pragma once
// The title a desktop shows for a song: the name meta event of its first track, else the
// file's name. Reads only the head of the file. Any thread.

#include <string>

namespace brisola::desktop {

// The text of the first track's name meta event (FF 03) in the file, as Unicode text (UTF-8,
// else Shift-JIS, else Latin-1), blanks trimmed; empty when there is none or the file cannot
// be read.
std::string firstTrackName(const std::string& path);

// firstTrackName(path), or the file's name when that is empty.
std::string songTitle(const std::string& path);

}  // namespace brisola::desktop
