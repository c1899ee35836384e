#include "system/file/cri_fs.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>

#include "system/memory/heap.h"

namespace {

constexpr int kKitArea = 20; // "mem:RomIdx"

CCriFs* g_instance = nullptr;
std::atomic<bool> g_archiveMode{false};
std::atomic<Platform::Media::FileOpenCallback> g_fileOpenCallback{nullptr};

bool executableFolderPath(char* out, const char* relative) {
  char exe[CCriFs::kAbsolutePathSize];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0)
    return false;
  exe[n] = '\0';
  char* slash = std::strrchr(exe, '/');
  if (slash != nullptr)
    slash[1] = '\0';
  const int written = std::snprintf(out, CCriFs::kAbsolutePathSize, "%s%s", exe, relative);
  return written >= 0 && written < CCriFs::kAbsolutePathSize; // refuse rather than cut
}

std::atomic<CCriFs::AbsolutePathMaker> g_absolutePathMaker{executableFolderPath};

void* kitAlloc(void*, uint32_t size) {
  return sysMemAlloc(size, 16, kKitArea, -1);
}

void kitFree(void*, void* memory) {
  sysMemFree(memory);
}

} // namespace

CCriFsBinderObj::CCriFsBinderObj() {
  for (Entry& e : entries) {
    e.name[0] = '\0';
    e.bindId = 0;
    e.priority = -1;
  }
  handle = Platform::Media::createBinder();
}

CCriFsBinderObj::~CCriFsBinderObj() {
  if (handle != nullptr)
    Platform::Media::destroyBinder(handle);
}

CCriFsLoaderObj::CCriFsLoaderObj() {
  handle = Platform::Media::createLoader();
}

CCriFsLoaderObj::~CCriFsLoaderObj() {
  if (handle != nullptr)
    Platform::Media::destroyLoader(handle);
}

void CCriFsLoaderObj::clear() {
  std::memset(path, 0, sizeof path);
  findInfo = Platform::Media::FileInformation{};
  fileInfo = Platform::Media::FileInformation{};
  size = 0;
  status.store(kCriFsLoaderIdle, std::memory_order_release);
  found.store(0, std::memory_order_release);
}

CCriFs::~CCriFs() {
  finalize();
}

bool CCriFs::create() {
  if (g_instance != nullptr)
    return false;
  g_instance = new (std::nothrow) CCriFs();
  return g_instance != nullptr;
}

void CCriFs::destroy() {
  delete g_instance;
  g_instance = nullptr;
}

CCriFs* CCriFs::instance() {
  return g_instance;
}

bool CCriFs::initialize() {
  if (m_initialized != 0)
    return false;
  Platform::Media::LibraryConfig config;
  config.alloc = kitAlloc;
  config.free = kitFree;
  config.error = Platform::Media::defaultErrorCallback;
  m_work = sysMemAlloc(Platform::Media::libraryWorkSize(), 16, kKitArea, -1);
  if (m_work == nullptr || !Platform::Media::initializeLibrary(config, m_work, Platform::Media::libraryWorkSize())) {
    sysMemFree(m_work);
    m_work = nullptr;
    return false;
  }
  // The sound companions of the library start here once there is audio.
  m_binder = new (std::nothrow) CCriFsBinderObj();
  m_loaders = new (std::nothrow) CCriFsLoaderObj[kCriFsLoaderCount];
  m_hitChain.create("HitChainr");
  m_serverSync.create("CriFsTnrSync");
  m_initialized = 1;
  if (m_binder == nullptr || m_binder->handle == nullptr || m_loaders == nullptr)
    return false;
  for (int32_t i = 0; i < kCriFsLoaderCount; ++i)
    if (m_loaders[i].handle == nullptr)
      return false;
  return true;
}

void CCriFs::finalize() {
  if (m_initialized == 0)
    return;
  delete[] m_loaders;
  m_loaders = nullptr;
  delete m_binder;
  m_binder = nullptr;
  m_hitChain.close();
  m_serverSync.close();
  // The sound companions of the library stop here once there is audio.
  Platform::Media::finalizeLibrary();
  sysMemFree(m_work);
  m_work = nullptr;
  g_archiveMode.store(false);
  m_initialized = 0;
}

int32_t CCriFs::bindDirectory(const char* path, int32_t priority, bool rawPath) {
  if (path == nullptr)
    return 0;
  if (rawPath)
    return bind(path, priority, false);
  char absolute[kAbsolutePathSize];
  if (!g_absolutePathMaker.load()(absolute, path))
    return 0;
  return bind(absolute, priority, false);
}

int32_t CCriFs::bindArchive(const char* path, int32_t priority) {
  char absolute[kAbsolutePathSize];
  if (path == nullptr || !g_absolutePathMaker.load()(absolute, path))
    return 0;
  return bind(absolute, priority, true);
}

int32_t CCriFs::bindDirectoryNormalised(const char* path, int32_t priority) {
  return bind(path, priority, false);
}

int32_t CCriFs::bindArchiveNormalised(const char* path, int32_t priority) {
  return bind(path, priority, true);
}

