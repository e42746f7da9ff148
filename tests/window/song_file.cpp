/*
 * Builds a one-track MIDI file in memory and writes it out in one go. The track is put together
 * first, because its header must state its length in bytes before the events follow.
 */
#include "tests/window/song_file.h"

#include <fstream>
#include <stdexcept>

namespace brisola::test {

namespace {

constexpr uint32_t kTicksPerBeat = 480;
// Two beats a second times 480 ticks; it holds only with the tempo event written below.
constexpr uint32_t kTicksPerSecond = 960;  // at 500000 µs a beat

// Seven bits to a byte, highest first, with the top bit set on all but the last: 3840 ticks (four
// seconds) become 9E 00.
void appendVariableLength(std::string& out, uint32_t value) {
  std::string bytes(1, static_cast<char>(value & 0x7F));
  while ((value >>= 7) != 0) bytes.insert(bytes.begin(), static_cast<char>(0x80 | (value & 0x7F)));
  out += bytes;
}

void appendBigEndian(std::string& out, uint32_t value, int size) {
  for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) {
    out += static_cast<char>((value >> shift) & 0xFF);
  }
}

}  // namespace

void writeHeldNoteSong(const std::string& path, uint32_t seconds, bool withFlute) {
  std::string track;
  // The explicit lengths keep the zero bytes, at which a plain literal would end.
  track += std::string("\x00\xFF\x51\x03\x07\xA1\x20", 7);  // tempo 500000 µs a beat
  track += std::string("\x00\xC0\x13", 3);                  // church organ
  if (withFlute) track += std::string("\x00\xC1\x49\x00\x91\x48\x64", 7);  // flute C5 on
  track += std::string("\x00\x90\x3C\x64", 4);                             // C4 on
  appendVariableLength(track, seconds * kTicksPerSecond);
  track += std::string("\x80\x3C\x40", 3);                     // C4 off
  if (withFlute) track += std::string("\x00\x81\x48\x40", 4);  // C5 off
  track += std::string("\x00\xFF\x2F\x00", 4);                 // end of track

  std::string file = "MThd";
  appendBigEndian(file, 6, 4);
  appendBigEndian(file, 0, 2);  // format 0
  appendBigEndian(file, 1, 2);  // one track
  appendBigEndian(file, kTicksPerBeat, 2);
  file += "MTrk";
  appendBigEndian(file, static_cast<uint32_t>(track.size()), 4);
  file += track;
  writeBytes(path, file);
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream failed as well, so this check catches it too.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace brisola::test
