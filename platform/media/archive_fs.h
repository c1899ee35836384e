// The archive file system: directories and packs (pack_format.h) bound with
// priorities, files found by path and read by up to 16 loaders. Binds of packs
// and loads complete in server steps (executeServer), so callers poll their
// status as they would with an asynchronous kit, even though each step here
// finishes the work at once.
//
// Lookups try the bindings from the highest priority down (equal priorities in
// bind order). Paths use "/" or "\\"; a leading "/" or "./" is ignored and ".."
// components are refused. A path that does not match a file exactly falls back
// to a case-insensitive match (directory trees are indexed at bind time).
#pragma once

#include <cstdint>

namespace Platform::Media {

struct Binder;
struct Loader;

constexpr int32_t kMaxLoaders = 16;

// Memory the library takes for its pack tables.
using AllocHook = void* (*)(void* user, uint32_t size);
using FreeHook = void (*)(void* user, void* memory);
// Error reports of the library (bad packs, failed reads).
using ErrorCallback = void (*)(const char* message, void* user);
// The library's default error handler: writes the message to the debug output.
void defaultErrorCallback(const char* message, void* user);

struct LibraryConfig {
  AllocHook alloc = nullptr;
  FreeHook free = nullptr;
  void* memoryUser = nullptr;
  ErrorCallback error = defaultErrorCallback;
  void* errorUser = nullptr;
};

// Bytes of work memory initializeLibrary wants.
uint32_t libraryWorkSize();
// Starts the library with its hooks in work (libraryWorkSize bytes, 16-aligned,
// kept until finalizeLibrary). False when already started or an argument is missing.
bool initializeLibrary(const LibraryConfig& config, void* work, uint32_t workSize);
// Unbinds everything, destroys remaining binders and loaders and stops the library.
void finalizeLibrary();
bool isLibraryInitialized();
// One server step: completes pending pack binds and pending loads.
void executeServer();

// ---------------------------------------------------------------- binding
enum BindStatus : int32_t { kBindNone = 0, kBindBinding = 1, kBindComplete = 2, kBindError = 3 };

// Null when the library is not started.
Binder* createBinder();
// Unbinds the binder's bindings.
void destroyBinder(Binder* binder);
// Binds a directory tree (complete at once). The bind id, 0 when the folder does not exist.
uint32_t bindDirectory(Binder* binder, const char* path);
// Starts binding a pack; server steps complete it. The bind id, 0 on bad arguments.
uint32_t bindCpk(Binder* binder, const char* path);
// kBindNone for an unknown id.
int32_t getBindStatus(uint32_t bindId);
bool setPriority(uint32_t bindId, int32_t priority);
bool unbind(uint32_t bindId);

// What find and getFileInformation report.
struct FileInformation {
  uint32_t bindId = 0;
  int64_t size = -1; // find: the size for a directory file, -1 for a pack entry
};
// Looks the path up; false only on bad arguments. found tells the answer.
bool find(Binder* binder, const char* path, FileInformation* info, bool* found);
// The size of a pack entry; false when the path is not in a bound pack.
bool getFileInformation(Binder* binder, const char* path, FileInformation* info);

// ---------------------------------------------------------------- loading
enum LoadStatus : int32_t { kLoadStop = 0, kLoadLoading = 1, kLoadComplete = 2, kLoadError = 3 };

// The attribute record handed to the file-open callback.
struct FileAttributes {
  const char* path;      // as found
  const char* attribute; // the pack entry's attribute string; null when it has none
  int64_t size;          // whole file size
};
// Called once per completed load with the loaded bytes, before the status becomes complete.
using FileOpenCallback = int32_t (*)(void* user, const FileAttributes* attributes, void* data, int64_t size);

// Null when the library is not started or kMaxLoaders loaders exist.
Loader* createLoader();
void destroyLoader(Loader* loader);
// Installs the callback (null: none) for the following loads of the loader.
void setFileOpenCallback(Loader* loader, FileOpenCallback callback, void* user);
// Starts reading size bytes from offset of the file into buffer. False (status
// unchanged) on bad arguments or while a load is running.
bool load(Loader* loader, Binder* binder, const char* path, int64_t offset, int64_t size, void* buffer);
int32_t getLoadStatus(const Loader* loader);

} // namespace Platform::Media
