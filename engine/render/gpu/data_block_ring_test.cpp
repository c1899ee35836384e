// The ring of CPU buffers of dynamic data blocks (built with the renderer).
#include "engine/render/data_block.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "engine/core/tty.h"
#include "platform/os/os.h"

namespace Radad::PGeometry {
namespace {

struct TtyCapture : PTTYCallback {
  std::string text;
  uint32_t lastLevel = 99;
  TtyCapture() { ttySetCallback(this); }
  ~TtyCapture() override { ttySetCallback(nullptr); }
  int32_t print(uint32_t level, const char* message) override {
    text += message;
    lastLevel = level;
    return 0;
  }
  bool isLevelEnabled(uint32_t) override { return true; }
};

TEST(DataBlockRingTest, MapNextRotatesThroughTheRingAndUnmapMakesCurrent) {
  PDataBlock block;
  block.m_byteSize = 64;
  block.m_ringSize = 3;
  uint8_t* cursor = nullptr;
  const uint8_t* first = nullptr;
  for (uint32_t round = 0; round < 4; ++round) {
    ASSERT_EQ(block.mapNext(&cursor), 0u) << round;
    ASSERT_NE(cursor, nullptr);
    if (round == 0)
      first = cursor;
    const uint32_t index = round % 3;
    EXPECT_EQ(cursor, block.m_ring.buffer(index));
    uint8_t* second = nullptr;
    EXPECT_EQ(block.map(index, &second), 9u);  // one mapping at a time
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(block.unmap((index + 1) % 3), 1u);
    cursor[63] = static_cast<uint8_t>(round);
    EXPECT_EQ(block.unmap(index), 0u);
    EXPECT_EQ(block.m_ring.current(), index);
  }
  EXPECT_EQ(first[63], 3u);  // round 3 wrote buffer 0 again
  EXPECT_TRUE(block.isBound());
  EXPECT_EQ(block.bufferCount(), 3u);
  EXPECT_EQ(block.map(3, &cursor), 1u);
  EXPECT_EQ(block.map(0, nullptr), 1u);
  block.unbind();
  EXPECT_FALSE(block.isBound());
  EXPECT_EQ(block.bufferCount(), 0u);
  EXPECT_EQ(block.map(0, &cursor), 9u);
}

TEST(DataBlockRingTest, ZeroSizedBlockSaysSoAndMapsNothing) {
  TtyCapture capture;
  PDataBlock block;
  block.m_ringSize = 2;
  uint8_t* cursor = reinterpret_cast<uint8_t*>(&block);
  EXPECT_EQ(block.mapNext(&cursor), 9u);
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(capture.lastLevel, 1u);
  EXPECT_NE(capture.text.find("Binding 0-sized data block has no effect. No D3D11 buffers were created."),
            std::string::npos);
  EXPECT_FALSE(block.isBound());
}

// A buffer still read by queued commands is not handed out again until the
// render thread lets it go.
TEST(DataBlockRingTest, MapNextWaitsWhileTheNextBufferIsInFlight) {
  PIndexDataBlock block;
  block.m_byteSize = 32;
  block.m_ringSize = 2;
  uint8_t* cursor = nullptr;
  ASSERT_EQ(block.mapNext(&cursor), 0u);
  ASSERT_EQ(block.unmap(0), 0u);
  block.m_ring.addUse(1);
  EXPECT_EQ(*block.m_ring.inFlightCount(1), 1);
  std::atomic<bool> mapped{false};
  std::thread producer([&] {
    uint8_t* next = nullptr;
    EXPECT_EQ(block.mapNext(&next), 0u);
    EXPECT_EQ(next, block.m_ring.buffer(1));
    mapped = true;
  });
  Platform::Os::sleepMs(20);
  EXPECT_FALSE(mapped);
  block.m_ring.releaseUse(1);
  producer.join();
  EXPECT_TRUE(mapped);
  EXPECT_EQ(block.unmap(1), 0u);
  EXPECT_EQ(block.m_indexType, 12u);
}

TEST(DataBlockRingTest, StaticBlocksKeepOneBufferAndNoRing) {
  PDataBlock block;
  block.m_byteSize = 48;
  ASSERT_EQ(block.createBuffers(nullptr), 0u);
  EXPECT_EQ(block.bufferCount(), 1u);
  EXPECT_FALSE(block.m_ring.exists());
  uint8_t* cursor = nullptr;
  EXPECT_EQ(block.mapNext(&cursor), 9u);
  EXPECT_EQ(*block.getBufferInFlightCount(0), 0);
  PBufferRing ring;
  EXPECT_EQ(ring.create(0, 16), 5u);
  EXPECT_EQ(ring.create(9, 16), 5u);
  EXPECT_EQ(ring.create(2, 0), 5u);
}

} // namespace
} // namespace Radad::PGeometry
