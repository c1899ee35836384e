// Frame slices: once per cycle, at the counter passing the offset, offsets of
// a cycle or more wrapping round.
#include "game/battle/frame_slice.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The counters of one cycle starting at first for which the slice is due at step 1.
std::vector<uint32_t> dueCounters(int32_t bits, int32_t offset, uint32_t first = 0) {
  std::vector<uint32_t> out;
  const uint32_t cycle = (1u << bits) - 1u;
  for (uint32_t c = first; c < first + cycle; ++c)
    if (isFrameSliceDueAt(c, 1.0f, bits, offset))
      out.push_back(c);
  return out;
}

TEST(FrameSlice, DueOncePerCycleAtTheOffset) {
  struct Case {
    int32_t bits;
    int32_t offset;
    uint32_t due; // the one counter of 0 .. cycle-1
  };
  const Case cases[] = {
      {7, 0, 0},    {7, 4, 4},     {7, 124, 124}, {7, 126, 126},
      {7, 127, 0},  // a whole cycle wraps to 0
      {7, 188, 61}, // 4 x (31 + 16): 188 - 127
      {7, 39, 39},  // 31 + 8
      {7, 47, 47},  // 31 + 16
      {6, 62, 62},  {6, 63, 0},    {6, 64, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "bits " << c.bits << " offset " << c.offset);
    EXPECT_EQ(dueCounters(c.bits, c.offset), std::vector<uint32_t>{c.due});
    // The next cycle has it at the same phase.
    const uint32_t cycle = (1u << c.bits) - 1u;
    EXPECT_EQ(dueCounters(c.bits, c.offset, cycle), std::vector<uint32_t>{c.due + cycle});
  }
}

TEST(FrameSlice, ALongFrameStepCoversTheTicksItSkips) {
  // A frame of 3 ticks that ends at counter 126 went through 124, 125, 126.
  for (uint32_t counter : {124u, 125u, 126u})
    EXPECT_TRUE(isFrameSliceDueAt(counter, 3.0f, 7, 124)) << counter;
  EXPECT_FALSE(isFrameSliceDueAt(123, 3.0f, 7, 124));
  EXPECT_FALSE(isFrameSliceDueAt(127, 3.0f, 7, 124));
  // A step of 0 (a paused frame) is never due.
  EXPECT_FALSE(isFrameSliceDueAt(124, 0.0f, 7, 124));
}

TEST(FrameSlice, OutOfRangeBitsAreNeverDue) {
  for (int32_t bits : {0, -1, 32, 40})
    EXPECT_FALSE(isFrameSliceDueAt(0, 1.0f, bits, 0)) << bits;
  EXPECT_TRUE(isFrameSliceDueAt(5, 1.0f, 1, 3)) << "a one-tick cycle is due every frame";
}

uint32_t g_counter = 0;
uint32_t counter() { return g_counter; }

TEST(FrameSlice, ReadsTheInstalledCounter) {
  setFrameCounterSource(&counter);
  g_counter = 127 + 61;
  EXPECT_TRUE(isFrameSliceDue(7, 188));
  g_counter = 127 + 60;
  EXPECT_FALSE(isFrameSliceDue(7, 188));
  setFrameCounterSource(nullptr);
  EXPECT_EQ(gameFrameCounter(), 0u);
}

} // namespace
