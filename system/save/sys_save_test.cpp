#include "system/save/sys_save.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/os.h"
#include "platform/os/system_time.h"
#include "system/memory/heap.h"
#include "system/mt/mt.h"
#include "system/testsupport/save_fixture.h"

namespace {

using Operation = Platform::Store::LocalFolderRemoteStorage::Operation;

// A request made on a micro-thread: its arguments and what it returned.
struct Request {
  std::vector<std::vector<uint8_t>> data;
  std::vector<int32_t> sizes;
  std::vector<int32_t> indices;
  std::vector<void*> destinations;
  int32_t result = -1;

  void add(int32_t index, std::vector<uint8_t> bytes) {
    indices.push_back(index);
    sizes.push_back(static_cast<int32_t>(bytes.size()));
    data.push_back(std::move(bytes));
  }
  int32_t count() const { return static_cast<int32_t>(indices.size()); }
};

void doWrite(void* context) {
  Request* r = static_cast<Request*>(context);
  std::vector<const void*> buffers;
  for (const auto& bytes : r->data)
    buffers.push_back(bytes.data());
  r->result = sysSaveWrite(buffers.data(), r->sizes.data(), r->indices.data(), r->count());
}

void doLoad(void* context) {
  Request* r = static_cast<Request*>(context);
  r->destinations.clear();
  for (auto& bytes : r->data)
    r->destinations.push_back(bytes.data());
  r->result = sysSaveLoad(r->destinations.data(), r->sizes.data(), r->indices.data(), r->count());
}

void doDelete(void* context) {
  Request* r = static_cast<Request*>(context);
  r->result = sysSaveDelete(r->indices.data(), r->count());
}

void doDeleteFolder(void* context) { static_cast<Request*>(context)->result = sysSaveDeleteFolder(); }

class SaveStorageTest : public sysSaveStorageTest {
protected:
  void SetUp() override {
    sysSaveStorageTest::SetUp();
    for (int32_t i = 0; i < 8; ++i)
      ASSERT_TRUE(sysSaveSetFileName(i, ("file" + std::to_string(i) + ".bin").c_str()));
    ASSERT_TRUE(sysSaveSetFolder("SAVE001"));
  }
  int32_t run(void (*body)(void*), Request& request) {
    runOnMicroThread(body, &request);
    return request.result;
  }
};

std::vector<uint8_t> pattern(std::size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

int64_t storedTime(const std::vector<uint8_t>& image) {
  int64_t seconds = 0;
  std::memcpy(&seconds, image.data(), sizeof seconds);
  return seconds;
}

TEST_F(SaveStorageTest, ManagerDefaults) {
  sysSaveInit(0);
  EXPECT_EQ(sysSaveFileCount(), 1);
  EXPECT_STREQ(sysSaveGetFolder(), "SAVEDATA");
  EXPECT_STREQ(sysSaveGetFileName(0), "");
  EXPECT_EQ(sysSaveGetFileName(1), nullptr);
  EXPECT_FALSE(sysSaveSetFileName(0, std::string(32, 'n').c_str()));
  EXPECT_TRUE(sysSaveSetFileName(0, std::string(31, 'n').c_str()));
  EXPECT_FALSE(sysSaveSetFolder(std::string(32, 'f').c_str()));
  EXPECT_STREQ(sysSaveGetFolder(), "SAVEDATA");
}

TEST_F(SaveStorageTest, WriteCreatesTheFolderAndTheMetaDataFile) {
  EXPECT_EQ(sysSaveFindFolder(), kSaveFolderMissing);
  uint8_t block[kSaveMetaDataBlockSize];
  for (int32_t i = 0; i < kSaveMetaDataBlockSize; ++i)
    block[i] = static_cast<uint8_t>(0xA0 + i);
  sysSaveSetMetaData(block);
  // 2021-03-04 05:06:07 UTC.
  Platform::Os::ScopedSystemTime time(Platform::Os::kUnixEpochFileTime + 1614834367ull * 10'000'000ull);

  Request request;
  request.add(0, pattern(300, 1));
  request.add(3, pattern(17, 2));
  ASSERT_EQ(run(doWrite, request), kSaveOk);
  EXPECT_EQ(getRemote("SAVE001/file0.bin"), pattern(300, 1));
  EXPECT_EQ(getRemote("SAVE001/file3.bin"), pattern(17, 2));
  const std::vector<uint8_t> meta = getRemote("SAVE001/00_MetaData.bin");
  ASSERT_EQ(meta.size(), 68u);
  EXPECT_EQ(storedTime(meta), 1614834367);
  EXPECT_EQ(std::memcmp(meta.data() + 8, block, sizeof block), 0);
  EXPECT_EQ(sysSaveFindFolder(), kSaveOk);

  // The save-slot screens read the metadata through the load path.
  uint8_t image[68] = {};
  EXPECT_EQ(sysSaveReadFile(kSaveMetaDataName, image, sizeof image), kSaveOk);
  EXPECT_EQ(std::memcmp(image, meta.data(), sizeof image), 0);
}

TEST_F(SaveStorageTest, MetaDataTimeBefore1970AndWithoutBlock) {
  Platform::Os::ScopedSystemTime time(Platform::Os::kUnixEpochFileTime - 10'000'000ull * 3600);
  Request request;
  request.add(0, pattern(4, 0));
  ASSERT_EQ(run(doWrite, request), kSaveOk);
  const std::vector<uint8_t> meta = getRemote("SAVE001/00_MetaData.bin");
  ASSERT_EQ(meta.size(), 68u);
  EXPECT_EQ(storedTime(meta), -1);
  EXPECT_EQ(meta[8], 0);
  EXPECT_EQ(meta[67], 0);
}

// Without a folder the metadata file sits beside the data files, where the
// load path ("./00_MetaData.bin") finds it, not under a bare leading slash.
TEST_F(SaveStorageTest, WithoutAFolderTheMetaDataFileIsReadBackThroughTheLoadPath) {
  ASSERT_TRUE(sysSaveSetFolder(""));
  Request request;
  request.add(0, pattern(8, 7));
  ASSERT_EQ(run(doWrite, request), kSaveOk);
  EXPECT_EQ(getRemote("file0.bin"), pattern(8, 7));
  const std::vector<uint8_t> meta = getRemote(kSaveMetaDataName);
  ASSERT_EQ(meta.size(), 68u);
  uint8_t image[68] = {};
  EXPECT_EQ(sysSaveReadFile(kSaveMetaDataName, image, sizeof image), kSaveOk);
  EXPECT_EQ(std::memcmp(image, meta.data(), sizeof image), 0);
}

TEST_F(SaveStorageTest, FileIndexIsClampedAndWrittenBack) {
  Request request;
  request.add(12, pattern(5, 3));
  request.add(-4, pattern(6, 4));
  ASSERT_EQ(run(doWrite, request), kSaveOk);
  EXPECT_EQ(request.indices[0], 7);
  EXPECT_EQ(request.indices[1], 0);
  EXPECT_EQ(getRemote("SAVE001/file7.bin"), pattern(5, 3));
  EXPECT_EQ(getRemote("SAVE001/file0.bin"), pattern(6, 4));
}

TEST_F(SaveStorageTest, NamesWithASlashGoToSubfolders) {
  ASSERT_TRUE(sysSaveSetFileName(1, "sub/part.bin"));
  Request request;
  request.add(1, pattern(9, 5));
  ASSERT_EQ(run(doWrite, request), kSaveOk);
  EXPECT_EQ(getRemote("SAVE001/sub/part.bin"), pattern(9, 5));
}

TEST_F(SaveStorageTest, LoadRoundTripAndItsFailures) {
  ASSERT_TRUE(putRemote("SAVE001/file0.bin", pattern(100, 9)));
  ASSERT_TRUE(putRemote("SAVE001/file1.bin", pattern(101, 8)));
  ASSERT_TRUE(putRemote("SAVE001/file2.bin", {}));

  Request ok;
  ok.add(0, std::vector<uint8_t>(120, 0xEE));
  ASSERT_EQ(run(doLoad, ok), kSaveOk);
  std::vector<uint8_t> expected = pattern(100, 9);
  expected.resize(120, 0); // the rest of the buffer is cleared
  EXPECT_EQ(ok.data[0], expected);

  struct Case {
    const char* what;
    int32_t index;
    int32_t code;
  };
  const Case cases[] = {{"larger than the buffer", 1, kSaveFileTooLarge},
                        {"missing", 4, kSaveFileMissing},
                        {"empty file reads nothing", 2, kSaveFailed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Request request;
    request.add(0, std::vector<uint8_t>(100, 0x11)); // loads fine
    request.add(c.index, std::vector<uint8_t>(100, 0x22));
    EXPECT_EQ(run(doLoad, request), c.code);
    EXPECT_EQ(request.data[0], std::vector<uint8_t>(100, 0x11)) << "destinations stay untouched";
    EXPECT_EQ(request.data[1], std::vector<uint8_t>(100, 0x22));
  }
  m_platform->injectFailure(Operation::Read, 1);
  Request failed;
  failed.add(0, std::vector<uint8_t>(100, 0x33));
  EXPECT_EQ(run(doLoad, failed), kSaveFailed);
}

TEST_F(SaveStorageTest, FailedWriteStopsAndLeavesTheMetaDataUnwritten) {
  // The second file's name is taken by a folder: its write fails.
  std::filesystem::create_directories(m_folder.file("remote/SAVE001/file1.bin"));
  Request request;
  request.add(0, pattern(10, 1));
  request.add(1, pattern(10, 2));
  request.add(2, pattern(10, 3));
  EXPECT_EQ(run(doWrite, request), kSaveFailed);
  EXPECT_TRUE(remoteExists("SAVE001/file0.bin"));
  EXPECT_FALSE(remoteExists("SAVE001/file2.bin"));
  EXPECT_FALSE(remoteExists("SAVE001/00_MetaData.bin"));

  m_platform->injectFailure(Operation::Write, 1);
  Request first;
  first.add(3, pattern(10, 4));
  EXPECT_EQ(run(doWrite, first), kSaveFailed);
  EXPECT_FALSE(remoteExists("SAVE001/file3.bin"));
}

TEST_F(SaveStorageTest, DeleteRemovesTheWrittenPathAndReportsFailures) {
  Request write;
  write.add(0, pattern(10, 1));
  write.add(1, pattern(10, 2));
  ASSERT_EQ(run(doWrite, write), kSaveOk);
  ASSERT_TRUE(putRemote("file0.bin", pattern(3, 3))); // same name outside the folder

  Request remove;
  remove.indices = {0, 5};
  EXPECT_EQ(run(doDelete, remove), kSaveOk) << "a file already gone is no failure";
  EXPECT_FALSE(remoteExists("SAVE001/file0.bin"));
  EXPECT_TRUE(remoteExists("file0.bin")) << "only the folder's file goes";

  m_platform->injectFailure(Operation::Delete, 1);
  Request failing;
  failing.indices = {1};
  EXPECT_EQ(run(doDelete, failing), kSaveFailed);
  EXPECT_TRUE(remoteExists("SAVE001/file1.bin"));
}

TEST_F(SaveStorageTest, DeleteFolderRemovesEveryFileOfTheFolderOnly) {
  for (const char* name : {"SAVE001/a", "SAVE001/b", "SAVE001/sub/c", "SAVE0010/d", "SAVE002/e", "top"})
    ASSERT_TRUE(putRemote(name, pattern(2, 0)));
  Request request;
  EXPECT_EQ(run(doDeleteFolder, request), kSaveOk);
  for (const char* gone : {"SAVE001/a", "SAVE001/b"})
    EXPECT_FALSE(remoteExists(gone)) << gone;
  // A subfolder is a folder of its own, as the folder list shows it.
  for (const char* kept : {"SAVE001/sub/c", "SAVE0010/d", "SAVE002/e", "top"})
    EXPECT_TRUE(remoteExists(kept)) << kept;
  EXPECT_EQ(sysSaveFindFolder(), kSaveFolderMissing);

  ASSERT_TRUE(sysSaveSetFolder(""));
  Request noFolder;
  EXPECT_EQ(run(doDeleteFolder, noFolder), kSaveNoFolder);
}

// A file that cannot be deleted is a failure, not a success; the rest still go.
TEST_F(SaveStorageTest, DeleteFolderReportsAFailedDelete) {
  for (const char* name : {"SAVE001/a", "SAVE001/b", "SAVE001/c"})
    ASSERT_TRUE(putRemote(name, pattern(2, 0)));
  m_platform->injectFailure(Operation::Delete, 1);
  Request request;
  EXPECT_EQ(run(doDeleteFolder, request), kSaveFailed);
  int32_t left = 0;
  for (const char* name : {"SAVE001/a", "SAVE001/b", "SAVE001/c"})
    left += remoteExists(name) ? 1 : 0;
  EXPECT_EQ(left, 1);
  Request again;
  EXPECT_EQ(run(doDeleteFolder, again), kSaveOk);
  EXPECT_EQ(sysSaveFindFolder(), kSaveFolderMissing);
}

TEST_F(SaveStorageTest, ListFoldersFirstHundredDistinctWithPrefix) {
  for (int32_t i = 0; i < 150; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "SAVE%03d/file.bin", i);
    ASSERT_TRUE(putRemote(name, {1}));
  }
  ASSERT_TRUE(putRemote("SAVE000/other.bin", {1}));
  ASSERT_TRUE(putRemote("SYS-SAVE/sys.bin", {1}));
  ASSERT_TRUE(putRemote("loose.bin", {1}));

  char* list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(sysSaveListFolders(&list, &count, nullptr), kSaveOk);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(count, 100);
  EXPECT_STREQ(list, "SAVE000");
  EXPECT_STREQ(list + 99 * kSaveNameSize, "SAVE099");
  sysMemFree(list);

  ASSERT_EQ(sysSaveListFolders(&list, &count, "SYS"), kSaveOk);
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(list, "SYS-SAVE");
  sysMemFree(list);

  // The folder past the first hundred still exists.
  ASSERT_TRUE(sysSaveSetFolder("SAVE140"));
  EXPECT_EQ(sysSaveFindFolder(), kSaveOk);
}

TEST_F(SaveStorageTest, UnavailableStorageFailsEveryOperationWithoutTouchingAnything) {
  ASSERT_TRUE(putRemote("SAVE001/file0.bin", pattern(4, 1)));
  CStmwksRemoteStorage absent(nullptr);
  for (int32_t variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant == 0 ? "disabled" : "absent");
    m_storage->setDisabled(variant == 0);
    sysScopedRemoteStorage guard(variant == 0 ? m_storage.get() : &absent);
    Request write;
    write.add(1, pattern(4, 2));
    EXPECT_EQ(run(doWrite, write), kSaveFailed);
    Request load;
    load.add(0, std::vector<uint8_t>(4, 0x77));
    EXPECT_EQ(run(doLoad, load), kSaveFailed);
    EXPECT_EQ(load.data[0], std::vector<uint8_t>(4, 0x77));
    Request remove;
    remove.indices = {0};
    EXPECT_EQ(run(doDelete, remove), kSaveFailed);
    Request folder;
    EXPECT_EQ(run(doDeleteFolder, folder), kSaveFailed);
    EXPECT_EQ(sysSaveFindFolder(), kSaveFailed);
    char* list = reinterpret_cast<char*>(1);
    int32_t count = 5;
    EXPECT_EQ(sysSaveListFolders(&list, &count, nullptr), kSaveFailed);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);
    uint8_t buffer[4];
    EXPECT_EQ(sysSaveReadFile("file0.bin", buffer, 4), kSaveFailed);
    EXPECT_EQ(sysSaveWriteFile("SAVE001", "x", buffer, 4), kSaveFailed);
  }
  m_storage->setDisabled(false);
  EXPECT_EQ(getRemote("SAVE001/file0.bin"), pattern(4, 1));
  EXPECT_FALSE(remoteExists("SAVE001/file1.bin"));
}

