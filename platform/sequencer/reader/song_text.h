#pragma once
// Text from songs as people read it: the title, and the lyrics and track names as they come,
// all decoded here. A song's text names no encoding: it is read as UTF-8 where it is that,
// else as Shift-JIS as Windows writes it (the Japanese songs of the format's time), else as
// Latin-1, which any bytes are. Any thread.

#include <string>
#include <string_view>
#include <vector>

namespace brisola::sequencer {

// 'bytes' up to the first NUL as Unicode text, blanks and line ends trimmed from its ends.
std::string songText(std::string_view bytes);

// Each of 'pieces' (the syllables of a song's words) as Unicode text, up to its first NUL and
// untrimmed, all read in the one encoding that reads every one of them: a song's text is in
// one encoding, which a short piece alone may not tell.
std::vector<std::string> songTexts(const std::vector<std::string>& pieces);

// The title of the song at 'path': its first track's name as text, else the file's name.
// Reads the head of the file (readSongTitle): not on the audio thread.
std::string songTitle(const std::string& path);

}  // namespace brisola::sequencer
