#pragma once
// Global memory blocks: the handles a caller allocates, locks for an address, unlocks and
// frees around a call that wants a block rather than a pointer. Blocks live in our own table;
// a handle is a number that no pointer arithmetic can turn into an address.
// Any thread (the table is guarded); a locked address stays valid until the block is freed.

#include <cstddef>
#include <cstdint>

using HGLOBAL = uintptr_t;

constexpr uint32_t GMEM_FIXED = 0x0000;
constexpr uint32_t GMEM_MOVEABLE = 0x0002;
constexpr uint32_t GMEM_NOCOMPACT = 0x0010;
constexpr uint32_t GMEM_NODISCARD = 0x0020;
constexpr uint32_t GMEM_ZEROINIT = 0x0040;
constexpr uint32_t GMEM_DDESHARE = 0x2000;
constexpr uint32_t GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr uint32_t GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// A block of 'bytes' bytes (at least 1, at most 256 MiB). Returns its handle, or 0 when the
// flags hold a bit other than those above, the size is out of range or memory runs out.
// Without GMEM_ZEROINIT the block is filled with 0xCD, so a caller that forgets to ask for
// zeros sees garbage at once rather than by luck.
HGLOBAL GlobalAlloc(uint32_t flags, size_t bytes);

// The block's address, or nullptr for a handle that is not a live block. Every lock counts;
// the address stays the same for the life of the block.
void* GlobalLock(HGLOBAL block);

// Takes back one lock. Returns nonzero while the block is still locked, 0 when this was its
// last lock or the handle holds no lock (a live, unlocked block or an unknown handle).
int32_t GlobalUnlock(HGLOBAL block);

// Frees the block, locked or not. Returns 0 on success and the handle itself when it is not a
// live block (the table is left alone).
HGLOBAL GlobalFree(HGLOBAL block);

// The size the block was allocated with, or 0 for a handle that is not a live block.
size_t GlobalSize(HGLOBAL block);

// Copies 'length' bytes; the ranges may overlap. A null address with a nonzero length copies
// nothing.
void RtlMoveMemory(void* destination, const void* source, size_t length);

namespace brisola::kernel {

// Test seams: make the next allocations or locks fail (0 / nullptr) as if memory ran out.
// Each counts down to 0; a negative count fails every call until it is set again.
void failNextGlobalAllocs(int count);
void failNextGlobalLocks(int count);

// Live blocks in the table, so a test can see that a call freed what it allocated.
size_t liveGlobalBlocks();

}  // namespace brisola::kernel
