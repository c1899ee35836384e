#include "system/file/sys_file.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/media/pack_format.h"
#include "platform/os/os.h"
#include "system/file/cri_fs.h"
#include "system/memory/heap.h"
#include "system/mt/mt.h"
#include "system/testsupport/data_folder.h"

namespace {

// The file-load thread over a bound temporary data folder.
class SysFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_folder.write("data/sys/a.bin", sysTestPattern(1000, 1)));
    ASSERT_TRUE(m_folder.write("data/sys/empty.bin", ""));
    CSysFile::createInstance();
    m_file = CSysFile::instance();
    ASSERT_NE(m_file, nullptr);
    ASSERT_NE(CCriFs::instance()->bindDirectoryNormalised(m_folder.file("data").c_str(), 0), 0);
  }
  void TearDown() override {
    CSysFile::shutdown();
    CSysFile::setPathMaker(nullptr);
  }
  // Stops the thread so that queued jobs stay queued until a test runs them.
  void holdJobs() { m_file->stopAndWait(); }
  int32_t slotsIn(int32_t state) {
    int32_t n = 0;
    for (int32_t i = 0; i < kSysFileJobCount; ++i)
      n += m_file->job(i)->state.load() == state ? 1 : 0;
    return n;
  }

  sysTestDataFolder m_folder;
  CSysFile* m_file = nullptr;
};

TEST_F(SysFileTest, LoadSyncReadsTheWholeFileIntoTheHeap) {
  void* p = nullptr;
  ASSERT_EQ(m_file->loadSync(&p, "sys/a.bin", -1, 9, 256), 1000);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 256, 0u);
  EXPECT_EQ(sysMemAreaOf(p), 9);
  EXPECT_EQ(std::memcmp(p, sysTestPattern(1000, 1).data(), 1000), 0);
  sysMemFree(p);
  EXPECT_EQ(slotsIn(kSysFileJobFree), kSysFileJobCount);
}

TEST_F(SysFileTest, LoadSyncOfAMissingFileLeavesTheSlotDone) {
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(m_file->loadSync(&p, "sys/none.bin", -1, 9, 16), 0);
  EXPECT_EQ(slotsIn(kSysFileJobDone), 1);
}

// A short read used to leave the buffer behind the failure result: the buffer
// is freed and the output nulled.
TEST_F(SysFileTest, LoadSyncAfterAShortReadFreesTheBuffer) {
  std::string error;
  const std::string pack = m_folder.file("short.cpk");
  ASSERT_TRUE(Platform::Media::writePack(pack.c_str(), {{"big.bin", "", sysTestPattern(4000, 3)}}, &error));
  ASSERT_NE(CCriFs::instance()->bindArchiveNormalised(pack.c_str(), 1), 0);
  std::filesystem::resize_file(pack, std::filesystem::file_size(pack) - 100); // the entry now ends past the file
  const size_t freeBefore = sysMemGetFreeTotal(9);
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(m_file->loadSync(&p, "big.bin", -1, 9, 16), 0);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(sysMemGetFreeTotal(9), freeBefore);
}

TEST_F(SysFileTest, AllocationFailureReportsMinusTwoAndFreesTheSlot) {
  ASSERT_TRUE(m_folder.write("data/huge.bin", sysTestPattern(3 << 20, 0))); // larger than area 2
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(m_file->loadSync(&p, "huge.bin", -1, 2, 16), -2);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(slotsIn(kSysFileJobFree), kSysFileJobCount);
}

TEST_F(SysFileTest, ReadIntoCallerBuffers) {
  std::vector<uint8_t> buffer(1100, 0xEE);
  EXPECT_EQ(m_file->readIntoSync("sys/a.bin", buffer.data(), 10), 10);
  EXPECT_EQ(buffer[9], sysTestPattern(10, 1)[9]);
  EXPECT_EQ(buffer[10], 0xEE);
  // size -1 (and 0) read the whole packed file.
  EXPECT_EQ(m_file->readIntoSync("sys/a.bin", buffer.data(), -1), 1000);
  EXPECT_EQ(buffer[999], sysTestPattern(1000, 1)[999]);
  EXPECT_EQ(buffer[1000], 0xEE);
  EXPECT_EQ(m_file->readIntoSync("sys/a.bin", buffer.data(), 0), 1000);
  EXPECT_EQ(m_file->readIntoSync("sys/a.bin", buffer.data(), 1001), 0); // more than the file
  EXPECT_EQ(m_file->readIntoSync("sys/none.bin", buffer.data(), 0), 0);
}

TEST_F(SysFileTest, CheckedReadRefusesFilesLargerThanTheBuffer) {
  std::vector<uint8_t> buffer(1001, 0xEE);
  EXPECT_EQ(m_file->readIntoSyncChecked("sys/a.bin", buffer.data(), 0, 999), 0);
  EXPECT_EQ(buffer[0], 0xEE); // nothing read
  EXPECT_EQ(m_file->readIntoSyncChecked("sys/a.bin", buffer.data(), 0, 1000), 1000);
  EXPECT_EQ(m_file->readIntoSyncChecked("sys/a.bin", buffer.data(), 500, 499), 0);
  EXPECT_EQ(m_file->requestReadIntoChecked("sys/a.bin", nullptr, 0, 10), -1);
}

