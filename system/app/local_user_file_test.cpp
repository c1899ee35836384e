#include "system/app/local_user_file.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "system/app/startup_files.h"
#include "system/testsupport/startup_fixture.h"

namespace {

// The 56 bytes of a file holding the default settings, written out by hand.
std::vector<uint8_t> defaultFileBytes() {
  std::vector<uint8_t> bytes = {'S', 'L', 'U', 'B', 100, 0, 0, 0, 24, 0, 0, 0};
  bytes.resize(32, 0);
  const uint8_t record[24] = {0x80, 0x07, 0, 0, 0x38, 0x04, 0, 0, // 1920, 1080
                              0, 1, 1, 0,                         // windowed, letterbox, vsync, unused
                              1, 0, 1, 0, 1, 2, 1, 1, 1, 0,       // fxaa .. frame-rate limiter
                              0, 0};
  bytes.insert(bytes.end(), std::begin(record), std::end(record));
  return bytes;
}

std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LocalUserFileTest : public sysStartupFilesTest {
protected:
  void SetUp() override {
    sysStartupFilesTest::SetUp();
    ASSERT_TRUE(std::filesystem::create_directories(m_folder.file("user")));
    ASSERT_EQ(setUserDataDirectoryA(m_folder.file("user").c_str()), 0);
    ASSERT_TRUE(createLocalUserFile());
  }
  void TearDown() override {
    destroyLocalUserFile();
    sysStartupFilesTest::TearDown();
  }
  std::string filePath() const { return m_folder.file("user//GRPCFG.BIN"); }
};

TEST_F(LocalUserFileTest, NewObjectHasItsNameVersionAndHeader) {
  const CSysLocalUserBinary* file = getLocalUserFile();
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file->fileName(), "GRPCFG.BIN");
  EXPECT_EQ(file->version(), 100u);
  EXPECT_EQ(file->payload(), nullptr);
  EXPECT_EQ(std::memcmp(file->header().tag, "SLUB", 4), 0);
  EXPECT_EQ(file->header().version, 100u);
  EXPECT_EQ(file->header().length, 0u);
}

TEST_F(LocalUserFileTest, NamesOfSixtyFourCharactersOrNoneAreReplaced) {
  CSysLocalUserBinary* file = getLocalUserFile();
  const std::string longest(63, 'n');
  EXPECT_TRUE(file->setFileName(longest.c_str()));
  EXPECT_EQ(file->fileName(), longest);
  EXPECT_FALSE(file->setFileName(std::string(64, 'n').c_str()));
  EXPECT_STREQ(file->fileName(), "def_lub_name.bin");
  EXPECT_FALSE(file->setFileName(nullptr));
  EXPECT_STREQ(file->fileName(), "def_lub_name.bin");
}

TEST_F(LocalUserFileTest, PayloadAllocateClearAndHeader) {
  CSysLocalUserBinary* file = getLocalUserFile();
  ASSERT_TRUE(file->allocate(24));
  ASSERT_NE(file->payload(), nullptr);
  EXPECT_EQ(file->length(), 24u);
  for (uint32_t i = 0; i < 24; ++i)
    EXPECT_EQ(file->payload()[i], 0);
  std::memset(file->payload(), 0x5A, 24);
  file->clear();
  EXPECT_EQ(file->payload()[23], 0);
  file->buildHeader();
  EXPECT_EQ(file->header().length, 24u);
  EXPECT_TRUE(CSysLocalUserBinary::checkHeader(&file->header(), 100));
  EXPECT_FALSE(CSysLocalUserBinary::checkHeader(&file->header(), 101));
  sysLocalUserHeader wrongTag = file->header();
  wrongTag.tag[3] = 'X';
  EXPECT_FALSE(CSysLocalUserBinary::checkHeader(&wrongTag, 100));
  EXPECT_FALSE(CSysLocalUserBinary::checkHeader(nullptr, 100));
  EXPECT_TRUE(file->allocate(0));
  EXPECT_EQ(file->payload(), nullptr);
  EXPECT_EQ(file->length(), 0u);
  EXPECT_FALSE(file->allocate(0xFFFFFFF0u)) << "more than the heap holds";
}

TEST_F(LocalUserFileTest, SavedFileIsByteExactAndReadsBack) {
  ASSERT_TRUE(saveGraphicsSettings(kDefaultGraphicsSettings));
  EXPECT_EQ(readAll(filePath()), defaultFileBytes());
  EXPECT_FALSE(std::filesystem::exists(filePath() + ".tmp"));
  EXPECT_EQ(getLocalUserFile()->payload(), nullptr) << "the payload is released after the save";

  sysGraphicsSettings changed = kDefaultGraphicsSettings;
  changed.windowWidth = 1600;
  changed.displayMode = 2;
  changed.frameRateLimiter = 1;
  ASSERT_TRUE(saveGraphicsSettings(changed));
  sysGraphicsSettings loaded{};
  ASSERT_TRUE(loadGraphicsSettings(&loaded));
  EXPECT_EQ(std::memcmp(&loaded, &changed, sizeof loaded), 0);
  EXPECT_EQ(getLocalUserFile()->length(), 0u);
}

