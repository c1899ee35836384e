#include "platform/media/archive_fs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/media/pack_format.h"

namespace Platform::Media {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> bytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

struct Hooks {
  int32_t allocations = 0;
  int32_t frees = 0;
  std::vector<std::string> errors;
};

void* countingAlloc(void* user, uint32_t size) {
  ++static_cast<Hooks*>(user)->allocations;
  return std::malloc(size);
}
void countingFree(void* user, void* p) {
  ++static_cast<Hooks*>(user)->frees;
  std::free(p);
}
void recordError(const char* message, void* user) {
  static_cast<Hooks*>(user)->errors.push_back(message);
}

// A started library with one binder, over a private temporary folder.
class ArchiveFsTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/archive_fs_testXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_root = pattern;
    LibraryConfig config;
    config.alloc = countingAlloc;
    config.free = countingFree;
    config.memoryUser = &m_hooks;
    config.error = recordError;
    config.errorUser = &m_hooks;
    m_work.resize(libraryWorkSize() / 16 + 1);
    ASSERT_TRUE(initializeLibrary(config, m_work.data(), libraryWorkSize()));
    m_binder = createBinder();
    ASSERT_NE(m_binder, nullptr);
  }
  void TearDown() override {
    finalizeLibrary();
    fs::remove_all(m_root);
  }

  // Binds a pack and runs server steps until the bind settles.
  uint32_t bindPackNow(const fs::path& path) {
    const uint32_t id = bindCpk(m_binder, path.c_str());
    if (id != 0)
      while (getBindStatus(id) == kBindBinding)
        executeServer();
    return id;
  }

  std::string loadAll(const char* path, int64_t size, int32_t* status) {
    Loader* loader = createLoader();
    std::string out(static_cast<size_t>(size), '\0');
    *status = kLoadError;
    if (loader == nullptr || !load(loader, m_binder, path, 0, size, out.data()))
      return "";
    while ((*status = getLoadStatus(loader)) == kLoadLoading)
      executeServer();
    destroyLoader(loader);
    return out;
  }

  fs::path m_root;
  Hooks m_hooks;
  std::vector<std::max_align_t> m_work;
  Binder* m_binder = nullptr;
};

TEST_F(ArchiveFsTest, LibraryStartsOnceAndNeedsItsHooks) {
  std::vector<std::max_align_t> other(libraryWorkSize() / 16 + 1);
  LibraryConfig config;
  config.alloc = countingAlloc;
  config.free = countingFree;
  EXPECT_FALSE(initializeLibrary(config, other.data(), libraryWorkSize())); // already started
  finalizeLibrary();
  EXPECT_FALSE(isLibraryInitialized());
  EXPECT_EQ(createBinder(), nullptr);
  EXPECT_FALSE(initializeLibrary(LibraryConfig{}, other.data(), libraryWorkSize()));
  EXPECT_FALSE(initializeLibrary(config, other.data(), libraryWorkSize() - 16));
  EXPECT_FALSE(initializeLibrary(config, nullptr, libraryWorkSize()));
  EXPECT_TRUE(initializeLibrary(config, other.data(), libraryWorkSize()));
  finalizeLibrary();
  LibraryConfig again;
  again.alloc = countingAlloc;
  again.free = countingFree;
  again.memoryUser = &m_hooks;
  ASSERT_TRUE(initializeLibrary(again, m_work.data(), libraryWorkSize()));
  m_binder = createBinder();
}

