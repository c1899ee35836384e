// The AI objects a character owns: the AI unit's point list and the
// recording preset flow buffer, and the character's teardown of both.
#include <memory>
#include <new>

#include <gtest/gtest.h>

#include "game/battle/blt_services.h"
#include "game/character/chr_ai_objects.h"
#include "game/character/chr_base.h"
#include "game/character/testsupport/test_chr.h"
#include "system/memory/heap.h"
#include "system/testsupport/alloc_counter.h"

namespace {

AI_TRACE_POINT pointAt(float x, int32_t follower) {
  AI_TRACE_POINT p;
  p.position[0] = x;
  p.follower = follower;
  return p;
}

TEST(ChrAiTracer, PointsKeepTheirOrderAcrossGrowthAndResetReleasesThem) {
  sysTestAllocCounter counter;
  CAiTracer tracer(true);
  CChrBase* cell = nullptr;
  tracer.setup(ChrHandle{&cell, {5}});
  tracer.targetHandle = ChrHandle{&cell, {9}};
  tracer.mode = CAiTracer::kModeTracing;
  for (int32_t i = 0; i < 40; ++i)
    ASSERT_EQ(tracer.pushTracePoint(pointAt(static_cast<float>(i), i % 3)), i);
  EXPECT_EQ(tracer.getPointCount(), 40);
  for (int32_t i : {0, 15, 16, 31, 32, 39}) {
    ASSERT_NE(tracer.getPoint(i), nullptr) << i;
    EXPECT_EQ(tracer.getPoint(i)->position[0], static_cast<float>(i)) << i;
    EXPECT_EQ(tracer.getPoint(i)->follower, i % 3) << i;
  }
  EXPECT_EQ(tracer.getPoint(40), nullptr);
  EXPECT_EQ(tracer.getPoint(-1), nullptr);
  EXPECT_GE(counter.heapAllocations(), 3);  // 16, 32, 64 points

  tracer.reset();
  EXPECT_EQ(counter.heapFrees(), counter.heapAllocations());
  EXPECT_FALSE(tracer.hasPointBuffer());
  EXPECT_EQ(tracer.getPointCount(), 0);
  EXPECT_TRUE(tracer.targetHandle.isEmpty());
  EXPECT_EQ(tracer.mode, CAiTracer::kModeIdle);
  EXPECT_EQ(tracer.selfHandle.serial.value, 5);  // the owner's handle stays
  // The list grows again after a reset.
  EXPECT_EQ(tracer.pushTracePoint(pointAt(1.0f, 0)), 0);
}

TEST(ChrAiFlowBuffer, AllocateBuildsEveryNodeAndItsLinesAndReleaseFreesBoth) {
  struct Case {
    int32_t lines;
    bool ok;
    int64_t blocks;
  };
  for (const Case& c : {Case{0, true, 1}, Case{1, true, 2}, Case{64, true, 2}, Case{-1, false, 0}}) {
    sysTestAllocCounter counter;
    CChrTrPresetFlowBuf buffer;
    EXPECT_EQ(buffer.allocate(c.lines), c.ok) << c.lines;
    EXPECT_EQ(counter.heapAllocations(), c.blocks) << c.lines;
    EXPECT_EQ(buffer.isAllocated(), c.ok) << c.lines;
    if (c.ok) {
      EXPECT_EQ(buffer.nodeCount, 32);
      EXPECT_EQ(buffer.lineCount, c.lines);
      EXPECT_EQ(buffer.nodes[31].id, -1);
      EXPECT_EQ(buffer.nodes[31].firstLine, -1);
      if (c.lines > 0) {
        EXPECT_EQ(buffer.lines[c.lines - 1].to, -1);
      }
    }
    // A second allocation frees the first pair before it builds the next.
    if (c.ok) {
      ASSERT_TRUE(buffer.allocate(2));
      EXPECT_EQ(counter.heapFrees(), c.blocks);
    }
    buffer.release();
    EXPECT_EQ(counter.heapFrees(), counter.heapAllocations()) << c.lines;
    EXPECT_FALSE(buffer.isAllocated());
    EXPECT_EQ(buffer.nodeCount, 0);
    buffer.release();  // twice is harmless
  }
}

// An AI unit that counts its teardowns and its destruction.
class CCountingTracer : public CAiTracer {
public:
  CCountingTracer(int32_t* teardowns, int32_t* destroyed)
      : CAiTracer(false), teardowns(teardowns), destroyed(destroyed) {}
  ~CCountingTracer() override { ++*destroyed; }
  void teardown() override {
    ++*teardowns;
    CAiTracer::teardown();
  }
  int32_t* teardowns;
  int32_t* destroyed;
};

TEST(ChrAiObjects, TheCharacterFreesItsFlowBufferAndTearsItsAiUnitDown) {
  CChrBase* cell = nullptr;
  auto chr = std::make_unique<CTestChr>(&cell, 1u << 16);
  CChrBase* plainCell = nullptr;
  auto plain = std::make_unique<CTestChr>(&plainCell, 2u << 16);
  EXPECT_EQ(chr->trFlowBuffer, nullptr);
  EXPECT_EQ(chr->aiUnit, nullptr);

  sysTestAllocCounter counter;
  CChrTrPresetFlowBuf* buffer = chr->getTrPresetFlowBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_TRUE(buffer->isAllocated());
  EXPECT_EQ(buffer->nodeCount, 32);
  EXPECT_EQ(chr->getTrPresetFlowBuffer(), buffer);  // made once

  // Releasing frees the tables; the buffer object stays with the character.
  chr->releaseAiFlowBuffer();
  EXPECT_FALSE(buffer->isAllocated());
  EXPECT_EQ(chr->getTrPresetFlowBuffer(), buffer);
  ASSERT_TRUE(buffer->allocate(8));

  int32_t teardowns = 0, destroyed = 0;
  // The unit lives in heap area 5, as the main update makes it.
  void* block = sysMemAlloc(sizeof(CCountingTracer), 16, 5, 0);
  ASSERT_NE(block, nullptr);
  chr->aiUnit = new (block) CCountingTracer(&teardowns, &destroyed);
  chr->aiUnit->pushTracePoint(pointAt(2.0f, 0));
  const int64_t allocations = counter.heapAllocations();
  chr.reset();
  EXPECT_EQ(teardowns, 1);
  EXPECT_EQ(destroyed, 1);
  // Beyond what a character without them frees, exactly the AI blocks go.
  const int64_t freedWith = counter.heapFrees();
  plain.reset();
  const int64_t freedPlain = counter.heapFrees() - freedWith;
  EXPECT_EQ(freedWith - freedPlain, allocations);
}

TEST(ChrAiObjects, ACharacterWithoutThemIsDestroyedCleanly) {
  CChrBase* cell = nullptr;
  auto chr = std::make_unique<CTestChr>(&cell, 1u << 16);
  chr->releaseAiFlowBuffer();  // nothing made yet
  EXPECT_EQ(chr->trFlowBuffer, nullptr);
  chr.reset();
  EXPECT_EQ(cell, nullptr);
}

} // namespace
