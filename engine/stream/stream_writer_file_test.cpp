#include "engine/stream/stream_writer_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace Radad::PSerialization {
namespace {

class StreamWriterFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/stream_writer_testXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    m_path = m_dir + "/out.bin";
  }
  void TearDown() override {
    std::remove(m_path.c_str());
    rmdir(m_dir.c_str());
  }
  void writeRaw(const std::string& text) {
    FILE* f = std::fopen(m_path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  std::string contents() const {
    std::string text;
    FILE* f = std::fopen(m_path.c_str(), "rb");
    if (f == nullptr)
      return "<missing>";
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f))
      text.push_back(static_cast<char>(c));
    std::fclose(f);
    return text;
  }
  std::string m_dir;
  std::string m_path;
};

TEST_F(StreamWriterFileTest, CreatesWritesAndCutsAtClose) {
  {
    PStreamWriterFile w(m_path.c_str());
    EXPECT_EQ(w.openResult(), kResultOk);
    EXPECT_TRUE(w.isOpen());
    EXPECT_STREQ(w.name(), m_path.c_str());
    EXPECT_TRUE(w.write("hello ", 6));
    EXPECT_TRUE(w.write("world", 5));
    EXPECT_TRUE(w.write(nullptr, 0));
    EXPECT_FALSE(w.write(nullptr, 3));
    EXPECT_FALSE(w.write("x", -1));
  } // the destructor closes
  EXPECT_EQ(contents(), "hello world");

  // Opening keeps the old bytes until close cuts the file where writing ended.
  PStreamWriterFile w(m_path.c_str());
  EXPECT_EQ(contents(), "hello world");
  EXPECT_TRUE(w.write("HEL", 3));
  EXPECT_TRUE(w.close());
  EXPECT_FALSE(w.close());
  EXPECT_FALSE(w.isOpen());
  EXPECT_FALSE(w.write("x", 1));
  EXPECT_EQ(contents(), "HEL");

  // Reopen starts again at the beginning; closing without writing empties the file.
  EXPECT_TRUE(w.reopen());
  EXPECT_TRUE(w.close());
  EXPECT_EQ(contents(), "");
}

TEST_F(StreamWriterFileTest, OpenResults) {
  PStreamWriterFile unopened;
  EXPECT_EQ(unopened.openResult(), kResultNotOpen);
  EXPECT_FALSE(unopened.isOpen());

  PStreamWriterFile null;
  EXPECT_FALSE(null.open(nullptr));
  EXPECT_EQ(null.openResult(), kResultNullArgument);

  // A folder that does not exist, and a folder itself: cannot be opened at all.
  PStreamWriterFile missing((m_dir + "/none/out.bin").c_str());
  EXPECT_EQ(missing.openResult(), kResultCannotOpen);
  PStreamWriterFile folder(m_dir.c_str());
  EXPECT_EQ(folder.openResult(), kResultCannotOpen);

  // An existing file that can be read but not written.
  writeRaw("keep");
  ASSERT_EQ(chmod(m_path.c_str(), 0444), 0);
  if (access(m_path.c_str(), W_OK) == 0)
    GTEST_SKIP() << "running with rights that ignore file modes";
  PStreamWriterFile readOnly(m_path.c_str());
  EXPECT_EQ(readOnly.openResult(), kResultCannotWrite);
  EXPECT_FALSE(readOnly.isOpen());
  EXPECT_EQ(contents(), "keep");
  chmod(m_path.c_str(), 0644);
}

TEST_F(StreamWriterFileTest, OpenStreamFileForReadingTakesTheSize) {
  PFileRecord file;
  EXPECT_EQ(openStreamFile(file, nullptr, true), kResultNullArgument);
  EXPECT_EQ(openStreamFile(file, m_path.c_str(), true), kResultCannotOpen);  // not there yet
  EXPECT_EQ(file.m_handle, -1);
  EXPECT_EQ(openStreamFile(file, m_dir.c_str(), true), kResultCannotOpen);   // a folder
  writeRaw("12345");
  ASSERT_EQ(openStreamFile(file, m_path.c_str(), true), kResultOk);
  EXPECT_TRUE(file.m_fileSizeKnown);
  EXPECT_EQ(file.m_fileSize, 5);
  EXPECT_GE(file.m_handle, 0);
  close(static_cast<int>(file.m_handle));

  // Opening for writing keeps the contents.
  ASSERT_EQ(openStreamFile(file, m_path.c_str(), false), kResultOk);
  EXPECT_FALSE(file.m_fileSizeKnown);
  close(static_cast<int>(file.m_handle));
  EXPECT_EQ(contents(), "12345");
}

} // namespace
} // namespace Radad::PSerialization
