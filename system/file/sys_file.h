// The file-load thread: every data file is read through one OS thread ("Load
// Thraed") that works through 128 fixed job slots. Callers queue a job, get a
// request id and collect it by polling, by sleeping or by yielding their
// micro-thread once per frame. Paths are normalised by the application's data
// path maker and read through the archive layer (cri_fs.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "system/thread/sys_mutex.h"
#include "system/thread/sys_thread.h"

constexpr int32_t kSysFileJobCount = 128;
constexpr int32_t kSysFilePathSize = 1024; // up to 1023 characters
constexpr int32_t kSysFileTagSize = 20;    // up to 19 characters

// Job states.
enum : int32_t {
  kSysFileJobFree = 0,
  kSysFileJobLoad = 1,
  kSysFileJobWrite = 2,
  kSysFileJobDone = 3, // result not yet collected
  kSysFileJobSize = 4,
  kSysFileJobExists = 5,
};

// Job results.
constexpr int32_t kSysFileResultInitial = 9;
constexpr int32_t kSysFileResultOk = 0;
constexpr int32_t kSysFileResultMissing = 10; // refused or missing
// Reported by the collectors for an id no slot holds (never queued, collected
// already, or its done slot was reused for a newer request).
constexpr int32_t kSysFileResultUnknownRequest = 19;

// The data path maker: writes the normalised form of path into dest when dest
// is not null and returns its length plus 1 (0 for a null path).
using sysFilePathMaker = int32_t (*)(char* dest, const char* path);

namespace Radad {

// One job slot.
class sysRadadLoadJob {
public:
  sysRadadLoadJob() = default;
  virtual ~sysRadadLoadJob() = default;
  sysRadadLoadJob(const sysRadadLoadJob&) = delete;
  sysRadadLoadJob& operator=(const sysRadadLoadJob&) = delete;

  // Runs the queued job and marks it done.
  virtual void execute();

  std::atomic<int32_t> state{kSysFileJobFree};
  std::atomic<int32_t> id{-1};
  int32_t kind = kSysFileJobFree; // the queued state, kept after the job is done
  void* buffer = nullptr;   // caller buffer to read into or write from
  void** out = nullptr;     // where a new buffer is stored
  int64_t size = 0;         // requested count (<= 0: the whole file); afterwards the count handled or -1
  int64_t capacity = -1;    // room of a caller buffer when the caller told it, else -1
  int32_t area = 0;
  int32_t alignment = 0;
  int32_t mode = 0;
  const void* caller = nullptr; // recorded for the allocation
  void* owner = nullptr;        // the CSysFile
  int32_t result = kSysFileResultInitial;
  char path[kSysFilePathSize] = {};
  char tag[kSysFileTagSize] = {};
  bool allocationFailed = false;

private:
  void load();
  void write();
};

} // namespace Radad

class CSysFile : public sysThread {
public:
  ~CSysFile() override;

  // Creates and starts the instance (and the archive layer object) when none exists.
  static void createInstance();
  // Closing flag, waits for direct operations (yielding), finalises the archive
  // layer, stops the thread and destroys the instance.
  static void shutdown();
  static CSysFile* instance();
  // Installs the application's data path maker (null: paths used as they stand).
  static void setPathMaker(sysFilePathMaker maker);
  // Tests: asked on each non-waiting poll of a finished job with its request id
  // and normalised path; true reports the job still pending, so its completion
  // can be held back for frames. Sleeping waits are never held. Null: none.
  using CompletionHold = bool (*)(int32_t id, const char* path);
  static void setCompletionHold(CompletionHold hold);

  // Clears the counters, creates "sys file mutex", starts the thread and
  // initialises the archive layer.
  void start();
  // Finalises the archive layer, requests the stop and closes the mutex, without waiting.
  void stop();

  // ---- queueing: each returns the request id, or -1 when no slot is free or
  // the normalised path does not fit its slot (a cut path would name another file).
  // Loads the whole file into a new buffer from sysMemAlloc(size, alignment, area, mode) stored through out.
  int32_t requestLoad(void** out, const char* path, int32_t mode, int32_t area, int32_t alignment);
  // requestLoad recording the given code address for the allocation.
  int32_t requestLoadFrom(void** out, const char* path, int32_t mode, int32_t area, int32_t alignment,
                          const void* caller);
  int32_t queueLoadNormalised(void** out, const char* normalisedPath, int32_t area, int32_t alignment, int32_t mode,
                              const char* tag);
  // Reads size bytes into buffer; size 0 or less reads the whole file, and then
  // the CALLER guarantees that buffer has room for the whole file: nothing here
  // knows its capacity. Callers that know it use requestReadIntoChecked.
  int32_t requestReadInto(const char* path, void* buffer, int32_t size);
  int32_t queueJob(void* buffer, const char* normalisedPath, int32_t size, const char* tag);
  // As requestReadInto, but a file (or size) larger than capacity is refused
  // (result 10, size -1) without reading.
  int32_t requestReadIntoChecked(const char* path, void* buffer, int32_t size, int64_t capacity);
  // Creates or truncates the file at path (used as given) and writes size bytes of buffer.
  int32_t requestWrite(const char* path, const void* buffer, int64_t size);

