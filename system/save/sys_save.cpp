#include "system/save/sys_save.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/os/system_time.h"
#include "system/memory/heap.h"
#include "system/memory/sys_new.h"
#include "system/mt/mt.h"
#include "system/platform_services/remote_storage.h"
#include "system/thread/sys_thread.h"
#include "system/time/time_convert.h"

namespace {

constexpr int32_t kBufferAlignment = 64;
constexpr int32_t kPathSize = 128; // "./" + folder + "/" + name, each name below 32

struct RequestEntry {
  const char* name;
  uint8_t* buffer;
  int32_t size;
};

// The save manager and the request state. The save thread touches only the
// request state while its caller is parked; one request runs at a time.
int32_t g_fileCount = 0;
sysSaveFileRecord* g_files = nullptr;
RequestEntry* g_entries = nullptr;
int32_t g_entryCount = 0;
bool g_deleteWholeFolder = false;
char g_folder[kSaveNameSize] = "SAVEDATA";
bool g_hasMetaData = false;
uint8_t g_metaDataBlock[kSaveMetaDataBlockSize] = {};
sysSaveMetaDataFile g_metaDataImage{};
int32_t g_result = 0;
std::atomic<int32_t> g_done{0};

// The OS thread of one request. It lives on the heap, not on the caller's
// fiber stack: a caller killed while it waits leaves the job running, and the
// next request (or the release) waits for it and frees it.
class CSaveLoadJob final : public sysThread {
public:
  explicit CSaveLoadJob(int32_t (*operation)()) : m_operation(operation) {}
  ~CSaveLoadJob() override { join(false); }
  void run() override {
    g_result = m_operation();
    int32_t expected = g_done.load(std::memory_order_relaxed);
    while (!g_done.compare_exchange_weak(expected, 1, std::memory_order_acq_rel)) {
    }
  }

private:
  int32_t (*m_operation)();
};

CSaveLoadJob* g_job = nullptr;

// Waits for and frees the job of an earlier request whose caller never came back.
void reapJob() {
  if (g_job == nullptr)
    return;
  g_job->join(false);
  sysMemDestroy(g_job);
  g_job = nullptr;
}

CStmwksRemoteStorage* usableStorage() {
  CStmwksRemoteStorage* storage = sysGetRemoteStorage();
  return storage != nullptr && storage->isUsable() ? storage : nullptr;
}

// "./<folder>/<name>", or "./<name>" without a folder.
void dataPath(char* out, const char* name) {
  if (g_folder[0] != '\0')
    std::snprintf(out, kPathSize, "./%s/%s", g_folder, name);
  else
    std::snprintf(out, kPathSize, "./%s", name);
}

// The folder part of a remote file name (up to its last slash, at most 31
// characters of the name considered); false for a name without a folder.
bool folderOf(const char* name, char* out) {
  char copy[kSaveNameSize];
  std::strncpy(copy, name, kSaveNameSize - 1);
  copy[kSaveNameSize - 1] = '\0';
  char* slash = std::strrchr(copy, '/');
  if (slash == nullptr)
    return false;
  *slash = '\0';
  std::memcpy(out, copy, kSaveNameSize);
  return true;
}

// Clears the entries and fills one per requested file: the index clamped and
// written back, the file's name, and its buffer reallocated to the size.
// False when a buffer cannot be allocated.
bool prepare(const int32_t* sizes, int32_t* fileIndices, int32_t count, const void* const* sources) {
  std::memset(g_entries, 0, sizeof(RequestEntry) * static_cast<std::size_t>(g_fileCount));
  g_entryCount = 0;
  g_deleteWholeFolder = false;
  if (count > g_fileCount)
    count = g_fileCount;
  bool ok = true;
  for (int32_t i = 0; i < count; ++i) {
    int32_t index = fileIndices != nullptr ? fileIndices[i] : i;
    index = index < 0 ? 0 : (index >= g_fileCount ? g_fileCount - 1 : index);
    if (fileIndices != nullptr)
      fileIndices[i] = index;
    sysSaveFileRecord& file = g_files[index];
    std::memcpy(file.requestName, file.name, sizeof file.name);
    const int32_t size = sizes != nullptr && sizes[i] > 0 ? sizes[i] : 0;
    if (file.buffer != nullptr)
      sysMemFree(file.buffer);
    file.buffer = nullptr;
    if (size > 0) {
      file.buffer = static_cast<uint8_t*>(sysMemAlloc(static_cast<std::size_t>(size), kBufferAlignment, kSaveHeapArea, -1));
      if (file.buffer == nullptr) {
        ok = false;
        break;
      }
      if (sources != nullptr && sources[i] != nullptr)
        std::memcpy(file.buffer, sources[i], static_cast<std::size_t>(size));
      else
        std::memset(file.buffer, 0, static_cast<std::size_t>(size));
    }
    g_entries[i] = RequestEntry{file.requestName, file.buffer, size};
    g_entryCount = i + 1;
  }
  return ok;
}

int64_t currentSaveTime() {
  Platform::Os::SystemTime now{};
  Platform::Os::getSystemTime(&now);
  return makeUtcTime(now.year, now.month, now.day, now.hour, now.minute, now.second);
}

// 9 without remote storage; 0 when a remote file lies in the current folder; 2 otherwise.
int32_t findFolder() {
  CStmwksRemoteStorage* storage = usableStorage();
  if (storage == nullptr)
    return kSaveFailed;
  // Every remote file is looked at, not only the first hundred folders: a
  // folder reported missing is one the save layer writes fresh data over.
  const int32_t files = storage->fileCount();
  for (int32_t i = 0; i < files; ++i) {
    int32_t size = 0;
    const char* name = storage->fileNameByIndex(i, &size);
    char folder[kSaveNameSize];
    if (name != nullptr && folderOf(name, folder) && std::strcmp(folder, g_folder) == 0)
      return kSaveOk;
  }
  return kSaveFolderMissing;
}

// ---------------------------------------------------------------- operations (save thread)

int32_t writeOperation() {
  const int32_t found = findFolder();
  if (found != kSaveOk && found != kSaveFolderMissing)
    return found;
  CStmwksRemoteStorage* storage = usableStorage();
  char path[kPathSize];
  for (int32_t i = 0; i < g_entryCount; ++i) {
    dataPath(path, g_entries[i].name);
    if (!storage->writeFile(path, g_entries[i].buffer, g_entries[i].size))
      return kSaveFailed;
  }
  g_metaDataImage.saveTime = currentSaveTime();
  if (g_hasMetaData)
    std::memcpy(g_metaDataImage.block, g_metaDataBlock, sizeof g_metaDataBlock);
  else
    std::memset(g_metaDataImage.block, 0, sizeof g_metaDataImage.block);
  // Without a folder the file goes beside the data files: "/00_MetaData.bin"
  // is not the file the load path "./00_MetaData.bin" reads.
  if (g_folder[0] != '\0')
    std::snprintf(path, kPathSize, "%s/%s", g_folder, kSaveMetaDataName);
  else
    std::snprintf(path, kPathSize, "%s", kSaveMetaDataName);
  return storage->writeFile(path, &g_metaDataImage, sizeof g_metaDataImage) ? kSaveOk : kSaveFailed;
}

int32_t loadOperation() {
  CStmwksRemoteStorage* storage = usableStorage();
  if (storage == nullptr)
    return kSaveFailed;
  char path[kPathSize];
  for (int32_t i = 0; i < g_entryCount; ++i) {
    const RequestEntry& entry = g_entries[i];
    dataPath(path, entry.name);
    if (!storage->fileExists(path))
      return kSaveFileMissing;
    if (storage->fileSize(path) > entry.size)
      return kSaveFileTooLarge;
    if (entry.size <= 0 || storage->readFile(path, entry.buffer, entry.size) == 0)
      return kSaveFailed;
  }
  return kSaveOk;
}

int32_t deleteFolderFiles() {
  if (g_folder[0] == '\0')
    return kSaveNoFolder;
  CStmwksRemoteStorage* storage = usableStorage();
  if (storage == nullptr)
    return kSaveFailed;
  int32_t result = kSaveOk;
  // From the last to the first, so the indexes still to visit stay valid. A
  // file goes when its folder part is the current folder, as the folder list
  // and the find see it: files of a subfolder stay.
  for (int32_t i = storage->fileCount() - 1; i >= 0; --i) {
    int32_t size = 0;
    const char* name = storage->fileNameByIndex(i, &size);
    char folder[kSaveNameSize];
    if (name == nullptr || !folderOf(name, folder) || std::strcmp(folder, g_folder) != 0)
      continue;
    char path[4 * kPathSize];
    std::snprintf(path, sizeof path, "%s", name);
    // A failed delete is reported; the other files still go.
    if (!storage->deleteFile(path))
      result = kSaveFailed;
  }
  return result;
}

int32_t deleteOperation() {
  CStmwksRemoteStorage* storage = usableStorage();
  if (storage == nullptr)
    return kSaveFailed;
  if (g_deleteWholeFolder)
    return deleteFolderFiles();
  char path[kPathSize];
  for (int32_t i = 0; i < g_entryCount; ++i) {
    // The path the file was written to; a file already gone needs no deleting.
    dataPath(path, g_entries[i].name);
    if (storage->fileExists(path) && !storage->deleteFile(path))
      return kSaveFailed;
  }
  return kSaveOk;
}

} // namespace

