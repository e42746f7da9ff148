#include "platform/sequencer/reader/riff.h"

#include "platform/sequencer/reader/smf_bytes.h"

namespace brisola::sequencer {

bool startsWithRiff(std::span<const uint8_t> bytes) { return ByteReader(bytes).readTag("RIFF"); }

RmidContents unwrapRmid(std::span<const uint8_t> bytes) {
  RmidContents contents;
  ByteReader reader(bytes);
  uint32_t formSize = 0;
  if (!reader.readTag("RIFF") || !reader.readU32le(formSize) || reader.remaining() < 4) {
    contents.error = {ReadErrorCategory::NotMidi, 0,
                      "The RIFF file is too short to hold MIDI data."};
    return contents;
  }
  if (!reader.readTag("RMID")) {
    contents.error = {ReadErrorCategory::NotMidi, 8, "The RIFF file is not of type RMID."};
    return contents;
  }
  // A form size past the end of the file is a local fault: read the chunks that are there.
  ByteReader form(reader.take(formSize >= 4 ? formSize - 4 : 0));
  const uint64_t formStart = reader.position() - (form.remaining());
  while (form.remaining() >= 8) {
    bool isData = form.readTag("data");
    if (!isData) form.skip(4);
    uint32_t size = 0;
    form.readU32le(size);
    if (isData) {
      contents.offset = formStart + form.position();
      contents.smf = form.take(size);
      return contents;
    }
    form.skip(uint64_t{size} + (size & 1));  // chunks are padded to an even size
  }
  contents.error = {ReadErrorCategory::NotMidi, formStart + form.position(),
                    "The RIFF RMID file has no data chunk."};
  return contents;
}

}  // namespace brisola::sequencer
