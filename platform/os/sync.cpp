// Named mutexes, semaphores and events in one in-process registry. Each object
// is reference counted; a name is bound to one object of one kind while any
// reference to that object lives.
#include "platform/os/os_internal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace Platform::Os {

enum class SyncKind : int32_t { Mutex, Semaphore, Event };

struct SyncObject {
  explicit SyncObject(SyncKind objectKind) : kind(objectKind) {}
  virtual ~SyncObject() = default;

  const SyncKind kind;
  std::atomic<int32_t> references{1};
  std::string name; // empty for an unnamed object
  std::mutex lock;
  std::condition_variable changed;
};

// Taking a free mutex and giving it back are one compare-and-swap and one store
// (the heaps lock an area on every allocation); the object's lock and condition
// are used only while some thread waits.
struct Mutex final : SyncObject, MutexState {
  Mutex() : SyncObject(SyncKind::Mutex) {}
  ~Mutex() override;
};

struct Semaphore final : SyncObject {
  Semaphore(int32_t initialCount, int32_t maxCount) : SyncObject(SyncKind::Semaphore), count(initialCount), maximum(maxCount) {}
  int32_t count;
  int32_t maximum;
};

struct Event final : SyncObject {
  Event(bool manual, bool initiallySet) : SyncObject(SyncKind::Event), manualReset(manual), set(initiallySet) {}
  bool manualReset;
  bool set;
};

