// Crash handling of the engine: the process-wide crash hook, the crash report
// (stack trace lines at message level 2 and a report file) and the guard that
// routes fatal signals of every thread to the hook.
#pragma once

#include <cstdint>

namespace Platform::Crash {
struct CrashInfo;
}

namespace Radad {

using CrashInfo = Platform::Crash::CrashInfo;
// Returns 0 to pass the crash on (the process ends the system's way) or 1 when
// it is handled (the process ends at once).
using CrashHook = int32_t (*)(const CrashInfo* info);

// The crash hook: writes the game's crash report. Initially a hook that
// returns 0; the application installs its own during its initialisation.
extern CrashHook crashHook;

// The process-wide crash filter the guard consults first. The default does not
// handle the crash (the signal's default action ends the process); a handled
// crash ends the process at once with status 255. The application's
// initialisation installs crashFilterCallingHook.
using CrashFilter = int32_t (*)(const CrashInfo* info);
extern CrashFilter crashFilter;
// A filter that hands the crash to crashHook and returns its decision.
int32_t crashFilterCallingHook(const CrashInfo* info);

// Prints the stack trace of the crash (of the calling thread when info or its
// context is null) at level 2 and writes the report file at path. Returns 1.
int32_t writeCrashReport(const CrashInfo* info, const char* path);

// Stores up to 64 code addresses starting at the context's interrupted frame
// (the calling thread when null); the rest is zeroed. Returns the count.
int32_t captureStackTrace(uint64_t buffer[64], const void* context);

// Routes fatal signals of every thread to crashFilter. Called once at program
// start, before other threads are started (not while a debugger is attached,
// which then sees the crash itself).
void installCrashGuard();

} // namespace Radad
