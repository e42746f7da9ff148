#include "platform/sequencer/soundfont/soundfont_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace brisola::sequencer {

namespace {

// A RIFF chunk header: four-character id and little-endian size.
struct ChunkHeader {
  char id[4];
  uint32_t size;
};

bool readChunk(int fd, off_t offset, ChunkHeader& header) {
  uint8_t bytes[8];
  if (!readFileAt(fd, offset, bytes, sizeof bytes)) return false;
  std::memcpy(header.id, bytes, 4);
  header.size = littleEndian32(bytes + 4);
  return true;
}

bool is(const char (&id)[4], const char* expected) { return std::memcmp(id, expected, 4) == 0; }

std::string notRegularCause(const std::string& path, const struct stat& status) {
  return S_ISDIR(status.st_mode) ? path + " is a folder, not a SoundFont."
                                 : path + " is not a regular file, so it cannot be a SoundFont.";
}

// Opens 'path' for reading without blocking; -1 with the cause when it is no regular file.
// It looks before it opens: opening a device (a terminal, a tape) can act on it.
int openRegular(const std::string& path, struct stat& status, std::string& cause) {
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    cause = notRegularCause(path, status);
    return -1;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      cause = path + " does not exist.";
    } else if (error == EISDIR) {
      cause = path + " is a folder, not a SoundFont.";
    } else {
      cause = path + " cannot be read: " + std::strerror(error) + ".";
    }
    return -1;
  }
  // Swapped for another between the look and the open: the file opened is the one judged.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    cause = notRegularCause(path, status);
    ::close(fd);
    return -1;
  }
  return fd;
}

// Checks the RIFF form: "sfbk", and no shorter than it says it is.
bool checkForm(int fd, const std::string& path, const struct stat& status, std::string& cause) {
  if (status.st_size == 0) {
    cause = path + " is empty.";
    return false;
  }
  uint8_t head[12];
  if (status.st_size < 12 || !readFileAt(fd, 0, head, sizeof head) ||
      std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "sfbk", 4) != 0) {
    cause = path + " is not a SoundFont.";
    return false;
  }
  if (uint64_t{littleEndian32(head + 4)} + 8 > static_cast<uint64_t>(status.st_size)) {
    cause = path + " is incomplete: the file is cut short.";
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<SoundFontFile> SoundFontFile::open(const std::string& path, std::string& cause) {
  struct stat status {};
  const int fd = openRegular(path, status, cause);
  if (fd < 0) return nullptr;
  if (!checkForm(fd, path, status, cause)) {
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<SoundFontFile> file(new SoundFontFile());
  file->path_ = path;
  file->device_ = static_cast<uint64_t>(status.st_dev);
  file->inode_ = static_cast<uint64_t>(status.st_ino);
  file->held_ = std::make_shared<HeldSoundFont>();
  file->held_->fd = fd;
  file->held_->size = static_cast<uint64_t>(status.st_size);
  file->held_->modifiedNs =
      static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  file->loaderName_ = registerHeldSoundFont(file->held_);
  file->hydra_ = readSoundFontHydra(fd, file->held_->size);
  return file;
}

std::string SoundFontFile::registerCut(std::vector<uint8_t> presetData) const {
  return registerSoundFontCut(held_, hydra_->presetDataOffset, std::move(presetData));
}

SoundFontFile::~SoundFontFile() {
  unregisterHeldSoundFont(loaderName_);
  ::close(held_->fd);
}

bool SoundFontFile::damagedSinceOpen() const {
  return held_->failures.load(std::memory_order_relaxed) > 0 || held_->changed();
}

bool SoundFontFile::isFileAt(const std::string& path) const {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && static_cast<uint64_t>(status.st_dev) == device_ &&
         static_cast<uint64_t>(status.st_ino) == inode_;
}

std::string soundFontTitle(const std::string& path) {
  std::string title = std::filesystem::path(path).filename().string();
  struct stat status {};
  std::string cause;
  const int fd = openRegular(path, status, cause);
  if (fd < 0) return title;
  ChunkHeader info{};
  uint8_t form[4];
  // RIFF(sfbk) starts with LIST(INFO), whose sub-chunks are ifil, INAM and the like.
  if (readFileAt(fd, 8, form, 4) && std::memcmp(form, "sfbk", 4) == 0 && readChunk(fd, 12, info) &&
      is(info.id, "LIST") && readFileAt(fd, 20, form, 4) && std::memcmp(form, "INFO", 4) == 0) {
    const off_t end = 20 + static_cast<off_t>(info.size);
    for (off_t at = 24; at + 8 <= end;) {
      ChunkHeader chunk{};
      if (!readChunk(fd, at, chunk)) break;
      if (is(chunk.id, "INAM")) {
        std::array<char, 256> name{};  // the format caps names at 256 bytes
        const size_t size = std::min<size_t>(chunk.size, name.size());
        std::string named;
        if (readFileAt(fd, at + 8, name.data(), size))
          named.assign(name.data(), strnlen(name.data(), size));
        while (!named.empty() && (named.back() == ' ' || named.back() == '\n')) named.pop_back();
        if (!named.empty()) title = named;
        break;
      }
      at += 8 + static_cast<off_t>(chunk.size) + (chunk.size & 1);
    }
  }
  ::close(fd);
  return title;
}

std::string damagedSoundFontCause(const std::string& path) {
  return path + " is damaged: its contents cannot be read as a SoundFont.";
}

}  // namespace brisola::sequencer
