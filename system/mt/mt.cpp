#include "system/mt/mt.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "platform/os/os.h"
#include "system/memory/heap.h"
#include "system/mt/mt_task.h"
#include "system/thread/sys_mutex.h"

namespace {

constexpr int32_t kMinStack = 32768;
constexpr int32_t kLastId = 0x70000000;
constexpr int32_t kWrappedId = 1000;

void* defaultBlockAlloc(std::size_t size) { return sysMemAlloc(size, 16, 1, -1); }
void defaultBlockFree(void* block) { sysMemFree(block); }

struct MtState {
  MTCB* mainHead = nullptr;
  MTCB* workerHead = nullptr;
  MTCB* pendingHead = nullptr;
  MTCB* currentMain = nullptr;
  MTCB* currentOther = nullptr;
  uint32_t mainThreadId = 0;
  sysMutex mutex;
  MtBlockAlloc alloc = defaultBlockAlloc;
  MtBlockFree release = defaultBlockFree;
  int32_t suspendLevel = 0;
  int32_t nextId = 1;
  bool idsWrapped = false; // after the wrap an id may still be in use
  int32_t initCount = 0;
  Utility::Core::WorkerThreadPool* pool = nullptr;
  // The block that last switched to the main thread's running context. Only the
  // main thread dispatches by switching between blocks (worker blocks go back to
  // CMtcbJob::execute), so this per-thread value lives here rather than in a
  // thread-local: the hand-over reads it without a call.
  MTCB* switchedFrom = nullptr;
};

// Constant-initialised: usable from any static initialiser, no guard on the dispatch path.
constinit MtState g_state;

inline MtState& state() { return g_state; }

// Per-thread values. A micro-thread of the worker list may resume on another OS
// thread after any switch, so these are read and written only through calls that
// the compiler cannot inline or merge: a thread-local address taken before a
// switch would name the previous thread's slot afterwards.
thread_local Platform::Os::Fiber* t_returnFiber = nullptr;
thread_local MTCB* t_running = nullptr;
thread_local int32_t t_returnedFrames = 0;

#define MT_THREAD_ACCESSOR __attribute__((noinline, noipa))

MT_THREAD_ACCESSOR Platform::Os::Fiber* getReturnFiber() {
  asm volatile("" ::: "memory");
  return t_returnFiber;
}
MT_THREAD_ACCESSOR void setReturnFiber(Platform::Os::Fiber* fiber) {
  asm volatile("" ::: "memory");
  t_returnFiber = fiber;
}
MT_THREAD_ACCESSOR MTCB* getRunning() {
  asm volatile("" ::: "memory");
  return t_running;
}
MT_THREAD_ACCESSOR void setRunning(MTCB* block) {
  asm volatile("" ::: "memory");
  t_running = block;
}
MT_THREAD_ACCESSOR int32_t getReturnedFrames() {
  asm volatile("" ::: "memory");
  return t_returnedFrames;
}
MT_THREAD_ACCESSOR void setReturnedFrames(int32_t frames) {
  asm volatile("" ::: "memory");
  t_returnedFrames = frames;
}

bool onMainThread() { return Platform::Os::currentThreadId() == state().mainThreadId; }

// The calling thread's id, cached per thread. Read only at the start of MtWait,
// before its switch: MtWait is never inlined, so no caller holds the address
// across a switch, and nothing after the switch in MtWait reads it again.
thread_local uint32_t t_threadId = 0;
[[gnu::always_inline]] inline uint32_t threadIdBeforeSwitch() {
  uint32_t id = t_threadId;
  if (id == 0) {
    id = Platform::Os::currentThreadId();
    t_threadId = id;
  }
  return id;
}

void copyName(char* out, std::size_t capacity, const char* name) {
  std::memset(out, 0, capacity);
  if (name != nullptr) {
    std::strncpy(out, name, capacity - 1);
  }
}

MTCB* newBlock() {
  void* memory = state().alloc(sizeof(MTCB));
  if (memory == nullptr) {
    return nullptr;
  }
  MTCB* block = new (memory) MTCB{};
  return block;
}

void freeBlock(MTCB* block) {
  block->~MTCB();
  state().release(block);
}

MTCB* newHead() {
  MTCB* head = newBlock();
  if (head != nullptr) {
    head->flags = kMtAlive | kMtThreadContext | kMtExempt;
  }
  return head;
}

void unlink(MTCB* block) {
  if (block->previous != nullptr) {
    block->previous->next = block->next;
  }
  if (block->next != nullptr) {
    block->next->previous = block->previous;
  }
  block->previous = nullptr;
  block->next = nullptr;
}

MTCB* findIn(MTCB* head, int32_t id) {
  for (MTCB* b = head != nullptr ? head->next : nullptr; b != nullptr; b = b->next) {
    if (b->id == id) {
      return b;
    }
  }
  return nullptr;
}

// Which list holds a block: 0 main, 1 worker, 2 pending, -1 none.
int32_t listOf(const MTCB* block) {
  const MTCB* b = block;
  while (b->previous != nullptr) {
    b = b->previous;
  }
  MtState& s = state();
  if (b == s.mainHead) return 0;
  if (b == s.workerHead) return 1;
  if (b == s.pendingHead) return 2;
  return -1;
}

bool idInUse(int32_t id) {
  MtState& s = state();
  return findIn(s.mainHead, id) != nullptr || findIn(s.workerHead, id) != nullptr ||
         findIn(s.pendingHead, id) != nullptr;
}

// Hands out the next id; the lists lock is held.
int32_t takeId() {
  MtState& s = state();
  int32_t id = s.nextId;
  if (s.idsWrapped) {
    while (idInUse(id)) {
      id = id >= kLastId ? kWrappedId : id + 1;
    }
  }
  if (id >= kLastId) {
    s.nextId = kWrappedId;
    s.idsWrapped = true;
  } else {
    s.nextId = id + 1;
  }
  return id;
}

void releaseIfEnded(MTCB* block) {
  if (block != nullptr && (block->flags & kMtEnded) != 0) {
    MtRelease(block);
  }
}

// Ends the micro-thread that runs this code: exit callback, ended, never resumed.
[[noreturn]] void finishBlock(MTCB* block) {
  if (block->exitCallback != nullptr) {
    block->exitCallback(block);
  }
  block->flags |= kMtEnded;
  for (;;) {
    MtWait(0);
  }
}

} // namespace

