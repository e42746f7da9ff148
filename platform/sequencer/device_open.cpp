#include "platform/sequencer/device.h"
#include "platform/sequencer/engine.h"

namespace brisola::sequencer {

OpenResult Device::open(const std::string& path) {
  OpenResult result;
  if (Engine::instance().inUse()) {
    result.failure = OpenFailure::InUse;
    result.reason = "Another song is open on the sequencer.";
    return result;
  }
  // The player reads the song it was started with while its window is being built.
  if (std::shared_ptr<const Song> song = Engine::instance().takePrereadSong(path))
    return open(std::move(song));
  ReadResult read = readSongFile(path);
  if (!read.song) {
    result.failure = read.error.category == ReadErrorCategory::NotFound ? OpenFailure::FileNotFound
                                                                        : OpenFailure::InvalidFile;
    result.readError = read.error;
    result.reason = read.error.message;
    return result;
  }
  return open(std::move(read.song));
}

}  // namespace brisola::sequencer
