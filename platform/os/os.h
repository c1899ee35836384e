// Operating-system services the system layer and the engine stand on: fibers,
// threads, named synchronisation objects, clocks, debug output and a few
// process facts. Each call stands in for one Windows call;
// everything here is real on Linux, and tests inject failures and clock readings.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <sys/single_threaded.h>

namespace Platform::Os {

// ---------------------------------------------------------------- fibers
// A fiber is a stack plus a saved context. Switches are cooperative and may
// resume a fiber on a different OS thread than the one that last ran it.
struct Fiber;
using FiberEntry = void (*)(void* argument);

// Creates a fiber with its own mmap'd stack (guard page below it). The entry
// must never return. Returns null when refused (also on an injected failure).
Fiber* createFiber(std::size_t stackSize, FiberEntry entry, void* argument);
// Frees a fiber that is not running; its stack is dropped without unwinding.
void deleteFiber(Fiber* fiber);
// Makes the calling OS thread a fiber so that it can switch to others; returns
// that fiber. Calling it again on a converted thread returns the same fiber.
Fiber* convertThreadToFiber();
// Undoes convertThreadToFiber for the calling thread; must run on the thread's own fiber.
void convertFiberToThread();
// Saves the running fiber and resumes the given one on the calling OS thread.
void switchToFiber(Fiber* fiber);
// The fiber running on the calling thread, or null when the thread is not converted.
Fiber* currentFiber();
// The argument given at creation.
void* fiberArgument(Fiber* fiber);
// Usable stack bytes of a fiber created by createFiber.
std::size_t fiberStackSize(const Fiber* fiber);

// ---------------------------------------------------------------- threads
struct Thread;
using ThreadEntry = uint32_t (*)(void* argument);

// Priority classes of the engine: 0 above normal, 1 normal, 2 and 3 below normal.
enum PriorityClass : int32_t { kPriorityAboveNormal = 0, kPriorityNormal = 1, kPriorityBelowNormal = 2, kPriorityLowest = 3 };

// Starts an OS thread running entry(argument). stackSize 0 means the default;
// sizes below the system minimum are raised. The full name is kept in the
// thread table; the OS gets a form of at most 15 characters. Returns null on failure.
Thread* createThread(ThreadEntry entry, void* argument, uint32_t stackSize, const char* name);
// Applies a priority class to a running thread (nice -5 / 0 / +5; refusal is ignored).
void setThreadPriorityClass(Thread* thread, int32_t priorityClass);
// Sets a fine thread priority (Windows thread priorities run from -2 to 2) on the calling thread.
void setCurrentThreadPriority(int32_t priority);
// Waits for the thread to end; returns false on timeout. kInfinite waits for good.
bool waitThread(Thread* thread, uint32_t timeoutMs);
// Exit code of an ended thread (0 while it runs).
uint32_t threadExitCode(const Thread* thread);
// OS thread id of the thread (as currentThreadId reports it inside the thread).
uint32_t threadId(const Thread* thread);
// Forgets the handle; the thread is detached when it still runs.
void closeThread(Thread* thread);
// Small non-zero id of the calling thread, unique among live threads.
uint32_t currentThreadId();
// Full name of a thread by id from the thread table ("" when unknown). Not for hot paths.
const char* threadName(uint32_t threadId);
// Sets the calling thread's full name (table) and its short OS name.
void setCurrentThreadName(const char* name);
void sleepMs(uint32_t milliseconds);
void yieldThread();
// Logical processors usable by this process (sched_getaffinity), or the test override.
uint32_t processorCount();
// Test hook: 0 clears the override.
void setProcessorCountOverride(uint32_t count);
// Whether a debugger or tracer is attached (TracerPid in /proc/self/status).
bool debuggerAttached();

// The single-instance lock: an flock'd file "<name>.<uid>.lock" in
// $XDG_RUNTIME_DIR (else /tmp), so each user runs one instance. The lock is
// held until releaseSingleInstanceLock or process exit; it is not inherited
// by programs the process starts.
constexpr int32_t kLockHeldElsewhere = -2;
// The lock's descriptor (>= 0) when taken; kLockHeldElsewhere when another
// process holds it; -1 when the file cannot be opened.
int32_t acquireSingleInstanceLock(const char* name);
void releaseSingleInstanceLock(int32_t lock);
// Hooks run at the start and end of every thread made by createThread (the crash
// guard installs its per-thread signal stack through this). Up to 8 pairs.
using ThreadHook = void (*)();
void addThreadStartHook(ThreadHook onStart, ThreadHook onExit);

// ---------------------------------------------------------------- named synchronisation objects
constexpr uint32_t kInfinite = 0xFFFFFFFFu;
enum class WaitResult : int32_t { Signaled = 0, Abandoned = 1, Timeout = 2, Failed = 3 };

// All three kinds live in one in-process registry: opening a name again gives
// the same object; a name held by another kind fails. A null or empty name
// makes an unnamed object. Handles are reference counted: close each once.
struct Mutex;
struct Semaphore;
struct Event;

// Recursive mutex, not initially owned. Abandoned when its owner thread ends holding it.
Mutex* createMutex(const char* name);
WaitResult lockMutex(Mutex* mutex, uint32_t timeoutMs);
// False when the caller does not own it.
bool unlockMutex(Mutex* mutex);
// Drops one handle; an owner unlocks before closing its last handle.
void closeMutex(Mutex* mutex);
// Open handles on the named object (0 when the name is not bound): what a
// reload test watches to see that no handle leaks.
int32_t namedObjectHandles(const char* name);

// The part of a mutex its uncontended lock and unlock touch. Code that takes a
// mutex on every operation (the heap areas) holds it beside the handle and locks
// through lockMutexAs / unlockMutexAs: those inline the free and the owned cases
// and call out of line only to wait, to wake a waiter or while faults are injected.
struct MutexState {
  std::atomic<uint32_t> owner{0};     // currentThreadId of the owner, 0 when free
  uint32_t depth = 0;                 // touched by the owner only
  std::atomic<int32_t> waiters{0};    // threads in the slow path of the lock
  std::atomic<bool> abandoned{false}; // the last owner ended holding it