void MtLockLists() { state().mutex.lock(); }
void MtUnlockLists() { state().mutex.unlock(); }

void MtInit() {
  MtState& s = state();
  if (s.initCount > 0 && s.mainHead != nullptr) {
    // Already initialised: keep the lists (and the micro-threads in them).
    ++s.initCount;
    return;
  }
  s.mutex.create("MicroThread");
  s.alloc = defaultBlockAlloc;
  s.release = defaultBlockFree;
  s.mainHead = newHead();
  s.workerHead = newHead();
  s.pendingHead = newHead();
  s.currentMain = s.mainHead;
  s.currentOther = s.workerHead;
  s.switchedFrom = nullptr;
  s.mainThreadId = Platform::Os::currentThreadId();
  s.suspendLevel = 0;
  s.nextId = 1;
  s.idsWrapped = false;
  ++s.initCount;
}

void MtTerm() {
  MtState& s = state();
  if (s.initCount > 1) {
    // An outer initialisation still uses the lists.
    --s.initCount;
    return;
  }
  // The heads of the main and worker lists go; the pending list's head and
  // the "MicroThread" mutex stay as they are.
  for (MTCB** head : {&s.mainHead, &s.workerHead}) {
    if (*head != nullptr) {
      freeBlock(*head);
      *head = nullptr;
    }
  }
  s.currentMain = nullptr;
  s.currentOther = nullptr;
  s.switchedFrom = nullptr;
  --s.initCount;
}

