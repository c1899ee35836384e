// Base of the system layer's OS threads: a named thread running run(), with a
// stop request its body polls and a wake semaphore.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/thread.h"
#include "system/thread/sys_semaphore.h"

// Maximum count of a thread's wake semaphore; every system thread uses it.
constexpr int kSysThreadWakeMax = 32;

class sysThread {
public:
  using Entry = void (*)(sysThread* self);

  sysThread();
  // The thread body.
  virtual void run() = 0;
  // Joins with a stop request. A derived class whose run() uses its own members
  // must stop the thread in its own destructor, before those members go.
  virtual ~sysThread();
  sysThread(const sysThread&) = delete;
  sysThread& operator=(const sysThread&) = delete;

  // Starts the thread (name cut to 31 characters; priority class 0 above normal,
  // 1 normal, 2 and 3 below normal; stack 0 = default; the wake semaphore gets
  // the maximum wakeMax). False when it is already started or cannot be started.
  bool start(const char* name, int priorityClass, int stackSize, int reserved1, int reserved2, int wakeMax);
  // When started: requests the stop and waits for the thread to end.
  void stopAndWait();
  // When started: optionally requests the stop, waits for the thread to end,
  // frees the start record and closes the wake semaphore. Nothing otherwise.
  void join(bool requestStop);
  // Waits once on the wake semaphore.
  void waitWake();
  // Posts the wake semaphore once when it is valid.
  void signalWake();

  bool isStopRequested() const { return m_stopRequested.load(std::memory_order_acquire); }
  bool isStarted() const { return m_started; }
  bool isFinished() const { return m_finished.load(std::memory_order_acquire); }
  const char* name() const { return m_name; }

protected:
  // The function the new thread calls; the default calls run() and sets finished.
  void setEntry(Entry entry) { m_entry = entry; }

private:
  static uint32_t threadMain(void* self);
  static void defaultEntry(sysThread* self);
  void freeStartRecord();

  Radad::PThreadCreateParams* m_startRecord = nullptr;
  Entry m_entry;
  Radad::PThread m_thread;
  bool m_started = false;
  bool m_startRecordFromHeap = false; // else from the C heap (before the heaps exist)
  char m_name[32] = {};
  std::atomic<bool> m_stopRequested{false};
  sysSemaphore m_wake;
  std::atomic<bool> m_finished{false};
};
