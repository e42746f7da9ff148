/*
 * Wraps POSIX files so that a failed open yields a value rather than an exception, and short or
 * interrupted transfers are carried on. RegularFile::open looks at the path, opens it and looks
 * again at the descriptor. The object it returns holds either the descriptor or a fault with the
 * errno saved for it. refusal() reduces that fault, with the saved status, to a reason for people,
 * and refusalSentence() words it. readAll() sizes its buffer from the same status, while the stamp
 * and transfer functions work on bare paths and descriptors.
 */
#include "platform/kernel/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace brisola::kernel {

FileStamp stampOf(const struct stat& status) {
  // The cast comes before the multiplication, so the nanosecond sum is 64-bit: 2 s and 5 ns give
  // 2000000005.
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
          static_cast<uint64_t>(status.st_size),
          static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

std::optional<FileStamp> regularFileStamp(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return stampOf(status);
}

// Unlike regularFileStamp(), this does not test the file type, so a pipe or a device gets a stamp
// too.
std::optional<FileStamp> openFileStamp(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return stampOf(status);
}

RegularFile RegularFile::open(const std::string& path, uint64_t maxBytes) {
  RegularFile file;
  // Moves the local out, since a RegularFile cannot be copied; 'file' must not be used after this.
  auto fail = [&file](OpenFault fault, int error = 0) {
    file.fault_ = fault;
    file.error_ = error;
    return std::move(file);
  };
  // Looked at first: opening a device can act on it.
  if (::stat(path.c_str(), &file.status_) != 0) return fail(OpenFault::LookFailed, errno);
  if (!S_ISREG(file.status_.st_mode)) return fail(OpenFault::NotRegular);
  if (static_cast<uint64_t>(file.status_.st_size) > maxBytes)
    return fail(OpenFault::TooLarge, EFBIG);
  // Non-blocking, so that a file swapped for a FIFO after the look cannot hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(OpenFault::OpenFailed, errno);
  file.fd_ = fd;
  struct stat opened {};
  OpenFault fault = OpenFault::None;
  int error = 0;
  if (::fstat(fd, &opened) != 0) {
    fault = OpenFault::CheckFailed;
    error = errno;
  } else {
    file.status_ = opened;
    if (!S_ISREG(opened.st_mode)) {
      fault = OpenFault::Swapped;
    } else if (static_cast<uint64_t>(opened.st_size) > maxBytes) {
      fault = OpenFault::TooLarge;  // it grew since the look
      error = EFBIG;
    }
  }
  // The error was saved before this close, which may overwrite errno. release() leaves -1 behind,
  // so the object returned reads as not open and its destructor closes nothing a second time.
  if (fault != OpenFault::None) {
    ::close(file.release());
    return fail(fault, error);
  }
  return file;
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      fault_(other.fault_),
      error_(other.error_),
      status_(other.status_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  // Without this test a self-move would close the object's own descriptor.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    fault_ = other.fault_;
    error_ = other.error_;
    status_ = other.status_;
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

int RegularFile::release() { return std::exchange(fd_, -1); }

OpenRefusal RegularFile::refusal() const {
  switch (fault_) {
    case OpenFault::None:
      return OpenRefusal::None;
    case OpenFault::LookFailed:
    case OpenFault::OpenFailed:
      if (error_ == ENOENT || error_ == ENOTDIR) return OpenRefusal::Missing;
      if (error_ == EISDIR) return OpenRefusal::Folder;
      return OpenRefusal::Unreadable;
    case OpenFault::NotRegular:
    case OpenFault::Swapped:
      // status_ describes the refused object in both cases: the first look's for NotRegular, the
      // opened file's for Swapped.
      return S_ISDIR(status_.st_mode) ? OpenRefusal::Folder : OpenRefusal::NotRegular;
    case OpenFault::TooLarge:
      return OpenRefusal::TooLarge;
    case OpenFault::CheckFailed:
      break;
  }
  return OpenRefusal::Unreadable;
}

std::string RegularFile::refusalSentence(const RefusalWords& words) const {
  // Falls back to the system's reason, which works for TooLarge because open() recorded EFBIG.
  // Folder and NotRegular skip this, as open() may leave their error at 0.
  auto told = [&](const std::string& sentence) {
    return sentence.empty() ? withSystemReason(words.unreadable, error_) : sentence;
  };
  switch (refusal()) {
    case OpenRefusal::None:
      return {};
    case OpenRefusal::Missing:
      return told(words.missing);
    case OpenRefusal::Folder:
      return words.folder;
    case OpenRefusal::NotRegular:
      return words.notRegular;
    case OpenRefusal::TooLarge:
      return told(words.tooLarge);
    case OpenRefusal::Unreadable:
      break;
  }
  return withSystemReason(words.unreadable, error_);
}

std::string withSystemReason(const std::string& sentence, int error) {
  return sentence + ": " + std::strerror(error) + ".";
}

bool RegularFile::readAll(uint64_t maxBytes, std::vector<uint8_t>& bytes, bool& tooLarge) const {
  tooLarge = false;
  // The cap keeps limit + 1 from overflowing. That extra byte shows whether more follows: with a
  // limit of 10, an 11th byte read means too large, and 'bytes' then holds all 11.
  const uint64_t limit = std::min<uint64_t>(maxBytes, SIZE_MAX / 2);
  // The size it had when opened, read in one go; then whatever was added since.
  bytes.resize(static_cast<size_t>(std::min<uint64_t>(status_.st_size, limit)) + 1);
  size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (filled > limit) {
        tooLarge = true;
        return true;
      }
      // Here 'filled' is at most 'limit', so the buffer gains at least one byte and read() is
      // never asked for zero, which would look like the end.
      bytes.resize(static_cast<size_t>(std::min<uint64_t>(filled + 16384, limit + 1)));
    }
    const ssize_t got = ::read(fd_, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    // 'bytes' keeps its working size here, so its tail is not file data.
    if (got < 0) return false;
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  bytes.resize(filled);
  return true;
}

// pread leaves the file position alone. After false, the buffer may be partly filled, and errno is
// not set if the end was reached.
bool readAt(int fd, uint64_t offset, void* buffer, size_t size) {
  auto* bytes = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

// After a short write the rest follows on: 10 bytes at offset 100, of which 4 are taken, continue
// with 6 at 104.
size_t writeAll(int fd, const void* data, size_t size, int64_t offset) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = offset < 0 ? ::write(fd, bytes + done, size - done)
                                 : ::pwrite(fd, bytes + done, size - done,
                                            static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A zero return sets no errno, so one is supplied for the caller.
      if (n == 0) errno = ENOSPC;  // a device that takes nothing more
      return done;
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

}  // namespace brisola::kernel
