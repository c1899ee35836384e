#include "engine/container/freelist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "system/memory/heap.h"

namespace Radad {
namespace {

std::size_t freeBytes() { return sysMemGetFreeTotal(sysMemGetCurrentArea()); }

std::vector<void*> freeChain(const PFreelist& list) {
  std::vector<void*> chain;
  for (void* e = list.head(); e != nullptr; std::memcpy(&e, e, sizeof(e))) {
    chain.push_back(e);
  }
  return chain;
}

uint32_t blockCount(const PFreelist& list) {
  uint32_t n = 0;
  for (const PFreelist::Block* b = list.firstBlock(); b != nullptr; b = b->m_next) {
    ++n;
  }
  return n;
}

TEST(PFreelist, SizesAndBlockHeader) {
  struct Case {
    uint32_t elementSize, alignment, expectedSize, expectedAlignment, header;
  } cases[] = {
      {1, 1, 8, 8, 24}, {12, 8, 16, 8, 24}, {24, 16, 24, 16, 32}, {40, 32, 40, 32, 32}, {8, 64, 8, 64, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.elementSize << "/" << c.alignment);
    PFreelist list("test", c.elementSize, 4, c.alignment);
    EXPECT_EQ(list.elementSize(), c.expectedSize);
    EXPECT_EQ(list.alignment(), c.expectedAlignment);
    EXPECT_EQ(PFreelist::blockHeaderSize(list.alignment()), c.header);
    ASSERT_TRUE(list.addBlock(3));
    const PFreelist::Block* block = list.firstBlock();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.expectedAlignment, 0u);
    EXPECT_EQ(block->m_first, reinterpret_cast<const unsigned char*>(block) + c.header);
    EXPECT_EQ(block->m_count, 3u);
    // Chained in address order, element size apart.
    const std::vector<void*> chain = freeChain(list);
    ASSERT_EQ(chain.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(chain[i], block->m_first + i * c.expectedSize);
    }
  }
}

TEST(PFreelist, AllocateAddsBlocksAndReusesFreedElements) {
  const std::size_t before = freeBytes();
  {
    PFreelist list("test", 16, 4, 8);
    EXPECT_EQ(list.head(), nullptr);
    std::set<void*> seen;
    for (int i = 0; i < 10; ++i) {
      void* e = list.allocate();
      ASSERT_NE(e, nullptr);
      EXPECT_TRUE(seen.insert(e).second);
      std::memset(e, 0xCD, 16);
    }
    EXPECT_EQ(blockCount(list), 3u);
    void* e = *seen.begin();
    list.free(e);
    EXPECT_EQ(list.head(), e);
    EXPECT_EQ(list.allocate(), e);
    list.free(nullptr);
  }
  EXPECT_EQ(freeBytes(), before);

  PFreelist none("none", 16, 0, 8);
  EXPECT_EQ(none.allocate(), nullptr);
  EXPECT_FALSE(none.addBlock(0));
}

TEST(PFreelist, CallerStorageIsThreadedButNeverFreed) {
  alignas(8) unsigned char storage[3 * 16];
  PFreelist list("test", 16, 2, 8);
  EXPECT_EQ(list.addStorage(nullptr, 2), kResultNullArgument);
  EXPECT_EQ(list.addStorage(nullptr, 0), kResultOk);
  ASSERT_EQ(list.addStorage(storage, 3), kResultOk);
  EXPECT_EQ(list.allocate(), storage);
  EXPECT_EQ(list.allocate(), storage + 16);
  EXPECT_EQ(list.allocate(), storage + 32);
  EXPECT_EQ(blockCount(list), 0u);
  list.free(storage + 16);
  // Releasing keeps caller elements on the list.
  list.releaseEmptyBlocks();
  EXPECT_EQ(list.allocate(), storage + 16);
}

TEST(PFreelist, ReleaseEmptyBlocksKeepsBlocksInUse) {
  const std::size_t before = freeBytes();
  PFreelist list("test", 8, 3, 8);
  std::vector<void*> elements;
  for (int i = 0; i < 9; ++i) {
    elements.push_back(list.allocate());
  }
  ASSERT_EQ(blockCount(list), 3u);
  // Blocks are made newest first: elements 0-2 in the last block, 3-5 in the
  // middle one, 6-8 in the first. Give back all of the middle block and two
  // of the first.
  for (int i : {3, 4, 5, 6, 8}) {
    list.free(elements[i]);
  }
  alignas(8) unsigned char storage[8];
  list.addStorage(storage, 1);
  list.releaseEmptyBlocks();
  EXPECT_EQ(blockCount(list), 2u);
  // The free elements, grouped by block (first block first), then caller storage.
  const std::vector<void*> chain = freeChain(list);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(std::set<void*>(chain.begin(), chain.begin() + 2), (std::set<void*>{elements[6], elements[8]}));
  EXPECT_EQ(chain[2], storage);
  list.freeAllBlocks();
  EXPECT_EQ(list.head(), nullptr);
  EXPECT_EQ(blockCount(list), 0u);
  EXPECT_EQ(freeBytes(), before);
}

TEST(PFreelistDeathTest, DoubleFreeIsCaughtInDebugBuilds) {
#ifdef NDEBUG
  GTEST_SKIP() << "checked in debug builds only";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  PFreelist list("test", 16, 4, 8);
  void* a = list.allocate();
  void* b = list.allocate();
  list.free(a);
  list.free(b);
  EXPECT_DEATH(list.free(a), "freed twice");
#endif
}

} // namespace
} // namespace Radad
