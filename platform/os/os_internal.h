// Helpers shared by the OS service files; not part of the public interface.
#pragma once

#include "platform/os/os.h"

namespace Platform::Os::Internal {

// True when an injected failure is pending for the operation; consumes one.
bool takeFault(Fault fault);

// Marks every mutex the calling thread still owns as abandoned and hands it on.
// Runs at the end of threads made by createThread, before their end is signalled.
void abandonOwnedMutexes();

// Writes a message to stderr and aborts: for misuse that would otherwise corrupt state.
[[noreturn]] void fatal(const char* message);

} // namespace Platform::Os::Internal
