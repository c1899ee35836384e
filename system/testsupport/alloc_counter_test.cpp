#include "system/testsupport/alloc_counter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "system/memory/heap.h"

namespace {

// Keeps the compiler from pairing a new with its delete and dropping both.
template <class T>
void escape(T* p) {
  asm volatile("" : : "g"(p) : "memory");
}

TEST(AllocCounterTest, CountsHeapBlocksPerAreaOnEveryThread) {
  sysTestAllocCounter counter;
  void* a = sysMemAlloc(100, 16, 0, 0);
  void* b = sysMemAlloc(40, 16, 1, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::thread other([] { sysMemFree(sysMemAlloc(8, 16, 0, 0)); });
  other.join();
  EXPECT_EQ(counter.heapAllocations(0), 2);
  EXPECT_EQ(counter.heapAllocations(1), 1);
  EXPECT_EQ(counter.heapAllocations(), 3);
  EXPECT_EQ(counter.heapFrees(0), 1);
  EXPECT_EQ(counter.heapBytes(), 148);
  sysMemFree(a);
  sysMemFree(b);
  EXPECT_EQ(counter.heapFrees(), 3);
  // A refused request and a pointer the heaps do not own count nothing.
  EXPECT_EQ(sysMemAlloc(16, 48, 0, 0), nullptr);  // not a power of two
  int local = 0;
  sysMemFree(&local);
  sysMemFree(a);  // freed already
  EXPECT_EQ(counter.heapAllocations(), 3);
  EXPECT_EQ(counter.heapFrees(), 3);
  counter.reset();
  EXPECT_EQ(counter.heapAllocations(), 0);
  EXPECT_EQ(counter.heapAllocations(kSysMemAreaCount), 0);
}

TEST(AllocCounterTest, NothingCountedWithoutACounter) {
  {
    sysTestAllocCounter counter;
  }
  sysMemFree(sysMemAlloc(32, 16, 0, 0));
  sysTestAllocCounter counter;
  EXPECT_EQ(counter.heapAllocations(), 0);
  EXPECT_EQ(counter.newCalls(), 0);
}

TEST(AllocCounterTest, CountsTheGlobalOperatorNew) {
  ASSERT_TRUE(sysTestAllocCounter::countsOperatorNew());
  sysTestAllocCounter counter;
  int* one = new int(3);
  escape(one);
  int* many = new int[8];
  escape(many);
  EXPECT_EQ(counter.newCalls(), 2);
  delete one;
  delete[] many;
  EXPECT_EQ(counter.deleteCalls(), 2);
  EXPECT_EQ(counter.heapAllocations(), 0);  // the C library's heap, not the system's
}

} // namespace