TEST_F(LocalUserFileTest, FilesOfAnotherShapeAreIgnored) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> longer = defaultFileBytes();
  longer.push_back(0);
  std::vector<uint8_t> shorter = defaultFileBytes();
  shorter.pop_back();
  std::vector<uint8_t> wrongTag = defaultFileBytes();
  wrongTag[0] = 's';
  std::vector<uint8_t> wrongVersion = defaultFileBytes();
  wrongVersion[4] = 101;
  const Case cases[] = {{"57 bytes", longer}, {"55 bytes", shorter}, {"tag", wrongTag}, {"version", wrongVersion}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(m_folder.write("user/GRPCFG.BIN", c.bytes));
    sysGraphicsSettings record = kDefaultGraphicsSettings;
    record.windowWidth = 77;
    EXPECT_FALSE(loadGraphicsSettings(&record));
    EXPECT_EQ(record.windowWidth, 77) << "the record is untouched";
  }
  std::filesystem::remove(filePath());
  sysGraphicsSettings record{};
  EXPECT_FALSE(loadGraphicsSettings(&record)) << "missing";
  EXPECT_FALSE(loadGraphicsSettings(nullptr));
}

TEST_F(LocalUserFileTest, FailedSaveReportsFailureAndKeepsTheOldFile) {
  ASSERT_TRUE(saveGraphicsSettings(kDefaultGraphicsSettings));
  // A directory where the temporary file would go: the file cannot be written.
  ASSERT_TRUE(std::filesystem::create_directory(filePath() + ".tmp"));
  sysGraphicsSettings changed = kDefaultGraphicsSettings;
  changed.vsync = 0;
  EXPECT_FALSE(saveGraphicsSettings(changed));
  EXPECT_EQ(readAll(filePath()), defaultFileBytes());
  std::filesystem::remove(filePath() + ".tmp");

  // The file's name taken by a directory: the rename fails.
  std::filesystem::remove(filePath());
  ASSERT_TRUE(std::filesystem::create_directory(filePath()));
  EXPECT_FALSE(saveGraphicsSettings(changed));
  EXPECT_FALSE(std::filesystem::exists(filePath() + ".tmp")) << "no temporary file is left behind";
}

TEST_F(LocalUserFileTest, PathsLongerThan255AreRefused) {
  // "<dir>/" + "/" + "GRPCFG.BIN": a directory of 243 characters makes 255.
  const std::string base = m_folder.path() + "/";
  const std::string fits = base + std::string(243 - base.size(), 'f');
  ASSERT_EQ(setUserDataDirectoryA(fits.c_str()), 0);
  ASSERT_TRUE(std::filesystem::create_directories(fits));
  char path[256];
  ASSERT_TRUE(buildLocalUserFilePath(path));
  EXPECT_EQ(std::strlen(path), 255u);
  EXPECT_TRUE(saveGraphicsSettings(kDefaultGraphicsSettings));

  const std::string tooLong = fits + "g";
  ASSERT_EQ(setUserDataDirectoryA(tooLong.c_str()), 0);
  ASSERT_TRUE(std::filesystem::create_directories(tooLong));
  EXPECT_FALSE(buildLocalUserFilePath(path));
  EXPECT_FALSE(saveGraphicsSettings(kDefaultGraphicsSettings));
  sysGraphicsSettings record{};
  EXPECT_FALSE(loadGraphicsSettings(&record));
  EXPECT_TRUE(std::filesystem::is_empty(tooLong)) << "no file under a cut name";
}

TEST_F(LocalUserFileTest, NothingWithoutObjectOrDirectory) {
  destroyLocalUserFile();
  sysGraphicsSettings record{};
  EXPECT_FALSE(saveGraphicsSettings(kDefaultGraphicsSettings));
  EXPECT_FALSE(loadGraphicsSettings(&record));
  ASSERT_TRUE(createLocalUserFile());
  unsetenv("XDG_DATA_HOME");
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  unsetenv("HOME");
  setUserDataDirectory(nullptr);
  if (!home.empty())
    setenv("HOME", home.c_str(), 1);
  EXPECT_FALSE(saveGraphicsSettings(kDefaultGraphicsSettings)) << "no user data directory: nothing is written";
}

} // namespace
