#include "engine/core/crash.h"

#include <atomic>
#include <sched.h>

#include "engine/core/tty_internal.h"
#include "platform/crash/crash_guard.h"
#include "platform/os/os.h"

namespace Radad {

namespace {

constexpr int32_t kStackTraceSize = 64;
constexpr size_t kCrashTextSize = 4096;

int32_t passCrashOn(const CrashInfo*) {
  return 0;
}

int32_t callCrashFilter(const CrashInfo* info) {
  const CrashFilter filter = crashFilter;
  return filter ? filter(info) : 0;
}

// Message buffer of the crash path: the crash may have hit inside ttyPrintf,
// whose per-thread buffer is then in use. One report prints at a time.
char g_crashText[kCrashTextSize];
std::atomic<uint32_t> g_crashTextOwner{0};

class CrashTextLock {
public:
  CrashTextLock() : m_self(Platform::Os::currentThreadId()) {
    uint32_t owner = 0;
    if (g_crashTextOwner.load() == m_self) {
      m_reentered = true; // a crash while this thread printed its report
      return;
    }
    while (!g_crashTextOwner.compare_exchange_weak(owner, m_self)) {
      owner = 0;
      sched_yield();
    }
  }
  ~CrashTextLock() {
    if (!m_reentered)
      g_crashTextOwner.store(0);
  }

private:
  uint32_t m_self;
  bool m_reentered = false;
};

} // namespace

CrashHook crashHook = &passCrashOn;
CrashFilter crashFilter = &passCrashOn;

int32_t crashFilterCallingHook(const CrashInfo* info) {
  const CrashHook hook = crashHook;
  return hook ? hook(info) : 0;
}

int32_t captureStackTrace(uint64_t buffer[64], const void* context) {
  return Platform::Crash::captureStack(buffer, kStackTraceSize, context);
}

int32_t writeCrashReport(const CrashInfo* info, const char* path) {
  uint64_t frames[kStackTraceSize];
  const void* context = info ? info->context : nullptr;
  const int32_t count = captureStackTrace(frames, context);

  CrashTextLock lock;
  for (int32_t i = 0; i < count && frames[i] != 0; ++i) {
    void* address = reinterpret_cast<void*>(frames[i]);
    // Source lines need a debug-information reader, which this build lacks.
    if (const char* symbol = Platform::Crash::symbolName(frames[i]))
      ttyPrintfInto(g_crashText, kCrashTextSize, 2, "%p %64s - Unknown location\n", address, symbol);
    else
      ttyPrintfInto(g_crashText, kCrashTextSize, 2, "%p Unable to find information for this address\n", address);
  }

  const Platform::Crash::ReportResult written = Platform::Crash::writeReport(info, frames, count, path);
  if (written != Platform::Crash::ReportResult::NotCreated)
    ttyPrintfInto(g_crashText, kCrashTextSize, 2, "Minidump file saved to %s\n", path);
  return 1;
}

void installCrashGuard() {
  Platform::Crash::installGuard(&callCrashFilter);
}

} // namespace Radad