  // ---- collecting
  // True while the job is pending. Otherwise resultOut gets the result and:
  // allocation failed -> sizeOut -2, slot freed; result 0 or an existence query
  // -> sizeOut the size, slot freed; another failure -> the slot stays done.
  // A free slot reports nothing. wait sleeps 3 ms at a time until the job ends.
  bool pollSlot(int32_t slot, bool wait, int32_t* sizeOut, int32_t* resultOut);
  // pollSlot on the slot holding id. An id no slot holds gives false with
  // sizeOut 0 and resultOut kSysFileResultUnknownRequest.
  bool pollRequest(int32_t id, bool wait, int32_t* sizeOut, int32_t* resultOut);
  // Polls, yielding the micro-thread (MtWait (0)) between polls, until done.
  void waitRequest(int32_t id, int32_t* sizeOut, int32_t* resultOut);
  // The size field of the slot holding id (0 when none); neither waits nor frees.
  int64_t getRequestSize(int32_t id);
  int32_t findSlot(int32_t id);

  // ---- combined forms
  // -1 queueing failed, -2 allocation failed, 0 another failure (slot left
  // done; the buffer is freed and *out null), else the size.
  int32_t loadSync(void** out, const char* path, int32_t mode, int32_t area, int32_t alignment);
  int32_t loadYield(void** out, const char* path, int32_t mode, int32_t area, int32_t alignment);
  // The same results around requestReadInto (size <= 0: see requestReadInto).
  int32_t readIntoSync(const char* path, void* buffer, int32_t size);
  int32_t readIntoYield(const char* path, void* buffer, int32_t size);
  // The same results around requestReadIntoChecked.
  int32_t readIntoSyncChecked(const char* path, void* buffer, int32_t size, int64_t capacity);
  // The file's size, 0 when missing; -1 when no slot is free.
  int32_t getFileSize(const char* path);
  int32_t getFileSizeYield(const char* path);
  // Whether the file exists (asks the archive layer directly when no slot is free).
  bool exists(const char* path);
  bool existsYield(const char* path);
  // Waits for every slot in use and frees the collectable ones. Returns false.
  bool drainAll();

  // ---- direct archive operations (no thread; refused while closing)
  static bool existsInPackage(const char* path);
  static uint32_t getPackageFileSize(const char* path);
  // size 0 reads the whole entry (the caller guarantees the room); the bytes read.
  static int64_t readPackageFile(const char* path, void* buffer, int64_t size);

  void run() override;

  Radad::sysRadadLoadJob* job(int32_t slot) { return &m_jobs[slot]; }

private:
  CSysFile() = default;
  int32_t findFreeSlot();
  // Fills a free slot under the mutex and publishes it; the id or -1.
  int32_t queue(int32_t state, const char* normalisedPath, const char* tag, void* buffer, void** out, int64_t size,
                int64_t capacity, int32_t area, int32_t alignment, int32_t mode, const void* caller);
  // Normalises path into dest (kSysFilePathSize); false when it does not fit.
  static bool normalise(char* dest, const char* path);
  // Queues a size or existence query; -1 when it cannot be queued.
  int32_t queueQuery(const char* path, int32_t state);
  // Collects a load or read: the size, -2 allocation failed, 0 another failure, -1 for id -1.
  int32_t collect(int32_t id, bool yield, int32_t* resultOut);

  Radad::sysRadadLoadJob m_jobs[kSysFileJobCount];
  int32_t m_nextId = 0;
  int32_t m_cursor = 0; // where the thread's next sweep starts
  sysMutex m_mutex;
};

// Direct operations count themselves so that shutdown can wait for them.
// False while the file layer is closing; else counts one operation in.
bool sysFileBeginDirect();
void sysFileEndDirect();
// Yields the micro-thread (MtWait (1)) while direct operations run.
void sysFileWaitDirect();
