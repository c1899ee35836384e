// Engine threads: an OS thread with a priority class and a debugger name,
// started on one common start routine.
#pragma once

#include <cstdint>

#include "engine/core/result.h"

namespace Platform::Os {
struct Thread;
}

namespace Radad {

using PThreadEntry = uint32_t (*)(void* argument);

// Filled by the caller, read once by PThread::create.
struct PThreadCreateParams {
  PThreadEntry entry = nullptr;
  uint32_t stackSize = 0;        // bytes; 0 = the system default
  void* argument = nullptr;
  int32_t priorityClass = 1;     // 0 above normal, 1 normal, 2 and 3 below normal; others leave it
  const char* name = nullptr;    // shown in debuggers; null gives "RadadEngineThread"
};

// The record of one engine thread, owned by whoever starts it.
struct PThread {
  Platform::Os::Thread* m_handle = nullptr; // null when no thread
  PThreadEntry m_entry = nullptr;
  void* m_argument = nullptr;

  // Starts a thread running entry(argument) at once: 0, or 9 when it cannot be
  // created (the handle stays null). The record must outlive the thread's start.
  static PResult create(PThread& record, const PThreadCreateParams& params);
  // Start routine of every engine thread; the argument is the PThread record.
  static uint32_t threadStart(void* record);

  // Waits for the thread to end; false on time-out or when there is no thread.
  bool wait(uint32_t timeoutMs = 0xFFFFFFFFu) const;
  // Exit code of an ended thread (0 while it runs or when there is none).
  uint32_t exitCode() const;
  // Waits for the thread to end without time-out, then forgets the handle.
  void join();
  // Forgets the handle; a running thread carries on detached.
  void close();
};

} // namespace Radad
