#include "platform/sequencer/reader/song_reader.h"

#include <cerrno>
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
      return buildSong(contents.smf, contents.offset, use);
    }
    return buildSong(bytes, 0, use);
  } catch (const std::bad_alloc&) {
    return failure(ReadErrorCategory::TooLarge, "There is not enough memory to read this song.");
  }
}

}  // namespace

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

}  // namespace

ReadResult readSongFile(const std::string& path) {
  if (path.empty()) return failure(ReadErrorCategory::NotFound, "No file name was given.");
  const kernel::RefusalWords words{
      .missing = "The file " + path + " does not exist.",
      .folder = path + " is a folder, not a MIDI file.",
      .notRegular = path + " is a device or pipe, not a MIDI file.",
      .tooLarge = "The file " + path + " is larger than 512 MB, too large for a MIDI song.",
      .unreadable = "The file " + path + " cannot be read",
  };
  const kernel::RegularFile file = kernel::RegularFile::open(path, kMaxSongFileBytes);
  if (!file.isOpen()) return failure(categoryOf(file.refusal()), file.refusalSentence(words));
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
