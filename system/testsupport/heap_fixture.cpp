#include "system/testsupport/heap_fixture.h"

#include <cstdio>
#include <string>

#include "system/memory/heap.h"
#include "system/memory/heap_layout.h"

namespace {

constexpr int64_t kMB = 1048576;

// Small enough that dozens of test programs run side by side; the areas that
// other modules fill in tests (general, micro-thread blocks, init, engine) are
// larger.
constexpr int64_t kTestSizes[kSysMemAreaCount] = {
    4 * kMB, 4 * kMB, 1 * kMB, 1 * kMB, 1 * kMB, 1 * kMB, 1 * kMB, 1 * kMB, 1 * kMB,
    4 * kMB, 8 * kMB, 1 * kMB, 1 * kMB, 1 * kMB, 1 * kMB, 1 * kMB, 1 * kMB, 1 * kMB,
    1 * kMB, 1 * kMB, 1 * kMB, 2 * kMB, 2 * kMB, 1 * kMB, 1 * kMB, 1 * kMB, 1 * kMB,
};

// Runs before any other initialiser of the program, as the heaps do in the game.
struct TestHeaps {
  TestHeaps() {
    sysMemConfigureAreaSizes(kTestSizes);
    sysMemSetCurrent(9, -1);
    sysMemInit();
  }
};
__attribute__((init_priority(101))) TestHeaps g_testHeaps;

std::string hex(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

::testing::AssertionResult checkLocked(const sysMemArea& a) {
  if (a.block == nullptr)
    return ::testing::AssertionFailure() << "area " << a.index << " has no block";
  const uint32_t headerSize = sysMemHeaderSize(a);
  const uint8_t* begin = a.block;
  const uint8_t* end = a.block + a.size;
  const sysMemBlockHeader* prev = nullptr;
  int32_t freeBlocks = 0;
  const uint8_t* expected = begin;
  for (const sysMemBlockHeader* b = reinterpret_cast<const sysMemBlockHeader*>(begin); b != nullptr; b = b->next) {
    const uint8_t* at = reinterpret_cast<const uint8_t*>(b);
    if (at != expected)
      return ::testing::AssertionFailure() << "block " << hex(b) << " does not start where the previous ends (" << hex(expected) << ")";
    if (b->prev != prev)
      return ::testing::AssertionFailure() << "block " << hex(b) << " has prev " << hex(b->prev) << ", expected " << hex(prev);
    if (b->area != a.index)
      return ::testing::AssertionFailure() << "block " << hex(b) << " names area " << b->area;
    if (b->payload % 16 != 0)
      return ::testing::AssertionFailure() << "block " << hex(b) << " payload " << b->payload << " not a multiple of 16";
    if (b->state != kSysMemStateFree && b->state != kSysMemStateUsed)
      return ::testing::AssertionFailure() << "block " << hex(b) << " has state " << std::hex << b->state;
    if (b->state == kSysMemStateFree) {
      ++freeBlocks;
      if (prev != nullptr && prev->state == kSysMemStateFree)
        return ::testing::AssertionFailure() << "free blocks " << hex(prev) << " and " << hex(b) << " are neighbours";
    } else if (b->freeHigher != nullptr || b->freeLower != nullptr) {
      return ::testing::AssertionFailure() << "block in use " << hex(b) << " keeps free-list links";
    }
    expected = at + headerSize + b->payload;
    if (expected > end)
      return ::testing::AssertionFailure() << "block " << hex(b) << " runs past the area end";
    prev = b;
  }
  if (expected != end)
    return ::testing::AssertionFailure() << "the blocks end at " << hex(expected) << ", the area at " << hex(end);

  int32_t listed = 0;
  const sysMemBlockHeader* higher = nullptr;
  for (const sysMemBlockHeader* b = a.freeHighest; b != nullptr; b = b->freeLower) {
    if (++listed > freeBlocks)
      return ::testing::AssertionFailure() << "the free list holds more than the " << freeBlocks << " free blocks";
    if (b->state != kSysMemStateFree)
      return ::testing::AssertionFailure() << "listed block " << hex(b) << " is not free";
    if (b->freeHigher != higher)
      return ::testing::AssertionFailure() << "listed block " << hex(b) << " links back to " << hex(b->freeHigher);
    if (higher != nullptr && !(b < higher))
      return ::testing::AssertionFailure() << "free list not in descending order at " << hex(b);
    higher = b;
  }
  if (listed != freeBlocks)
    return ::testing::AssertionFailure() << "free list holds " << listed << " of " << freeBlocks << " free blocks";
  if (a.freeLowest != higher)
    return ::testing::AssertionFailure() << "freeLowest " << hex(a.freeLowest) << " is not the last listed block " << hex(higher);
  return ::testing::AssertionSuccess();
}

} // namespace

int64_t sysTestAreaSize(int area) { return area >= 0 && area < kSysMemAreaCount ? kTestSizes[area] : 0; }

::testing::AssertionResult sysMemCheckArea(int area) {
  if (area < 0 || area >= kSysMemAreaCount)
    return ::testing::AssertionFailure() << "no area " << area;
  sysMemLockArea(area);
  ::testing::AssertionResult result = checkLocked(sysMemAreaTable()[area]);
  sysMemUnlockArea(area);
  return result;
}
