#include "system/file/sys_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

#include "platform/os/os.h"
#include "system/file/cri_fs.h"
#include "system/file/stream_reader_win32.h"
#include "system/memory/heap.h"
#include "system/mt/mt.h"

namespace {

CSysFile* g_instance = nullptr;
std::atomic<bool> g_closing{false};
std::atomic<int32_t> g_direct{0};

int32_t copyPath(char* dest, const char* path) {
  if (path == nullptr)
    return 0;
  const size_t n = std::strlen(path);
  if (dest != nullptr)
    std::memcpy(dest, path, n + 1);
  return static_cast<int32_t>(n + 1);
}

std::atomic<sysFilePathMaker> g_pathMaker{copyPath};

// Files the loader never reads.
constexpr const char* kRefusedPaths[] = {"hkt/10041", "hkt/10042", "hkt/10043", "hkt/10044",
                                         "hkt/a0041", "hkt/a0042", "hkt/a0043"};

bool isPending(int32_t state) {
  return state == kSysFileJobLoad || state == kSysFileJobWrite || state == kSysFileJobSize || state == kSysFileJobExists;
}

// Counts a direct operation in for its scope; ok() is false while closing.
class DirectScope {
public:
  DirectScope() : m_ok(sysFileBeginDirect()) {}
  ~DirectScope() {
    if (m_ok)
      sysFileEndDirect();
  }
  DirectScope(const DirectScope&) = delete;
  DirectScope& operator=(const DirectScope&) = delete;
  bool ok() const { return m_ok; }

private:
  bool m_ok;
};

} // namespace

// ---------------------------------------------------------------- jobs

namespace Radad {

void sysRadadLoadJob::execute() {
  if (path[0] != '\0') {
    bool refused = false;
    for (const char* p : kRefusedPaths)
      refused = refused || std::strstr(path, p) != nullptr;
    if (refused) {
      result = kSysFileResultMissing;
      size = -1;
    } else {
      switch (state.load(std::memory_order_acquire)) {
      case kSysFileJobLoad:
        load();
        break;
      case kSysFileJobWrite:
        write();
        break;
      case kSysFileJobSize: {
        result = kSysFileResultOk;
        PCommon::PStreamReaderWin32 stream(path);
        size = stream.isOpen() ? stream.fileLength() : 0;
        break;
      }
      case kSysFileJobExists: {
        result = kSysFileResultOk;
        PCommon::PStreamReaderWin32 stream(path);
        if (!stream.isOpen())
          result = kSysFileResultMissing;
        break;
      }
      default:
        break;
      }
    }
  }
  state.exchange(kSysFileJobDone, std::memory_order_acq_rel);
}

void sysRadadLoadJob::load() {
  PCommon::PStreamReaderWin32 stream(path);
  if (!stream.isOpen()) {
    size = -1;
    return;
  }
  const int64_t count = size > 0 ? size : stream.fileLength();
  if (buffer != nullptr) {
    if (capacity >= 0 && count > capacity) {
      result = kSysFileResultMissing;
      size = -1;
      return;
    }
    if (stream.read(buffer, count) == count)
      result = kSysFileResultOk;
    size = count;
    return;
  }
  if (out == nullptr)
    return;
  sysMemRecordCaller(caller);
  void* memory = sysMemAlloc(static_cast<size_t>(count), alignment, area, mode);
  *out = memory;
  if (memory == nullptr) {
    allocationFailed = true;
    size = -1;
    return;
  }
  if (stream.read(memory, count) == count) {
    result = kSysFileResultOk;
  } else {
    // A short read leaves no buffer behind: the collector reports failure and
    // would never free it.
    sysMemFree(memory);
    *out = nullptr;
  }
  size = count;
}

void sysRadadLoadJob::write() {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    size = -1;
    return;
  }
  constexpr int64_t kChunk = 0x80000000ll;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  const int64_t total = size > 0 ? size : 0;
  bool ok = total == 0 || bytes != nullptr;
  int64_t done = 0;
  while (ok && done < total) {
    const int64_t piece = total - done < kChunk ? total - done : kChunk;
    const ssize_t wrote = ::write(fd, bytes + done, static_cast<size_t>(piece));
    if (wrote < 0 && errno == EINTR)
      continue;
    ok = wrote > 0;
    if (ok)
      done += wrote;
  }
  ok = ::ftruncate(fd, static_cast<off_t>(done)) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) {
    result = kSysFileResultOk;
    size = total;
  } else {
    size = -1;
  }
}

} // namespace Radad

// ---------------------------------------------------------------- the thread

CSysFile::~CSysFile() {
  stopAndWait(); // run() uses the jobs and the archive layer
  CCriFs::destroy();
  m_mutex.close();
}

