#pragma once
// The engine as the fuzz targets use it: offline output, a small named SoundFont. One thread.

#include <memory>

#include "platform/sequencer/reader/song.h"

namespace brisola::fuzz {

// Sets the engine to the offline output once per process.
void useOfflineEngine();

// Opens 'song' on the device, plays a little from the start, from the middle and up to
// its end, and checks that the clock behaves: the position never passes the length and
// the device stops by itself at the end. Renders at most about half a second of sound.
void playBriefly(std::shared_ptr<const sequencer::Song> song);

}  // namespace brisola::fuzz
