#include "platform/sequencer/soundfont/soundfont_loader.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/kernel/byte_order.h"

namespace brisola::sequencer {

namespace {
std::atomic<uint64_t> g_opens{0};
std::atomic<uint64_t> g_bytesRead{0};

// Held files by name. Looked up only when FluidSynth opens a SoundFont: at load and when
// samples are read, never on the audio thread.
std::mutex& registryMutex() {
  static std::mutex mutex;
  return mutex;
}
// A cut: the held file's first 'kept' bytes, whose first eight (the RIFF header) are 'head'
// instead, then 'tail'.
struct Cut {
  uint64_t kept = 0;
  uint8_t head[8] = {};
  std::vector<uint8_t> tail;
};
struct Entry {
  std::shared_ptr<HeldSoundFont> held;
  std::shared_ptr<const Cut> cut;  // null: the whole file
};
std::map<std::string, Entry>& registry() {
  static auto* map = new std::map<std::string, Entry>;
  return *map;
}
constexpr const char* kHeldPrefix = "held-soundfont:";
constexpr const char* kCutPrefix = "held-soundfont-cut:";
uint64_t g_cuts = 0;  // under the registry's mutex

// One reader's view of a file: its own offset, so that readers never share one.
struct Handle {
  int fd = -1;
  bool ownsFd = false;
  off_t offset = 0;
  off_t size = 0;
  std::shared_ptr<HeldSoundFont> held;  // null for a file opened by its path
  std::shared_ptr<const Cut> cut;

  void fail() const {
    if (held) held->failures.fetch_add(1, std::memory_order_relaxed);
  }
};

void* openFile(const char* name) {
  auto handle = std::make_unique<Handle>();
  {
    std::lock_guard lock(registryMutex());
    auto found = registry().find(name);
    if (found != registry().end()) {
      handle->held = found->second.held;
      handle->cut = found->second.cut;
    }
  }
  if (handle->held) {
    // The samples must come from the file that was loaded: a changed one is refused, and
    // FluidSynth gives up on the samples it wanted.
    if (handle->held->changed()) {
      handle->fail();
      return nullptr;
    }
    handle->fd = handle->held->fd;
    handle->size = static_cast<off_t>(handle->cut ? handle->cut->kept + handle->cut->tail.size()
                                                  : handle->held->stamp.size);
  } else {
    // A path: never blocks on a FIFO or a device, and only a regular file is read.
    kernel::RegularFile file = kernel::RegularFile::open(name);
    if (!file.isOpen()) return nullptr;
    handle->size = file.status().st_size;
    handle->fd = file.release();
    handle->ownsFd = true;
  }
  g_opens.fetch_add(1, std::memory_order_relaxed);
  return handle.release();
}

// Reads from a cut: its header, the file's bytes it keeps, its own tail.
ssize_t readCut(const Handle& handle, char* bytes, size_t wanted) {
  const Cut& cut = *handle.cut;
  const auto offset = static_cast<uint64_t>(handle.offset);
  if (offset < sizeof cut.head) {
    const size_t size = std::min<size_t>(wanted, sizeof cut.head - offset);
    std::memcpy(bytes, cut.head + offset, size);
    return static_cast<ssize_t>(size);
  }
  if (offset < cut.kept) {
    const size_t size = std::min<uint64_t>(wanted, cut.kept - offset);
    return kernel::readAt(handle.fd, offset, bytes, size) ? static_cast<ssize_t>(size) : -1;
  }
  if (offset - cut.kept >= cut.tail.size()) return 0;
  const size_t size = std::min<size_t>(wanted, cut.tail.size() - (offset - cut.kept));
  std::memcpy(bytes, cut.tail.data() + (offset - cut.kept), size);
  return static_cast<ssize_t>(size);
}

// Reads from the file, or from its cut, where the handle stands; -1 on a failure.
ssize_t readSome(const Handle& handle, char* bytes, size_t wanted) {
  if (handle.cut) return readCut(handle, bytes, wanted);
  const auto offset = static_cast<uint64_t>(handle.offset);
  return kernel::readAt(handle.fd, offset, bytes, wanted) ? static_cast<ssize_t>(wanted) : -1;
}

int readFile(void* buffer, fluid_long_long_t count, void* opaque) {
  auto* handle = static_cast<Handle*>(opaque);
  if (count < 0) return FLUID_FAILED;
  auto* bytes = static_cast<char*>(buffer);
  size_t wanted = static_cast<size_t>(count);
  while (wanted > 0) {
    const ssize_t got = readSome(*handle, bytes, wanted);
    if (got <= 0) {
      handle->fail();
      return FLUID_FAILED;
    }
    bytes += got;
    wanted -= static_cast<size_t>(got);
    handle->offset += got;
  }
  g_bytesRead.fetch_add(static_cast<uint64_t>(count), std::memory_order_relaxed);
  return FLUID_OK;
}

int seekFile(void* opaque, fluid_long_long_t offset, int origin) {
  auto* handle = static_cast<Handle*>(opaque);
  off_t base = 0;
  switch (origin) {
    case SEEK_SET:
      break;
    case SEEK_CUR:
      base = handle->offset;
      break;
    case SEEK_END:
      base = handle->size;
      break;
    default:
      return FLUID_FAILED;
  }
  const off_t target = base + static_cast<off_t>(offset);
  if (target < 0) {
    handle->fail();
    return FLUID_FAILED;
  }
  handle->offset = target;
  return FLUID_OK;
}

fluid_long_long_t tellFile(void* opaque) { return static_cast<Handle*>(opaque)->offset; }

int closeFile(void* opaque) {
  auto* handle = static_cast<Handle*>(opaque);
  if (handle->ownsFd) ::close(handle->fd);
  delete handle;
  return FLUID_OK;
}
}  // namespace

bool HeldSoundFont::changed() const {
  const std::optional<kernel::FileStamp> now = kernel::openFileStamp(fd);
  return !now || *now != stamp;
}

std::string registerHeldSoundFont(std::shared_ptr<HeldSoundFont> file) {
  std::string name = kHeldPrefix + std::to_string(file->fd);
  std::lock_guard lock(registryMutex());
  registry()[name] = {std::move(file), nullptr};
  return name;
}

std::string registerSoundFontCut(std::shared_ptr<HeldSoundFont> file, uint64_t keptBytes,
                                 std::vector<uint8_t> tail) {
  auto cut = std::make_shared<Cut>();
  cut->kept = keptBytes;
  const uint64_t riffSize = keptBytes + tail.size() - 8;
  std::memcpy(cut->head, "RIFF", 4);
  kernel::putLittleEndian32(cut->head + 4, static_cast<uint32_t>(riffSize));
  cut->tail = std::move(tail);
  std::lock_guard lock(registryMutex());
  std::string name = kCutPrefix + std::to_string(++g_cuts);
  registry()[name] = {std::move(file), std::move(cut)};
  return name;
}

void unregisterHeldSoundFont(const std::string& name) {
  std::lock_guard lock(registryMutex());
  registry().erase(name);
}

fluid_sfloader_t* newCountingSoundFontLoader(fluid_settings_t* settings) {
  fluid_sfloader_t* loader = new_fluid_defsfloader(settings);
  if (loader) {
    fluid_sfloader_set_callbacks(loader, openFile, readFile, seekFile, tellFile, closeFile);
  }
  return loader;
}

uint64_t soundFontFileOpens() { return g_opens.load(std::memory_order_relaxed); }

uint64_t soundFontBytesRead() { return g_bytesRead.load(std::memory_order_relaxed); }

}  // namespace brisola::sequencer