void CSysFile::createInstance() {
  if (g_instance != nullptr)
    return;
  g_instance = new (std::nothrow) CSysFile();
  if (g_instance == nullptr)
    return;
  if (CCriFs::instance() == nullptr)
    CCriFs::create();
  g_instance->start();
}

void CSysFile::shutdown() {
  if (g_instance == nullptr)
    return;
  g_closing.store(true);
  sysFileWaitDirect();
  // The thread ends before the archive layer goes: a job still running would
  // otherwise read through loaders that no longer exist.
  g_instance->stopAndWait();
  if (CCriFs* fs = CCriFs::instance())
    fs->finalize();
  g_instance->m_mutex.close();
  delete g_instance;
  g_instance = nullptr;
}

void CSysFile::stop() {
  // Ends the thread first for the same reason as shutdown.
  stopAndWait();
  if (CCriFs* fs = CCriFs::instance())
    fs->finalize();
  m_mutex.close();
}

CSysFile* CSysFile::instance() {
  return g_instance;
}

void CSysFile::setPathMaker(sysFilePathMaker maker) {
  g_pathMaker.store(maker != nullptr ? maker : copyPath);
}

void CSysFile::start() {
  g_closing.store(false);
  m_nextId = 0;
  m_cursor = 0;
  m_mutex.create("sys file mutex");
  sysThread::start("Load Thraed", 2, 0x10000, 0, 0, kSysThreadWakeMax);
  if (CCriFs* fs = CCriFs::instance())
    fs->initialize();
}

void CSysFile::run() {
  while (!isStopRequested()) {
    for (int32_t n = 0; n < kSysFileJobCount && !isStopRequested(); ++n) {
      Radad::sysRadadLoadJob& j = m_jobs[m_cursor];
      m_cursor = (m_cursor + 1) % kSysFileJobCount;
      if (isPending(j.state.load(std::memory_order_acquire))) {
        j.execute();
        Platform::Os::sleepMs(0);
      }
    }
    // One full sweep, then 1 ms of sleep, so the loader thread never spins.
    Platform::Os::sleepMs(1);
  }
}

// ---------------------------------------------------------------- queueing

bool CSysFile::normalise(char* dest, const char* path) {
  const sysFilePathMaker maker = g_pathMaker.load();
  const int32_t length = path != nullptr ? maker(nullptr, path) : 0;
  if (length <= 0 || length > kSysFilePathSize)
    return false; // refused rather than cut: a cut path names another file
  maker(dest, path);
  return true;
}

int32_t CSysFile::findFreeSlot() {
  int32_t oldest = -1;
  for (int32_t i = 0; i < kSysFileJobCount; ++i) {
    const int32_t state = m_jobs[i].state.load(std::memory_order_acquire);
    if (state == kSysFileJobFree)
      return i;
    if (state == kSysFileJobDone && (oldest < 0 || m_jobs[i].id.load() < m_jobs[oldest].id.load()))
      oldest = i;
  }
  return oldest; // its uncollected result is dropped
}

int32_t CSysFile::queue(int32_t state, const char* normalisedPath, const char* tag, void* buffer, void** out,
                        int64_t size, int64_t capacity, int32_t area, int32_t alignment, int32_t mode,
                        const void* caller) {
  if (normalisedPath == nullptr || std::strlen(normalisedPath) >= static_cast<size_t>(kSysFilePathSize) ||
      (tag != nullptr && std::strlen(tag) >= static_cast<size_t>(kSysFileTagSize)))
    return -1;
  m_mutex.lock();
  const int32_t slot = findFreeSlot();
  if (slot < 0) {
    m_mutex.unlock();
    return -1;
  }
  Radad::sysRadadLoadJob& j = m_jobs[slot];
  // A reused done slot must not look free or done to a late collector while it is refilled.
  j.state.store(kSysFileJobFree, std::memory_order_release);
  j.kind = state;
  j.buffer = buffer;
  j.out = out;
  j.size = size;
  j.capacity = capacity;
  j.area = area;
  j.alignment = alignment;
  j.mode = mode;
  j.caller = caller;
  j.owner = this;
  j.result = kSysFileResultInitial;
  j.allocationFailed = false;
  std::strcpy(j.path, normalisedPath);
  if (tag != nullptr)
    std::strcpy(j.tag, tag);
  else
    j.tag[0] = '\0';
  const int32_t id = m_nextId++;
  j.id.store(id);
  j.state.exchange(state, std::memory_order_acq_rel);
  m_mutex.unlock();
  return id;
}

int32_t CSysFile::requestLoad(void** out, const char* path, int32_t mode, int32_t area, int32_t alignment) {
  return requestLoadFrom(out, path, mode, area, alignment, __builtin_return_address(0));
}

