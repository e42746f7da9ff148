#pragma once
// Interface of the sequencer library.
// What reading a song gives: the song, or why it could not be read (its category, the byte
// offset where reading stopped and a sentence for people). Every part of the reader reports
// in it.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/sequencer/reader/song.h"

namespace brisola::sequencer {

enum class ReadErrorCategory {
  None,
  NotFound,     // no such file
  NotAFile,     // a directory, a FIFO, a device
  Unreadable,   // no permission, an I/O error
  TooLarge,     // above the reader's size limit
  NotMidi,      // no MThd (or RIFF RMID) at the start
  BadHeader,    // a header that cannot be read (length, format, track count)
  BadDivision,  // division 0 or an SMPTE rate that does not exist
  BadTrack,     // no track chunk, or not one event in any of them
  TooLong,      // the song would last longer than the engine's clock can count
};

struct ReadError {
  ReadErrorCategory category = ReadErrorCategory::None;
  uint64_t offset = 0;
  std::string message;
};

struct ReadResult {
  std::shared_ptr<const Song> song;  // null on failure
  ReadError error;
};

}  // namespace brisola::sequencer
