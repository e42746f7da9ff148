#pragma once
// Internal to the sequencer library and its tests.
// The name under which the desktop's mixer shows the stream of a song. Reads the head of the
// file: not on the audio thread, and not on the way to the first sound.

#include <string>

namespace brisola::sequencer {

// The song's title (songTitle): the mixer names a song as the media controls do.
std::string songName(const std::string& path);

}  // namespace brisola::sequencer
