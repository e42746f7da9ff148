#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <vector>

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

bool acceptable(const struct stat& info) {
  return S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) <= kMaxSongFileBytes;
}

// At most 'limit' bytes from the start of a regular file the reader would take; nothing from
// anything else. Non-blocking, so that a file swapped for a FIFO cannot hang the open.
std::vector<uint8_t> fileHead(const std::string& path, size_t limit) {
  std::vector<uint8_t> head;
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !acceptable(info)) return head;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return head;
  if (::fstat(fd, &info) == 0 && acceptable(info)) {
    head.resize(std::min<uint64_t>(limit, static_cast<uint64_t>(info.st_size)));
    size_t filled = 0;
    while (filled < head.size()) {
      const ssize_t n = ::read(fd, head.data() + filled, head.size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // a fault, or the file shrank: what was read stands
      filled += static_cast<size_t>(n);
    }
    head.resize(filled);
  }
  ::close(fd);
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
