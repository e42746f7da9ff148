/*
 * Hands out memory blocks by number from one table, whose mutex is held for every lookup and
 * change. A caller allocates, locks to get the address, unlocks and frees; the lock count is
 * bookkeeping and does not hold back GlobalFree. The bytes sit in their own heap allocation, so
 * growth of the table leaves addresses unchanged. The injected failure counts live in the same
 * table, under the same mutex.
 */
#include "platform/kernel/global_memory.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// GMEM_FIXED is 0 and has no bit to list. Of the accepted flags, only GMEM_ZEROINIT changes what
// GlobalAlloc does.
constexpr uint32_t kKnownFlags =
    GMEM_MOVEABLE | GMEM_NOCOMPACT | GMEM_NODISCARD | GMEM_ZEROINIT | GMEM_DDESHARE;
constexpr size_t kMaxBlockBytes = size_t{256} << 20;
constexpr unsigned char kUninitialisedFill = 0xCD;

struct Block {
  std::unique_ptr<std::byte[]> bytes;
  size_t size = 0;
  uint32_t locks = 0;
};

struct Table {
  std::mutex mutex;
  std::unordered_map<HGLOBAL, Block> blocks;
  // Handles count up from an odd start and never repeat, so a freed handle stays dead.
  HGLOBAL nextHandle = 0x10001;
  int allocFailures = 0;
  int lockFailures = 0;
};

Table& table() {
  static Table instance;
  return instance;
}

// Consumes one injected failure; a negative count never runs out.
bool takeFailure(int& count) {
  // A count of 2 fails two calls and lets the third through; -1 is left as it is and fails each
  // one.
  if (count == 0) return false;
  if (count > 0) --count;
  return true;
}

}  // namespace

HGLOBAL GlobalAlloc(uint32_t flags, size_t bytes) {
  // Bad arguments are refused before the failure count is touched, so an injected failure is spent
  // on a request that was otherwise acceptable.
  if ((flags & ~kKnownFlags) != 0 || bytes == 0 || bytes > kMaxBlockBytes) return 0;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  if (takeFailure(t.allocFailures)) return 0;
  Block block;
  // The nothrow form gives null when memory runs out, which becomes the 0 result instead of an
  // exception.
  block.bytes.reset(new (std::nothrow) std::byte[bytes]);
  if (!block.bytes) return 0;
  std::memset(block.bytes.get(), (flags & GMEM_ZEROINIT) ? 0 : kUninitialisedFill, bytes);
  block.size = bytes;
  HGLOBAL handle = t.nextHandle;
  t.nextHandle += 2;
  t.blocks.emplace(handle, std::move(block));
  return handle;
}

void* GlobalLock(HGLOBAL handle) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.blocks.find(handle);
  if (it == t.blocks.end()) return nullptr;
  // Tested after the lookup, so an unknown handle does not use up an injected failure.
  if (takeFailure(t.lockFailures)) return nullptr;
  ++it->second.locks;
  return it->second.bytes.get();
}

int32_t GlobalUnlock(HGLOBAL handle) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.blocks.find(handle);
  // Without the zero test the unsigned count would wrap. From 2 locks, the first unlock returns 1,
  // the second 0, and a third stops here with 0.
  if (it == t.blocks.end() || it->second.locks == 0) return 0;
  return --it->second.locks > 0 ? 1 : 0;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  return t.blocks.erase(handle) == 1 ? 0 : handle;
}

size_t GlobalSize(HGLOBAL handle) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.blocks.find(handle);
  return it == t.blocks.end() ? 0 : it->second.size;
}

void RtlMoveMemory(void* destination, const void* source, size_t length) {
  if (length == 0 || destination == nullptr || source == nullptr) return;
  std::memmove(destination, source, length);
}

namespace brisola::kernel {

void failNextGlobalAllocs(int count) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  t.allocFailures = count;
}

void failNextGlobalLocks(int count) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  t.lockFailures = count;
}

size_t liveGlobalBlocks() {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  return t.blocks.size();
}

}  // namespace brisola::kernel
