/*
 * Exercises the global memory calls through the whole life of a block: allocate, lock, move bytes
 * in, unlock and free. Handles are numbers that must be locked to get an address, and locks are
 * counted. The allocator also keeps a count of live blocks and counters for injected failures,
 * both shared by the tests, so the fixture compares the first and resets the second.
 */
#include "platform/kernel/global_memory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/kernel/module_instance.h"

namespace {

// Compares the live blocks before and after each test, so a test must free what it allocates.
class GlobalMemory : public ::testing::Test {
 protected:
  void SetUp() override { liveAtStart_ = brisola::kernel::liveGlobalBlocks(); }
  // The failure counters are cleared first, since one left at -1 would make locks fail in the next
  // test.
  void TearDown() override {
    brisola::kernel::failNextGlobalAllocs(0);
    brisola::kernel::failNextGlobalLocks(0);
    EXPECT_EQ(brisola::kernel::liveGlobalBlocks(), liveAtStart_) << "a block leaked";
  }
  size_t liveAtStart_ = 0;
};

TEST_F(GlobalMemory, MovableZeroedBlockRoundTrip) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
  ASSERT_NE(block, 0u);
  EXPECT_EQ(GlobalSize(block), 64u);
  auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
  ASSERT_NE(bytes, nullptr);
  for (size_t i = 0; i < 64; ++i) ASSERT_EQ(bytes[i], 0) << i;

  // 16 entries of 4 bytes fill the 64-byte block exactly.
  std::array<uint32_t, 16> table;
  table.fill(0xFFFFFF);
  RtlMoveMemory(bytes, table.data(), sizeof table);
  EXPECT_EQ(GlobalLock(block), bytes) << "a second lock gives the same address";
  // Two locks are held here. The first unlock leaves one and returns nonzero, the second leaves
  // none and returns 0.
  EXPECT_NE(GlobalUnlock(block), 0) << "still locked once";
  EXPECT_EQ(GlobalUnlock(block), 0) << "last lock taken back";
  EXPECT_EQ(GlobalUnlock(block), 0) << "nothing left to unlock";

  uint32_t first = 0;
  std::memcpy(&first, GlobalLock(block), 4);
  EXPECT_EQ(first, 0xFFFFFFu) << "the content outlives an unlock";
  GlobalUnlock(block);
  EXPECT_EQ(GlobalFree(block), 0u);
}

TEST_F(GlobalMemory, WithoutZeroInitTheBlockIsVisiblyUninitialised) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
  ASSERT_NE(block, 0u);
  auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
  // Without GMEM_ZEROINIT the block is filled with 0xCD, so code that counts on zeros shows up.
  EXPECT_EQ(bytes[0], 0xCD);
  GlobalFree(block);
}

TEST_F(GlobalMemory, BadRequestsGiveZero) {
  EXPECT_EQ(GlobalAlloc(GHND, 0), 0u);
  EXPECT_EQ(GlobalAlloc(GHND, size_t{1} << 40), 0u);
  EXPECT_EQ(GlobalAlloc(0x8000'0000u, 16), 0u) << "unknown flag";
}

TEST_F(GlobalMemory, DeadHandlesAreRefusedEverywhere) {
  HGLOBAL block = GlobalAlloc(GHND, 8);
  ASSERT_EQ(GlobalFree(block), 0u);
  EXPECT_EQ(GlobalFree(block), block) << "double free is refused, not a crash";
  EXPECT_EQ(GlobalLock(block), nullptr);
  EXPECT_EQ(GlobalUnlock(block), 0);
  EXPECT_EQ(GlobalSize(block), 0u);
  EXPECT_EQ(GlobalLock(0), nullptr);
  EXPECT_EQ(GlobalFree(0), 0u) << "0 is handed back as not a block";
  // Same flags and size as the freed block, the case in which a reused handle would be most
  // likely.
  HGLOBAL next = GlobalAlloc(GHND, 8);
  EXPECT_NE(next, block) << "a freed handle is never given out again";
  GlobalFree(next);
}

TEST_F(GlobalMemory, InjectedFailuresCountDown) {
  brisola::kernel::failNextGlobalAllocs(1);
  EXPECT_EQ(GlobalAlloc(GHND, 8), 0u);
  HGLOBAL block = GlobalAlloc(GHND, 8);
  ASSERT_NE(block, 0u);

  // A negative count keeps locks failing until it is set to 0, whereas the 1 above failed a single
  // allocation.
  brisola::kernel::failNextGlobalLocks(-1);
  EXPECT_EQ(GlobalLock(block), nullptr);
  EXPECT_EQ(GlobalLock(block), nullptr);
  brisola::kernel::failNextGlobalLocks(0);
  EXPECT_NE(GlobalLock(block), nullptr);
  EXPECT_EQ(GlobalFree(block), 0u) << "a locked block can be freed";
}

TEST_F(GlobalMemory, MoveMemoryHandlesOverlapAndNull) {
  char text[] = "abcdef";
  // Source and target overlap by three bytes. "abcd" lands on positions 1 to 4, giving "aabcdf"; a
  // plain forward byte copy would give "aaaaaf".
  RtlMoveMemory(text + 1, text, 4);
  EXPECT_STREQ(text, "aabcdf");
  // A null on either side leaves the memory as it was.
  RtlMoveMemory(nullptr, text, 4);
  RtlMoveMemory(text, nullptr, 4);
  EXPECT_STREQ(text, "aabcdf");
}

TEST(ModuleInstance, ProgramHasOneFixedNonzeroHandle) {
  EXPECT_NE(GetModuleHandleA(nullptr), 0u);
  EXPECT_EQ(brisola::kernel::programInstance(), GetModuleHandleA(nullptr));
  EXPECT_EQ(GetModuleHandleA("hhctrl.ocx"), 0u);
}

}  // namespace
