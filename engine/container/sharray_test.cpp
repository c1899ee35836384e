#include "engine/container/sharray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "system/memory/heap.h"

namespace Radad {
namespace {

std::size_t freeBytes() { return sysMemGetFreeTotal(sysMemGetCurrentArea()); }

uintptr_t storageWord(PSharray<uintptr_t>& array) {
  uintptr_t word;
  std::memcpy(&word, array.inlineArea(), sizeof(word));
  return word;
}

TEST(PSharray, DefaultHoldsOneZeroedInlineElement) {
  PSharray<uintptr_t> array;
  EXPECT_EQ(array.countWord(), 1u);
  ASSERT_EQ(array.element(0), array.inlineArea());
  EXPECT_EQ(*array.element(0), 0u);
  EXPECT_EQ(array.element(1), nullptr);
}

TEST(PSharray, ResizeMovesBetweenInlineAndHeap) {
  const std::size_t before = freeBytes();
  PSharray<uintptr_t> array;
  *array.element(0) = 11;
  ASSERT_EQ(array.resize(3), kResultOk);
  EXPECT_NE(array.element(0), array.inlineArea());
  EXPECT_EQ(storageWord(array), reinterpret_cast<uintptr_t>(array.element(0)));
  EXPECT_EQ(*array.element(0), 11u);
  EXPECT_EQ(*array.element(1), 0u);
  EXPECT_EQ(*array.element(2), 0u);
  *array.element(2) = 33;
  ASSERT_EQ(array.resize(4), kResultOk);
  EXPECT_EQ(*array.element(2), 33u);
  EXPECT_EQ(*array.element(3), 0u);

  // Down to 1: element 0 back inline, heap storage freed.
  ASSERT_EQ(array.resize(1), kResultOk);
  EXPECT_EQ(array.element(0), array.inlineArea());
  EXPECT_EQ(*array.element(0), 11u);
  EXPECT_EQ(freeBytes(), before);

  // Down to 0: nothing held, storage area zeroed.
  ASSERT_EQ(array.resize(0), kResultOk);
  EXPECT_EQ(array.countWord(), 0u);
  EXPECT_EQ(array.element(0), nullptr);
  EXPECT_EQ(storageWord(array), 0u);
}

// A small array in loaded data: its count word carries the borrowed bit and
// its storage area points at loaded elements.
TEST(PSharray, BorrowedHeapStorageIsNeverFreed) {
  uintptr_t loaded[3] = {1, 2, 3};
  struct Image {
    uint32_t countWord;
    uintptr_t* storage;
  } image{3 | kBorrowedStorageBit, loaded};
  static_assert(sizeof(Image) == sizeof(PSharray<uintptr_t>));
  alignas(PSharray<uintptr_t>) unsigned char bytes[sizeof(Image)];
  std::memcpy(bytes, &image, sizeof(image));
  auto* borrowed = std::launder(reinterpret_cast<PSharray<uintptr_t>*>(bytes));
  EXPECT_EQ(*borrowed->element(2), 3u);

  const std::size_t before = freeBytes();
  ASSERT_EQ(borrowed->resize(2), kResultOk); // owned copy; the loaded data stays
  EXPECT_EQ(borrowed->countWord(), 2u);
  EXPECT_NE(borrowed->element(0), loaded);
  EXPECT_EQ(*borrowed->element(1), 2u);
  borrowed->releaseStorage();
  EXPECT_EQ(freeBytes(), before);

  std::memcpy(bytes, &image, sizeof(image));
  borrowed = std::launder(reinterpret_cast<PSharray<uintptr_t>*>(bytes));
  EXPECT_EQ(borrowed->releaseStorage(), kResultOk);
  EXPECT_EQ(borrowed->countWord(), 0u);
  EXPECT_EQ(storageWord(*borrowed), 0u);
  EXPECT_EQ(freeBytes(), before);
  EXPECT_EQ(loaded[2], 3u);
}

TEST(PSharray, CopyKeepsOneElementInline) {
  const std::size_t before = freeBytes();
  {
    PSharray<uintptr_t> one;
    *one.element(0) = 5;
    PSharray<uintptr_t> copyOfOne(one);
    EXPECT_EQ(copyOfOne.element(0), copyOfOne.inlineArea());
    EXPECT_EQ(*copyOfOne.element(0), 5u);

    PSharray<uintptr_t> many;
    ASSERT_EQ(many.resize(3), kResultOk);
    *many.element(2) = 9;
    PSharray<uintptr_t> copyOfMany(many);
    EXPECT_NE(copyOfMany.element(0), many.element(0));
    EXPECT_EQ(*copyOfMany.element(2), 9u);
    copyOfOne = copyOfMany;
    EXPECT_EQ(*copyOfOne.element(2), 9u);
  }
  EXPECT_EQ(freeBytes(), before);
}

} // namespace
} // namespace Radad