void MtSetMainThreadId(uint32_t threadId) { state().mainThreadId = threadId; }
uint32_t MtGetMainThreadId() { return state().mainThreadId; }

void MtSetBlockHooks(MtBlockAlloc alloc, MtBlockFree release) {
  state().alloc = alloc != nullptr ? alloc : defaultBlockAlloc;
  state().release = release != nullptr ? release : defaultBlockFree;
}

void MtSetWorkerPool(Utility::Core::WorkerThreadPool* pool) { state().pool = pool; }
Utility::Core::WorkerThreadPool* MtGetWorkerPool() { return state().pool; }

void MtSetNextId(int32_t id) {
  MtLockLists();
  state().nextId = id;
  MtUnlockLists();
}

int32_t MtRoundStackSize(int32_t requested) {
  const int32_t size = std::max(kMinStack, std::min(requested, INT32_MAX - 15));
  return (size + 15) & ~15;
}

MTCB* MtCreate(MtEntry entry, const char* name, int32_t stackSize, int32_t priority, uint32_t flags, int32_t list) {
  MtState& s = state();
  if (list < -1 || list > 1) {
    return nullptr;
  }
  const int32_t stack = MtRoundStackSize(stackSize);
  MTCB* block = newBlock();
  if (block == nullptr) {
    return nullptr;
  }
  block->entry = entry;
  block->priority = static_cast<uint16_t>(priority);
  block->flags = flags | kMtAlive;
  if (s.suspendLevel > 0 && (flags & kMtExempt) == 0) {
    block->flags |= kMtSuspended;
  }
  copyName(block->shortName, sizeof block->shortName, name);
  block->fiber = Platform::Os::createFiber(static_cast<std::size_t>(stack), MtFiberStart, block);
  if (block->fiber == nullptr) {
    // Never dispatch a block without a fiber.
    freeBlock(block);
    return nullptr;
  }
  copyName(block->longName, sizeof block->longName, name);

  MtLockLists();
  MTCB* head;
  if (list == 0 || (list == -1 && onMainThread())) {
    head = s.mainHead;
  } else {
    // Other threads never touch the worker list: the main thread sorts and walks
    // it without a lock. Their blocks wait in the pending list for the render step.
    head = s.pendingHead;
  }
  block->id = takeId();
  MtInsertSorted(block, head);
  MtUnlockLists();
  return block;
}

int32_t MtCreateId(MtEntry entry, const char* name, int32_t stackSize, int32_t priority, int32_t list) {
  MTCB* block = MtCreate(entry, name, stackSize, priority, 0, list);
  return block != nullptr ? block->id : -1;
}

__attribute__((noinline)) void MtWait(int32_t frames) {
  MtState& s = state();
  if (threadIdBeforeSwitch() != s.mainThreadId) {
    // Back into CMtcbJob::execute on whichever worker runs this block now.
    Platform::Os::Fiber* back = getReturnFiber();
    if (back == nullptr) {
      return; // not on a micro-thread: nothing to yield to
    }
    setReturnedFrames(frames);
    setReturnFiber(nullptr);
    Platform::Os::switchToFiber(back);
    return;
  }

  MTCB* p = s.currentMain;
  MTCB* q = p;
  for (;;) {
    q = q->next != nullptr ? q->next : s.mainHead;
    if (q == p) {
      return;
    }
    if ((q->flags & kMtSuspended) != 0) {
      continue;
    }
    if (q->wait == 0 || --q->wait == 0) {
      break;
    }
  }

  p->wait = static_cast<uint16_t>(frames);
  s.currentMain = q;
  s.switchedFrom = p;
  if ((q->flags & kMtThreadContext) != 0) {
    Platform::Os::Fiber* back = getReturnFiber();
    setReturnFiber(nullptr);
    Platform::Os::switchToFiber(back);
  } else if ((p->flags & kMtThreadContext) != 0) {
    Platform::Os::Fiber* self = Platform::Os::convertThreadToFiber();
    setReturnFiber(self);
    Platform::Os::switchToFiber(q->fiber);
    Platform::Os::convertFiberToThread();
  } else {
    Platform::Os::switchToFiber(q->fiber);
  }
  releaseIfEnded(s.switchedFrom);
}

