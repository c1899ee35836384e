// The game's wrapper of the archive file system: up to eight bindings (packs
// or directories, each with a priority), sixteen loaders (one per open file)
// and the two mutexes that serialise them. The file-load thread and the engine
// streams read every data file through it.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/media/archive_fs.h"
#include "system/thread/sys_mutex.h"

constexpr int32_t kCriFsBindCount = 8;
constexpr int32_t kCriFsLoaderCount = 16;
constexpr int32_t kCriFsPathSize = 128;        // bound names and open paths hold up to 127 characters
constexpr int32_t kCriFsLoaderIdle = 0x7FFFFFFF; // loader status when no load was started

// The binder and the record of every binding.
class CCriFsBinderObj {
public:
  struct Entry {
    char name[kCriFsPathSize]; // the path as bound
    int32_t bindId;            // 0: unused
    int32_t priority;          // -1: unused
  };

  CCriFsBinderObj();
  virtual ~CCriFsBinderObj();
  CCriFsBinderObj(const CCriFsBinderObj&) = delete;
  CCriFsBinderObj& operator=(const CCriFsBinderObj&) = delete;

  Entry entries[kCriFsBindCount];
  Platform::Media::Binder* handle = nullptr; // null when the library refused it
};

// One loader slot; holds one open file at a time.
class CCriFsLoaderObj {
public:
  CCriFsLoaderObj();
  virtual ~CCriFsLoaderObj();
  CCriFsLoaderObj(const CCriFsLoaderObj&) = delete;
  CCriFsLoaderObj& operator=(const CCriFsLoaderObj&) = delete;

  // Free when no file is open and no load runs.
  bool isFree() const { return found.load(std::memory_order_acquire) == 0 && status.load(std::memory_order_acquire) != 1; }
  // Forgets the open file: path and information zeroed, status idle, found cleared last.
  void clear();

  Platform::Media::Loader* handle = nullptr; // null when creation failed
  char path[kCriFsPathSize] = {};
  Platform::Media::FileInformation findInfo;  // carries the size in directory mode
  Platform::Media::FileInformation fileInfo;  // carries the size in archive mode
  int32_t size = 0;                           // the size used for reads
  std::atomic<int32_t> found{0};              // non-zero while a file is open
  std::atomic<int32_t> status{kCriFsLoaderIdle}; // 1 loading, 2 complete, other values failed
};

class CCriFs {
public:
  // Makes absolute paths for binding: writes base folder + relative into out
  // (kAbsolutePathSize bytes); false when the result does not fit.
  using AbsolutePathMaker = bool (*)(char* out, const char* relative);
  static constexpr int32_t kAbsolutePathSize = 1024;

  virtual ~CCriFs();
  CCriFs(const CCriFs&) = delete;
  CCriFs& operator=(const CCriFs&) = delete;

  // Creates the process-wide instance; false when it exists (or memory is out).
  static bool create();
  // Finalises and destroys the instance.
  static void destroy();
  static CCriFs* instance();

  // Starts the library (memory from area 20, default error handler), creates the
  // binder, the 16 loaders and the mutexes "HitChainr" and "CriFsTnrSync".
  // False when already initialised or the binder or a loader is missing.
  bool initialize();
  // Destroys loaders and binder, closes the mutexes, stops the library.
  void finalize();
  bool isInitialized() const { return m_initialized != 0; }

  // Binds a directory (made absolute under the program's folder unless rawPath);
  // the bind id, or 0 when refused: no binder, a path of 128 characters or more,
  // a name bound already, all eight entries used, or the library refusing.
  // Clears the archive-mode flag.
  int32_t bindDirectory(const char* path, int32_t priority, bool rawPath);
  // Binds a pack under the program's folder, running server steps until the bind
  // completes; 0 when refused or the bind fails. Sets the archive-mode flag.
  int32_t bindArchive(const char* path, int32_t priority);
  // The same two with the path used as it stands.
  int32_t bindDirectoryNormalised(const char* path, int32_t priority);
  int32_t bindArchiveNormalised(const char* path, int32_t priority);
  // The bind entry with that name; for a null name the first unused entry.
  CCriFsBinderObj::Entry* findBinding(const char* name);

  // Opens a file in the first free loader slot; its loader handle, or null when
  // no slot is free (all sixteen in use: the caller treats the file as missing),
  // the path has 128 characters or more, or the file is not found.
  Platform::Media::Loader* openFile(const char* path);
  // The slot holding that handle; for null the first free slot.
  CCriFsLoaderObj* findLoader(const Platform::Media::Loader* handle);
  // Reads count bytes starting at offset of the open file into buffer, running
  // server steps until the load ends; count, or 0 when the range passes the
  // file's size, the buffer is null or the load fails. Streams pass their
  // position as offset; every other caller reads from the start.
  int64_t readFile(const Platform::Media::Loader* handle, void* buffer, int64_t count, int64_t offset = 0);
  // The open file's size, 0 when the slot holds no open file.
  int32_t getFileSize(const Platform::Media::Loader* handle);
  // Releases the slot; -1 when the handle has no slot or a load is running.
  int32_t closeFile(const Platform::Media::Loader* handle);
  // One server step under "CriFsTnrSync".
  void runServer();

  // The file-open callback every load installs (with the file's path as user value).
  static void setFileOpenCallback(Platform::Media::FileOpenCallback callback);
  // Set by the last archive bind, cleared by the last directory bind: decides
  // whether an opened file's size comes from the find (directory) or the
  // file-information query (archive). The program binds one kind only.
  static bool archiveMode();
  // Replaces the absolute-path maker (null: the default, the executable's folder).
  static void setAbsolutePathMaker(AbsolutePathMaker maker);

private:
  CCriFs() = default;
  int32_t bind(const char* path, int32_t priority, bool archive);

  CCriFsBinderObj* m_binder = nullptr;
  CCriFsLoaderObj* m_loaders = nullptr; // kCriFsLoaderCount
  void* m_work = nullptr;
  int32_t m_initialized = 0;
  sysMutex m_hitChain;
  sysMutex m_serverSync;
};
