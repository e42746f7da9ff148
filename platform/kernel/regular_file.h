#pragma once
// Regular files, read without surprises: a path is looked at before it is opened and then
// opened without waiting, so a folder, a FIFO or a device under it is refused and never waited
// on (nor acted on, as opening a tape or a terminal can); the file opened is checked again, in
// case another was put in its place between the look and the open. Reads go on through
// signals. Plain POSIX; any thread but the audio thread.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brisola::kernel {

// What tells one version of a file from another: which file it is, its size and when it was
// last written.
struct FileStamp {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modifiedNs = 0;

  // The same file, not written to since.
  bool operator==(const FileStamp&) const = default;
  // The same file, whatever was written to it since.
  bool sameFileAs(const FileStamp& other) const {
    return device == other.device && inode == other.inode;
  }
};
FileStamp stampOf(const struct stat& status);
// The regular file 'path' names (through links) as it is now; none when there is none.
std::optional<FileStamp> regularFileStamp(const std::string& path);
// The file open as 'fd' as it is now; none when it cannot be looked at.
std::optional<FileStamp> openFileStamp(int fd);

// Where opening a path as a regular file stopped.
enum class OpenFault {
  None,
  LookFailed,   // the path could not be looked at: error()
  NotRegular,   // a folder, a FIFO or a device, never opened: status() says which
  TooLarge,     // larger than the limit, when looked at or once open: status(); error() EFBIG
  OpenFailed,   // the open itself failed: error()
  CheckFailed,  // the file opened could not be looked at: error(); status() is the first look's
  Swapped,      // what was opened is no regular file: status() is its own
};

// What people are told of a file that did not open: what stands at the path, or that the
// system would not let it be read.
enum class OpenRefusal {
  None,        // it is open
  Missing,     // nothing by that name (ENOENT), or a file named as a folder on the way (ENOTDIR)
  Folder,      // a folder, or one put in the file's place
  NotRegular,  // a device, a FIFO or a socket, or one put in the file's place
  TooLarge,    // over the limit given to the open
  Unreadable,  // the system would not open it, or look at it once open: error() says why
};

// The sentences one reader tells of its own kind of file, one for each refusal. 'unreadable'
// is followed by ": " and the system's reason; so are 'missing' and 'tooLarge' where they are
// left empty (a missing file that is no failure to the reader, a reader that gives no limit).
struct RefusalWords {
  std::string missing{}, folder{}, notRegular{}, tooLarge{}, unreadable{};
};

// 'sentence' followed by ": ", the system's words for 'error', and a full stop.
std::string withSystemReason(const std::string& sentence, int error);

// A regular file open for reading, or why it is not; closed when this goes.
class RegularFile {
 public:
  // 'path' opened for reading, unless it is no regular file or is over 'maxBytes' long.
  static RegularFile open(const std::string& path, uint64_t maxBytes = UINT64_MAX);
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  ~RegularFile();

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The descriptor, no longer closed by this.
  int release();
  OpenFault fault() const { return fault_; }
  int error() const { return error_; }
  const struct stat& status() const { return status_; }
  OpenRefusal refusal() const;
  // Why the file did not open, in 'words'; empty when it is open.
  std::string refusalSentence(const RefusalWords& words) const;

  // Reads the file from where it stands to its end, 'maxBytes' at most: a file that shrank is
  // read as it is now, one that grew as far as it goes. False with errno on a failed read;
  // 'tooLarge' when there was more. Memory that cannot be had throws std::bad_alloc.
  bool readAll(uint64_t maxBytes, std::vector<uint8_t>& bytes, bool& tooLarge) const;

 private:
  RegularFile() = default;

  int fd_ = -1;
  OpenFault fault_ = OpenFault::None;
  int error_ = 0;
  struct stat status_ {};
};

// Reads 'size' bytes at 'offset' of the file open as 'fd', whatever the system hands back at
// a time; false at its end or on an error.
bool readAt(int fd, uint64_t offset, void* buffer, size_t size);

// Writes all of 'size' bytes to 'fd' (at 'offset', or at the file position when it is
// negative), whatever the system takes at a time. Returns how many were written; fewer means
// errno says why (ENOSPC for a file that takes nothing more).
size_t writeAll(int fd, const void* data, size_t size, int64_t offset = -1);

}  // namespace brisola::kernel
