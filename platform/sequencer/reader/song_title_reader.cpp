#include <algorithm>
#include <new>
#include <vector>

#include "platform/kernel/regular_file.h"
#include "platform/sequencer/reader/riff.h"
#include "platform/sequencer/reader/smf_parser.h"
#include "platform/sequencer/reader/song_reader.h"

namespace brisola::sequencer {

namespace {

// A track's name stands at its start: the head of the file is enough.
constexpr size_t kTitleHeadBytes = 1 << 20;

constexpr uint8_t kTrackName = 0x03;

// Keeps the first name the track gives and nothing else.
struct TitleSink {
  std::string name;
  bool found = false;

  void noteOn(uint64_t, uint8_t, uint8_t, uint8_t) {}
  void noteOff(uint64_t, uint8_t, uint8_t) {}
  void channelMessage(uint64_t, uint8_t, uint8_t, uint8_t) {}
  void sysexBegin(uint64_t) {}
  void sysexAppend(const uint8_t*, size_t) {}
  void tempo(uint64_t, uint32_t) {}
  void meta(uint64_t, uint8_t type, const uint8_t* data, size_t length) {
    if (type != kTrackName || found) return;
    name.assign(data, data + length);
    found = true;
  }
};

// At most 'limit' bytes from the start of a regular file the reader would take; nothing from
// anything else, and never a wait on a FIFO or a device.
std::vector<uint8_t> fileHead(const std::string& path, size_t limit) {
  std::vector<uint8_t> head;
  if (path.empty()) return head;
  const kernel::RegularFile file = kernel::RegularFile::open(path, kMaxSongFileBytes);
  if (!file.isOpen()) return head;
  head.resize(std::min<uint64_t>(limit, static_cast<uint64_t>(file.status().st_size)));
  if (!kernel::readAt(file.fd(), 0, head.data(), head.size())) head.clear();
  return head;
}

}  // namespace

std::string readSongTitle(const std::string& path) {
  try {
    const std::vector<uint8_t> head = fileHead(path, kTitleHeadBytes);
    std::span<const uint8_t> smf(head);
    uint64_t offset = 0;
    if (startsWithRiff(smf)) {
      const RmidContents contents = unwrapRmid(smf);
      if (contents.error.category != ReadErrorCategory::None) return {};
      smf = contents.smf;
      offset = contents.offset;
    }
    SmfLayout layout;
    if (readLayout(smf, offset, layout).category != ReadErrorCategory::None ||
        layout.tracks.empty()) {
      return {};
    }
    TitleSink sink;
    decodeTrack(layout.tracks.front().bytes, sink);
    return sink.name;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace brisola::sequencer
