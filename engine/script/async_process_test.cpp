#include "engine/script/async_process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/reflection/reflection_test_fixtures.h"
#include "engine/script/scheduler.h"

namespace Radad::PScripting {
namespace {

PAsyncProcessBufferBlock* blockOf(void* data) {
  return reinterpret_cast<PAsyncProcessBufferBlock*>(static_cast<uint8_t*>(data) - sizeof(PAsyncProcessHeader)) - 1;
}

class AsyncProcessTest : public ::testing::Test {
protected:
  void SetUp() override {
    Fixtures::initializeTestRegistry();
    m_saved = PScheduler::frameCounter();
  }
  void TearDown() override { PScheduler::setFrameCounter(m_saved); }
  uint32_t m_saved = 0;
};

TEST_F(AsyncProcessTest, StampsKeepBlocksBusyThroughTheNextUpdate) {
  struct Case {
    uint32_t frame;
    uint32_t stamp;
  } cases[] = {{41, 42}, {UINT32_MAX, 1}, {UINT32_MAX - 1, UINT32_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    PAsyncProcessBuffer buffer;
    ASSERT_EQ(0u, buffer.setStorage(1024));
    PScheduler::setFrameCounter(c.frame);
    void* data = allocateAsyncProcess(buffer, 24);
    ASSERT_NE(nullptr, data);
    const PAsyncProcessBufferBlock* block = blockOf(data);
    EXPECT_EQ(c.stamp, block->m_stamp);
    EXPECT_EQ(24u + sizeof(PAsyncProcessHeader), block->m_size);
    const auto* header = static_cast<const uint8_t*>(data) - sizeof(PAsyncProcessHeader);
    for (size_t i = 0; i < sizeof(PAsyncProcessHeader); ++i) {
      ASSERT_EQ(0, header[i]);
    }
    EXPECT_TRUE(isStampBusy(block->m_stamp, c.frame));       // frame F
    EXPECT_TRUE(isStampBusy(block->m_stamp, c.stamp));       // the update to F + 1
    EXPECT_FALSE(isStampBusy(block->m_stamp, c.stamp + 1 == 0 ? 1 : c.stamp + 1));  // F + 2
  }
}

TEST_F(AsyncProcessTest, RingRefusesOversizeWrapsWithAFillerAndRetiresExpiredBlocks) {
  PAsyncProcessBuffer buffer;
  EXPECT_EQ(nullptr, buffer.makeSpace(16));  // no storage
  ASSERT_EQ(0u, buffer.setStorage(256));
  EXPECT_EQ(nullptr, buffer.makeSpace(240));  // 240 + 16 is not below 256
  PScheduler::setFrameCounter(10);
  // Three 80-byte blocks (64 data) fill 240 bytes; the fourth needs the start.
  PAsyncProcessBufferBlock* blocks[3];
  for (auto& b : blocks) {
    b = buffer.makeSpace(64);
    ASSERT_NE(nullptr, b);
    b->m_stamp = 11;
  }
  EXPECT_EQ(nullptr, buffer.makeSpace(64));  // the oldest is busy
  PScheduler::setFrameCounter(12);           // every stamp expired
  PAsyncProcessBufferBlock* wrapped = buffer.makeSpace(64);
  ASSERT_NE(nullptr, wrapped);
  EXPECT_EQ(buffer.storageStart(), reinterpret_cast<uint8_t*>(wrapped));
  // The 16-byte tail became a filler leading to the start.
  auto* filler = reinterpret_cast<PAsyncProcessBufferBlock*>(buffer.storageStart() + 240);
  EXPECT_EQ(16u, filler->m_size);
  EXPECT_EQ(0u, filler->m_stamp);
  EXPECT_EQ(reinterpret_cast<PAsyncProcessBufferBlock*>(buffer.storageStart()), filler->m_next);
}

PResult answer(PAsyncProcessHeader& header) {
  static std::atomic<int> calls{0};
  header.m_resultObject = &calls;
  calls.fetch_add(1);
  return kResultOk;
}

TEST_F(AsyncProcessTest, GetAsyncResultProcessesAHeaderOnceAcrossThreads) {
  for (int round = 0; round < 50; ++round) {
    PAsyncProcessHeader header{};
    header.m_process = answer;
    std::atomic<int> seen{0};
    auto collect = [&] {
      if (header.getAsyncResult().m_base != nullptr) {
        seen.fetch_add(1);
      }
    };
    std::thread other(collect);
    collect();
    other.join();
    EXPECT_EQ(2, seen.load());
    EXPECT_EQ(PAsyncProcessHeader::kDone, header.m_state.load());
    auto* calls = static_cast<std::atomic<int>*>(header.m_resultObject);
    const int before = calls->load();
    header.getAsyncResult();  // processed already: not called again
    EXPECT_EQ(before, calls->load());
  }
}

TEST_F(AsyncProcessTest, SchedulerUpdateProcessesRegisteredBatches) {
  PScheduler scheduler;
  PAsyncProcessBuffer& buffer = scheduler.asyncProcessBuffer();
  PAsyncProcessHeader first{};
  PAsyncProcessHeader done{};
  first.m_process = answer;
  done.m_state = PAsyncProcessHeader::kDone;
  done.m_process = [](PAsyncProcessHeader&) -> PResult { return 9; };
  buffer.appendHeader(first);
  buffer.appendHeader(done);
  buffer.registerBatch(buffer);
  EXPECT_EQ(0u, scheduler.update());
  EXPECT_EQ(PAsyncProcessHeader::kDone, first.m_state.load());
  EXPECT_NE(nullptr, first.m_resultObject);
  EXPECT_EQ(nullptr, buffer.firstHeader());  // emptied after processing
  buffer.unregisterBatch(buffer);
}

} // namespace
} // namespace Radad::PScripting
