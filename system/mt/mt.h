// Micro-threads: cooperative fibers kept in priority-ordered lists.
//
// The main list runs one round per frame on the main thread (MtWait (0) from
// the thread context). The worker list runs its micro-threads as jobs of the
// render-mixing pool; blocks reach it through the pending list. A micro-thread
// runs until it calls MtWait, which hands control straight to the next runnable
// block of its list.
#pragma once

#include <cstdint>

#include "system/thread/worker_thread_pool.h"

namespace Platform::Os {
struct Fiber;
}

struct MTCB;
class sysMtClass;

using MtEntry = void (*)(MTCB* block);

// Control block flags.
constexpr uint32_t kMtAlive = 0x01;         // a real block; set at creation
constexpr uint32_t kMtThreadContext = 0x02; // stands for an OS thread (the list heads)
constexpr uint32_t kMtEnded = 0x04;         // the body has finished; waits to be released
constexpr uint32_t kMtSuspended = 0x08;     // skipped by dispatch
constexpr uint32_t kMtExempt = 0x10;        // not suspended by MtSuspendOthers nor created suspended
constexpr uint32_t kMtStopRequested = 0x20; // set by sysMtClass::requestStop
constexpr uint32_t kMtOwnsUser = 0x100;     // the block destroys its user object when released

// The job through which a worker-list block runs on the render-mixing pool.
class CMtcbJob : public Utility::Core::WorkerThreadJob {
public:
  ~CMtcbJob() override = default;
  // Runs the owner micro-thread on the calling worker thread until it yields.
  void execute(int index, int indexEnd) override;

  MTCB* owner = nullptr;
};

// One micro-thread.
struct MTCB {
  Platform::Os::Fiber* fiber;  // null for a thread-context block
  char longName[32];           // up to 31 characters
  CMtcbJob job;                // owner points back while submitted to the pool
  uint16_t wait;               // rounds still to skip
  uint16_t priority;           // lists are ordered by ascending priority
  uint32_t flags;              // kMt* bits
  MtEntry entry;               // called on the fiber with the block
  MtEntry exitCallback;        // called when the micro-thread ends by itself; may be null
  char shortName[16];          // up to 15 characters
  int32_t id;                  // unique while the block exists; 0 for the heads
  MTCB* previous;
  MTCB* next;
  void* user;                  // the task object or any value of the creator
  int32_t result[4];           // values a task leaves behind
  // A kill that arrived while the block could be running on a worker; the
  // reap after the batch releases it. Written and read on the main thread only.
  bool killDeferred;
};

constexpr int32_t kMtCurrentId = 0x7FFFFFFF; // MtFind / MtKill: the calling context

using MtBlockAlloc = void* (*)(std::size_t size);
using MtBlockFree = void (*)(void* block);

// Creates the "MicroThread" mutex, the three list heads and the block hooks;
// records the calling thread as the main thread. Counted: a call while the
// scheduler is initialised keeps its lists and only raises the count.
void MtInit();
// Lowers the count; the last one releases the heads of the main and worker
// lists (the pending list's head and the mutex are kept).
void MtTerm();
// The thread whose micro-threads use the main list (the application records it at start-up).
void MtSetMainThreadId(uint32_t threadId);
uint32_t MtGetMainThreadId();
// Replaces the control-block allocation and release hooks (MtInit installs the system heap ones).
void MtSetBlockHooks(MtBlockAlloc alloc, MtBlockFree release);
// The render-mixing pool that runs the worker list (null: none).
void MtSetWorkerPool(Utility::Core::WorkerThreadPool* pool);
Utility::Core::WorkerThreadPool* MtGetWorkerPool();
// The id the next created block gets (test set-up of the id wrap).
void MtSetNextId(int32_t id);

// The fiber stack MtCreate gives for a requested size: at least 32768, a multiple of 16.
int32_t MtRoundStackSize(int32_t requested);
// Creates a micro-thread. list: 0 main, 1 pending (worker pool), -1 main on the
// main thread, pending elsewhere. Returns null when the block or its fiber cannot be made.
MTCB* MtCreate(MtEntry entry, const char* name, int32_t stackSize, int32_t priority, uint32_t flags, int32_t list);
// MtCreate with flags 0; the id or -1.
int32_t MtCreateId(MtEntry entry, const char* name, int32_t stackSize, int32_t priority, int32_t list);
// Yields the calling context; frames 0 and 1 resume in the next round, n skips n - 1 rounds.
// From the main thread outside any micro-thread it runs one dispatch round.
void MtWait(int32_t frames);
// The block with that id (main, worker, then pending list); kMtCurrentId: the calling
// thread's current context; -1: null.
MTCB* MtFind(int32_t id);
// kMtCurrentId ends the caller as MtExit does; any other id releases that block without
// its exit callback (deferred to the reap while the worker batch may be running it).
void MtKill(int32_t id);
// Ends the calling micro-thread: exit callback, ended flag, yields for good.
void MtExit();
// Unlinks a live block, deletes its fiber, destroys an owned user object, frees the block.
void MtRelease(MTCB* block);
// Set / clear the suspended flag; the id, or -1 for 0 or an unknown id.
int32_t MtSuspend(int32_t id);
int32_t MtResume(int32_t id);
// Nested suspension of every block but keepId and the exempt ones; blocks visited or 0.
int32_t MtSuspendOthers(int32_t keepId);
// Ends one level of MtSuspendOthers; at level 0 resumes every block and returns their number.
int32_t MtResumeAll();
// Yields until no block with the id exists.
void MtWaitEnd(int32_t id);
// Re-sorts a list by priority (-1: the calling thread's list), keeping creation order of equals.
void MtSortList(int32_t list);
// Inserts after the last block whose priority is less than or equal to the block's.
void MtInsertSorted(MTCB* block, MTCB* head);
MTCB* MtGetCurrent();
void MtSetCurrent(MTCB* block);
// A list head: 0 main, 1 worker, 2 pending, -1 the calling thread's.
MTCB* MtGetList(int32_t list);
// 0 on the main thread, 1 elsewhere.
int32_t MtGetListIndex();
// Whether a block runs this round: false when suspended, true at wait 0, else counts wait down.
bool MtTickWait(MTCB* block);
// The fiber entry of every micro-thread.
void MtFiberStart(void* block);

// Lock of the pending list and the id counter (held by MtSubmitWorkerList while it drains).
void MtLockLists();
void MtUnlockLists();

// Base of every task object that owns a micro-thread.
class sysMtClass {
public:
  explicit sysMtClass(bool exempt = false);
  virtual ~sysMtClass();
  sysMtClass(const sysMtClass&) = delete;
  sysMtClass& operator=(const sysMtClass&) = delete;

  // The micro-thread's body.
  virtual void run(MTCB* block) = 0;
  // Forgets the micro-thread.
  virtual void resetId();

  // Creates the micro-thread on the main list; false when it cannot be made.
  bool start(const char* name, int32_t stackSize, int32_t priority);
  // Releases the micro-thread at once.
  void kill();
  // True once the micro-thread is gone; without wait returns false while it exists.
  bool join(bool wait);
  // Sets the stop request of an existing micro-thread, then joins when asked.
  void requestStop(bool wait);
  // The micro-thread is gone or asked to stop.
  bool isStopped();

  int32_t mtId;
  int32_t mtFlags;
  MtEntry endHook;
};