TEST_F(SaveStorageTest, SingleFileForms) {
  const std::vector<uint8_t> bytes = pattern(50, 6);
  EXPECT_EQ(sysSaveWriteFile("SYS-SAVE", "config.bin", bytes.data(), 50), kSaveOk);
  EXPECT_EQ(getRemote("SYS-SAVE/config.bin"), bytes);
  ASSERT_TRUE(sysSaveSetFolder("SYS-SAVE"));
  std::vector<uint8_t> buffer(50);
  EXPECT_EQ(sysSaveReadFile("config.bin", buffer.data(), 50), kSaveOk);
  EXPECT_EQ(buffer, bytes);
  EXPECT_EQ(sysSaveReadFile("config.bin", buffer.data(), 49), kSaveFileTooLarge);
  EXPECT_EQ(sysSaveReadFile("none.bin", buffer.data(), 50), kSaveFileMissing);
  m_platform->injectFailure(Operation::Write, 1);
  EXPECT_EQ(sysSaveWriteFile("SYS-SAVE", "config.bin", bytes.data(), 50), kSaveFailed);
}

TEST_F(SaveStorageTest, SaveThreadThatCannotStartGivesNine) {
  Platform::Os::injectFault(Platform::Os::Fault::ThreadCreate, 1);
  Request request;
  request.add(0, pattern(8, 1));
  EXPECT_EQ(run(doWrite, request), kSaveFailed);
  EXPECT_FALSE(remoteExists("SAVE001/file0.bin"));
  Platform::Os::clearFaults();
  EXPECT_EQ(run(doWrite, request), kSaveOk);
}

