// The allocation hook before the system heaps exist. This program links no
// heap set-up, so the heaps-ready flag is 0 until a case calls sysMemInit;
// that case runs last (the flag never goes back).
#include "engine/memory/allocation.h"

#include <gtest/gtest.h>

#include <cstring>
#if !defined(RADAD_ASAN) && !defined(RADAD_TSAN)
#include <malloc.h>
#endif

#include "system/memory/heap.h"

namespace Radad {
namespace {

uintptr_t rawWordAddress(uintptr_t result) { return (result - 15 + 7) & ~uintptr_t{7}; }

TEST(EngineAllocatePreHeap, CHeapBlockLayout) {
  ASSERT_FALSE(sysMemHeapsReady());
  for (int32_t alignment : {1, 2, 4, 8, 16, 32, 64, 4096}) {
    for (std::size_t size : {std::size_t{1}, std::size_t{24}, std::size_t{1000}}) {
      SCOPED_TRACE(testing::Message() << "alignment " << alignment << " size " << size);
      const uintptr_t r = reinterpret_cast<uintptr_t>(engineAllocate(size, alignment, -1));
      ASSERT_NE(r, 0u);
      EXPECT_EQ(r % static_cast<uintptr_t>(alignment), 0u);
      const uintptr_t slot = rawWordAddress(r);
      const uintptr_t raw = *reinterpret_cast<const uintptr_t*>(slot);
      // raw + 8 rounded up to the alignment; the word lies inside the block, in front of R.
      EXPECT_EQ(raw % 16, 0u);
      EXPECT_EQ(r, (raw + 8 + static_cast<uintptr_t>(alignment) - 1) & ~(static_cast<uintptr_t>(alignment) - 1));
      EXPECT_GE(slot, raw);
      EXPECT_LE(slot + 8, r);
      if (alignment <= 8) {
        EXPECT_EQ(r, raw + 8);
        EXPECT_EQ(slot, raw);
      }
      std::memset(reinterpret_cast<void*>(r), 0xAB, size); // the whole size is usable
      engineFree(reinterpret_cast<void*>(r));
    }
  }
}

TEST(EngineAllocatePreHeap, RefusedRequests) {
  EXPECT_EQ(engineAllocate(0, 16, -1), nullptr);
  EXPECT_EQ(engineAllocate(8, 12, -1), nullptr);
  EXPECT_EQ(engineAllocate(SIZE_MAX - 8, 16, -1), nullptr); // size + alignment + 8 would wrap
  engineFree(nullptr);
}

// A block taken from the C heap during start-up and freed after the heaps
// came up goes back to the C heap: the path follows the address, not the flag.
TEST(EngineAllocatePreHeap, BlockFromBeforeTheSwitchFreedAfterIt) {
  void* early = engineAllocate(3000, 16, -1);
  ASSERT_NE(early, nullptr);
  EXPECT_FALSE(sysMemOwns(early));

  int64_t sizes[kSysMemAreaCount] = {};
  sizes[0] = 1 << 20;
  sizes[9] = 1 << 20;
  sizes[10] = 1 << 20;
  ASSERT_TRUE(sysMemConfigureAreaSizes(sizes));
  sysMemInit();
  ASSERT_TRUE(sysMemHeapsReady());
  sysMemSetCurrent(10, -1);

  void* late = engineAllocate(3000, 16, -1);
  ASSERT_NE(late, nullptr);
  EXPECT_TRUE(sysMemOwns(late));

#if !defined(RADAD_ASAN) && !defined(RADAD_TSAN)
  const std::size_t inUse = mallinfo2().uordblks;
  engineFree(early);
  EXPECT_LT(mallinfo2().uordblks, inUse); // returned to the C heap
#else
  engineFree(early); // a wrong path would leak it, which the leak checker reports
#endif
  const std::size_t freeBefore = sysMemGetFreeTotal(10);
  engineFree(late);
  EXPECT_GT(sysMemGetFreeTotal(10), freeBefore);
}

} // namespace
} // namespace Radad