TEST_F(SysFileTest, RefusedPathsAreNotOpened) {
  ASSERT_TRUE(m_folder.write("data/x/hkt/a0042/y.bin", "y"));
  std::vector<uint8_t> buffer(8);
  const int32_t id = m_file->requestReadInto("x/hkt/a0042/y.bin", buffer.data(), 0);
  ASSERT_GE(id, 0);
  int32_t size = 0;
  int32_t result = 0;
  EXPECT_FALSE(m_file->pollRequest(id, true, &size, &result));
  EXPECT_EQ(result, kSysFileResultMissing);
  EXPECT_EQ(m_file->getRequestSize(id), -1);
  EXPECT_FALSE(m_file->exists("x/hkt/a0042/y.bin"));
  EXPECT_TRUE(CSysFile::existsInPackage("x/hkt/a0042/y.bin")); // the direct form has no list
}

TEST_F(SysFileTest, SizeAndExistenceQueries) {
  EXPECT_EQ(m_file->getFileSize("sys/a.bin"), 1000);
  EXPECT_EQ(m_file->getFileSize("sys/empty.bin"), 0);
  EXPECT_EQ(m_file->getFileSize("sys/none.bin"), 0);
  EXPECT_TRUE(m_file->exists("sys/a.bin"));
  EXPECT_FALSE(m_file->exists("sys/none.bin"));
  EXPECT_EQ(slotsIn(kSysFileJobFree), kSysFileJobCount);
}

TEST_F(SysFileTest, WritesCreateOrTruncate) {
  ASSERT_TRUE(m_folder.write("out.bin", std::string(100, 'z')));
  const std::string text = "written";
  const int32_t id = m_file->requestWrite(m_folder.file("out.bin").c_str(), text.data(), 7);
  int32_t size = 0;
  int32_t result = -1;
  m_file->pollRequest(id, true, &size, &result);
  EXPECT_EQ(result, kSysFileResultOk);
  EXPECT_EQ(size, 7);
  EXPECT_EQ(std::filesystem::file_size(m_folder.file("out.bin")), 7u);

  const int32_t bad = m_file->requestWrite(m_folder.file("no/folder/out.bin").c_str(), text.data(), 7);
  m_file->pollRequest(bad, true, &size, &result);
  EXPECT_EQ(result, kSysFileResultInitial);
  EXPECT_EQ(m_file->getRequestSize(bad), -1);
}

TEST_F(SysFileTest, QueueingIdsSlotsAndReuse) {
  holdJobs();
  std::vector<uint8_t> buffer(1000);
  for (int32_t i = 0; i < kSysFileJobCount; ++i)
    ASSERT_EQ(m_file->requestReadInto("sys/a.bin", buffer.data(), 1), i); // ids count up from 0
  EXPECT_EQ(m_file->requestReadInto("sys/a.bin", buffer.data(), 1), -1); // all queued, none done
  int32_t size = 0;
  int32_t result = 0;
  EXPECT_TRUE(m_file->pollRequest(7, false, &size, &result)); // still pending

  // Two done, uncollected: the one with the smaller id is reused.
  m_file->job(9)->execute();
  m_file->job(4)->execute();
  const int32_t reused = m_file->requestReadInto("sys/a.bin", buffer.data(), 1);
  EXPECT_EQ(reused, kSysFileJobCount);
  EXPECT_EQ(m_file->findSlot(reused), 4);

  // The dropped request is reported as unknown, with its outputs set.
  size = 1234;
  result = 1234;
  EXPECT_FALSE(m_file->pollRequest(4, true, &size, &result));
  EXPECT_EQ(size, 0);
  EXPECT_EQ(result, kSysFileResultUnknownRequest);
  size = 1234;
  m_file->waitRequest(4, &size, &result);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(result, kSysFileResultUnknownRequest);
  EXPECT_EQ(m_file->getRequestSize(4), 0);
  EXPECT_EQ(m_file->findSlot(-1), -1);

  // The one still done collects normally and frees its slot.
  EXPECT_FALSE(m_file->pollRequest(9, false, &size, &result));
  EXPECT_EQ(size, 1);
  EXPECT_EQ(result, kSysFileResultOk);
  EXPECT_EQ(m_file->findSlot(9), -1);
}

int32_t makeDataPath(char* dest, const char* path) {
  if (path == nullptr)
    return 0;
  if (path[0] == '/' || path[0] == '\\')
    ++path;
  std::string s = path;
  for (char& c : s)
    c = c == '\\' ? '/' : c;
  if (dest != nullptr)
    std::memcpy(dest, s.c_str(), s.size() + 1);
  return static_cast<int32_t>(s.size() + 1);
}

