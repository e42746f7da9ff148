/*
 * Checks the header of a MIDI file held in memory and locates its track chunks, leaving their
 * events undecoded. The first fault in the header returns at once, before the layout is touched,
 * with an offset shifted by baseOffset so that it counts from the start of the whole file. The
 * tracks are views into the caller's bytes, which must outlive the layout.
 */
#include "platform/sequencer/reader/smf_parser.h"

#include <string>

#include "platform/sequencer/reader/smf_bytes.h"

namespace brisola::sequencer {

namespace {

ReadError fault(ReadErrorCategory category, uint64_t offset, std::string message) {
  return {category, offset, std::move(message)};
}

}  // namespace

ReadError readLayout(std::span<const uint8_t> bytes, uint64_t baseOffset, SmfLayout& layout) {
  using enum ReadErrorCategory;
  ByteReader reader(bytes);
  if (bytes.empty()) return fault(NotMidi, baseOffset, "The file is empty.");
  if (!reader.readTag("MThd"))
    return fault(NotMidi, baseOffset, "This is not a MIDI file: it does not start with MThd.");
  uint32_t headerLength = 0;
  if (!reader.readU32(headerLength))
    return fault(BadHeader, baseOffset + 4, "The MIDI file header is cut off.");
  if (headerLength < 6)
    return fault(BadHeader, baseOffset + 4,
                 "The MIDI file header is " + std::to_string(headerLength) +
                     " bytes long; it needs at least 6.");
  if (headerLength > reader.remaining())
    return fault(BadHeader, baseOffset + 4,
                 "The MIDI file header claims " + std::to_string(headerLength) +
                     " bytes, more than the file holds.");
  uint16_t format = 0, trackCount = 0, division = 0;
  // These reads cannot fail: the length was found to be at least 6 and within what is left.
  reader.readU16(format);
  reader.readU16(trackCount);
  reader.readU16(division);
  if (format > 2)
    return fault(BadHeader, baseOffset + 8,
                 "The MIDI file has format " + std::to_string(format) + "; only 0, 1 and 2 exist.");
  if (trackCount == 0)
    return fault(BadHeader, baseOffset + 10, "The MIDI file header declares no track.");
  if (division == 0)
    return fault(BadDivision, baseOffset + 12, "The MIDI file's time division is 0.");
  if (division & 0x8000) {
    // The high byte is the negated frame rate, the low byte the ticks per frame: 0xE728 gives -25,
    // so rate 25, and 40 ticks.
    int rate = -static_cast<int8_t>(division >> 8);
    uint32_t ticksPerFrame = division & 0xFF;
    if (rate != 24 && rate != 25 && rate != 29 && rate != 30)
      return fault(BadDivision, baseOffset + 12,
                   "The MIDI file's SMPTE rate " + std::to_string(rate) +
                       " frames a second does not exist (24, 25, 29.97 or 30).");
    if (ticksPerFrame == 0)
      return fault(BadDivision, baseOffset + 13, "The MIDI file has 0 ticks per SMPTE frame.");
    layout.timeBase = TimeBase::forSmpte(static_cast<uint32_t>(rate), ticksPerFrame);
  } else {
    layout.timeBase = TimeBase::forPpqn(division);
  }
  layout.format = format;
  // A longer header is legal: a length of 10 skips 4 bytes here.
  reader.skip(headerLength - 6);

  // Chunks follow; unknown ones are skipped and whatever follows the declared tracks ignored.
  // The list grows only with chunks actually present, never by the declared count.
  layout.tracks.clear();
  while (layout.tracks.size() < trackCount && reader.remaining() >= 8) {
    bool isTrack = reader.readTag("MTrk");
    // A failed readTag does not move, so the unknown tag is stepped over to reach the length.
    if (!isTrack) reader.skip(4);
    uint32_t length = 0;
    reader.readU32(length);
    if (isTrack) {
      TrackChunk chunk;
      // Compared before take() moves the reader: length 100 with 60 bytes left gives a 60-byte
      // track marked cut short.
      chunk.cutShort = length > reader.remaining();
      chunk.bytes = reader.take(length);
      layout.tracks.push_back(chunk);
    } else if (!reader.skip(length)) {
      break;
    }
  }
  // Fewer tracks than declared is accepted; only none at all is an error.
  if (layout.tracks.empty())
    return fault(BadTrack, baseOffset + reader.position(), "The MIDI file holds no track.");
  return {};
}

}  // namespace brisola::sequencer
