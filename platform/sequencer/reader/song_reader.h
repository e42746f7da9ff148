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

#include "platform/sequencer/reader/read_result.h"

namespace brisola::sequencer {

// The largest file the reader accepts.
constexpr uint64_t kMaxSongFileBytes = 512ull * 1024 * 1024;

ReadResult readSong(std::span<const uint8_t> bytes);
ReadResult readSongFile(const std::string& path);
// What readSongFile would refuse 'path' for before it reads the song, with the error it would
// give: what stands at the path (nothing, a folder, a device) or the file's first bytes (none,
// no MThd, a RIFF form that is no RMID). None when they may begin a song, which only reading
// it tells. Reads at most twelve bytes, and never waits on a FIFO or a device.
ReadError readSongFileHead(const std::string& path);

// The bytes of the first track's name: its first name meta event (FF 03) before the end of
// the track, as the file holds them. Reads only the head of the file, with the checks
// readSongFile makes before it reads; empty when there is none or the file is refused.
std::string readSongTitle(const std::string& path);

}  // namespace brisola::sequencer
