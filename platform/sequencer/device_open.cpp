#include "platform/sequencer/device.h"
#include "platform/sequencer/engine/engine.h"

namespace brisola::sequencer {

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
  result = open(std::move(read.song));
  if (result.device) {
    Engine::instance().nameSong(path);
    namePath(path);
  }
  return result;
}
}  // namespace brisola::sequencer
