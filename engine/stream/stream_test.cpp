#include "engine/stream/stream.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace Radad::PSerialization {
namespace {

// A file with bytes 0, 1, 2, ... in a private temporary folder.
class StreamFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/stream_testXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    m_path = m_dir + "/data.bin";
    FILE* f = std::fopen(m_path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 300; ++i)
      std::fputc(i & 0xFF, f);
    std::fclose(f);
  }
  void TearDown() override {
    std::remove(m_path.c_str());
    rmdir(m_dir.c_str());
  }
  std::string m_dir;
  std::string m_path;
};

TEST_F(StreamFileTest, OpenReportsResultCodes) {
  PStreamReaderFile unopened;
  EXPECT_EQ(unopened.openResult(), kResultNotOpen);
  EXPECT_FALSE(unopened.isOpen());

  PStreamReaderFile missing((m_dir + "/none.bin").c_str());
  EXPECT_EQ(missing.openResult(), kResultCannotOpen);
  EXPECT_FALSE(missing.isOpen());

  PStreamReaderFile folder(m_dir.c_str());
  EXPECT_EQ(folder.openResult(), kResultCannotOpen);

  PStreamReaderFile null;
  EXPECT_FALSE(null.open(nullptr));
  EXPECT_EQ(null.openResult(), kResultNullArgument);

  PStreamReaderFile good(m_path.c_str());
  EXPECT_EQ(good.openResult(), kResultOk);
  EXPECT_TRUE(good.isOpen());
  EXPECT_TRUE(good.fileSizeKnown());
  EXPECT_EQ(good.fileSize(), 300);
  EXPECT_EQ(good.size(), 300);
  EXPECT_STREQ(good.name(), m_path.c_str());
}

TEST_F(StreamFileTest, ReadsSkipsAndStopsAtTheEnd) {
  PStreamReaderFile s(m_path.c_str());
  std::vector<unsigned char> buf(400, 0xEE);
  EXPECT_EQ(s.read(buf.data(), 10), 10);
  EXPECT_EQ(buf[9], 9);
  EXPECT_EQ(s.skip(90), 90);
  EXPECT_EQ(s.read(buf.data(), 400), 200); // only what is left
  EXPECT_EQ(buf[0], 100);
  EXPECT_EQ(buf[199], (299 & 0xFF));
  EXPECT_EQ(buf[200], 0xEE);
  EXPECT_EQ(s.read(buf.data(), 1), 0);
  EXPECT_EQ(s.read(nullptr, 1), 0);
}

TEST_F(StreamFileTest, CloseAndReopen) {
  PStreamReaderFile s(m_path.c_str());
  unsigned char b = 0;
  s.skip(50);
  s.setPosition(50);
  EXPECT_TRUE(s.reopen());
  EXPECT_EQ(s.position(), 0);
  EXPECT_EQ(s.read(&b, 1), 1);
  EXPECT_EQ(b, 0); // back at the start of the file
  EXPECT_TRUE(s.close());
  EXPECT_FALSE(s.close());
  EXPECT_FALSE(s.isOpen());
  EXPECT_EQ(s.read(&b, 1), 0);
  EXPECT_EQ(s.skip(1), 0);
}

} // namespace
} // namespace Radad::PSerialization
