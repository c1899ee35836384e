#include "engine/memory/allocation.h"

#include <gtest/gtest.h>

#include "system/memory/heap.h"

namespace Radad {
namespace {

// Restores the calling thread's heap defaults after each case.
class EngineAllocateTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_area = sysMemGetCurrentArea();
    m_mode = sysMemGetCurrentMode();
  }
  void TearDown() override { sysMemSetCurrent(m_area, m_mode); }

  int m_area = 0;
  int m_mode = 0;
};

struct RoutingCase {
  const char* name;
  int currentArea;
  int currentMode;
  std::size_t size;
  int32_t area;         // argument of engineAllocate
  int expectedArea;     // where the block must come from
  int expectedMode;     // and with which mode
};

// The block the heap itself hands out for a request is freed again and must be
// the one engineAllocate returns: the low and high ends of an area differ, so
// a wrong mode or area gives another address.
TEST_F(EngineAllocateTest, RoutesByAreaModeAndSize) {
  const RoutingCase cases[] = {
      {"small engine block from the low end", 10, -1, 4095, -1, 10, 1},
      {"4096 bytes use the thread mode", 10, -1, 4096, -1, 10, -1},
      {"thread mode 2 above the limit", 10, 2, 5000, -1, 10, 2},
      {"other area keeps its mode", 5, 0, 100, -1, 5, 0},
      {"other area in mode 1", 5, 1, 100, -1, 5, 1},
      {"named area ignores the thread defaults", 10, 1, 100, 3, 3, -1},
  };
  for (const RoutingCase& c : cases) {
    SCOPED_TRACE(c.name);
    sysMemSetCurrent(c.currentArea, c.currentMode);
    void* reference = sysMemAlloc(c.size, 16, c.expectedArea, c.expectedMode);
    ASSERT_NE(reference, nullptr);
    sysMemFree(reference);
    void* p = engineAllocate(c.size, 16, c.area);
    EXPECT_EQ(p, reference);
    EXPECT_EQ(sysMemAreaOf(p), c.expectedArea);
    engineFree(p);
  }
}

TEST_F(EngineAllocateTest, AlignsToAtLeastSixteen) {
  for (int32_t alignment : {1, 2, 8, 16, 64, 256, 4096}) {
    SCOPED_TRACE(alignment);
    void* p = engineAllocate(40, alignment, 10);
    ASSERT_NE(p, nullptr);
    const uintptr_t expected = alignment < 16 ? 16 : static_cast<uintptr_t>(alignment);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % expected, 0u);
    engineFree(p);
  }
}

TEST_F(EngineAllocateTest, RefusesWithoutTouchingTheHeap) {
  const std::size_t before = sysMemGetFreeTotal(10);
  EXPECT_EQ(engineAllocate(0, 16, 10), nullptr);
  EXPECT_EQ(engineAllocate(16, 3, 10), nullptr);
  EXPECT_EQ(engineAllocate(16, -16, 10), nullptr);
  EXPECT_EQ(engineAllocate(std::size_t{1} << 40, 16, 10), nullptr); // larger than the area
  EXPECT_EQ(sysMemGetFreeTotal(10), before);
  engineFree(nullptr);
}

TEST_F(EngineAllocateTest, FreeReturnsTheBlockToItsArea) {
  const std::size_t before = sysMemGetFreeTotal(3);
  void* p = engineAllocate(1000, 16, 3);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(sysMemOwns(p));
  EXPECT_LT(sysMemGetFreeTotal(3), before);
  engineFree(p);
  EXPECT_EQ(sysMemGetFreeTotal(3), before);
}

struct Object : PMemoryBase {
  int32_t value = 7;
};

TEST_F(EngineAllocateTest, MemoryBaseObjectsLiveInTheThreadArea) {
  sysMemSetCurrent(5, -1);
  const std::size_t before = sysMemGetFreeTotal(5);
  Object* object = new Object;
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(sysMemAreaOf(object), 5);
  EXPECT_EQ(object->value, 7);
  delete object;
  EXPECT_EQ(sysMemGetFreeTotal(5), before);
}

} // namespace
} // namespace Radad
