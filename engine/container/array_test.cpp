#include "engine/container/array.h"

#include <gtest/gtest.h>

#include "engine/container/sharray.h"
#include "engine/renderer/pointer_list.h"
#include "system/memory/heap.h"

namespace Radad {
namespace {

std::size_t freeBytes() { return sysMemGetFreeTotal(sysMemGetCurrentArea()); }

// An element that counts live instances, to see which operations run
// constructors and destructors.
struct Counted {
  static inline int32_t live = 0;
  int32_t value = 0;
  Counted() { ++live; }
  explicit Counted(int32_t v) : value(v) { ++live; }
  Counted(const Counted& other) : value(other.value) { ++live; }
  ~Counted() { --live; }
};

TEST(PArray, CountWordAndBorrowedStorage) {
  uint32_t loaded[3] = {1, 2, 3};
  PArray<uint32_t> array;
  EXPECT_EQ(array.countWord(), 0u);
  EXPECT_EQ(array.data(), nullptr);

  EXPECT_EQ(array.setExternalStorage(loaded, -1), kResultOutOfRange);
  EXPECT_EQ(array.countWord(), 0u);
  ASSERT_EQ(array.setExternalStorage(loaded, 3), kResultOk);
  EXPECT_EQ(array.countWord(), 0x80000003u);
  EXPECT_LT(static_cast<int32_t>(array.countWord()), 0);
  EXPECT_EQ(array.count(), 3u);
  EXPECT_EQ(array[2], 3u);

  // Releasing borrowed storage frees nothing and leaves the array empty.
  const std::size_t before = freeBytes();
  EXPECT_EQ(array.releaseStorage(), kResultOk);
  EXPECT_EQ(array.countWord(), 0u);
  EXPECT_EQ(array.data(), nullptr);
  EXPECT_EQ(freeBytes(), before);
}

TEST(PArray, SetExternalStorageDestroysOwnedStorage) {
  const std::size_t before = freeBytes();
  {
    PArray<Counted> array;
    ASSERT_EQ(array.resize(4), kResultOk);
    EXPECT_EQ(Counted::live, 4);
    Counted loaded[2];
    ASSERT_EQ(array.setExternalStorage(loaded, 2), kResultOk);
    EXPECT_EQ(Counted::live, 2); // only the two loaded ones
    EXPECT_EQ(freeBytes(), before);
  } // the borrowed elements are not destroyed by the array
  EXPECT_EQ(Counted::live, 0);
}

TEST(PArray, AdoptAndReplaceStorage) {
  const std::size_t before = freeBytes();
  PArray<uint32_t> array;
  auto* first = allocateElements<uint32_t>(4);
  array.adoptStorage(first, 4);
  EXPECT_EQ(array.countWord(), 4u);
  // The same storage again changes only the count.
  array.adoptStorage(first, 2);
  EXPECT_EQ(array.data(), first);
  EXPECT_EQ(array.count(), 2u);
  auto* second = allocateElements<uint32_t>(8);
  const std::size_t withBoth = freeBytes();
  array.replaceStorage(second, 8); // the first block is freed
  EXPECT_GT(freeBytes(), withBoth);
  // Borrowed storage is never freed when replaced.
  uint32_t loaded[1] = {};
  array.setExternalStorage(loaded, 1);
  auto* third = allocateElements<uint32_t>(1);
  array.adoptStorage(third, 1);
  EXPECT_EQ(array.countWord(), 1u);
  array.releaseStorage();
  EXPECT_EQ(freeBytes(), before);
}

TEST(PArray, AppendGrowsAndFreesOwnedStorage) {
  const std::size_t before = freeBytes();
  {
    PArray<uint32_t> array;
    for (uint32_t i = 0; i < 100; ++i) {
      ASSERT_EQ(array.append(i * 3), kResultOk);
    }
    ASSERT_EQ(array.count(), 100u);
    for (uint32_t i = 0; i < 100; ++i) {
      EXPECT_EQ(array[i], i * 3);
    }
    // An element of the array itself as the value survives the move.
    ASSERT_EQ(array.append(array[5]), kResultOk);
    EXPECT_EQ(array[100], 15u);
  }
  EXPECT_EQ(freeBytes(), before);

  uint32_t loaded[2] = {7, 8};
  PArray<uint32_t> borrowed;
  borrowed.setExternalStorage(loaded, 2);
  ASSERT_EQ(borrowed.append(9), kResultOk);
  EXPECT_EQ(borrowed.countWord(), 3u); // now owned
  EXPECT_EQ(loaded[0], 7u);
  EXPECT_EQ(borrowed[0], 7u);
  EXPECT_EQ(borrowed[2], 9u);
}

TEST(PArray, AppendPointerToList) {
  int32_t a = 1, b = 2;
  PArray<int32_t*> list;
  ASSERT_EQ(appendPointerToList(list, &a), kResultOk);
  ASSERT_EQ(appendPointerToList(list, &b), kResultOk);
  ASSERT_EQ(list.count(), 2u);
  EXPECT_EQ(list[0], &a);
  EXPECT_EQ(list[1], &b);
}

TEST(PArray, ResizeCopiesDefaultsAndDestroys) {
  const std::size_t before = freeBytes();
  {
    PArray<Counted> array;
    ASSERT_EQ(array.resize(3), kResultOk);
    array[0].value = 10;
    array[2].value = 12;
    ASSERT_EQ(array.resize(5), kResultOk);
    EXPECT_EQ(Counted::live, 5);
    EXPECT_EQ(array[0].value, 10);
    EXPECT_EQ(array[2].value, 12);
    EXPECT_EQ(array[4].value, 0);
    ASSERT_EQ(array.resize(1), kResultOk);
    EXPECT_EQ(Counted::live, 1);
    EXPECT_EQ(array[0].value, 10);
    ASSERT_EQ(array.resize(0), kResultOk);
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(array.data(), nullptr);
    EXPECT_EQ(array.resize(0x80000000u), kResultOutOfRange);
  }
  EXPECT_EQ(freeBytes(), before);
}

TEST(PArray, ResizingBorrowedToItsCountMakesOwnedCopy) {
  Counted loaded[2] = {Counted(4), Counted(5)};
  {
    PArray<Counted> array;
    array.setExternalStorage(loaded, 2);
    ASSERT_EQ(array.resize(2), kResultOk);
    EXPECT_EQ(array.countWord(), 2u);
    EXPECT_NE(array.data(), loaded);
    EXPECT_EQ(array[1].value, 5);
    EXPECT_EQ(Counted::live, 4);
  }
  EXPECT_EQ(Counted::live, 2);
}

TEST(PArray, CopyIsDeepAndOwned) {
  const std::size_t before = freeBytes();
  {
    PArray<PArray<uint32_t>> outer;
    ASSERT_EQ(outer.resize(2), kResultOk);
    outer[1].append(42);
    PArray<PArray<uint32_t>> copy(outer);
    ASSERT_EQ(copy.count(), 2u);
    ASSERT_EQ(copy[1].count(), 1u);
    EXPECT_NE(copy[1].data(), outer[1].data());
    EXPECT_EQ(copy[1][0], 42u);
  }
  EXPECT_EQ(freeBytes(), before);
}

TEST(PArray, CloneOfCStringArrayDuplicatesEachString) {
  const std::size_t before = freeBytes();
  const char* source[3] = {"alpha", nullptr, "b"};
  char** copy = cloneCStringArray(source, 3);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy[0], "alpha");
  EXPECT_NE(copy[0], source[0]);
  EXPECT_EQ(copy[1], nullptr);
  EXPECT_STREQ(copy[2], "b");
  EXPECT_EQ(cloneCStringArray(source, 0), nullptr);
  for (char* s : {copy[0], copy[2]}) {
    engineFree(s);
  }
  engineFree(copy);
  EXPECT_EQ(freeBytes(), before);
}

} // namespace
} // namespace Radad
