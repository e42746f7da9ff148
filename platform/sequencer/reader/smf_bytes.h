#pragma once
// Internal to the sequencer library and its tests.
// A bounded reader over bytes held in memory: every read is checked against what is left, and
// a failed read leaves the position where it was. Big-endian, as the MIDI file format is.
// Any thread; one reader per thread.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/kernel/byte_order.h"

namespace brisola::sequencer {

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t position() const { return position_; }
  size_t remaining() const { return bytes_.size() - position_; }
  bool atEnd() const { return position_ >= bytes_.size(); }
  const uint8_t* here() const { return bytes_.data() + position_; }

  bool readU8(uint8_t& value) {
    if (remaining() < 1) return false;
    value = bytes_[position_++];
    return true;
  }
  bool readU16(uint16_t& value) {
    if (remaining() < 2) return false;
    value = static_cast<uint16_t>(bytes_[position_] << 8 | bytes_[position_ + 1]);
    position_ += 2;
    return true;
  }
  bool readU32(uint32_t& value) {
    if (remaining() < 4) return false;
    const uint8_t* p = here();
    value = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    position_ += 4;
    return true;
  }
  // Little-endian, for the RIFF wrapper.
  bool readU32le(uint32_t& value) {
    if (remaining() < 4) return false;
    value = kernel::littleEndian32(here());
    position_ += 4;
    return true;
  }
  // A chunk or form tag of four bytes.
  bool readTag(const char (&tag)[5]) {
    if (remaining() < 4) return false;
    for (int i = 0; i < 4; ++i)
      if (bytes_[position_ + i] != static_cast<uint8_t>(tag[i])) return false;
    position_ += 4;
    return true;
  }
  // Moves on by up to 'count' bytes; false when fewer were left.
  bool skip(uint64_t count) {
    if (count > remaining()) {
      position_ = bytes_.size();
      return false;
    }
    position_ += static_cast<size_t>(count);
    return true;
  }
  // Up to 'count' bytes from here, fewer when the data ends first.
  std::span<const uint8_t> take(uint64_t count) {
    size_t n = count > remaining() ? remaining() : static_cast<size_t>(count);
    std::span<const uint8_t> part = bytes_.subspan(position_, n);
    position_ += n;
    return part;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
};

}  // namespace brisola::sequencer
