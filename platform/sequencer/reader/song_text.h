#pragma once
// Text from songs as people read it: the title, and the lyrics and track names as they come,
// all decoded here. A song's text names no encoding: it is read as UTF-8 where it is that,
// else as Shift-JIS as Windows writes it (the Japanese songs of the format's time), else as
// Latin-1, which any bytes are. Any thread.

#include <string>
#include <string_view>

namespace brisola::sequencer {

// 'bytes' up to the first NUL as Unicode text, blanks and line ends trimmed from its ends.
std::string songText(std::string_view bytes);

// The title of the song at 'path': its first track's name as text, else the file's name.
// Reads the head of the file (readSongTitle): not on the audio thread.
std::string songTitle(const std::string& path);

}  // namespace brisola::sequencer
