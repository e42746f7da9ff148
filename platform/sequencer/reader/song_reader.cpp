/*
 * Loads a song file whole into memory, or takes bytes the caller holds, removes a RIFF wrapper if
 * there is one and passes the MIDI data to buildSong. A failed open, a failed read or a lack of
 * memory ends as a ReadResult with an error category and message. The size limit applies on
 * opening and again while reading.
 */
#include "platform/sequencer/reader/song_reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "platform/kernel/regular_file.h"
#include "platform/sequencer/reader/riff.h"
#include "platform/sequencer/reader/song_builder.h"

namespace brisola::sequencer {

namespace {

ReadResult failure(ReadErrorCategory category, std::string message, uint64_t offset = 0) {
  ReadResult result;
  result.error = {category, offset, std::move(message)};
  return result;
}

ReadResult failureForErrno(int error, const std::string& path) {
  // ENOTDIR means that something before the last name in the path is not a folder, so song.mid/x
  // is reported like a missing file.
  if (error == ENOENT || error == ENOTDIR)
    return failure(ReadErrorCategory::NotFound, "The file " + path + " does not exist.");
  if (error == EACCES || error == EPERM)
    return failure(ReadErrorCategory::Unreadable,
                   "The file " + path + " cannot be read: permission denied.");
  return failure(ReadErrorCategory::Unreadable,
                 "The file " + path + " cannot be read: " + std::strerror(error) + ".");
}

// The song in 'bytes', which the build may discard as it reads them when only it has them.
ReadResult readSong(std::span<const uint8_t> bytes, SmfBytes use) {
  try {
    if (startsWithRiff(bytes)) {
      RmidContents contents = unwrapRmid(bytes);
      if (contents.error.category != ReadErrorCategory::None) {
        ReadResult result;
        result.error = contents.error;
        return result;
      }
      // The offset places errors in the file rather than in the wrapped data: with the data at
      // byte 20, the builder's "too many events" error carries 20.
      return buildSong(contents.smf, contents.offset, use);
    }
    return buildSong(bytes, 0, use);
  } catch (const std::bad_alloc&) {
    return failure(ReadErrorCategory::TooLarge, "There is not enough memory to read this song.");
  }
}

}  // namespace

// The caller may read these bytes again, so the build must leave them intact.
ReadResult readSong(std::span<const uint8_t> bytes) { return readSong(bytes, SmfBytes::Kept); }

namespace {
ReadResult tooLarge(const std::string& path) {
  return failure(ReadErrorCategory::TooLarge,
                 "The file " + path + " is larger than 512 MB, too large for a MIDI song.");
}
}  // namespace

ReadResult readSongFile(const std::string& path) {
  if (path.empty()) return failure(ReadErrorCategory::NotFound, "No file name was given.");
  const kernel::RegularFile file = kernel::RegularFile::open(path, kMaxSongFileBytes);
  switch (file.fault()) {
    case kernel::OpenFault::None:
      break;
    case kernel::OpenFault::LookFailed:
    case kernel::OpenFault::OpenFailed:
    case kernel::OpenFault::CheckFailed:
      return failureForErrno(file.error(), path);
    case kernel::OpenFault::NotRegular:
      return failure(ReadErrorCategory::NotAFile,
                     S_ISDIR(file.status().st_mode)
                         ? path + " is a folder, not a MIDI file."
                         : path + " is a device or pipe, not a MIDI file.");
    case kernel::OpenFault::TooLarge:
      return tooLarge(path);
    case kernel::OpenFault::Swapped:
      return failure(ReadErrorCategory::NotAFile, path + " is not a regular file.");
  }
  // Nothing else uses these bytes, so the build may discard them. They are declared outside the
  // try block because they must last until it returns.
  std::vector<uint8_t> bytes;
  bool over = false;
  try {
    // errno is read as the argument, before the string work on the message can change it.
    if (!file.readAll(kMaxSongFileBytes, bytes, over)) return failureForErrno(errno, path);
  } catch (const std::bad_alloc&) {
    return failure(ReadErrorCategory::TooLarge, "There is not enough memory to read " + path + ".");
  }
  // A file can grow after its size was checked on opening.
  if (over) return tooLarge(path);
  // The file's bytes are read once more, by the build, which hands them back as it goes.
  return readSong(bytes, SmfBytes::Discarded);
}

}  // namespace brisola::sequencer