int32_t CSysFile::requestLoadFrom(void** out, const char* path, int32_t mode, int32_t area, int32_t alignment,
                                  const void* caller) {
  char normalised[kSysFilePathSize];
  if (!normalise(normalised, path))
    return -1;
  return queue(kSysFileJobLoad, normalised, nullptr, nullptr, out, 0, -1, area, alignment, mode, caller);
}

int32_t CSysFile::queueLoadNormalised(void** out, const char* normalisedPath, int32_t area, int32_t alignment,
                                      int32_t mode, const char* tag) {
  return queue(kSysFileJobLoad, normalisedPath, tag, nullptr, out, 0, -1, area, alignment, mode,
               __builtin_return_address(0));
}

int32_t CSysFile::requestReadInto(const char* path, void* buffer, int32_t size) {
  char normalised[kSysFilePathSize];
  if (!normalise(normalised, path))
    return -1;
  return queueJob(buffer, normalised, size, nullptr);
}

int32_t CSysFile::queueJob(void* buffer, const char* normalisedPath, int32_t size, const char* tag) {
  return queue(kSysFileJobLoad, normalisedPath, tag, buffer, nullptr, size, -1, 0, 0, 0, nullptr);
}

int32_t CSysFile::requestReadIntoChecked(const char* path, void* buffer, int32_t size, int64_t capacity) {
  char normalised[kSysFilePathSize];
  if (buffer == nullptr || capacity < 0 || !normalise(normalised, path))
    return -1;
  return queue(kSysFileJobLoad, normalised, nullptr, buffer, nullptr, size, capacity, 0, 0, 0, nullptr);
}

int32_t CSysFile::requestWrite(const char* path, const void* buffer, int64_t size) {
  return queue(kSysFileJobWrite, path, nullptr, const_cast<void*>(buffer), nullptr, size, -1, 0, 0, 0, nullptr);
}

// ---------------------------------------------------------------- collecting

namespace {
std::atomic<CSysFile::CompletionHold> g_completionHold{nullptr};
} // namespace

void CSysFile::setCompletionHold(CompletionHold hold) { g_completionHold.store(hold, std::memory_order_release); }

bool CSysFile::pollSlot(int32_t slot, bool wait, int32_t* sizeOut, int32_t* resultOut) {
  if (slot < 0 || slot >= kSysFileJobCount)
    return false;
  Radad::sysRadadLoadJob& j = m_jobs[slot];
  int32_t state = j.state.load(std::memory_order_acquire);
  if (state == kSysFileJobFree)
    return false;
  while (isPending(state)) {
    if (!wait)
      return true;
    Platform::Os::sleepMs(3); // sleeping waiters poll every 3 ms
    state = j.state.load(std::memory_order_acquire);
  }
  if (!wait) {
    const CompletionHold hold = g_completionHold.load(std::memory_order_acquire);
    if (hold != nullptr && hold(j.id.load(std::memory_order_relaxed), j.path))
      return true;
  }
  if (resultOut != nullptr)
    *resultOut = j.result;
  if (j.allocationFailed) {
    if (sizeOut != nullptr)
      *sizeOut = -2;
    j.state.exchange(kSysFileJobFree, std::memory_order_acq_rel);
  } else if (j.result == kSysFileResultOk || j.kind == kSysFileJobExists) {
    if (sizeOut != nullptr)
      *sizeOut = static_cast<int32_t>(j.size);
    j.state.exchange(kSysFileJobFree, std::memory_order_acq_rel);
  }
  return false;
}

int32_t CSysFile::findSlot(int32_t id) {
  if (id < 0)
    return -1;
  for (int32_t i = 0; i < kSysFileJobCount; ++i)
    if (m_jobs[i].id.load() == id && m_jobs[i].state.load(std::memory_order_acquire) != kSysFileJobFree)
      return i;
  return -1;
}

bool CSysFile::pollRequest(int32_t id, bool wait, int32_t* sizeOut, int32_t* resultOut) {
  const int32_t slot = findSlot(id);
  if (slot < 0) {
    if (sizeOut != nullptr)
      *sizeOut = 0;
    if (resultOut != nullptr)
      *resultOut = kSysFileResultUnknownRequest;
    return false;
  }
  return pollSlot(slot, wait, sizeOut, resultOut);
}

void CSysFile::waitRequest(int32_t id, int32_t* sizeOut, int32_t* resultOut) {
  while (pollRequest(id, false, sizeOut, resultOut))
    MtWait(0);
}

int64_t CSysFile::getRequestSize(int32_t id) {
  const int32_t slot = findSlot(id);
  return slot < 0 ? 0 : m_jobs[slot].size;
}

// ---------------------------------------------------------------- combined forms

