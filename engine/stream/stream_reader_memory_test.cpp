#include "engine/stream/stream_reader_memory.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace Radad::PSerialization {
namespace {

TEST(StreamReaderMemoryTest, ReadsWithinTheImageOnly) {
  const uint8_t image[5] = {1, 2, 3, 4, 5};
  PStreamReaderMemory stream(image, sizeof image);
  ASSERT_TRUE(stream.isOpen());
  EXPECT_EQ(kResultOk, stream.openResult());
  EXPECT_EQ(5, stream.size());
  uint8_t out[8] = {};
  EXPECT_EQ(3, stream.read(out, 3));
  stream.setPosition(3);
  EXPECT_EQ(2, stream.read(out, 8));  // only what is left
  EXPECT_EQ(4, out[0]);
  EXPECT_EQ(5, out[1]);
  stream.setPosition(5);
  EXPECT_EQ(0, stream.read(out, 1));
  EXPECT_EQ(0, stream.skip(1));
  stream.setPosition(2);
  EXPECT_EQ(3, stream.skip(3));
  EXPECT_EQ(0, stream.skip(4));
  EXPECT_EQ(0, stream.skip(-1));
}

TEST(StreamReaderMemoryTest, OpensByNameNeverAndForgetsTheImageOnClose) {
  const uint8_t image[2] = {7, 8};
  PStreamReaderMemory stream(image, sizeof image);
  EXPECT_FALSE(stream.open("anything"));
  stream.setPosition(2);
  EXPECT_TRUE(stream.reopen());
  EXPECT_EQ(0, stream.position());
  EXPECT_TRUE(stream.close());
  EXPECT_FALSE(stream.isOpen());
  EXPECT_EQ(kResultNotOpen, stream.openResult());
  uint8_t out = 0;
  EXPECT_EQ(0, stream.read(&out, 1));
  EXPECT_FALSE(stream.close());
  EXPECT_FALSE(stream.reopen());

  PStreamReaderMemory empty(nullptr, 4);
  EXPECT_FALSE(empty.isOpen());
}

} // namespace
} // namespace Radad::PSerialization
