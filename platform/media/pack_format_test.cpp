#include "platform/media/pack_format.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace Platform::Media {
namespace {

std::vector<uint8_t> bytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr)
    return out;
  int c;
  while ((c = std::fgetc(f)) != EOF)
    out.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return out;
}

// Parses a pack image held in memory the way a binding does.
bool parseImage(const std::vector<uint8_t>& image, std::vector<PackEntry>* entries, std::string* error) {
  PackHeader h{};
  if (image.size() < sizeof h)
    return false;
  std::memcpy(&h, image.data(), sizeof h);
  if (!checkPackHeader(h, image.size(), error))
    return false;
  return parsePackTable(h, image.data() + h.tableOffset, image.size(), entries, error);
}

class PackFormatTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/pack_testXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    m_path = m_dir + "/a.cpk";
    std::string error;
    ASSERT_TRUE(writePack(m_path.c_str(),
                          {{"sys/one.bin", "", bytesOf("first")}, {"Two.BIN", "CRI_CFATTR:ENC", bytesOf("second!")}},
                          &error))
        << error;
    m_image = readFile(m_path);
  }
  void TearDown() override {
    std::remove(m_path.c_str());
    rmdir(m_dir.c_str());
  }
  // Overwrites a field of the image.
  template <typename T>
  void poke(size_t offset, T value) {
    std::memcpy(m_image.data() + offset, &value, sizeof value);
  }

  std::string m_dir;
  std::string m_path;
  std::vector<uint8_t> m_image;
};

TEST_F(PackFormatTest, WrittenPackReadsBack) {
  std::vector<PackEntry> entries;
  std::string error;
  ASSERT_TRUE(parseImage(m_image, &entries, &error)) << error;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].path, "sys/one.bin");
  EXPECT_EQ(entries[0].attribute, "");
  EXPECT_EQ(entries[1].path, "Two.BIN");
  EXPECT_EQ(entries[1].attribute, "CRI_CFATTR:ENC");
  ASSERT_EQ(entries[1].size, 7u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m_image.data() + entries[1].dataOffset), 7), "second!");
  EXPECT_EQ(entries[0].dataOffset % 16, 0u);
}

TEST_F(PackFormatTest, WriterRefusesBadPaths) {
  std::string error;
  EXPECT_FALSE(writePack((m_dir + "/b.cpk").c_str(), {{"", "", {}}}, &error));
  EXPECT_FALSE(writePack((m_dir + "/b.cpk").c_str(), {{std::string(1024, 'a'), "", {}}}, &error));
  EXPECT_FALSE(writePack((m_dir + "/no/such/folder.cpk").c_str(), {{"a", "", {}}}, &error));
}

// Every field that names a place in the file is checked before use.
TEST_F(PackFormatTest, DamagedImagesAreRefused) {
  const size_t entry0 = sizeof(PackHeader);
  const size_t entry1 = entry0 + sizeof(PackEntryRecord);
  struct Case {
    const char* name;
    size_t offset;
    uint64_t value;
    int width; // bytes written
  };
  const Case cases[] = {
      {"magic", 0, 0x4B415051, 4},
      {"version", 4, 2, 4},
      {"entry count past the end", 8, 1000, 4},
      {"huge entry count", 8, 0xFFFFFFFF, 4},
      {"string block past the end", 12, 0x7FFFFFFF, 4},
      {"table offset inside the header", 16, 8, 8},
      {"table offset past the end", 16, 0xFFFFFFFFFFFFFFF0ull, 8},
      {"path offset past the block", entry0 + 0, 1000, 4},
      {"path length zero", entry0 + 4, 0, 4},
      {"path length past the block", entry0 + 4, 0xFFFFFFF0, 4},
      {"attribute past the block", entry1 + 12, 500, 4},
      {"data offset past the end", entry0 + 16, 0xFFFFFFFFFFFFFF00ull, 8},
      {"data size past the end", entry1 + 24, 1u << 20, 8},
      {"data size wraps", entry1 + 24, 0xFFFFFFFFFFFFFFFFull, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> good = m_image;
    if (c.width == 4)
      poke(c.offset, static_cast<uint32_t>(c.value));
    else
      poke(c.offset, c.value);
    std::vector<PackEntry> entries;
    std::string error;
    EXPECT_FALSE(parseImage(m_image, &entries, &error));
    EXPECT_FALSE(error.empty());
    m_image = good;
  }
}

} // namespace
} // namespace Platform::Media