void MtFiberStart(void* argument) {
  MTCB* block = static_cast<MTCB*>(argument);
  if (onMainThread()) {
    releaseIfEnded(state().switchedFrom);
  }
  if (block->entry != nullptr) {
    block->entry(block);
  }
  if (block->id != 0) {
    finishBlock(block);
  }
  for (;;) {
    MtWait(0);
  }
}

void CMtcbJob::execute(int /*index*/, int /*indexEnd*/) {
  MTCB* block = owner;
  if (block == nullptr) {
    return;
  }
  setRunning(block);
  setReturnFiber(Platform::Os::convertThreadToFiber());
  Platform::Os::switchToFiber(block->fiber);
  Platform::Os::convertFiberToThread();
  block->wait = static_cast<uint16_t>(getReturnedFrames());
  setRunning(nullptr);
}

MTCB* MtFind(int32_t id) {
  MtState& s = state();
  if (id == -1) {
    return nullptr;
  }
  if (id == kMtCurrentId) {
    return MtGetCurrent();
  }
  if (MTCB* b = findIn(s.mainHead, id)) {
    return b;
  }
  if (MTCB* b = findIn(s.workerHead, id)) {
    return b;
  }
  MtLockLists();
  MTCB* b = findIn(s.pendingHead, id);
  MtUnlockLists();
  return b;
}

namespace {
// The micro-thread running this code, or null on a thread context.
MTCB* runningBlock() {
  MTCB* self = onMainThread() ? state().currentMain : getRunning();
  return self != nullptr && (self->flags & kMtThreadContext) == 0 ? self : nullptr;
}
} // namespace

void MtExit() {
  if (MTCB* self = runningBlock()) {
    finishBlock(self);
  }
}

void MtKill(int32_t id) {
  if (id == kMtCurrentId) {
    MtExit();
    return;
  }
  MtState& s = state();
  MTCB* block = MtFind(id);
  if (block == nullptr || block->id == 0) {
    return;
  }
  if (block == runningBlock()) {
    // Releasing the running block would free the stack under the caller: end it
    // instead, still without its exit callback; the next context releases it.
    block->flags |= kMtEnded;
    for (;;) {
      MtWait(0);
    }
  }
  if (s.pool != nullptr && s.pool->isInFlight() && listOf(block) == 1) {
    // Its fiber may be executing on a worker right now.
    block->killDeferred = true;
    return;
  }
  MtRelease(block);
}

void MtRelease(MTCB* block) {
  if (block == nullptr || block->id == 0 || (block->flags & kMtAlive) == 0) {
    return;
  }
  MtLockLists();
  unlink(block);
  MtUnlockLists();
  if (block->fiber != nullptr) {
    Platform::Os::deleteFiber(block->fiber);
    block->fiber = nullptr;
  }
  if ((block->flags & kMtOwnsUser) != 0 && block->user != nullptr) {
    sysMtClass* object = static_cast<sysMtClass*>(block->user);
    block->user = nullptr;
    delete object;
  }
  block->flags = 0;
  freeBlock(block);
}

int32_t MtSuspend(int32_t id) {
  MTCB* block = id != 0 ? MtFind(id) : nullptr;
  if (block == nullptr) {
    return -1;
  }
  block->flags |= kMtSuspended;
  return id;
}

int32_t MtResume(int32_t id) {
  MTCB* block = id != 0 ? MtFind(id) : nullptr;
  if (block == nullptr) {
    return -1;
  }
  block->flags &= ~kMtSuspended;
  return id;
}