namespace {

struct Registry {
  std::mutex lock;
  std::unordered_map<std::string, SyncObject*> byName;
};

Registry& registry() {
  static Registry* instance = new Registry; // kept to the end: threads may still close handles at exit
  return *instance;
}

// Opens the named object, or makes one (make() returns a new object with one reference).
template <class T, class Make>
T* openObject(SyncKind kind, const char* name, Make make) {
  if (name == nullptr || name[0] == '\0')
    return make();
  Registry& names = registry();
  std::lock_guard<std::mutex> guard(names.lock);
  const auto found = names.byName.find(name);
  if (found != names.byName.end()) {
    if (found->second->kind != kind)
      return nullptr;
    found->second->references.fetch_add(1, std::memory_order_relaxed);
    return static_cast<T*>(found->second);
  }
  T* object = make();
  if (object == nullptr)
    return nullptr;
  object->name = name;
  names.byName.emplace(object->name, object);
  return object;
}

// Drops one reference. The drop to zero happens under the registry lock, so
// that a concurrent open of the name cannot pick up a dying object.
void releaseReference(SyncObject* object) {
  int32_t references = object->references.load(std::memory_order_relaxed);
  while (references > 1) {
    if (object->references.compare_exchange_weak(references, references - 1, std::memory_order_acq_rel))
      return;
  }
  Registry& names = registry();
  std::unique_lock<std::mutex> guard(names.lock);
  if (object->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
    return;
  if (!object->name.empty())
    names.byName.erase(object->name);
  guard.unlock();
  delete object;
}

// Waits on the object's condition until ready() holds; false on timeout.
template <class Ready>
bool waitUntilReady(SyncObject* object, std::unique_lock<std::mutex>& guard, uint32_t timeoutMs, Ready ready) {
  if (timeoutMs == kInfinite) {
    object->changed.wait(guard, ready);
    return true;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  return object->changed.wait_until(guard, deadline, ready);
}

// Every live mutex, so that a thread that ends holding some can abandon them:
// explicitly for threads made by createThread (before their end is signalled),
// through a thread-local destructor for any other thread that ever took one.
// Keeping no per-lock record leaves locking at one compare-and-swap.
struct MutexSet {
  std::mutex lock;
  std::unordered_set<Mutex*> all;
};

MutexSet& mutexSet() {
  static MutexSet* instance = new MutexSet; // kept to the end, like the registry
  return *instance;
}

void abandonMutexesOf(uint32_t self) {
  MutexSet& set = mutexSet();
  std::lock_guard<std::mutex> guard(set.lock);
  for (Mutex* mutex : set.all) {
    if (mutex->owner.load(std::memory_order_relaxed) == self) {
      mutex->depth = 0;
      mutex->abandoned.store(true, std::memory_order_relaxed);
      mutex->giveUp();
    }
  }
}

// Armed by the first lock a thread takes. Set once the watch is gone (thread or
// process exit): locks taken after that, as by static destructors, are not watched.
thread_local bool t_watchArmed = false;
thread_local bool t_watchGone = false;

struct ThreadExitWatch {
  ~ThreadExitWatch() {
    abandonMutexesOf(currentThreadId());
    t_watchGone = true;
  }
};

[[gnu::noinline]] void armExitWatch() {
  thread_local ThreadExitWatch watch;
  asm volatile("" : : "r"(&watch) : "memory");
  t_watchArmed = true;
}

} // namespace

Mutex::~Mutex() {
  MutexSet& set = mutexSet();
  std::lock_guard<std::mutex> guard(set.lock);
  set.all.erase(this);
}

namespace Internal {

void abandonOwnedMutexes() {
  abandonMutexesOf(currentThreadId());
}

} // namespace Internal

// ---------------------------------------------------------------- mutex

Mutex* createMutex(const char* name) {
  if (Internal::takeFault(Fault::MutexCreate))
    return nullptr;
  return openObject<Mutex>(SyncKind::Mutex, name, [] {
    Mutex* mutex = new (std::nothrow) Mutex;
    if (mutex != nullptr) {
      MutexSet& set = mutexSet();
      std::lock_guard<std::mutex> guard(set.lock);
      set.all.insert(mutex);
    }
    return mutex;
  });
}

MutexState* mutexState(Mutex* mutex) { return mutex; }

// Reads the thread-locals itself, once per call (as currentThreadId does).
[[gnu::noinline]] uint32_t mutexOwnerId() {
  asm volatile("" ::: "memory");
  const uint32_t id = Internal::t_threadId;
  if (id == 0 || !t_watchArmed) [[unlikely]] {
    if (!t_watchArmed && !t_watchGone)
      armExitWatch();
    return currentThreadId();
  }
  return id;
}

namespace {

// The contended part of the lock: waits until the mutex is taken or the time
// is up. Kept out of line: the uncontended path stays small.
[[gnu::noinline]] bool waitToTake(Mutex* mutex, uint32_t self, uint32_t timeoutMs) {
  mutex->waiters.fetch_add(1, std::memory_order_seq_cst);
  std::unique_lock<std::mutex> guard(mutex->lock);
  const bool taken = waitUntilReady(mutex, guard, timeoutMs, [mutex, self] { return mutex->tryTake(self); });
  guard.unlock();
  mutex->waiters.fetch_sub(1, std::memory_order_seq_cst);
  return taken;
}

WaitResult lockAs(Mutex* mutex, uint32_t self, uint32_t timeoutMs) {
  if (Internal::takeFault(Fault::Wait))
    return WaitResult::Failed;
  if (mutex->owner.load(std::memory_order_relaxed) == self) {
    if (mutex->depth == UINT32_MAX)
      return WaitResult::Failed;
    ++mutex->depth;
    return WaitResult::Signaled;
  }
  if (!mutex->tryTake(self) && (timeoutMs == 0 || !waitToTake(mutex, self, timeoutMs)))
    return WaitResult::Timeout;
  mutex->depth = 1;
  // The flag is set before the abandoning thread gives the mutex up, so the
  // plain read after taking it sees it; only a set flag costs a locked exchange.
  const WaitResult result =
      mutex->abandoned.load(std::memory_order_relaxed) && mutex->abandoned.exchange(false, std::memory_order_relaxed)
          ? WaitResult::Abandoned
          : WaitResult::Signaled;
  if (!t_watchArmed && !t_watchGone)
    armExitWatch();
  return result;
}

bool unlockAs(Mutex* mutex, uint32_t self) {
  if (Internal::takeFault(Fault::Release))
    return false;
  if (mutex->owner.load(std::memory_order_relaxed) != self)
    return false;
  if (--mutex->depth > 0)
    return true;
  mutex->giveUp();
  return true;
}

} // namespace

namespace Internal {

WaitResult lockMutexStateSlow(MutexState* state, uint32_t self, uint32_t timeoutMs) {
  return lockAs(static_cast<Mutex*>(state), self, timeoutMs);
}

bool unlockMutexStateSlow(MutexState* state, uint32_t self) { return unlockAs(static_cast<Mutex*>(state), self); }

// Out of line: the uncontended paths stay small. Taking the lock orders this
// wake after a waiter's check of the owner.
[[gnu::noinline]] void wakeMutexWaiter(MutexState* state) {
  Mutex* mutex = static_cast<Mutex*>(state);
  { std::lock_guard<std::mutex> guard(mutex->lock); }
  mutex->changed.notify_one();
}

} // namespace Internal

WaitResult lockMutex(Mutex* mutex, uint32_t timeoutMs) {
  if (mutex == nullptr)
    return WaitResult::Failed;
  return lockAs(mutex, currentThreadId(), timeoutMs);
}

bool unlockMutex(Mutex* mutex) {
  if (mutex == nullptr)
    return false;
  return unlockAs(mutex, currentThreadId());
}

int32_t namedObjectHandles(const char* name) {
  if (name == nullptr || name[0] == '\0')
    return 0;
  Registry& names = registry();
  std::lock_guard<std::mutex> guard(names.lock);
  const auto found = names.byName.find(name);
  return found == names.byName.end() ? 0 : found->second->references.load(std::memory_order_relaxed);
}

void closeMutex(Mutex* mutex) {
  if (mutex != nullptr)
    releaseReference(mutex);
}

// ---------------------------------------------------------------- semaphore

Semaphore* createSemaphore(int32_t initialCount, int32_t maxCount, const char* name) {
  if (Internal::takeFault(Fault::SemaphoreCreate))
    return nullptr;
  // The maximum is at most 2,147,483,647 by its type; a count outside 0..max is refused.
  if (maxCount <= 0 || initialCount < 0 || initialCount > maxCount)
    return nullptr;
  return openObject<Semaphore>(SyncKind::Semaphore, name,
                               [=] { return new (std::nothrow) Semaphore(initialCount, maxCount); });
}

WaitResult waitSemaphore(Semaphore* semaphore, uint32_t timeoutMs) {
  if (semaphore == nullptr || Internal::takeFault(Fault::Wait))
    return WaitResult::Failed;
  std::unique_lock<std::mutex> guard(semaphore->lock);
  if (!waitUntilReady(semaphore, guard, timeoutMs, [semaphore] { return semaphore->count > 0; }))
    return WaitResult::Timeout;
  --semaphore->count;
  return WaitResult::Signaled;
}

bool releaseSemaphore(Semaphore* semaphore, int32_t count, int32_t* previousCount) {
  if (semaphore == nullptr || count <= 0 || Internal::takeFault(Fault::Release))
    return false;
  // Notified under the lock: a woken waiter may close the last handle at once.
  std::lock_guard<std::mutex> guard(semaphore->lock);
  if (static_cast<int64_t>(semaphore->count) + count > semaphore->maximum)
    return false;
  if (previousCount != nullptr)
    *previousCount = semaphore->count;
  semaphore->count += count;
  if (count == 1)
    semaphore->changed.notify_one();
  else
    semaphore->changed.notify_all();
  return true;
}

void closeSemaphore(Semaphore* semaphore) {
  if (semaphore != nullptr)
    releaseReference(semaphore);
}

// ---------------------------------------------------------------- event

Event* createEvent(bool manualReset, bool initiallySet, const char* name) {
  if (Internal::takeFault(Fault::EventCreate))
    return nullptr;
  return openObject<Event>(SyncKind::Event, name,
                           [=] { return new (std::nothrow) Event(manualReset, initiallySet); });
}

WaitResult waitEvent(Event* event, uint32_t timeoutMs) {
  if (event == nullptr || Internal::takeFault(Fault::Wait))
    return WaitResult::Failed;
  std::unique_lock<std::mutex> guard(event->lock);
  if (!waitUntilReady(event, guard, timeoutMs, [event] { return event->set; }))
    return WaitResult::Timeout;
  // An auto-reset event is consumed by the one waiter that sees it set.
  if (!event->manualReset)
    event->set = false;
  return WaitResult::Signaled;
}

bool setEvent(Event* event) {
  if (event == nullptr || Internal::takeFault(Fault::Release))
    return false;
  // Notified under the lock: a woken waiter may close the last handle at once.
  std::lock_guard<std::mutex> guard(event->lock);
  event->set = true;
  if (event->manualReset)
    event->changed.notify_all();
  else
    event->changed.notify_one();
  return true;
}

bool resetEvent(Event* event) {
  if (event == nullptr)
    return false;
  std::lock_guard<std::mutex> guard(event->lock);
  event->set = false;
  return true;
}

void closeEvent(Event* event) {
  if (event != nullptr)
    releaseReference(event);
}

} // namespace Platform::Os
