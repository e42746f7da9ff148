#include "platform/sequencer/reader/song_reader.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>
#include <vector>

#include "platform/kernel/regular_file.h"
#include "platform/sequencer/reader/riff.h"
#include "platform/sequencer/reader/smf_parser.h"
#include "platform/sequencer/reader/song_builder.h"

namespace brisola::sequencer {

namespace {

ReadResult failure(ReadErrorCategory category, std::string message, uint64_t offset = 0) {
  ReadResult result;
  result.error = {category, offset, std::move(message)};
  return result;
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

ReadErrorCategory categoryOf(kernel::OpenRefusal refusal) {
  switch (refusal) {
    case kernel::OpenRefusal::Missing:
      return ReadErrorCategory::NotFound;
    case kernel::OpenRefusal::Folder:
    case kernel::OpenRefusal::NotRegular:
      return ReadErrorCategory::NotAFile;
    case kernel::OpenRefusal::TooLarge:
      return ReadErrorCategory::TooLarge;
    case kernel::OpenRefusal::None:
    case kernel::OpenRefusal::Unreadable:
      break;
  }
  return ReadErrorCategory::Unreadable;
}

kernel::RefusalWords refusalWords(const std::string& path) {
  return {
      .missing = "The file " + path + " does not exist.",
      .folder = path + " is a folder, not a MIDI file.",
      .notRegular = path + " is a device or pipe, not a MIDI file.",
      .tooLarge = "The file " + path + " is larger than 512 MB, too large for a MIDI song.",
      .unreadable = "The file " + path + " cannot be read",
  };
}

constexpr char kNoFileName[] = "No file name was given.";

// The reader says a refused permission in its own words, as it always has.
std::string whyNotOpened(const kernel::RegularFile& file, const kernel::RefusalWords& words) {
  const int error = file.error();
  if (file.refusal() == kernel::OpenRefusal::Unreadable && (error == EACCES || error == EPERM))
    return words.unreadable + ": permission denied.";
  return file.refusalSentence(words);
}

}  // namespace

ReadError readSongFileHead(const std::string& path) {
  if (path.empty()) return {ReadErrorCategory::NotFound, 0, kNoFileName};
  const kernel::RefusalWords words = refusalWords(path);
  const kernel::RegularFile file = kernel::RegularFile::open(path, kMaxSongFileBytes);
  if (!file.isOpen()) return {categoryOf(file.refusal()), 0, whyNotOpened(file, words)};
  // Enough for the tag of a Standard MIDI File, or a RIFF form and its type; a file shorter
  // than that gives what it has.
  std::array<uint8_t, 12> head{};
  ssize_t got = 0;
  do {
    got = ::pread(file.fd(), head.data(), head.size(), 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0)
    return {ReadErrorCategory::Unreadable, 0, kernel::withSystemReason(words.unreadable, errno)};
  const auto size = static_cast<size_t>(got);
  const std::span<const uint8_t> bytes(head.data(), size);
  ReadError error;
  if (startsWithRiff(bytes)) {
    // A form too short for its type, or of another type: the reader stops there too.
    if (size < head.size() || !std::equal(head.begin() + 8, head.end(), "RMID"))
      error = unwrapRmid(bytes).error;
  } else {
    SmfLayout layout;
    if (size < 4 || !std::equal(head.begin(), head.begin() + 4, "MThd"))
      error = readLayout(bytes, 0, layout);  // it stops at the tag: nothing after it is read
  }
  return error;
}

ReadResult readSongFile(const std::string& path) {
  if (path.empty()) return failure(ReadErrorCategory::NotFound, kNoFileName);
  const kernel::RefusalWords words = refusalWords(path);
  const kernel::RegularFile file = kernel::RegularFile::open(path, kMaxSongFileBytes);
  if (!file.isOpen()) return failure(categoryOf(file.refusal()), whyNotOpened(file, words));
  std::vector<uint8_t> bytes;
  bool over = false;
  try {
    if (!file.readAll(kMaxSongFileBytes, bytes, over))
      return failure(ReadErrorCategory::Unreadable,
                     kernel::withSystemReason(words.unreadable, errno));
  } catch (const std::bad_alloc&) {
    return failure(ReadErrorCategory::TooLarge, "There is not enough memory to read " + path + ".");
  }
  if (over) return failure(ReadErrorCategory::TooLarge, words.tooLarge);
  // The file's bytes are read once more, by the build, which hands them back as it goes.
  return readSong(bytes, SmfBytes::Discarded);
}

}  // namespace brisola::sequencer