// ---------------------------------------------------------------- manager

void sysSaveInit(int32_t fileCount) {
  sysSaveRelease();
  const int32_t count = fileCount > 0 ? fileCount : 1;
  g_files = static_cast<sysSaveFileRecord*>(
      sysMemAlloc(sizeof(sysSaveFileRecord) * static_cast<std::size_t>(count), 16, kSaveHeapArea, -1));
  g_entries = static_cast<RequestEntry*>(
      sysMemAlloc(sizeof(RequestEntry) * static_cast<std::size_t>(count), 16, kSaveHeapArea, -1));
  if (g_files == nullptr || g_entries == nullptr) {
    sysSaveRelease();
    return;
  }
  std::memset(g_files, 0, sizeof(sysSaveFileRecord) * static_cast<std::size_t>(count));
  std::memset(g_entries, 0, sizeof(RequestEntry) * static_cast<std::size_t>(count));
  g_fileCount = count;
  g_entryCount = 0;
  std::strcpy(g_folder, "SAVEDATA");
  sysSaveClearMetaData();
}

void sysSaveRelease() {
  reapJob();
  if (g_files != nullptr) {
    for (int32_t i = 0; i < g_fileCount; ++i)
      if (g_files[i].buffer != nullptr)
        sysMemFree(g_files[i].buffer);
    sysMemFree(g_files);
  }
  if (g_entries != nullptr)
    sysMemFree(g_entries);
  g_files = nullptr;
  g_entries = nullptr;
  g_fileCount = 0;
  g_entryCount = 0;
}

