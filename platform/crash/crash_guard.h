// Crash guard: fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) are
// handed to one handler on a per-thread signal stack, and a text crash report
// is written by a writer thread started beforehand, so the crashing thread does
// no file work itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform::Crash {

// What the handler learns about a crash.
struct CrashInfo {
  int32_t signal = 0;
  int32_t code = 0;                  // si_code
  const void* faultAddress = nullptr;  // si_addr
  const void* context = nullptr;     // the interrupted thread's ucontext_t, or null
};

// Decides what happens after a crash: 0 passes it on (the default action of the
// signal ends the process), 1 ends the process at once with _exit(255) (no
// static destructors run while other threads still run).
using Handler = int32_t (*)(const CrashInfo* info);

// Installs the signal handlers, a signal stack for the calling thread and for
// every thread started through Platform::Os::createThread afterwards, and starts
// the report writer thread. A second call only replaces the handler.
void installGuard(Handler handler);
// Whether installGuard has run.
bool guardInstalled();

// Stores up to maxFrames code addresses of the stack, starting at the
// interrupted frame of the context when one is given, else at the caller's
// caller. Returns the count; the rest of the buffer is zeroed.
int32_t captureStack(uint64_t* frames, int32_t maxFrames, const void* context);

// Name of the symbol containing the address, or null. Names point into the
// loaded images and stay valid.
const char* symbolName(uint64_t address);

// Outcome of writeReport.
enum class ReportResult : int32_t {
  NotCreated = 0,  // the file could not be created
  Written = 1,
  WriteFailed = 2, // the file was created but a write failed
};

// Writes the text report (crash facts, registers, the given frames and the
// process's memory map) to path. Runs on the writer thread when the guard is
// installed, and waits for it; otherwise on the calling thread. Calls from
// several threads are served one after another.
ReportResult writeReport(const CrashInfo* info, const uint64_t* frames, int32_t frameCount, const char* path);

} // namespace Platform::Crash
