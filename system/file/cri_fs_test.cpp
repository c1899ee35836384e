#include "system/file/cri_fs.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/media/pack_format.h"
#include "system/file/stream_reader_win32.h"
#include "system/testsupport/data_folder.h"

namespace {

std::string g_base; // the program folder the tests pretend to run from

bool testAbsolutePath(char* out, const char* relative) {
  const int n = std::snprintf(out, CCriFs::kAbsolutePathSize, "%s/%s", g_base.c_str(), relative);
  return n >= 0 && n < CCriFs::kAbsolutePathSize;
}

// An initialised archive layer whose program folder is a temporary data folder.
class CriFsTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_base = m_folder.path();
    CCriFs::setAbsolutePathMaker(testAbsolutePath);
    ASSERT_TRUE(CCriFs::create());
    m_fs = CCriFs::instance();
    ASSERT_TRUE(m_fs->initialize());
  }
  void TearDown() override {
    CCriFs::destroy();
    CCriFs::setAbsolutePathMaker(nullptr);
    CCriFs::setFileOpenCallback(nullptr);
  }

  std::string readAll(const char* path) {
    const Platform::Media::Loader* h = m_fs->openFile(path);
    if (h == nullptr)
      return "<missing>";
    std::string out(static_cast<size_t>(m_fs->getFileSize(h)), '\0');
    const int64_t got = m_fs->readFile(h, out.data(), static_cast<int64_t>(out.size()));
    EXPECT_EQ(m_fs->closeFile(h), 0);
    return got == static_cast<int64_t>(out.size()) ? out : "<short>";
  }

  sysTestDataFolder m_folder;
  CCriFs* m_fs = nullptr;
};

TEST_F(CriFsTest, CreateAndInitialiseOnlyOnce) {
  EXPECT_FALSE(CCriFs::create());
  EXPECT_FALSE(m_fs->initialize());
  m_fs->finalize();
  EXPECT_FALSE(m_fs->isInitialized());
  EXPECT_EQ(m_fs->openFile("a"), nullptr);
  EXPECT_TRUE(m_fs->initialize());
}

TEST_F(CriFsTest, BindingRules) {
  for (int i = 0; i < 9; ++i)
    ASSERT_TRUE(m_folder.write("d" + std::to_string(i) + "/f.txt", "x"));
  EXPECT_EQ(m_fs->bindDirectory("missing", 0, false), 0);
  const int32_t first = m_fs->bindDirectory("d0", 3, false); // under the program folder
  ASSERT_NE(first, 0);
  const std::string d0 = m_folder.file("d0");
  const CCriFsBinderObj::Entry* e = m_fs->findBinding(d0.c_str());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->bindId, first);
  EXPECT_EQ(e->priority, 3);
  EXPECT_EQ(m_fs->bindDirectory(d0.c_str(), 0, true), 0); // the same name twice
  for (int i = 1; i < 8; ++i)
    EXPECT_NE(m_fs->bindDirectory(m_folder.file("d" + std::to_string(i)).c_str(), i, true), 0) << i;
  EXPECT_EQ(m_fs->findBinding(nullptr), nullptr);
  EXPECT_EQ(m_fs->bindDirectory(m_folder.file("d8").c_str(), 9, true), 0); // a ninth binding
  EXPECT_EQ(m_fs->bindDirectory(std::string(128, 'a').c_str(), 0, true), 0);
}

