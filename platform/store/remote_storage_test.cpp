#include "platform/store/remote_storage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Platform::Store::LocalFolderRemoteStorage;
using Operation = LocalFolderRemoteStorage::Operation;

class RemoteStorageTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/radad_rsXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
    m_storage = std::make_unique<LocalFolderRemoteStorage>(m_folder + "/remote");
  }
  void TearDown() override {
    m_storage.reset();
    std::error_code error;
    std::filesystem::remove_all(m_folder, error);
  }
  bool write(const char* name, const std::string& text) {
    return m_storage->FileWrite(name, text.data(), static_cast<int32_t>(text.size()));
  }
  std::string read(const char* name) {
    char buffer[256] = {};
    const int32_t got = m_storage->FileRead(name, buffer, sizeof buffer);
    return std::string(buffer, static_cast<std::size_t>(got));
  }

  std::string m_folder;
  std::unique_ptr<LocalFolderRemoteStorage> m_storage;
};

TEST_F(RemoteStorageTest, LeadingDotSlashNamesTheSameFileAndSlashesMakeFolders) {
  ASSERT_TRUE(write("./SAVE001/data.bin", "abc"));
  EXPECT_TRUE(std::filesystem::is_regular_file(m_folder + "/remote/SAVE001/data.bin"));
  EXPECT_TRUE(m_storage->FileExists("SAVE001/data.bin"));
  EXPECT_EQ(read("SAVE001/data.bin"), "abc");
  EXPECT_EQ(m_storage->GetFileSize("./SAVE001/data.bin"), 3);
  ASSERT_TRUE(write("SAVE001/data.bin", "longer text"));
  EXPECT_EQ(read("./SAVE001/data.bin"), "longer text");
  EXPECT_TRUE(m_storage->FileDelete("./SAVE001/data.bin"));
  EXPECT_FALSE(m_storage->FileExists("SAVE001/data.bin"));
  EXPECT_EQ(m_storage->GetFileSize("SAVE001/data.bin"), 0);
  EXPECT_FALSE(m_storage->FileDelete("SAVE001/data.bin")) << "a missing file is not deleted";
}

TEST_F(RemoteStorageTest, ReadStopsAtTheBufferAndAtTheFileEnd) {
  ASSERT_TRUE(write("a", "0123456789"));
  char small[4] = {};
  EXPECT_EQ(m_storage->FileRead("a", small, 4), 4);
  EXPECT_EQ(std::memcmp(small, "0123", 4), 0);
  EXPECT_EQ(read("a"), "0123456789");
  EXPECT_EQ(read("missing"), "");
  ASSERT_TRUE(write("empty", ""));
  EXPECT_TRUE(m_storage->FileExists("empty"));
  EXPECT_EQ(m_storage->GetFileSize("empty"), 0);
}

TEST_F(RemoteStorageTest, NamesThatLeaveTheFolderAreRefused) {
  const char* refused[] = {"", "./", "/etc/x", "../x", "a/../../x", "a//b", "a/./b", "a/", "."};
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    EXPECT_EQ(m_storage->pathOf(name), "");
    EXPECT_FALSE(write(name, "x"));
    EXPECT_FALSE(m_storage->FileExists(name));
  }
  EXPECT_FALSE(m_storage->FileWrite(nullptr, "x", 1));
  EXPECT_FALSE(std::filesystem::exists(m_folder + "/x"));
}

TEST_F(RemoteStorageTest, EnumerationIsSortedAndSkipsWritesInProgress) {
  ASSERT_TRUE(write("b/2", "22"));
  ASSERT_TRUE(write("a/1", "1"));
  ASSERT_TRUE(write("top", "333"));
  ASSERT_TRUE(write("a/0", ""));
  // A write that died before its rename leaves only its temporary file.
  std::filesystem::create_directories(m_folder + "/remote/a");
  std::FILE* stale = std::fopen((m_folder + "/remote/a/.9.~wr").c_str(), "wb");
  ASSERT_NE(stale, nullptr);
  std::fclose(stale);

  ASSERT_EQ(m_storage->GetFileCount(), 4);
  const char* expected[] = {"a/0", "a/1", "b/2", "top"};
  const int32_t sizes[] = {0, 1, 2, 3};
  for (int32_t i = 0; i < 4; ++i) {
    int32_t size = -1;
    const char* name = m_storage->GetFileNameAndSize(i, &size);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, expected[i]);
    EXPECT_EQ(size, sizes[i]);
  }
  int32_t size = 7;
  EXPECT_EQ(m_storage->GetFileNameAndSize(4, &size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(m_storage->GetFileNameAndSize(-1, &size), nullptr);
}

TEST_F(RemoteStorageTest, NoFolderYetListsNothing) {
  EXPECT_EQ(m_storage->GetFileCount(), 0);
  EXPECT_EQ(m_storage->GetFileNameAndSize(0, nullptr), nullptr);
}

TEST_F(RemoteStorageTest, InjectedFailuresFailTheNextCallsOnly) {
  ASSERT_TRUE(write("f", "old"));
  m_storage->injectFailure(Operation::Write, 1);
  EXPECT_FALSE(write("f", "new"));
  EXPECT_EQ(read("f"), "old") << "a failed write keeps the old file";
  EXPECT_TRUE(write("f", "new"));

  struct Case {
    Operation operation;
    bool (*call)(LocalFolderRemoteStorage&);
  };
  const Case cases[] = {
      {Operation::Read, [](LocalFolderRemoteStorage& s) { char b[8]; return s.FileRead("f", b, 8) > 0; }},
      {Operation::Exists, [](LocalFolderRemoteStorage& s) { return s.FileExists("f"); }},
      {Operation::Size, [](LocalFolderRemoteStorage& s) { return s.GetFileSize("f") > 0; }},
      {Operation::Delete, [](LocalFolderRemoteStorage& s) { return s.FileDelete("f"); }},
  };
  for (const Case& c : cases) {
    m_storage->injectFailure(c.operation, 2);
    EXPECT_FALSE(c.call(*m_storage));
    EXPECT_FALSE(c.call(*m_storage));
    EXPECT_TRUE(c.call(*m_storage));
  }
  m_storage->injectFailure(Operation::Write, 5);
  m_storage->clearFailures();
  EXPECT_TRUE(write("f", "x"));
}

TEST_F(RemoteStorageTest, ScopedGuardInstallsAndRestores) {
  Platform::Store::RemoteStorage* before = Platform::Store::currentRemoteStorage();
  {
    Platform::Store::ScopedRemoteStorage guard(m_storage.get());
    EXPECT_EQ(Platform::Store::currentRemoteStorage(), m_storage.get());
  }
  EXPECT_EQ(Platform::Store::currentRemoteStorage(), before);
}

} // namespace