TEST_F(SysFileTest, PathsGoThroughThePathMakerAndAreRefusedWhenTooLong) {
  CSysFile::setPathMaker(makeDataPath);
  EXPECT_EQ(m_file->getFileSize("\\sys\\a.bin"), 1000);
  std::vector<uint8_t> buffer(8);
  // 1024 characters after the maker do not fit a slot; 1023 do.
  EXPECT_EQ(m_file->requestReadInto(("/" + std::string(1024, 'a')).c_str(), buffer.data(), 1), -1);
  EXPECT_GE(m_file->requestReadInto(("/" + std::string(1023, 'a')).c_str(), buffer.data(), 1), 0);
  EXPECT_EQ(m_file->requestReadInto(std::string(1024, 'a').c_str(), buffer.data(), 1), -1);
  EXPECT_EQ(m_file->queueLoadNormalised(nullptr, "sys/a.bin", 9, 16, -1, "12345678901234567890"), -1); // tag of 20
  EXPECT_EQ(m_file->requestWrite(std::string(1024, 'a').c_str(), buffer.data(), 1), -1);
  m_file->drainAll();
}

TEST_F(SysFileTest, DirectOperationsAndTheClosingFlag) {
  EXPECT_TRUE(CSysFile::existsInPackage("sys/a.bin"));
  EXPECT_FALSE(CSysFile::existsInPackage("sys/none.bin"));
  EXPECT_EQ(CSysFile::getPackageFileSize("sys/a.bin"), 1000u);
  std::vector<uint8_t> buffer(1000);
  EXPECT_EQ(CSysFile::readPackageFile("sys/a.bin", buffer.data(), 0), 1000);
  EXPECT_EQ(buffer, sysTestPattern(1000, 1));
  EXPECT_EQ(CSysFile::readPackageFile("sys/a.bin", nullptr, 0), 0);
  EXPECT_EQ(CSysFile::readPackageFile(nullptr, buffer.data(), 0), 0);

  CSysFile::shutdown();
  EXPECT_FALSE(sysFileBeginDirect());
  ASSERT_TRUE(CCriFs::create()); // even with an archive layer present
  ASSERT_TRUE(CCriFs::instance()->initialize());
  ASSERT_NE(CCriFs::instance()->bindDirectoryNormalised(m_folder.file("data").c_str(), 0), 0);
  EXPECT_FALSE(CSysFile::existsInPackage("sys/a.bin"));
  EXPECT_EQ(CSysFile::readPackageFile("sys/a.bin", buffer.data(), 0), 0);
  EXPECT_EQ(CSysFile::getPackageFileSize("sys/a.bin"), 0u);
  CCriFs::destroy();
}

// The yielding forms, run as a micro-thread of the main list one round per frame.
struct YieldRun {
  CSysFile* file;
  int32_t loaded = -100;
  int32_t size = -100;
  bool exists = false;
  std::atomic<bool> done{false};
  void* buffer = nullptr;
};
YieldRun* g_yield = nullptr;

void yieldBody(MTCB*) {
  g_yield->loaded = g_yield->file->loadYield(&g_yield->buffer, "sys/a.bin", -1, 9, 16);
  g_yield->size = g_yield->file->getFileSizeYield("sys/a.bin");
  g_yield->exists = g_yield->file->existsYield("sys/none.bin");
  g_yield->done = true;
  MtExit();
}

TEST_F(SysFileTest, YieldingFormsWaitFrameByFrame) {
  MtInit();
  YieldRun run;
  run.file = m_file;
  g_yield = &run;
  ASSERT_NE(MtCreate(yieldBody, "file yield", 0x10000, 10, 0, 0), nullptr);
  while (!run.done) {
    MtWait(0); // one frame
    Platform::Os::sleepMs(1);
  }
  MtWait(0);
  EXPECT_EQ(run.loaded, 1000);
  EXPECT_EQ(run.size, 1000);
  EXPECT_FALSE(run.exists);
  sysMemFree(run.buffer);
  g_yield = nullptr;
  MtTerm();
}

TEST_F(SysFileTest, CallersOnManyThreads) {
  for (int i = 0; i < 8; ++i)
    ASSERT_TRUE(m_folder.write("data/m/" + std::to_string(i) + ".bin", sysTestPattern(5000 + i, static_cast<uint8_t>(i))));
  std::atomic<int32_t> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t, &failures] {
      for (int n = 0; n < 12; ++n) {
        const int i = (t + n) % 8;
        const std::string path = "m/" + std::to_string(i) + ".bin";
        void* p = nullptr;
        const int32_t size = m_file->loadSync(&p, path.c_str(), -1, 9, 16);
        if (size != 5000 + i || std::memcmp(p, sysTestPattern(5000 + i, static_cast<uint8_t>(i)).data(), size) != 0)
          ++failures;
        sysMemFree(p);
        std::vector<uint8_t> buffer(6000);
        if (m_file->readIntoSync(path.c_str(), buffer.data(), 0) != 5000 + i || !m_file->exists(path.c_str()) ||
            CSysFile::getPackageFileSize(path.c_str()) != static_cast<uint32_t>(5000 + i))
          ++failures;
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(failures.load(), 0);
}

} // namespace