int32_t sysSaveFileCount() { return g_fileCount; }

bool sysSaveSetFileName(int32_t index, const char* name) {
  reapJob();
  if (index < 0 || index >= g_fileCount || name == nullptr || std::strlen(name) >= kSaveNameSize)
    return false;
  std::memset(g_files[index].name, 0, kSaveNameSize);
  std::strcpy(g_files[index].name, name);
  return true;
}

const char* sysSaveGetFileName(int32_t index) {
  return index >= 0 && index < g_fileCount ? g_files[index].name : nullptr;
}

bool sysSaveSetFolder(const char* name) {
  reapJob();
  if (name != nullptr && std::strlen(name) >= kSaveNameSize)
    return false;
  std::memset(g_folder, 0, sizeof g_folder);
  if (name != nullptr)
    std::strcpy(g_folder, name);
  return true;
}

const char* sysSaveGetFolder() { return g_folder; }

void sysSaveSetMetaData(const void* block) {
  reapJob();
  if (block == nullptr) {
    sysSaveClearMetaData();
    return;
  }
  std::memcpy(g_metaDataBlock, block, sizeof g_metaDataBlock);
  g_hasMetaData = true;
}

void sysSaveClearMetaData() {
  reapJob();
  std::memset(g_metaDataBlock, 0, sizeof g_metaDataBlock);
  g_hasMetaData = false;
}

// ---------------------------------------------------------------- folders

int32_t sysSaveListFolders(char** list, int32_t* count, const char* prefix) {
  reapJob();
  if (list != nullptr)
    *list = nullptr;
  if (count != nullptr)
    *count = 0;
  CStmwksRemoteStorage* storage = usableStorage();
  if (storage == nullptr || list == nullptr || count == nullptr)
    return kSaveFailed;
  char* names = static_cast<char*>(sysMemAlloc(kSaveMaxFolders * kSaveNameSize, kBufferAlignment, kSaveHeapArea, -1));
  if (names == nullptr)
    return kSaveFailed;
  std::memset(names, 0, kSaveMaxFolders * kSaveNameSize);
  const std::size_t prefixLength = prefix != nullptr ? std::strlen(prefix) : 0;
  int32_t listed = 0;
  const int32_t files = storage->fileCount();
  for (int32_t i = 0; i < files && listed < kSaveMaxFolders; ++i) {
    int32_t size = 0;
    const char* name = storage->fileNameByIndex(i, &size);
    char folder[kSaveNameSize];
    if (name == nullptr || !folderOf(name, folder))
      continue;
    if (prefixLength != 0 && std::strncmp(folder, prefix, prefixLength) != 0)
      continue;
    bool seen = false;
    for (int32_t k = 0; k < listed && !seen; ++k)
      seen = std::strcmp(names + k * kSaveNameSize, folder) == 0;
    if (!seen)
      std::memcpy(names + listed++ * kSaveNameSize, folder, kSaveNameSize);
  }
  *list = names;
  *count = listed;
  return kSaveOk;
}

