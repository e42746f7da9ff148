#include "platform/sequencer/device.h"

namespace brisola::sequencer {

OpenResult Device::open(const std::string& path) {
  // Refused before the file is read.
  if (auto refused = refusedWhileInUse()) return std::move(*refused);
  OpenResult result;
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