TEST_F(SaveStorageTest, RequestFromTheMainThreadOutsideAMicroThread) {
  Request request;
  request.add(2, pattern(8, 1));
  doWrite(&request);
  EXPECT_EQ(request.result, kSaveOk);
  EXPECT_TRUE(remoteExists("SAVE001/file2.bin"));
}

// Remote storage whose writes wait until the test lets them through.
class GatedStorage final : public Platform::Store::RemoteStorage {
public:
  explicit GatedStorage(Platform::Store::RemoteStorage* inner) : m_inner(inner) {}
  bool FileWrite(const char* name, const void* data, int32_t size) override {
    entered.store(true, std::memory_order_release);
    while (!open.load(std::memory_order_acquire))
      Platform::Os::yieldThread();
    return m_inner->FileWrite(name, data, size);
  }
  int32_t FileRead(const char* n, void* b, int32_t s) override { return m_inner->FileRead(n, b, s); }
  bool FileDelete(const char* n) override { return m_inner->FileDelete(n); }
  bool FileExists(const char* n) override { return m_inner->FileExists(n); }
  int32_t GetFileSize(const char* n) override { return m_inner->GetFileSize(n); }
  int32_t GetFileCount() override { return m_inner->GetFileCount(); }
  const char* GetFileNameAndSize(int32_t i, int32_t* s) override { return m_inner->GetFileNameAndSize(i, s); }

