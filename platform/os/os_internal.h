// Helpers shared by the OS service files; not part of the public interface.
#pragma once

#include <atomic>

#include "platform/os/os.h"

namespace Platform::Os::Internal {

// Set by injectFault, cleared by clearFaults: while it is clear no failure is
// pending and the checks on the hot paths (every heap-area lock) cost one load.
extern std::atomic<bool> g_faultsInjected;

// The counted part of takeFault.
bool takePendingFault(Fault fault);

// True when an injected failure is pending for the operation; consumes one.
inline bool takeFault(Fault fault) {
  return g_faultsInjected.load(std::memory_order_relaxed) && takePendingFault(fault);
}

// The calling thread's id, 0 until currentThreadId gives it one. Read only in
// non-inlined functions that keep no address of it across a fiber switch.
extern constinit thread_local uint32_t t_threadId;

// Marks every mutex the calling thread still owns as abandoned and hands it on.
// Runs at the end of threads made by createThread, before their end is signalled.
void abandonOwnedMutexes();

// Writes a message to stderr and aborts: for misuse that would otherwise corrupt state.
[[noreturn]] void fatal(const char* message);

} // namespace Platform::Os::Internal
