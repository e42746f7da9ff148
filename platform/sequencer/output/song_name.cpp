/*
 * Hands the path straight to songTitle and keeps nothing between calls.
 */
#include "platform/sequencer/output/song_name.h"

#include "platform/sequencer/reader/song_text.h"

namespace brisola::sequencer {

std::string songName(const std::string& path) { return songTitle(path); }

}  // namespace brisola::sequencer