TEST_F(CriFsTest, OpenReadAndClose) {
  ASSERT_TRUE(m_folder.write("data/sys/a.bin", "0123456789"));
  ASSERT_NE(m_fs->bindDirectory("data", 0, false), 0);
  EXPECT_FALSE(CCriFs::archiveMode());

  const Platform::Media::Loader* h = m_fs->openFile("sys/a.bin");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(m_fs->getFileSize(h), 10);
  char buffer[16] = {};
  EXPECT_EQ(m_fs->readFile(h, buffer, 11), 0); // more than the file: no load started
  EXPECT_EQ(m_fs->findLoader(h)->status.load(), kCriFsLoaderIdle);
  EXPECT_EQ(m_fs->readFile(h, nullptr, 1), 0);
  EXPECT_EQ(m_fs->readFile(h, buffer, 4, 6), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(m_fs->readFile(h, buffer, 10), 10);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  EXPECT_EQ(m_fs->closeFile(h), 0);
  EXPECT_EQ(m_fs->getFileSize(h), 0);
  EXPECT_EQ(m_fs->readFile(h, buffer, 1), 0);
  EXPECT_EQ(m_fs->closeFile(nullptr), -1);
  EXPECT_EQ(m_fs->openFile("sys/none.bin"), nullptr);
  EXPECT_EQ(m_fs->openFile(nullptr), nullptr);
}

TEST_F(CriFsTest, PathOf127CharactersOpensAndOf128IsRefused) {
  const std::string p127 = "d/" + std::string(125, 'p');
  const std::string p128 = "d/" + std::string(126, 'p');
  ASSERT_TRUE(m_folder.write("data/" + p127, "a"));
  ASSERT_TRUE(m_folder.write("data/" + p128, "b"));
  ASSERT_NE(m_fs->bindDirectory("data", 0, false), 0);
  EXPECT_EQ(readAll(p127.c_str()), "a");
  EXPECT_EQ(m_fs->openFile(p128.c_str()), nullptr);
}

TEST_F(CriFsTest, WithAllSixteenLoadersBusyTheFileCountsAsMissing) {
  ASSERT_TRUE(m_folder.write("data/a.bin", "abc"));
  ASSERT_NE(m_fs->bindDirectory("data", 0, false), 0);
  std::vector<const Platform::Media::Loader*> open;
  for (int i = 0; i < kCriFsLoaderCount; ++i) {
    open.push_back(m_fs->openFile("a.bin"));
    ASSERT_NE(open.back(), nullptr);
  }
  EXPECT_EQ(m_fs->findLoader(nullptr), nullptr);
  EXPECT_EQ(m_fs->openFile("a.bin"), nullptr);
  EXPECT_EQ(m_fs->closeFile(open[5]), 0);
  EXPECT_EQ(m_fs->openFile("a.bin"), open[5]);
}

std::vector<std::string> g_decodedPaths;

// The decode callback of the application, as the archive layer calls it: the
// user value is the path the loader opened.
int32_t invertTagged(void* user, const Platform::Media::FileAttributes* attributes, void* data, int64_t size) {
  g_decodedPaths.push_back(static_cast<const char*>(user));
  if (attributes != nullptr && attributes->attribute != nullptr && std::strncmp(attributes->attribute, "CRI_CFATTR:ENC", 14) == 0)
    for (int64_t i = 0; i < size; ++i)
      static_cast<uint8_t*>(data)[i] ^= 0xFF;
  return 0;
}

TEST_F(CriFsTest, ArchivesBindUnderTheProgramFolderAndDecodeTaggedFiles) {
  std::string error;
  ASSERT_TRUE(m_folder.write("cpk/.keep", ""));
  const std::vector<uint8_t> scrambled = {static_cast<uint8_t>(~'h'), static_cast<uint8_t>(~'i')};
  ASSERT_TRUE(Platform::Media::writePack(m_folder.file("cpk/data.cpk").c_str(),
                                         {{"sys/enc.bin", "CRI_CFATTR:ENC", scrambled}, {"sys/plain.bin", "", {'o', 'k'}}},
                                         &error))
      << error;
  ASSERT_TRUE(Platform::Media::writePack(m_folder.file("cpk/data_patch.cpk").c_str(), {{"sys/plain.bin", "", {'n', 'e', 'w'}}},
                                         &error));
  CCriFs::setFileOpenCallback(invertTagged);
  g_decodedPaths.clear();
  EXPECT_EQ(m_fs->bindArchive("cpk/none.cpk", 0), 0);
  EXPECT_EQ(m_fs->findBinding(m_folder.file("cpk/none.cpk").c_str()), nullptr); // a failed bind records nothing
  ASSERT_NE(m_fs->bindArchive("cpk/data.cpk", 0), 0);
  ASSERT_NE(m_fs->bindArchive("cpk/data_patch.cpk", 1), 0);
  EXPECT_TRUE(CCriFs::archiveMode());
  EXPECT_EQ(readAll("sys/enc.bin"), "hi");
  EXPECT_EQ(readAll("sys/plain.bin"), "new"); // the patch has the higher priority
  EXPECT_EQ(g_decodedPaths, (std::vector<std::string>{"sys/enc.bin", "sys/plain.bin"}));
}

// The last bind decides where sizes come from, so a pack
// entry opened after a directory bind has no size and counts as missing.
TEST_F(CriFsTest, LastBindDecidesWhereSizesComeFrom) {
  std::string error;
  ASSERT_TRUE(Platform::Media::writePack(m_folder.file("data.cpk").c_str(), {{"p.bin", "", {'p'}}}, &error));
  ASSERT_TRUE(m_folder.write("dir/d.bin", "d"));
  ASSERT_NE(m_fs->bindArchiveNormalised(m_folder.file("data.cpk").c_str(), 0), 0);
  EXPECT_EQ(readAll("p.bin"), "p");
  ASSERT_NE(m_fs->bindDirectoryNormalised(m_folder.file("dir").c_str(), 0), 0);
  EXPECT_FALSE(CCriFs::archiveMode());
  EXPECT_EQ(readAll("d.bin"), "d");
  EXPECT_EQ(m_fs->openFile("p.bin"), nullptr);
}

TEST_F(CriFsTest, StreamReaderReadsThroughTheArchiveLayer) {
  ASSERT_TRUE(m_folder.write("data/s.bin", "abcdefgh"));
  ASSERT_NE(m_fs->bindDirectory("data", 0, false), 0);
  Radad::PCommon::PStreamReaderWin32 missing;
  EXPECT_EQ(missing.initialize("none.bin"), Radad::kResultCannotOpen);
  EXPECT_FALSE(missing.isOpen());
  {
    Radad::PCommon::PStreamReaderWin32 s("s.bin");
    ASSERT_TRUE(s.isOpen());
    EXPECT_EQ(s.size(), 8);
    EXPECT_EQ(s.fileLength(), 8);
    char b[8] = {};
    EXPECT_EQ(s.read(b, 3), 3);
    s.setPosition(s.position() + 3);
    EXPECT_EQ(s.skip(2), 2);
    s.setPosition(s.position() + 2);
    EXPECT_EQ(s.read(b, 4), 0); // past the end: nothing
    EXPECT_EQ(s.read(b, 3), 3);
    EXPECT_EQ(std::string(b, 3), "fgh");
    s.setPosition(s.position() + 3);
    EXPECT_EQ(s.skip(1), 0);
    EXPECT_TRUE(s.reopen());
    EXPECT_EQ(s.position(), 0);
  } // the destructor releases the loader slot
  std::vector<const Platform::Media::Loader*> open;
  for (int i = 0; i < kCriFsLoaderCount; ++i)
    EXPECT_NE(m_fs->openFile("s.bin"), nullptr) << i;
}

} // namespace
