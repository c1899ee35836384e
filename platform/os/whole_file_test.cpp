#include "platform/os/whole_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace Os = Platform::Os;
using Os::ReadFileResult;

class WholeFile : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/whole_file_testXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
  }
  std::string write(const char* name, const std::vector<uint8_t>& bytes) {
    const std::string path = m_folder + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
      if (!bytes.empty()) {
        EXPECT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), f));
      }
      std::fclose(f);
    }
    return path;
  }
  std::string m_folder;
};

std::vector<uint8_t> pattern(size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  }
  return bytes;
}

TEST_F(WholeFile, ReadsRegularFilesWithinTheLimitAndRefusesTheRest) {
  const std::vector<uint8_t> normal = pattern(200000);  // several reads
  const std::string normalPath = write("normal.bin", normal);
  const std::string emptyPath = write("empty.bin", {});
  const std::string pipePath = m_folder + "/pipe";
  ASSERT_EQ(0, mkfifo(pipePath.c_str(), 0600));
  struct Case {
    std::string path;
    uint64_t limit;
    ReadFileResult result;
    const std::vector<uint8_t>* expected;  // for Ok
    const char* messagePart;               // for failures
  };
  const std::vector<uint8_t> none;
  const Case cases[] = {
      {normalPath, 1 << 20, ReadFileResult::Ok, &normal, nullptr},
      {normalPath, normal.size(), ReadFileResult::Ok, &normal, nullptr},  // exactly the limit
      {emptyPath, 16, ReadFileResult::Ok, &none, nullptr},
      {emptyPath, 0, ReadFileResult::Ok, &none, nullptr},
      {normalPath, normal.size() - 1, ReadFileResult::TooLarge, nullptr, "is larger than the limit of 199999 bytes"},
      {m_folder, 1 << 20, ReadFileResult::NotRegularFile, nullptr, "is not a regular file"},
      {"/dev/zero", 1 << 20, ReadFileResult::NotRegularFile, nullptr, "is not a regular file"},
      {pipePath, 1 << 20, ReadFileResult::NotRegularFile, nullptr, "is not a regular file"},
      {m_folder + "/missing.bin", 1 << 20, ReadFileResult::CannotOpen, nullptr, "cannot be opened"},
      // Files of /proc report size 0: the limit holds for what the reads give.
      {"/proc/self/status", 8, ReadFileResult::TooLarge, nullptr, "is larger than the limit of 8 bytes"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = {1, 2, 3};
    std::string message;
    EXPECT_EQ(c.result, Os::readWholeFile(c.path.c_str(), c.limit, &bytes, &message)) << c.path;
    if (c.result == ReadFileResult::Ok) {
      EXPECT_EQ(*c.expected, bytes) << c.path;
      EXPECT_EQ("", message) << c.path;
    } else {
      EXPECT_TRUE(bytes.empty()) << c.path;
      EXPECT_NE(std::string::npos, message.find("'" + c.path + "' " + c.messagePart)) << c.path << ": " << message;
    }
  }
}

TEST_F(WholeFile, MessageIsOptional) {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(ReadFileResult::NotRegularFile, Os::readWholeFile("/dev/zero", 1024, &bytes, nullptr));
  EXPECT_EQ(ReadFileResult::CannotOpen, Os::readWholeFile(nullptr, 1024, &bytes, nullptr));
}

} // namespace
