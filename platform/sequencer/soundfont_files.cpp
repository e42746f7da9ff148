#include "platform/sequencer/soundfont_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace brisola::sequencer {

namespace {
std::atomic<uint64_t> g_opens{0};

// Held files by name. Looked up only when FluidSynth opens a SoundFont: at load and when
// samples are read, never on the audio thread.
std::mutex& registryMutex() {
  static std::mutex mutex;
  return mutex;
}
std::map<std::string, std::shared_ptr<HeldSoundFont>>& registry() {
  static auto* map = new std::map<std::string, std::shared_ptr<HeldSoundFont>>;
  return *map;
}
constexpr const char* kHeldPrefix = "held-soundfont:";

// One reader's view of a file: its own offset, so that readers never share one.
struct Handle {
  int fd = -1;
  bool ownsFd = false;
  off_t offset = 0;
  off_t size = 0;
  std::shared_ptr<HeldSoundFont> held;  // null for a file opened by its path

  void fail() const {
    if (held) held->failures.fetch_add(1, std::memory_order_relaxed);
  }
};

int64_t modifiedNsOf(const struct stat& status) {
  return static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

void* openFile(const char* name) {
  auto handle = std::make_unique<Handle>();
  {
    std::lock_guard lock(registryMutex());
    auto found = registry().find(name);
    if (found != registry().end()) handle->held = found->second;
  }
  if (handle->held) {
    // The samples must come from the file that was loaded: a changed one is refused, and
    // FluidSynth gives up on the samples it wanted.
    if (handle->held->changed()) {
      handle->fail();
      return nullptr;
    }
    handle->fd = handle->held->fd;
    handle->size = static_cast<off_t>(handle->held->size);
  } else {
    // A path: never blocks on a FIFO or a device, and only a regular file is read.
    int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(fd);
      return nullptr;
    }
    handle->fd = fd;
    handle->ownsFd = true;
    handle->size = status.st_size;
  }
  g_opens.fetch_add(1, std::memory_order_relaxed);
  return handle.release();
}

int readFile(void* buffer, fluid_long_long_t count, void* opaque) {
  auto* handle = static_cast<Handle*>(opaque);
  if (count < 0) return FLUID_FAILED;
  auto* bytes = static_cast<char*>(buffer);
  size_t wanted = static_cast<size_t>(count);
  while (wanted > 0) {
    const ssize_t got = ::pread(handle->fd, bytes, wanted, handle->offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      handle->fail();
      return FLUID_FAILED;
    }
    bytes += got;
    wanted -= static_cast<size_t>(got);
    handle->offset += got;
  }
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
  struct stat status {};
  if (::fstat(fd, &status) != 0) return true;
  return static_cast<uint64_t>(status.st_size) != size || modifiedNsOf(status) != modifiedNs;
}

std::string registerHeldSoundFont(std::shared_ptr<HeldSoundFont> file) {
  std::string name = kHeldPrefix + std::to_string(file->fd);
  std::lock_guard lock(registryMutex());
  registry()[name] = std::move(file);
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

}  // namespace brisola::sequencer
