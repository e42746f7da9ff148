#pragma once
// Internal to the sequencer library and its tests.
// The name under which the desktop's mixer shows the stream of a song. Reads the head of the
// file: not on the audio thread, and not on the way to the first sound.

#include <string>

namespace brisola::sequencer {

// The first track's name of the song at 'path' where that is plain UTF-8, else its file name.
std::string songName(const std::string& path);

}  // namespace brisola::sequencer
