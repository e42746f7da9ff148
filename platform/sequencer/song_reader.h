#pragma once
// Interface of the sequencer library.
// Reads Standard MIDI Files (formats 0, 1 and 2, bare or in a RIFF RMID wrapper) from bytes or
// from a path. Never throws: the result holds the song or an error with its category, the byte
// offset where reading stopped and a message for people. Any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/sequencer/song.h"

namespace brisola::sequencer {

enum class ReadErrorCategory {
  None,
  NotFound,       // no such file
  NotAFile,       // a directory, a FIFO, a device
  Unreadable,     // no permission, an I/O error
  TooLarge,       // above the reader's size limit
  NotMidi,        // no MThd (or RIFF RMID) at the start
  BadHeader,      // a header that cannot be read (length, format, track count)
  BadDivision,    // division 0 or an SMPTE rate that does not exist
  BadTrack,       // no track could be read
  TooLong,        // the song would last longer than the engine's clock can count
  NothingToPlay,  // no note or other message could be read (the device refuses to open it)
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

// The largest file the reader accepts.
constexpr uint64_t kMaxSongFileBytes = 512ull * 1024 * 1024;

ReadResult readSong(std::span<const uint8_t> bytes);
ReadResult readSongFile(const std::string& path);

}  // namespace brisola::sequencer