int32_t CCriFs::bind(const char* path, int32_t priority, bool archive) {
  if (m_binder == nullptr || m_binder->handle == nullptr || path == nullptr)
    return 0;
  if (std::strlen(path) >= static_cast<size_t>(kCriFsPathSize) || findBinding(path) != nullptr)
    return 0;
  CCriFsBinderObj::Entry* entry = findBinding(nullptr);
  if (entry == nullptr)
    return 0;
  const uint32_t id = archive ? Platform::Media::bindCpk(m_binder->handle, path)
                              : Platform::Media::bindDirectory(m_binder->handle, path);
  if (id == 0 || id > INT32_MAX)
    return 0;
  if (archive)
    while (Platform::Media::getBindStatus(id) == Platform::Media::kBindBinding)
      runServer();
  if (Platform::Media::getBindStatus(id) != Platform::Media::kBindComplete ||
      !Platform::Media::setPriority(id, priority)) {
    Platform::Media::unbind(id);
    return 0;
  }
  std::strcpy(entry->name, path);
  entry->bindId = static_cast<int32_t>(id);
  entry->priority = priority;
  g_archiveMode.store(archive);
  return static_cast<int32_t>(id);
}

CCriFsBinderObj::Entry* CCriFs::findBinding(const char* name) {
  if (m_binder == nullptr)
    return nullptr;
  for (CCriFsBinderObj::Entry& e : m_binder->entries) {
    if (name == nullptr ? e.bindId == 0 : (e.bindId != 0 && std::strcmp(e.name, name) == 0))
      return &e;
  }
  return nullptr;
}

Platform::Media::Loader* CCriFs::openFile(const char* path) {
  if (path == nullptr || m_binder == nullptr || m_loaders == nullptr)
    return nullptr;
  m_hitChain.lock();
  CCriFsLoaderObj* slot = findLoader(nullptr);
  if (slot == nullptr || slot->handle == nullptr || std::strlen(path) >= static_cast<size_t>(kCriFsPathSize)) {
    m_hitChain.unlock();
    return nullptr;
  }
  std::strcpy(slot->path, path);
  bool found = false;
  int64_t size = -1;
  if (Platform::Media::find(m_binder->handle, path, &slot->findInfo, &found) && found) {
    if (!archiveMode())
      size = slot->findInfo.size;
    else if (Platform::Media::getFileInformation(m_binder->handle, path, &slot->fileInfo))
      size = slot->fileInfo.size;
  }
  // Sizes are 32-bit here: a file of 2 GiB or more, or one whose size this mode
  // cannot tell, is not opened rather than read with a wrong size.
  if (size < 0 || size > INT32_MAX) {
    slot->clear();
    m_hitChain.unlock();
    return nullptr;
  }
  slot->size = static_cast<int32_t>(size);
  slot->status.store(kCriFsLoaderIdle, std::memory_order_relaxed);
  slot->found.store(1, std::memory_order_release);
  Platform::Media::Loader* handle = slot->handle;
  m_hitChain.unlock();
  return handle;
}

CCriFsLoaderObj* CCriFs::findLoader(const Platform::Media::Loader* handle) {
  if (m_loaders == nullptr)
    return nullptr;
  for (int32_t i = 0; i < kCriFsLoaderCount; ++i) {
    CCriFsLoaderObj& l = m_loaders[i];
    if (handle == nullptr ? l.isFree() : l.handle == handle)
      return &l;
  }
  return nullptr;
}

int64_t CCriFs::readFile(const Platform::Media::Loader* handle, void* buffer, int64_t count, int64_t offset) {
  CCriFsLoaderObj* slot = handle != nullptr ? findLoader(handle) : nullptr;
  if (slot == nullptr || slot->found.load(std::memory_order_acquire) == 0 || buffer == nullptr || m_binder == nullptr ||
      count < 0 || offset < 0 || offset > slot->size || count > slot->size - offset)
    return 0;
  Platform::Media::setFileOpenCallback(slot->handle, g_fileOpenCallback.load(), slot->path);
  if (!Platform::Media::load(slot->handle, m_binder->handle, slot->path, offset, count, buffer)) {
    slot->status.store(Platform::Media::kLoadError);
    return 0;
  }
  for (;;) {
    const int32_t status = Platform::Media::getLoadStatus(slot->handle);
    slot->status.store(status);
    if (status == Platform::Media::kLoadLoading) {
      runServer();
      continue;
    }
    return status == Platform::Media::kLoadComplete ? count : 0;
  }
}

int32_t CCriFs::getFileSize(const Platform::Media::Loader* handle) {
  CCriFsLoaderObj* slot = handle != nullptr ? findLoader(handle) : nullptr;
  if (slot == nullptr || slot->found.load(std::memory_order_acquire) == 0)
    return 0;
  return slot->size;
}

int32_t CCriFs::closeFile(const Platform::Media::Loader* handle) {
  CCriFsLoaderObj* slot = handle != nullptr ? findLoader(handle) : nullptr;
  if (slot == nullptr || slot->handle == nullptr || slot->status.load() == Platform::Media::kLoadLoading)
    return -1;
  slot->clear();
  return 0;
}

void CCriFs::runServer() {
  m_serverSync.lock();
  Platform::Media::executeServer();
  m_serverSync.unlock();
}

void CCriFs::setFileOpenCallback(Platform::Media::FileOpenCallback callback) {
  g_fileOpenCallback.store(callback);
}

bool CCriFs::archiveMode() {
  return g_archiveMode.load();
}

void CCriFs::setAbsolutePathMaker(AbsolutePathMaker maker) {
  g_absolutePathMaker.store(maker != nullptr ? maker : executableFolderPath);
}
