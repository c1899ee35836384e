// Threads over pthreads, with our own small thread ids and a table of full
// thread names (Linux keeps only 15 characters of a thread's name).
#include "platform/os/os_internal.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <unordered_map>

namespace Platform::Os {

struct Thread {
  ThreadEntry entry = nullptr;
  void* argument = nullptr;
  const char* name = nullptr; // interned, or null
  pthread_t handle{};
  uint32_t id = 0;
  // Kernel thread id, for per-thread nice values; known once the thread has started.
  pid_t kernelId = 0;
  // One reference for the handle, one for the running thread.
  std::atomic<int32_t> references{2};

  mutable std::mutex lock;
  std::condition_variable changed;
  bool started = false;
  bool done = false;
  bool joined = false;
  uint32_t exitCode = 0;
};

// Read and written through non-inlined accessors: code on a fiber may come back
// from a switch on another OS thread (see fiber.cpp).
constinit thread_local uint32_t Internal::t_threadId = 0;

namespace {

constexpr int32_t kMaxHooks = 8;
constexpr std::size_t kOsNameLength = 15;

struct HookPair {
  std::atomic<ThreadHook> onStart{nullptr};
  std::atomic<ThreadHook> onExit{nullptr};
};
HookPair g_hooks[kMaxHooks];
std::atomic<int32_t> g_hookCount{0};

std::atomic<uint32_t> g_nextThreadId{0};
std::atomic<uint32_t> g_processorOverride{0};

// Full names by thread id. Names are interned and never freed, so a pointer
// handed out by threadName stays valid after the thread ends or renames itself.
struct NameTable {
  std::mutex lock;
  std::set<std::string> interned;
  std::unordered_map<uint32_t, const char*> byId;
};

NameTable& nameTable() {
  static NameTable* table = new NameTable; // lives to the end of the process, threads may outlive main
  return *table;
}

const char* internName(const char* name) {
  NameTable& table = nameTable();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.interned.emplace(name).first->c_str();
}

void setTableName(uint32_t id, const char* interned) {
  NameTable& table = nameTable();
  std::lock_guard<std::mutex> guard(table.lock);
  table.byId[id] = interned;
}

void eraseTableName(uint32_t id) {
  NameTable& table = nameTable();
  std::lock_guard<std::mutex> guard(table.lock);
  table.byId.erase(id);
}

uint32_t allocateThreadId() {
  uint32_t id = 0;
  while (id == 0)
    id = g_nextThreadId.fetch_add(1, std::memory_order_relaxed) + 1;
  return id;
}

[[gnu::noinline]] void storeThreadId(uint32_t id) {
  asm volatile("" ::: "memory");
  Internal::t_threadId = id;
}

// The OS name of a thread: the full name when it fits in 15 characters. A longer
// name is cut to 15, except that a name ending in digits keeps all of them (up
// to 15) after as much of its start as fits, so numbered threads such as
// "WorkerThread_10" and "WorkerThread_11" stay apart: "JobWorkerThread12" -> "JobWorkerThre12".
void osShortName(const char* name, char (&out)[kOsNameLength + 1]) {
  const std::size_t length = std::strlen(name);
  if (length <= kOsNameLength) {
    std::memcpy(out, name, length + 1);
    return;
  }
  std::size_t digits = 0;
  while (digits < length && name[length - 1 - digits] >= '0' && name[length - 1 - digits] <= '9')
    ++digits;
  if (digits > kOsNameLength)
    digits = kOsNameLength;
  const std::size_t head = kOsNameLength - digits;
  std::memcpy(out, name, head);
  std::memcpy(out + head, name + length - digits, digits);
  out[kOsNameLength] = '\0';
}

void applyOsName(const char* name) {
  char shortName[kOsNameLength + 1];
  osShortName(name, shortName);
  ::pthread_setname_np(::pthread_self(), shortName);
}

// The nice value of the process, to which thread priorities are relative.
int32_t processNice() {
  static const int32_t nice = [] {
    errno = 0;
    const int value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    return errno == 0 ? value : 0;
  }();
  return nice;
}

// Sets a thread's nice value relative to the process; refusal (lowering the
// value without privilege) is ignored.
void setThreadNice(pid_t kernelId, int32_t delta) {
  int32_t value = processNice() + delta;
  if (value < -20)
    value = -20;
  if (value > 19)
    value = 19;
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(kernelId), value);
}

void releaseThread(Thread* thread) {
  if (thread->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete thread;
}

void* threadMain(void* parameter) {
  Thread* thread = static_cast<Thread*>(parameter);
  storeThreadId(thread->id);
  if (thread->name != nullptr) {
    setTableName(thread->id, thread->name);
    applyOsName(thread->name);
  }
  {
    std::lock_guard<std::mutex> guard(thread->lock);
    thread->kernelId = ::gettid();
    thread->started = true;
  }
  thread->changed.notify_all();

  const int32_t hooks = g_hookCount.load(std::memory_order_acquire);
  for (int32_t i = 0; i < hooks; ++i)
    if (ThreadHook hook = g_hooks[i].onStart.load(std::memory_order_acquire))
      hook();

  const uint32_t exitCode = thread->entry(thread->argument);

  for (int32_t i = hooks - 1; i >= 0; --i)
    if (ThreadHook hook = g_hooks[i].onExit.load(std::memory_order_acquire))
      hook();
  Internal::abandonOwnedMutexes();
  eraseTableName(thread->id);

  {
    std::lock_guard<std::mutex> guard(thread->lock);
    thread->exitCode = exitCode;
    thread->done = true;
  }
  thread->changed.notify_all();
  releaseThread(thread);
  return nullptr;
}

} // namespace

Thread* createThread(ThreadEntry entry, void* argument, uint32_t stackSize, const char* name) {
  if (entry == nullptr || Internal::takeFault(Fault::ThreadCreate))
    return nullptr;
  Thread* thread = new (std::nothrow) Thread;
  if (thread == nullptr)
    return nullptr;
  thread->entry = entry;
  thread->argument = argument;
  thread->name = name != nullptr ? internName(name) : nullptr;
  thread->id = allocateThreadId();

  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) {
    delete thread;
    return nullptr;
  }
  if (stackSize != 0) {
    std::size_t size = stackSize;
    const long minimum = ::sysconf(_SC_THREAD_STACK_MIN);
    if (minimum > 0 && size < static_cast<std::size_t>(minimum))
      size = static_cast<std::size_t>(minimum);
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    size = (size + page - 1) / page * page;
    ::pthread_attr_setstacksize(&attributes, size);
  }
  const int created = ::pthread_create(&thread->handle, &attributes, threadMain, thread);
  ::pthread_attr_destroy(&attributes);
  if (created != 0) {
    delete thread;
    return nullptr;
  }
  // Wait until the thread has its kernel id, so its priority can be set at once.
  std::unique_lock<std::mutex> guard(thread->lock);
  thread->changed.wait(guard, [thread] { return thread->started; });
  return thread;
}