  // While the process has a single thread (the C library's flag, cleared for
  // good when a second thread is made) no other thread can take or wait for
  // the mutex: plain stores keep the owner as the locked path would, without
  // a locked instruction. Making a thread orders them before the new thread.
  bool tryTake(uint32_t self) {
    if (__libc_single_threaded) {
      if (owner.load(std::memory_order_relaxed) != 0)
        return false;
      owner.store(self, std::memory_order_relaxed);
      return true;
    }
    uint32_t expected = 0;
    return owner.compare_exchange_strong(expected, self, std::memory_order_seq_cst);
  }
  // Gives the mutex up and wakes a waiter when there is one.
  void giveUp();
};

// The state of a mutex handle (null for null).
MutexState* mutexState(Mutex* mutex);
// The id lockMutexAs and unlockMutexAs take: currentThreadId, read once by a
// caller that locks and unlocks with no fiber switch in between (a micro-thread
// may resume on another OS thread). From this call on, the mutexes the thread
// holds when it ends are abandoned, as after its first lockMutex.
uint32_t mutexOwnerId();

namespace Internal {
extern std::atomic<bool> g_faultsInjected;
WaitResult lockMutexStateSlow(MutexState* state, uint32_t self, uint32_t timeoutMs);
bool unlockMutexStateSlow(MutexState* state, uint32_t self);
void wakeMutexWaiter(MutexState* state);
} // namespace Internal

inline void MutexState::giveUp() {
  if (__libc_single_threaded) {
    owner.store(0, std::memory_order_relaxed);
    return; // nobody can wait
  }
  owner.store(0, std::memory_order_seq_cst);
  if (waiters.load(std::memory_order_seq_cst) > 0)
    Internal::wakeMutexWaiter(this);
}

// lockMutex(mutex, kInfinite) for self == mutexOwnerId().
inline WaitResult lockMutexAs(MutexState* state, uint32_t self) {
  if (!Internal::g_faultsInjected.load(std::memory_order_relaxed) && state->tryTake(self)) {
    state->depth = 1;
    // The flag is set before the abandoning thread gives the mutex up, so the
    // plain read after taking it sees it; only a set flag costs a locked exchange.
    return state->abandoned.load(std::memory_order_relaxed) && state->abandoned.exchange(false, std::memory_order_relaxed)
               ? WaitResult::Abandoned
               : WaitResult::Signaled;
  }
  return Internal::lockMutexStateSlow(state, self, kInfinite);
}

// unlockMutex(mutex) for self == mutexOwnerId().
inline bool unlockMutexAs(MutexState* state, uint32_t self) {
  if (Internal::g_faultsInjected.load(std::memory_order_relaxed))
    return Internal::unlockMutexStateSlow(state, self);
  if (state->owner.load(std::memory_order_relaxed) != self)
    return false;
  if (--state->depth > 0)
    return true;
  state->giveUp();
  return true;
}

// Counting semaphore; maxCount is clamped to 2,147,483,647.
Semaphore* createSemaphore(int32_t initialCount, int32_t maxCount, const char* name);
WaitResult waitSemaphore(Semaphore* semaphore, uint32_t timeoutMs);
// Adds count; fails and changes nothing when the result would pass the maximum.
bool releaseSemaphore(Semaphore* semaphore, int32_t count, int32_t* previousCount = nullptr);
void closeSemaphore(Semaphore* semaphore);

// Manual- or auto-reset event. An auto-reset event stays set until one waiter consumes it.
Event* createEvent(bool manualReset, bool initiallySet, const char* name);
WaitResult waitEvent(Event* event, uint32_t timeoutMs);
bool setEvent(Event* event);
bool resetEvent(Event* event);
void closeEvent(Event* event);

// ---------------------------------------------------------------- clocks
// Performance counter at 10 MHz and the 32-bit wrapping millisecond count, both
// from one monotonic source; a test may install a manual clock that all read.
constexpr int64_t kCounterFrequency = 10'000'000;
int64_t queryPerformanceCounter();
// False (frequency left unchanged) when the counter is unavailable (injected).
bool queryPerformanceFrequency(int64_t* frequency);
uint32_t tickCount32();
// The Windows timer-period request: succeeds (unless injected) and does nothing.
bool requestTimerPeriod(uint32_t milliseconds);
void releaseTimerPeriod(uint32_t milliseconds);

// A clock source; readings in 100 ns ticks. The default reads CLOCK_MONOTONIC.
class ClockSource {
public:
  virtual ~ClockSource() = default;
  // Performance counter ticks (10 MHz).
  virtual int64_t counterTicks() = 0;
  // Millisecond count before wrapping to 32 bits.
  virtual uint64_t milliseconds() = 0;
};

// A clock tests drive by hand: counter and millisecond count move independently.
class ManualClock final : public ClockSource {
public:
  int64_t counterTicks() override;
  uint64_t milliseconds() override;
  void setCounterTicks(int64_t ticks);
  void setMilliseconds(uint64_t ms);
  // Moves both by the same amount.
  void advanceMs(uint64_t ms);

private:
  int64_t m_ticks = 0;
  uint64_t m_ms = 0;
};

// Installs a clock source for the life of the guard (process-wide).
class ScopedClock {
public:
  explicit ScopedClock(ClockSource* source);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

private:
  ClockSource* m_previous;
};

// ---------------------------------------------------------------- debug output
// Writes text to the debugger output: stderr, or the installed test sink.
void debugOutput(const char* text);
using DebugSink = void (*)(const char* text, void* user);
class ScopedDebugSink {
public:
  ScopedDebugSink(DebugSink sink, void* user);
  ~ScopedDebugSink();
  ScopedDebugSink(const ScopedDebugSink&) = delete;
  ScopedDebugSink& operator=(const ScopedDebugSink&) = delete;

private:
  DebugSink m_previousSink;
  void* m_previousUser;
};

// ---------------------------------------------------------------- process facts
// Writable per-user folder of the program ($XDG_DATA_HOME or ~/.local/share, then "/zephal"), created on demand.
const char* userDataFolder();
// Login name of the user, or null when it cannot be read.
const char* userName();

// ---------------------------------------------------------------- failure injection (tests)
enum class Fault : int32_t {
  FiberCreate,
  ThreadCreate,
  MutexCreate,
  SemaphoreCreate,
  EventCreate,
  Wait,
  Release,
  CounterFrequency,
  TimerPeriod,
  Count
};
// The next `count` calls of the operation fail.
void injectFault(Fault fault, int32_t count);
// Clears every injected fault.
void clearFaults();

} // namespace Platform::Os
