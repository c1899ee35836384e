#include "engine/stream/stream_read_all.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "engine/stream/stream.h"
#include "engine/stream/stream_reader_memory.h"

namespace Radad::PSerialization {
namespace {

// A memory reader that hides its size and hands out at most 700 bytes per
// read, like a pipe, so the piecewise path has to join short reads.
class UnsizedReader : public PStreamReaderMemory {
public:
  UnsizedReader(const void* base, uint64_t size) : PStreamReaderMemory(base, size) { m_size = kStreamSizeUnknown; }
  int64_t read(void* buffer, int64_t count) override {
    return PStreamReaderMemory::read(buffer, count < 700 ? count : 700);
  }
};

std::vector<uint8_t> pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  return bytes;
}

TEST(StreamReadAll, ReadsTheRestWithKnownAndUnknownSizes) {
  // Sizes around the 2048-byte piece and the first buffer growth.
  for (size_t size : {size_t{0}, size_t{1}, size_t{2047}, size_t{2048}, size_t{9000}, size_t{40000}}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> bytes = pattern(size);
    const uint8_t dummy = 0;
    for (int sized = 0; sized < 2; ++sized) {
      SCOPED_TRACE(sized);
      const void* base = size != 0 ? static_cast<const void*>(bytes.data()) : &dummy;
      PStreamReaderMemory known(base, size != 0 ? size : 1);
      UnsizedReader unknown(base, size != 0 ? size : 1);
      PStreamReader& stream = sized != 0 ? static_cast<PStreamReader&>(known) : unknown;
      const int64_t start = size != 0 ? 0 : 1;  // an empty rest: start at the end of a 1-byte image
      stream.setPosition(start);
      int64_t length = -1;
      std::unique_ptr<uint8_t[]> all = readAll(stream, &length);
      ASSERT_NE(all, nullptr);
      ASSERT_EQ(length, static_cast<int64_t>(size) + 1);
      EXPECT_EQ(all[size], 0);
      EXPECT_TRUE(size == 0 || std::memcmp(all.get(), bytes.data(), size) == 0);
      EXPECT_EQ(stream.position(), start + static_cast<int64_t>(size));
    }
  }
}

TEST(StreamReadAll, StartsAtThePositionAndRefusesClosedStreams) {
  const std::vector<uint8_t> bytes = pattern(100);
  PStreamReaderMemory stream(bytes.data(), bytes.size());
  stream.setPosition(60);
  int64_t length = 0;
  std::unique_ptr<uint8_t[]> rest = readAll(stream, &length);
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(length, 41);
  EXPECT_EQ(rest[0], bytes[60]);
  // A position beyond the size gives an empty text rather than a huge read.
  stream.setPosition(500);
  rest = readAll(stream, &length);
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(length, 1);
  EXPECT_EQ(rest[0], 0);

  PStreamReaderMemory closed;
  length = 5;
  EXPECT_EQ(readAll(closed, &length), nullptr);
  EXPECT_EQ(length, 0);
}

TEST(StreamReadAll, ReadAllIntoAFileReader) {
  char dir[] = "/tmp/stream_read_allXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/data.bin";
  const std::vector<uint8_t> bytes = pattern(5000);
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);

  PStreamReaderFile stream(path.c_str());
  std::vector<uint8_t> out = {9, 9};
  ASSERT_EQ(readAllInto(stream, out), kResultOk);
  ASSERT_EQ(out.size(), bytes.size() + 1);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.begin()));
  EXPECT_EQ(out.back(), 0);

  PStreamReaderFile closed;
  EXPECT_EQ(readAllInto(closed, out), kResultNotOpen);
  EXPECT_TRUE(out.empty());
  std::remove(path.c_str());
  rmdir(dir);
}

} // namespace
} // namespace Radad::PSerialization