void setThreadPriorityClass(Thread* thread, int32_t priorityClass) {
  if (thread == nullptr)
    return;
  pid_t kernelId = 0;
  {
    std::lock_guard<std::mutex> guard(thread->lock);
    if (thread->done)
      return;
    kernelId = thread->kernelId;
  }
  switch (priorityClass) {
  case kPriorityAboveNormal:
    setThreadNice(kernelId, -5);
    break;
  case kPriorityBelowNormal:
  case kPriorityLowest:
    setThreadNice(kernelId, 5);
    break;
  default:
    break; // normal: left as it is
  }
}

void setCurrentThreadPriority(int32_t priority) {
  if (priority < -2)
    priority = -2;
  if (priority > 2)
    priority = 2;
  setThreadNice(::gettid(), -5 * priority);
}

bool waitThread(Thread* thread, uint32_t timeoutMs) {
  if (thread == nullptr)
    return false;
  std::unique_lock<std::mutex> guard(thread->lock);
  auto isDone = [thread] { return thread->done; };
  if (timeoutMs == kInfinite) {
    thread->changed.wait(guard, isDone);
  } else if (!thread->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), isDone)) {
    return false;
  }
  if (!thread->joined) {
    // The thread has finished its work; the join only collects the pthread.
    thread->joined = true;
    ::pthread_join(thread->handle, nullptr);
  }
  return true;
}

uint32_t threadExitCode(const Thread* thread) {
  if (thread == nullptr)
    return 0;
  std::lock_guard<std::mutex> guard(thread->lock);
  return thread->done ? thread->exitCode : 0;
}

uint32_t threadId(const Thread* thread) {
  return thread != nullptr ? thread->id : 0;
}

void closeThread(Thread* thread) {
  if (thread == nullptr)
    return;
  {
    std::lock_guard<std::mutex> guard(thread->lock);
    if (!thread->joined) {
      thread->joined = true;
      ::pthread_detach(thread->handle);
    }
  }
  releaseThread(thread);
}

// Reads the thread-local itself, once per call: callers ask again after a switch
// and never see the address, so the accessor costs one call on the dispatch path.
[[gnu::noinline, gnu::noipa]] uint32_t currentThreadId() {
  asm volatile("" ::: "memory");
  uint32_t id = Internal::t_threadId;
  if (id == 0) {
    id = allocateThreadId();
    storeThreadId(id);
  }
  return id;
}

const char* threadName(uint32_t threadId) {
  NameTable& table = nameTable();
  std::lock_guard<std::mutex> guard(table.lock);
  const auto found = table.byId.find(threadId);
  return found != table.byId.end() ? found->second : "";
}

void setCurrentThreadName(const char* name) {
  if (name == nullptr)
    return;
  setTableName(currentThreadId(), internName(name));
  applyOsName(name);
}

void sleepMs(uint32_t milliseconds) {
  if (milliseconds == 0) {
    ::sched_yield();
    return;
  }
  timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1'000'000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void yieldThread() {
  ::sched_yield();
}

uint32_t processorCount() {
  const uint32_t forced = g_processorOverride.load(std::memory_order_relaxed);
  if (forced != 0)
    return forced;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0)
      return static_cast<uint32_t>(count);
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<uint32_t>(online) : 1;
}

void setProcessorCountOverride(uint32_t count) {
  g_processorOverride.store(count, std::memory_order_relaxed);
}

void addThreadStartHook(ThreadHook onStart, ThreadHook onExit) {
  static std::mutex addLock;
  std::lock_guard<std::mutex> guard(addLock);
  const int32_t count = g_hookCount.load(std::memory_order_relaxed);
  if (count >= kMaxHooks) {
    debugOutput("addThreadStartHook: no room for more than 8 hook pairs; hook ignored\n");
    return;
  }
  g_hooks[count].onStart.store(onStart, std::memory_order_relaxed);
  g_hooks[count].onExit.store(onExit, std::memory_order_relaxed);
  g_hookCount.store(count + 1, std::memory_order_release);
}

} // namespace Platform::Os
