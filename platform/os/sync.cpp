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
#include <vector>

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

struct Mutex final : SyncObject {
  Mutex() : SyncObject(SyncKind::Mutex) {}
  uint32_t owner = 0; // currentThreadId of the owner, 0 when free
  uint32_t depth = 0;
  bool abandoned = false; // the last owner ended holding it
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

// Mutexes the calling thread owns. Each one holds a reference, so an owned mutex
// outlives its last handle until it is unlocked or abandoned. A thread that ends
// holding some abandons them here: explicitly for threads made by createThread
// (before their end is signalled), through the destructor for any other thread.
// Set once the thread's list is gone (thread or process exit): locks taken after
// that, as by static destructors at process exit, are no longer tracked.
thread_local bool t_ownedGone = false;

struct OwnedMutexes {
  std::vector<Mutex*> list;
  ~OwnedMutexes() {
    abandonAll();
    t_ownedGone = true;
  }
  void abandonAll();
};

thread_local OwnedMutexes t_owned;

[[gnu::noinline]] OwnedMutexes& ownedMutexes() {
  asm volatile("" ::: "memory");
  return t_owned;
}

void forgetOwned(Mutex* mutex) {
  if (t_ownedGone)
    return;
  std::vector<Mutex*>& list = ownedMutexes().list;
  for (std::size_t i = list.size(); i-- > 0;) {
    if (list[i] == mutex) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

void OwnedMutexes::abandonAll() {
  if (list.empty())
    return;
  const uint32_t self = currentThreadId();
  while (!list.empty()) {
    Mutex* mutex = list.back();
    list.pop_back();
    {
      std::lock_guard<std::mutex> guard(mutex->lock);
      if (mutex->owner == self) {
        mutex->owner = 0;
        mutex->depth = 0;
        mutex->abandoned = true;
      }
    }
    mutex->changed.notify_one();
    releaseReference(mutex);
  }
}

} // namespace

namespace Internal {

void abandonOwnedMutexes() {
  ownedMutexes().abandonAll();
}

} // namespace Internal

// ---------------------------------------------------------------- mutex

Mutex* createMutex(const char* name) {
  if (Internal::takeFault(Fault::MutexCreate))
    return nullptr;
  return openObject<Mutex>(SyncKind::Mutex, name, [] { return new (std::nothrow) Mutex; });
}

WaitResult lockMutex(Mutex* mutex, uint32_t timeoutMs) {
  if (mutex == nullptr || Internal::takeFault(Fault::Wait))
    return WaitResult::Failed;
  const uint32_t self = currentThreadId();
  std::unique_lock<std::mutex> guard(mutex->lock);
  if (mutex->owner == self) {
    if (mutex->depth == UINT32_MAX)
      return WaitResult::Failed;
    ++mutex->depth;
    return WaitResult::Signaled;
  }
  if (!waitUntilReady(mutex, guard, timeoutMs, [mutex] { return mutex->owner == 0; }))
    return WaitResult::Timeout;
  mutex->owner = self;
  mutex->depth = 1;
  const WaitResult result = mutex->abandoned ? WaitResult::Abandoned : WaitResult::Signaled;
  mutex->abandoned = false;
  guard.unlock();
  mutex->references.fetch_add(1, std::memory_order_relaxed);
  if (!t_ownedGone)
    ownedMutexes().list.push_back(mutex);
  return result;
}

bool unlockMutex(Mutex* mutex) {
  if (mutex == nullptr || Internal::takeFault(Fault::Release))
    return false;
  const uint32_t self = currentThreadId();
  {
    std::lock_guard<std::mutex> guard(mutex->lock);
    if (mutex->owner != self)
      return false;
    if (--mutex->depth > 0)
      return true;
    mutex->owner = 0;
  }
  mutex->changed.notify_one();
  forgetOwned(mutex);
  releaseReference(mutex);
  return true;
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
