#include "platform/sequencer/output/wav_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/kernel/byte_order.h"
#include "platform/kernel/regular_file.h"
#include "platform/sequencer/reader/song.h"

namespace brisola::sequencer {

namespace {

constexpr size_t kHeaderBytes = 44;
constexpr uint16_t kChannels = 2;
constexpr uint16_t kBits = 16;
constexpr uint32_t kFrameBytes = kChannels * kBits / 8;
// The RIFF size field (36 + data) is 32 bits: the most whole frames a WAV file can hold.
constexpr uint64_t kMaxDataBytes = (UINT32_MAX - 36) / kFrameBytes * kFrameBytes;

void put16(uint8_t*& at, uint16_t value) {
  kernel::putLittleEndian16(at, value);
  at += 2;
}

void put32(uint8_t*& at, uint32_t value) {
  kernel::putLittleEndian32(at, value);
  at += 4;
}

void putText(uint8_t*& at, const char* text) {
  std::memcpy(at, text, 4);
  at += 4;
}

int16_t toPcm(float sample) {
  const float scaled = std::clamp(sample, -1.0f, 1.0f) * 32767.0f;
  return static_cast<int16_t>(std::lround(scaled));
}

// Cuts the file to 'size' bytes. A file that cannot be cut keeps a partial frame after the
// frames its header counts, which players ignore.
void cutTo(int fd, uint64_t size) {
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return;
}

}  // namespace

WavWriter::~WavWriter() { close(); }

bool WavWriter::open(const std::string& path) {
  close();
  path_ = path;
  error_.clear();
  dataBytes_ = 0;
  seekable_ = false;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    fail(errno);
    return false;
  }
  if (!writeHeader()) {
    const int error = errno;
    // Not even the header fits: leave an empty file rather than part of one.
    cutTo(fd_, 0);
    ::close(fd_);
    fd_ = -1;
    fail(error);
    return false;
  }
  // /dev/null and pipes cannot be rewound to fill in the sizes.
  seekable_ = ::lseek(fd_, 0, SEEK_CUR) == static_cast<off_t>(kHeaderBytes);
  return true;
}

bool WavWriter::writeHeader() {
  const uint32_t data = static_cast<uint32_t>(dataBytes_);
  uint8_t header[kHeaderBytes];
  uint8_t* at = header;
  putText(at, "RIFF");
  put32(at, 36 + data);
  putText(at, "WAVE");
  putText(at, "fmt ");
  put32(at, 16);
  put16(at, 1);  // PCM
  put16(at, kChannels);
  put32(at, kSampleRate);
  put32(at, kSampleRate * kFrameBytes);
  put16(at, kFrameBytes);
  put16(at, kBits);
  putText(at, "data");
  put32(at, data);
  const off_t offset = seekable_ ? 0 : -1;
  return kernel::writeAll(fd_, header, kHeaderBytes, offset) == kHeaderBytes;
}

void WavWriter::fail(int error) { failWith(std::strerror(error)); }

void WavWriter::failWith(const std::string& reason) {
  error_ = "cannot write " + path_ + ": " + reason;
  if (fd_ < 0 || !seekable_) return;
  // What reached the file ends at its last whole frame, and the header counts exactly that.
  dataBytes_ -= dataBytes_ % kFrameBytes;
  cutTo(fd_, kHeaderBytes + dataBytes_);
  writeHeader();
}

void WavWriter::write(const float* left, const float* right, size_t frames) {
  if (fd_ < 0 || !error_.empty()) return;
  buffer_.resize(frames * kChannels);
  for (size_t i = 0; i < frames; ++i) {
    buffer_[2 * i] = toPcm(left[i]);
    buffer_[2 * i + 1] = toPcm(right[i]);
  }
  // The format is little-endian, like every machine this runs on.
  const uint64_t bytes = buffer_.size() * sizeof(int16_t);
  const uint64_t room = kMaxDataBytes - dataBytes_;
  const size_t wanted = static_cast<size_t>(std::min(bytes, room));
  const size_t written = kernel::writeAll(fd_, buffer_.data(), wanted);
  dataBytes_ += written;
  if (written < wanted) {
    fail(errno);
  } else if (wanted < bytes) {
    failWith("a WAV file holds at most 4 GB of sound");
  }
}

void WavWriter::flush() {
  if (fd_ < 0 || !seekable_) return;
  if (!writeHeader() && error_.empty()) fail(errno);
}

void WavWriter::close() {
  if (fd_ < 0) return;
  flush();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && error_.empty()) fail(errno);
}

}  // namespace brisola::sequencer
