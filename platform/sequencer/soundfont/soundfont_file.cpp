/*
 * Opens a SoundFont once, checks its RIFF form against the file's length, and hands the descriptor
 * to a shared HeldSoundFont that the loader finds by name. The preset data is read through the
 * same descriptor, so cuts registered later match the bytes they are served from. Titles are read
 * separately, through an open of their own.
 */
#include "platform/sequencer/soundfont/soundfont_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/kernel/byte_order.h"
#include "platform/kernel/regular_file.h"

namespace brisola::sequencer {

namespace {

using kernel::readAt;

// A RIFF chunk header: four-character id and little-endian size.
struct ChunkHeader {
  char id[4];
  uint32_t size;
};

bool readChunk(int fd, off_t offset, ChunkHeader& header) {
  uint8_t bytes[8];
  if (!readAt(fd, offset, bytes, sizeof bytes)) return false;
  std::memcpy(header.id, bytes, 4);
  header.size = kernel::littleEndian32(bytes + 4);
  return true;
}

// The id has no terminating zero, so exactly four bytes are compared.
bool is(const char (&id)[4], const char* expected) { return std::memcmp(id, expected, 4) == 0; }

// Opens 'path' for reading without blocking; not open, with the error, when it is no regular
// file or cannot be read.
kernel::RegularFile openRegular(const std::string& path, std::string& error) {
  kernel::RegularFile file = kernel::RegularFile::open(path);
  if (!file.isOpen())
    error = file.refusalSentence({
        .missing = path + " does not exist.",
        .folder = path + " is a folder, not a SoundFont.",
        .notRegular = path + " is not a regular file, so it cannot be a SoundFont.",
        .unreadable = path + " cannot be read",
    });
  return file;
}

// Checks the RIFF form: "sfbk", and no shorter than it says it is.
bool checkForm(int fd, const std::string& path, uint64_t size, std::string& error) {
  // Caught first because checkSoundFontForm() would report an empty file as NotSoundFont.
  if (size == 0) {
    error = path + " is empty.";
    return false;
  }
  // With a form that ends at byte 1000, a file of 1000 or 1010 bytes passes and one of 999 is cut
  // short. The 1010-byte file then gets no hydra, since readSoundFontHydra() wants an exact fit.
  switch (checkSoundFontForm(fd, size, FormLength::WithinFile)) {
    case SoundFontForm::SoundFont:
      return true;
    case SoundFontForm::NotSoundFont:
      error = path + " is not a SoundFont.";
      return false;
    case SoundFontForm::WrongSize:
      error = path + " is incomplete: the file is cut short.";
      return false;
  }
  return false;
}

}  // namespace

std::unique_ptr<SoundFontFile> SoundFontFile::open(const std::string& path, std::string& error) {
  kernel::RegularFile opened = openRegular(path, error);
  if (!opened.isOpen()) return nullptr;
  const kernel::FileStamp stamp = kernel::stampOf(opened.status());
  if (!checkForm(opened.fd(), path, stamp.size, error)) return nullptr;
  std::unique_ptr<SoundFontFile> file(new SoundFontFile());
  file->path_ = path;
  file->stamp_ = stamp;
  file->held_ = std::make_shared<HeldSoundFont>();
  // The descriptor and stamp must be set before registering: the name is built from the
  // descriptor's number, and the loader compares the stamp at each open.
  file->held_->fd = opened.release();
  file->held_->stamp = stamp;
  file->loaderName_ = registerHeldSoundFont(file->held_);
  // Null here does not fail the open; the font is then played whole.
  file->hydra_ = readSoundFontHydra(file->held_->fd, stamp.size);
  return file;
}

// The new list replaces everything from the old one's offset on: with an offset of 5000 and 300
// new bytes, FluidSynth sees a file of 5300.
std::string SoundFontFile::registerCut(std::vector<uint8_t> presetData) const {
  return registerSoundFontCut(held_, hydra_->presetDataOffset, std::move(presetData));
}

// The name goes first: it contains the descriptor's number, which the system may reuse as soon as
// it is closed, and a later font registered under that number would lose its entry.
SoundFontFile::~SoundFontFile() {
  unregisterHeldSoundFont(loaderName_);
  ::close(held_->fd);
}

bool SoundFontFile::damagedSinceOpen() const {
  return held_->failures.load(std::memory_order_relaxed) > 0 || held_->changed();
}

// False also when no regular file is there, so a deleted font counts as replaced.
bool SoundFontFile::isFileAt(const std::string& path) const {
  const std::optional<kernel::FileStamp> there = kernel::regularFileStamp(path);
  return there && there->sameFileAs(stamp_);
}

std::string soundFontTitle(const std::string& path) {
  std::string title = std::filesystem::path(path).filename().string();
  std::string error;
  const kernel::RegularFile file = openRegular(path, error);
  if (!file.isOpen()) return title;
  const int fd = file.fd();
  ChunkHeader info{};
  uint8_t form[4];
  // RIFF(sfbk) starts with LIST(INFO), whose sub-chunks are ifil, INAM and the like.
  if (readAt(fd, 8, form, 4) && std::memcmp(form, "sfbk", 4) == 0 && readChunk(fd, 12, info) &&
      is(info.id, "LIST") && readAt(fd, 20, form, 4) && std::memcmp(form, "INFO", 4) == 0) {
    // The list's size counts from byte 20 and includes the four bytes of "INFO", so sub-chunks
    // start at 24; a size of 100 ends the list at 120.
    const off_t end = 20 + static_cast<off_t>(info.size);
    for (off_t at = 24; at + 8 <= end;) {
      ChunkHeader chunk{};
      if (!readChunk(fd, at, chunk)) break;
      if (is(chunk.id, "INAM")) {
        std::array<char, 256> name{};  // the format caps names at 256 bytes
        const size_t size = std::min<size_t>(chunk.size, name.size());
        std::string named;
        if (readAt(fd, at + 8, name.data(), size))
          named.assign(name.data(), strnlen(name.data(), size));
        while (!named.empty() && (named.back() == ' ' || named.back() == '\n')) named.pop_back();
        // A blank name leaves the file's name as the title.
        if (!named.empty()) title = named;
        break;
      }
      // Chunks are padded to even length: one of 5 bytes at 24 puts the next at 38.
      at += 8 + static_cast<off_t>(chunk.size) + (chunk.size & 1);
    }
  }
  return title;
}

std::string damagedSoundFontCause(const std::string& path) {
  return path + " is damaged: its contents cannot be read as a SoundFont.";
}

}  // namespace brisola::sequencer