int32_t sysSaveFindFolder() {
  reapJob();
  return findFolder();
}

// ---------------------------------------------------------------- requests

int32_t sysSaveWrite(const void* const* buffers, const int32_t* sizes, int32_t* fileIndices, int32_t count) {
  reapJob();
  if (g_files == nullptr || usableStorage() == nullptr)
    return kSaveFailed;
  if (!prepare(sizes, fileIndices, count, buffers))
    return kSaveFailed;
  return sysSaveRunJob(writeOperation);
}

int32_t sysSaveLoad(void* const* destinations, const int32_t* sizes, int32_t* fileIndices, int32_t count) {
  reapJob();
  if (g_files == nullptr || usableStorage() == nullptr)
    return kSaveFailed;
  if (!prepare(sizes, fileIndices, count, nullptr))
    return kSaveFailed;
  const int32_t result = sysSaveRunJob(loadOperation);
  if (result == kSaveOk && destinations != nullptr) {
    for (int32_t i = 0; i < g_entryCount; ++i)
      if (destinations[i] != nullptr && g_entries[i].size > 0)
        std::memcpy(destinations[i], g_entries[i].buffer, static_cast<std::size_t>(g_entries[i].size));
  }
  return result;
}

int32_t sysSaveDelete(int32_t* fileIndices, int32_t count) {
  reapJob();
  if (g_files == nullptr || usableStorage() == nullptr)
    return kSaveFailed;
  if (!prepare(nullptr, fileIndices, count, nullptr))
    return kSaveFailed;
  return sysSaveRunJob(deleteOperation);
}

int32_t sysSaveDeleteFolder() {
  reapJob();
  if (g_files == nullptr || usableStorage() == nullptr)
    return kSaveFailed;
  std::memset(g_entries, 0, sizeof(RequestEntry) * static_cast<std::size_t>(g_fileCount));
  g_entryCount = 0;
  g_deleteWholeFolder = true;
  const int32_t result = sysSaveRunJob(deleteOperation);
  g_deleteWholeFolder = false;
  return result;
}

int32_t sysSaveReadFile(const char* name, void* buffer, int32_t size) {
  reapJob();
  CStmwksRemoteStorage* storage = usableStorage();
  if (storage == nullptr || name == nullptr)
    return kSaveFailed;
  char path[kPathSize];
  dataPath(path, name);
  if (!storage->fileExists(path))
    return kSaveFileMissing;
  if (storage->fileSize(path) > size)
    return kSaveFileTooLarge;
  if (buffer == nullptr || size <= 0 || storage->readFile(path, buffer, size) == 0)
    return kSaveFailed;
  return kSaveOk;
}

int32_t sysSaveWriteFile(const char* folder, const char* name, const void* data, int32_t size) {
  reapJob();
  CStmwksRemoteStorage* storage = usableStorage();
  if (storage == nullptr || folder == nullptr || name == nullptr)
    return kSaveFailed;
  char path[2 * kPathSize];
  const int length = std::snprintf(path, sizeof path, "%s/%s", folder, name);
  if (length <= 0 || length >= static_cast<int>(sizeof path))
    return kSaveFailed; // refused, not cut
  return storage->writeFile(path, data, size) ? kSaveOk : kSaveFailed;
}

int32_t sysSaveRunJob(int32_t (*operation)()) {
  reapJob();
  if (operation == nullptr)
    return kSaveFailed;
  CSaveLoadJob* job = new (16, kSaveHeapArea) CSaveLoadJob(operation);
  if (job == nullptr)
    return kSaveFailed;
  g_done.store(0, std::memory_order_release);
  if (!job->start("SaveThread", 0, 0x8000, 0, 0, kSysThreadWakeMax)) {
    sysMemDestroy(job);
    g_result = kSaveFailed;
    return kSaveFailed;
  }
  g_job = job;
  while (g_done.load(std::memory_order_acquire) == 0)
    MtWait(1);
  reapJob();
  return g_result;
}
