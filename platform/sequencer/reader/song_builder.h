#pragma once
// Internal to the sequencer library and its tests.
// Turns the bytes of a Standard MIDI File into a SongStore in two passes over its tracks: the
// first counts (notes, messages, system exclusive bytes, the most notes sounding at once) and
// collects the tempo map, the second stores every event at its exact frame into arrays sized
// by that count. Any thread.

#include <cstdint>
#include <span>

#include "platform/sequencer/reader/read_result.h"

namespace brisola::sequencer {

// What may become of the bytes once they are read.
enum class SmfBytes {
  Kept,
  // Only the builder reads them: the pages of each track are handed back to the system as the
  // second pass goes past them, so that a large file and its song are never both resident.
  // Their contents are undefined once the build returns.
  Discarded,
};

// 'baseOffset' is where 'smf' starts in the file (a RIFF wrapper puts it further in).
ReadResult buildSong(std::span<const uint8_t> smf, uint64_t baseOffset,
                     SmfBytes bytes = SmfBytes::Kept);

}  // namespace brisola::sequencer