int32_t MtSuspendOthers(int32_t keepId) {
  MtState& s = state();
  int32_t visited = 0;
  if (s.suspendLevel == 0) {
    for (MTCB* head : {s.mainHead, s.workerHead}) {
      for (MTCB* b = head->next; b != nullptr; b = b->next) {
        ++visited;
        if (b->id != keepId && (b->flags & kMtExempt) == 0) {
          b->flags |= kMtSuspended;
        }
      }
    }
  }
  ++s.suspendLevel;
  return visited;
}

int32_t MtResumeAll() {
  MtState& s = state();
  if (s.suspendLevel <= 0) {
    return 0; // unbalanced: never take the level below zero
  }
  if (--s.suspendLevel > 0) {
    return 0;
  }
  int32_t visited = 0;
  for (MTCB* head : {s.mainHead, s.workerHead}) {
    for (MTCB* b = head->next; b != nullptr; b = b->next) {
      ++visited;
      b->flags &= ~kMtSuspended;
    }
  }
  return visited;
}

void MtWaitEnd(int32_t id) {
  while (MtFind(id) != nullptr) {
    MtWait(0);
  }
}

void MtSortList(int32_t list) {
  MTCB* head = MtGetList(list);
  if (head == nullptr) {
    return;
  }
  MTCB* rest = head->next;
  head->next = nullptr;
  while (rest != nullptr) {
    MTCB* b = rest;
    rest = rest->next;
    b->previous = nullptr;
    b->next = nullptr;
    MtInsertSorted(b, head);
  }
}

void MtInsertSorted(MTCB* block, MTCB* head) {
  MTCB* after = head;
  while (after->next != nullptr && after->next->priority <= block->priority) {
    after = after->next;
  }
  block->previous = after;
  block->next = after->next;
  if (after->next != nullptr) {
    after->next->previous = block;
  }
  after->next = block;
}

MTCB* MtGetCurrent() { return onMainThread() ? state().currentMain : state().currentOther; }

void MtSetCurrent(MTCB* block) {
  if (onMainThread()) {
    state().currentMain = block;
  } else {
    state().currentOther = block;
  }
}

MTCB* MtGetList(int32_t list) {
  MtState& s = state();
  if (list == -1) {
    list = MtGetListIndex();
  }
  switch (list) {
  case 0: return s.mainHead;
  case 1: return s.workerHead;
  case 2: return s.pendingHead;
  default: return nullptr;
  }
}

int32_t MtGetListIndex() { return onMainThread() ? 0 : 1; }

bool MtTickWait(MTCB* block) {
  if ((block->flags & kMtSuspended) != 0) {
    return false;
  }
  if (block->wait == 0) {
    return true;
  }
  return --block->wait == 0;
}

// ---------------------------------------------------------------- sysMtClass

sysMtClass::sysMtClass(bool exempt) : mtId(-1), mtFlags(exempt ? static_cast<int32_t>(kMtExempt) : 0), endHook(nullptr) {}

sysMtClass::~sysMtClass() { kill(); }

void sysMtClass::resetId() { mtId = -1; }

bool sysMtClass::start(const char* name, int32_t stackSize, int32_t priority) {
  MTCB* block = MtCreate(sysMtTaskEntry, name, stackSize, priority, static_cast<uint32_t>(mtFlags), 0);
  if (block == nullptr) {
    return false;
  }
  block->exitCallback = sysMtTaskEndHook;
  block->user = this;
  mtId = block->id;
  return true;
}

void sysMtClass::kill() {
  MtKill(mtId);
  mtId = -1;
}

bool sysMtClass::join(bool wait) {
  while (MtFind(mtId) != nullptr) {
    if (!wait) {
      return false;
    }
    MtWait(0);
  }
  mtId = -1;
  return true;
}

void sysMtClass::requestStop(bool wait) {
  MTCB* block = MtFind(mtId);
  if (block == nullptr) {
    return;
  }
  block->flags |= kMtStopRequested;
  if (wait) {
    join(true);
  }
}

bool sysMtClass::isStopped() {
  MTCB* block = MtFind(mtId);
  return block == nullptr || (block->flags & kMtStopRequested) != 0;
}
