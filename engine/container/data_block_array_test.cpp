#include "engine/container/data_block_array.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "engine/container/element_ops.h"
#include "engine/render/data_block.h"
#include "engine/renderer/render_thread.h"
#include "platform/os/os.h"
#include "system/memory/heap.h"

namespace Radad {
namespace {

std::size_t freeBytes() { return sysMemGetFreeTotal(sysMemGetCurrentArea()); }

void storeCount(int32_t* count, int32_t value) { std::atomic_ref<int32_t>(*count).store(value, std::memory_order_release); }

// Stands in for the renderer's data block: two buffers with in-flight counts.
struct FakeBlock {
  static inline std::atomic<int32_t> destroyed{0};
  static inline std::atomic<int32_t> unbound{0};
  static inline std::atomic<int32_t> countsAsked{0};
  int32_t inFlight[2] = {0, 0};
  bool bound = false;

  uint32_t bufferCount() const { return 2; }
  int32_t* bufferInFlightCount(uint32_t index) {
    ++countsAsked;
    return &inFlight[index];
  }
  bool isBound() const { return bound; }
  void unbind() {
    bound = false;
    ++unbound;
  }
  ~FakeBlock() { ++destroyed; }
};

// Collects debug output written by any thread.
struct OutputCapture {
  std::mutex mutex;
  std::string text;
  std::atomic<bool> any{false};
  static void sink(const char* text, void* user) {
    auto* self = static_cast<OutputCapture*>(user);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->text += text;
    self->any = true;
  }
};

class DataBlockArrayTest : public ::testing::Test {
protected:
  void SetUp() override {
    FakeBlock::destroyed = 0;
    FakeBlock::unbound = 0;
    FakeBlock::countsAsked = 0;
  }
  void TearDown() override { PRendering::setRenderThreadId(0); }
};

TEST_F(DataBlockArrayTest, DestroyUnbindsBoundBlocksAndFreesStorage) {
  const std::size_t before = freeBytes();
  FakeBlock* blocks = allocateElements<FakeBlock>(3);
  ASSERT_NE(blocks, nullptr);
  defaultConstructElements(blocks, 3);
  blocks[1].bound = true;
  destroyDataBlockArray(blocks, 3);
  EXPECT_EQ(FakeBlock::destroyed, 3);
  EXPECT_EQ(FakeBlock::unbound, 1);
  EXPECT_EQ(FakeBlock::countsAsked, 6);
  EXPECT_EQ(freeBytes(), before);
  destroyDataBlockArray<FakeBlock>(nullptr, 3);
}

// The renderer's own block goes through the same destroy: buffers out of
// flight, a bound block unbound, storage freed.
TEST_F(DataBlockArrayTest, DestroysRendererDataBlocks) {
  const std::size_t before = freeBytes();
  PGeometry::PDataBlock* blocks = allocateElements<PGeometry::PDataBlock>(2);
  ASSERT_NE(blocks, nullptr);
  defaultConstructElements(blocks, 2);
  blocks[0].m_bufferCount = 2;
  blocks[0].m_bound = true;
  blocks[1].unbind();
  EXPECT_FALSE(blocks[1].isBound());
  destroyDataBlockArray(blocks, 2);
  EXPECT_EQ(freeBytes(), before);
}

// A forced in-flight count: the wait reports once past its bound and goes on
// waiting until the count drops; it never returns while the buffer is in flight.
TEST_F(DataBlockArrayTest, WaitReportsPastTheBoundAndKeepsWaiting) {
  OutputCapture capture;
  Platform::Os::ScopedDebugSink sinkGuard(&OutputCapture::sink, &capture);
  int32_t inFlight = 2;
  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    waitWhileBufferInFlight(&inFlight, 2);
    returned = true;
  });
  while (!capture.any) {
    Platform::Os::yieldThread();
  }
  EXPECT_FALSE(returned);
  storeCount(&inFlight, 1);
  EXPECT_FALSE(returned);
  storeCount(&inFlight, 0);
  waiter.join();
  EXPECT_TRUE(returned);
  std::lock_guard<std::mutex> lock(capture.mutex);
  EXPECT_NE(capture.text.find("still in flight"), std::string::npos) << capture.text;
}

TEST_F(DataBlockArrayTest, DestroyWaitsForBuffersInFlight) {
  FakeBlock* blocks = allocateElements<FakeBlock>(2);
  ASSERT_NE(blocks, nullptr);
  defaultConstructElements(blocks, 2);
  blocks[1].inFlight[1] = 1;
  std::thread destroyer([&] { destroyDataBlockArray(blocks, 2); });
  // The fourth count asked for is the one in flight.
  while (FakeBlock::countsAsked < 4) {
    Platform::Os::yieldThread();
  }
  EXPECT_LT(FakeBlock::destroyed, 2); // block 1 is still there
  storeCount(&blocks[1].inFlight[1], 0);
  destroyer.join();
  EXPECT_EQ(FakeBlock::destroyed, 2);
}

TEST_F(DataBlockArrayTest, RenderThreadWithNothingInFlightPassesAtOnce) {
  PRendering::setRenderThreadId(Platform::Os::currentThreadId());
  EXPECT_TRUE(PRendering::isRenderThread());
  int32_t idle = 0;
  int32_t negative = -1;
  waitWhileBufferInFlight(&idle);
  waitWhileBufferInFlight(&negative);
  waitWhileBufferInFlight(nullptr);
}

TEST_F(DataBlockArrayTest, RenderThreadWaitingForItselfAssertsInDebugBuilds) {
#ifdef NDEBUG
  GTEST_SKIP() << "checked in debug builds only";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        PRendering::setRenderThreadId(Platform::Os::currentThreadId());
        int32_t inFlight = 1;
        waitWhileBufferInFlight(&inFlight);
      },
      "render thread");
#endif
}

} // namespace
} // namespace Radad
