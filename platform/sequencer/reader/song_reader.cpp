#include "platform/sequencer/reader/song_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "platform/sequencer/reader/riff.h"
#include "platform/sequencer/reader/song_builder.h"

namespace brisola::sequencer {

namespace {

ReadResult failure(ReadErrorCategory category, std::string message, uint64_t offset = 0) {
  ReadResult result;
  result.error = {category, offset, std::move(message)};
  return result;
}

// Closes the descriptor however the read ends.
struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

ReadResult failureForErrno(int error, const std::string& path) {
  if (error == ENOENT || error == ENOTDIR)
    return failure(ReadErrorCategory::NotFound, "The file " + path + " does not exist.");
  if (error == EACCES || error == EPERM)
    return failure(ReadErrorCategory::Unreadable,
                   "The file " + path + " cannot be read: permission denied.");
  return failure(ReadErrorCategory::Unreadable,
                 "The file " + path + " cannot be read: " + std::strerror(error) + ".");
}

}  // namespace

ReadResult readSong(std::span<const uint8_t> bytes) {
  try {
    if (startsWithRiff(bytes)) {
      RmidContents contents = unwrapRmid(bytes);
      if (contents.error.category != ReadErrorCategory::None) {
        ReadResult result;
        result.error = contents.error;
        return result;
      }
      return buildSong(contents.smf, contents.offset);
    }
    return buildSong(bytes, 0);
  } catch (const std::bad_alloc&) {
    return failure(ReadErrorCategory::TooLarge, "There is not enough memory to read this song.");
  }
}

namespace {
ReadResult tooLarge(const std::string& path) {
  return failure(ReadErrorCategory::TooLarge,
                 "The file " + path + " is larger than 512 MB, too large for a MIDI song.");
}
}  // namespace

ReadResult readSongFile(const std::string& path) {
  if (path.empty()) return failure(ReadErrorCategory::NotFound, "No file name was given.");
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return failureForErrno(errno, path);
  if (!S_ISREG(info.st_mode))
    return failure(ReadErrorCategory::NotAFile,
                   S_ISDIR(info.st_mode) ? path + " is a folder, not a MIDI file."
                                         : path + " is a device or pipe, not a MIDI file.");
  if (static_cast<uint64_t>(info.st_size) > kMaxSongFileBytes) return tooLarge(path);

  // Non-blocking, so that a file swapped for a FIFO after the check cannot hang the open.
  FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) return failureForErrno(errno, path);
  if (::fstat(file.fd, &info) != 0) return failureForErrno(errno, path);
  if (!S_ISREG(info.st_mode))
    return failure(ReadErrorCategory::NotAFile, path + " is not a regular file.");
  // The file may have grown since it was first looked at.
  if (static_cast<uint64_t>(info.st_size) > kMaxSongFileBytes) return tooLarge(path);

  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(info.st_size));
  } catch (const std::bad_alloc&) {
    return failure(ReadErrorCategory::TooLarge, "There is not enough memory to read " + path + ".");
  }
  size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t n = ::read(file.fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failureForErrno(errno, path);
    }
    if (n == 0) break;  // the file shrank while being read: read what is there
    filled += static_cast<size_t>(n);
  }
  bytes.resize(filled);
  return readSong(bytes);
}

}  // namespace brisola::sequencer