  std::atomic<bool> entered{false};
  std::atomic<bool> open{false};

private:
  Platform::Store::RemoteStorage* m_inner;
};

// The killed caller's stack is dropped without unwinding: it holds no
// allocations of its own.
Request* g_killed = nullptr;
void killedCaller(MTCB*) {
  const void* buffers[] = {g_killed->data[0].data()};
  g_killed->result = sysSaveWrite(buffers, g_killed->sizes.data(), g_killed->indices.data(), 1);
  MtExit();
}

TEST_F(SaveStorageTest, CallerKilledWhileSavingLeavesTheJobToTheNextRequest) {
  GatedStorage gated(m_platform.get());
  CStmwksRemoteStorage wrapper(&gated);
  sysScopedRemoteStorage guard(&wrapper);
  Request request;
  request.add(0, pattern(64, 1));
  g_killed = &request;
  MTCB* caller = MtCreate(killedCaller, "killed saver", 0x10000, 10, 0, 0);
  ASSERT_NE(caller, nullptr);
  const int32_t id = caller->id;
  while (!gated.entered.load(std::memory_order_acquire)) {
    MtWait(0);
    Platform::Os::yieldThread();
  }
  MtKill(id); // the caller's fiber and its stack are gone
  MtWait(0);
  gated.open.store(true, std::memory_order_release);

  // The next request waits for the orphaned save and then runs its own.
  Request next;
  next.add(1, pattern(32, 2));
  EXPECT_EQ(run(doWrite, next), kSaveOk);
  EXPECT_EQ(getRemote("SAVE001/file0.bin"), pattern(64, 1));
  EXPECT_EQ(getRemote("SAVE001/file1.bin"), pattern(32, 2));
  EXPECT_EQ(request.result, -1) << "the killed caller never returned";
  g_killed = nullptr;
}

} // namespace