int32_t CSysFile::collect(int32_t id, bool yield, int32_t* resultOut) {
  if (id < 0)
    return -1;
  int32_t size = 0;
  int32_t result = kSysFileResultInitial;
  if (yield)
    waitRequest(id, &size, &result);
  else
    pollRequest(id, true, &size, &result);
  if (resultOut != nullptr)
    *resultOut = result;
  if (size == -2)
    return -2;
  return result == kSysFileResultOk ? size : 0;
}

int32_t CSysFile::loadSync(void** out, const char* path, int32_t mode, int32_t area, int32_t alignment) {
  return collect(requestLoadFrom(out, path, mode, area, alignment, __builtin_return_address(0)), false, nullptr);
}

int32_t CSysFile::loadYield(void** out, const char* path, int32_t mode, int32_t area, int32_t alignment) {
  return collect(requestLoadFrom(out, path, mode, area, alignment, __builtin_return_address(0)), true, nullptr);
}

int32_t CSysFile::readIntoSync(const char* path, void* buffer, int32_t size) {
  return collect(requestReadInto(path, buffer, size), false, nullptr);
}

int32_t CSysFile::readIntoYield(const char* path, void* buffer, int32_t size) {
  return collect(requestReadInto(path, buffer, size), true, nullptr);
}

int32_t CSysFile::readIntoSyncChecked(const char* path, void* buffer, int32_t size, int64_t capacity) {
  return collect(requestReadIntoChecked(path, buffer, size, capacity), false, nullptr);
}

int32_t CSysFile::queueQuery(const char* path, int32_t state) {
  char normalised[kSysFilePathSize];
  if (!normalise(normalised, path))
    return -1;
  return queue(state, normalised, nullptr, nullptr, nullptr, 0, -1, 0, 0, 0, nullptr);
}

int32_t CSysFile::getFileSize(const char* path) {
  // A size query always succeeds, so collecting frees the slot and gives the size.
  return collect(queueQuery(path, kSysFileJobSize), false, nullptr);
}

int32_t CSysFile::getFileSizeYield(const char* path) {
  return collect(queueQuery(path, kSysFileJobSize), true, nullptr);
}

bool CSysFile::exists(const char* path) {
  const int32_t id = queueQuery(path, kSysFileJobExists);
  if (id < 0)
    return existsInPackage(path);
  int32_t result = kSysFileResultInitial;
  collect(id, false, &result);
  return result == kSysFileResultOk;
}

bool CSysFile::existsYield(const char* path) {
  const int32_t id = queueQuery(path, kSysFileJobExists);
  if (id < 0)
    return existsInPackage(path);
  int32_t result = kSysFileResultInitial;
  collect(id, true, &result);
  return result == kSysFileResultOk;
}

bool CSysFile::drainAll() {
  for (int32_t i = 0; i < kSysFileJobCount; ++i) {
    int32_t size = 0;
    int32_t result = 0;
    pollSlot(i, true, &size, &result);
  }
  return false;
}

// ---------------------------------------------------------------- direct operations

bool CSysFile::existsInPackage(const char* path) {
  DirectScope scope;
  char normalised[kSysFilePathSize];
  CCriFs* fs = CCriFs::instance();
  if (!scope.ok() || fs == nullptr || !normalise(normalised, path))
    return false;
  const Platform::Media::Loader* handle = fs->openFile(normalised);
  if (handle == nullptr)
    return false;
  fs->closeFile(handle);
  return true;
}

uint32_t CSysFile::getPackageFileSize(const char* path) {
  DirectScope scope;
  char normalised[kSysFilePathSize];
  CCriFs* fs = CCriFs::instance();
  if (!scope.ok() || fs == nullptr || !normalise(normalised, path))
    return 0;
  const Platform::Media::Loader* handle = fs->openFile(normalised);
  if (handle == nullptr)
    return 0;
  const int32_t size = fs->getFileSize(handle);
  fs->closeFile(handle);
  return static_cast<uint32_t>(size);
}

int64_t CSysFile::readPackageFile(const char* path, void* buffer, int64_t size) {
  DirectScope scope;
  char normalised[kSysFilePathSize];
  CCriFs* fs = CCriFs::instance();
  if (!scope.ok() || fs == nullptr || buffer == nullptr || !normalise(normalised, path))
    return 0;
  const Platform::Media::Loader* handle = fs->openFile(normalised);
  if (handle == nullptr)
    return 0;
  const int64_t count = size > 0 ? size : fs->getFileSize(handle);
  const int64_t read = fs->readFile(handle, buffer, count);
  fs->closeFile(handle);
  return read;
}

bool sysFileBeginDirect() {
  if (g_closing.load())
    return false;
  g_direct.fetch_add(1);
  return true;
}

void sysFileEndDirect() {
  g_direct.fetch_sub(1);
}

void sysFileWaitDirect() {
  while (g_direct.load() > 0)
    MtWait(1);
}
