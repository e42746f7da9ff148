#include "platform/sequencer/device.h"
#include "platform/sequencer/engine/engine.h"

namespace brisola::sequencer {

namespace {
// A song with no message at all (only meta events, or tracks that are damaged before their
// first event) would open as a silence that ends at once or never sounds.
bool hasAnythingToPlay(const Song& song) {
  uint64_t frame = 0;
  return song.makeCursor()->peek(frame);
}
}  // namespace

OpenResult Device::open(const std::string& path) {
  // Refused before the file is read.
  if (auto refused = refusedWhileInUse()) return std::move(*refused);
  OpenResult result;
  // The player reads the song it was started with while its window is being built.
  ReadResult read;
  read.song = Engine::instance().takePrereadSong(path);
  if (!read.song) read = readSongFile(path);
  if (!read.song) {
    result.failure = read.error.category == ReadErrorCategory::NotFound ? OpenFailure::FileNotFound
                                                                        : OpenFailure::InvalidFile;
    result.readError = read.error;
    result.reason = read.error.message;
    return result;
  }
  if (!hasAnythingToPlay(*read.song)) {
    result.failure = OpenFailure::InvalidFile;
    result.readError = {ReadErrorCategory::NothingToPlay, 0,
                        "No note or other MIDI message could be read from its tracks: there is "
                        "nothing to play."};
    result.reason = result.readError.message;
    return result;
  }
  result = open(std::move(read.song));
  if (result.device) Engine::instance().nameSong(path);
  return result;
}
}  // namespace brisola::sequencer
