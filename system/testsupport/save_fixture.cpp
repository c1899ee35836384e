#include "system/testsupport/save_fixture.h"

#include "platform/os/os.h"
#include "system/mt/mt.h"
#include "system/save/sys_save.h"

namespace {

struct MicroThreadRun {
  void (*body)(void*);
  void* context;
  bool done;
};
MicroThreadRun* g_run = nullptr;

void microThreadEntry(MTCB*) {
  g_run->body(g_run->context);
  g_run->done = true;
  MtExit();
}

} // namespace

void sysSaveStorageTest::SetUp() {
  ASSERT_FALSE(m_folder.path().empty());
  m_platform = std::make_unique<Platform::Store::LocalFolderRemoteStorage>(m_folder.file("remote"));
  m_storage = std::make_unique<CStmwksRemoteStorage>(m_platform.get());
  m_guard = std::make_unique<sysScopedRemoteStorage>(m_storage.get());
  MtInit();
  sysSaveInit(8);
}

void sysSaveStorageTest::TearDown() {
  sysSaveRelease();
  for (int32_t list = 0; list < 3; ++list) {
    MTCB* head = MtGetList(list);
    while (head != nullptr && head->next != nullptr)
      MtRelease(head->next);
  }
  MtTerm();
  Platform::Os::clearFaults();
  m_guard.reset();
  m_storage.reset();
  m_platform.reset();
}

void sysSaveStorageTest::runOnMicroThread(void (*body)(void*), void* context) {
  MicroThreadRun run{body, context, false};
  g_run = &run;
  ASSERT_NE(MtCreate(microThreadEntry, "save caller", 0x10000, 10, 0, 0), nullptr);
  while (!run.done) {
    MtWait(0); // one frame
    Platform::Os::yieldThread();
  }
  MtWait(0); // releases the ended block
  g_run = nullptr;
}

bool sysSaveStorageTest::putRemote(const std::string& name, const std::vector<uint8_t>& bytes) {
  return m_platform->FileWrite(name.c_str(), bytes.data(), static_cast<int32_t>(bytes.size()));
}

std::vector<uint8_t> sysSaveStorageTest::getRemote(const std::string& name) {
  std::vector<uint8_t> bytes(static_cast<std::size_t>(m_platform->GetFileSize(name.c_str())));
  if (!bytes.empty())
    bytes.resize(static_cast<std::size_t>(
        m_platform->FileRead(name.c_str(), bytes.data(), static_cast<int32_t>(bytes.size()))));
  return bytes;
}

bool sysSaveStorageTest::remoteExists(const std::string& name) { return m_platform->FileExists(name.c_str()); }