TEST_F(ArchiveFsTest, DirectoryFindGivesSizeAndFallsBackToCaseInsensitive) {
  writeFile(m_root / "data/sys/Input_Action.sia", "12345");
  const uint32_t id = bindDirectory(m_binder, (m_root / "data").c_str());
  ASSERT_NE(id, 0u);
  EXPECT_EQ(getBindStatus(id), kBindComplete);

  const char* spellings[] = {"sys/Input_Action.sia", "/sys/input_action.sia", "\\SYS\\INPUT_ACTION.SIA", "./sys//Input_Action.sia"};
  for (const char* path : spellings) {
    SCOPED_TRACE(path);
    FileInformation info;
    bool found = false;
    ASSERT_TRUE(find(m_binder, path, &info, &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(info.size, 5);
    EXPECT_EQ(info.bindId, id);
  }
  // Outside the bound tree, or not there at all.
  writeFile(m_root / "secret.txt", "x");
  for (const char* path : {"../secret.txt", "sys/../../secret.txt", "sys/none.bin", "", "sys"}) {
    SCOPED_TRACE(path);
    FileInformation info;
    bool found = true;
    ASSERT_TRUE(find(m_binder, path, &info, &found));
    EXPECT_FALSE(found);
  }
  FileInformation info;
  EXPECT_FALSE(getFileInformation(m_binder, "sys/Input_Action.sia", &info)); // packs only
  EXPECT_EQ(bindDirectory(m_binder, (m_root / "missing").c_str()), 0u);
  bool found = false;
  EXPECT_FALSE(find(nullptr, "sys/a", &info, &found));
  EXPECT_FALSE(find(m_binder, nullptr, &info, &found));
}

TEST_F(ArchiveFsTest, PackBindCompletesInAServerStepAndUsesTheHooks) {
  std::string error;
  ASSERT_TRUE(writePack((m_root / "data.cpk").c_str(), {{"sys/a.bin", "", bytesOf("abc")}}, &error)) << error;
  const uint32_t id = bindCpk(m_binder, (m_root / "data.cpk").c_str());
  ASSERT_NE(id, 0u);
  EXPECT_EQ(getBindStatus(id), kBindBinding);
  FileInformation info;
  bool found = true;
  ASSERT_TRUE(find(m_binder, "sys/a.bin", &info, &found));
  EXPECT_FALSE(found); // not bound until the server step
  executeServer();
  EXPECT_EQ(getBindStatus(id), kBindComplete);
  EXPECT_EQ(m_hooks.allocations, 1);
  EXPECT_EQ(m_hooks.frees, 1);

  ASSERT_TRUE(find(m_binder, "SYS/A.BIN", &info, &found));
  EXPECT_TRUE(found);
  EXPECT_EQ(info.size, -1); // a pack entry's size comes from the information query
  ASSERT_TRUE(getFileInformation(m_binder, "sys/a.bin", &info));
  EXPECT_EQ(info.size, 3);
  EXPECT_EQ(info.bindId, id);
}

TEST_F(ArchiveFsTest, DamagedOrMissingPackEndsInError) {
  writeFile(m_root / "bad.cpk", "not a pack at all, just some text of some length");
  const uint32_t bad = bindPackNow(m_root / "bad.cpk");
  ASSERT_NE(bad, 0u);
  EXPECT_EQ(getBindStatus(bad), kBindError);
  const uint32_t missing = bindPackNow(m_root / "none.cpk");
  ASSERT_NE(missing, 0u);
  EXPECT_EQ(getBindStatus(missing), kBindError);
  EXPECT_EQ(m_hooks.errors.size(), 2u);
  EXPECT_EQ(bindCpk(m_binder, ""), 0u);
  EXPECT_EQ(getBindStatus(12345), kBindNone);
}

TEST_F(ArchiveFsTest, HigherPriorityWinsAndTiesGoByBindOrder) {
  writeFile(m_root / "low/f.txt", "low");
  writeFile(m_root / "high/f.txt", "high");
  writeFile(m_root / "tie/f.txt", "tie");
  const uint32_t low = bindDirectory(m_binder, (m_root / "low").c_str());
  const uint32_t high = bindDirectory(m_binder, (m_root / "high").c_str());
  const uint32_t tie = bindDirectory(m_binder, (m_root / "tie").c_str());
  ASSERT_TRUE(setPriority(low, 0));
  ASSERT_TRUE(setPriority(high, 5));
  ASSERT_TRUE(setPriority(tie, 5));
  FileInformation info;
  bool found = false;
  ASSERT_TRUE(find(m_binder, "f.txt", &info, &found));
  EXPECT_EQ(info.bindId, high);
  ASSERT_TRUE(setPriority(low, 6));
  ASSERT_TRUE(find(m_binder, "f.txt", &info, &found));
  EXPECT_EQ(info.bindId, low);
  ASSERT_TRUE(unbind(low));
  EXPECT_FALSE(unbind(low));
  EXPECT_FALSE(setPriority(low, 1));
  ASSERT_TRUE(unbind(high));
  ASSERT_TRUE(find(m_binder, "f.txt", &info, &found));
  EXPECT_EQ(info.bindId, tie);
}

int32_t recordOpen(void* user, const FileAttributes* attributes, void* data, int64_t size) {
  auto* seen = static_cast<std::vector<std::string>*>(user);
  seen->push_back(std::string(attributes->path) + "|" + (attributes->attribute ? attributes->attribute : "(none)") + "|" +
                  std::to_string(attributes->size) + "|" + std::string(static_cast<char*>(data), static_cast<size_t>(size)));
  return 0;
}

TEST_F(ArchiveFsTest, LoadsCompleteInServerStepsAndCallTheOpenCallback) {
  std::string error;
  ASSERT_TRUE(writePack((m_root / "data.cpk").c_str(),
                        {{"Enc.bin", "CRI_CFATTR:ENC", bytesOf("0123456789")}, {"plain.bin", "", bytesOf("xyz")}}, &error));
  writeFile(m_root / "dir/loose.txt", "loose file");
  ASSERT_NE(bindPackNow(m_root / "data.cpk"), 0u);
  ASSERT_NE(bindDirectory(m_binder, (m_root / "dir").c_str()), 0u);

  Loader* loader = createLoader();
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(getLoadStatus(loader), kLoadStop);
  std::vector<std::string> seen;
  setFileOpenCallback(loader, recordOpen, &seen);
  char buffer[16] = {};
  ASSERT_TRUE(load(loader, m_binder, "enc.bin", 2, 5, buffer));
  EXPECT_EQ(getLoadStatus(loader), kLoadLoading);
  EXPECT_FALSE(load(loader, m_binder, "enc.bin", 0, 1, buffer)); // busy
  EXPECT_TRUE(seen.empty());
  executeServer();
  EXPECT_EQ(getLoadStatus(loader), kLoadComplete);
  EXPECT_EQ(std::string(buffer, 5), "23456");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "Enc.bin|CRI_CFATTR:ENC|10|23456");

  ASSERT_TRUE(load(loader, m_binder, "PLAIN.bin", 0, 3, buffer));
  executeServer();
  EXPECT_EQ(getLoadStatus(loader), kLoadComplete);
  ASSERT_TRUE(load(loader, m_binder, "loose.TXT", 0, 10, buffer));
  executeServer();
  EXPECT_EQ(getLoadStatus(loader), kLoadComplete);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1], "plain.bin|(none)|3|xyz");
  EXPECT_EQ(seen[2], "loose.txt|(none)|10|loose file");

  // Past the end, or missing: the load fails and the callback is not called.
  ASSERT_TRUE(load(loader, m_binder, "plain.bin", 1, 3, buffer));
  executeServer();
  EXPECT_EQ(getLoadStatus(loader), kLoadError);
  ASSERT_TRUE(load(loader, m_binder, "nothing.bin", 0, 1, buffer));
  executeServer();
  EXPECT_EQ(getLoadStatus(loader), kLoadError);
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_FALSE(load(loader, m_binder, "plain.bin", -1, 1, buffer));
  EXPECT_FALSE(load(loader, m_binder, "plain.bin", 0, 1, nullptr));
  destroyLoader(loader);
}

TEST_F(ArchiveFsTest, AtMostSixteenLoaders) {
  std::vector<Loader*> loaders;
  for (int32_t i = 0; i < kMaxLoaders; ++i) {
    loaders.push_back(createLoader());
    ASSERT_NE(loaders.back(), nullptr);
  }
  EXPECT_EQ(createLoader(), nullptr);
  destroyLoader(loaders.back());
  EXPECT_NE(createLoader(), nullptr);
}

} // namespace
} // namespace Platform::Media
