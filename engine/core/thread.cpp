#include "engine/core/thread.h"

#include "platform/os/os.h"

namespace Radad {

namespace {
constexpr const char* kDefaultThreadName = "RadadEngineThread";
}

PResult PThread::create(PThread& record, const PThreadCreateParams& params) {
  record.m_entry = params.entry;
  record.m_argument = params.argument;
  // The name goes to the thread table (debuggers and logs read it there) and,
  // shortened, to the OS.
  const char* name = params.name ? params.name : kDefaultThreadName;
  Platform::Os::Thread* thread = Platform::Os::createThread(&PThread::threadStart, &record, params.stackSize, name);
  if (!thread)
    return kResultFailed;
  record.m_handle = thread;
  switch (params.priorityClass) {
  case Platform::Os::kPriorityAboveNormal:
  case Platform::Os::kPriorityBelowNormal:
  case Platform::Os::kPriorityLowest:
    Platform::Os::setThreadPriorityClass(thread, params.priorityClass);
    break;
  default: // normal and unknown classes leave the priority unchanged
    break;
  }
  return kResultOk;
}

uint32_t PThread::threadStart(void* argument) {
  // Crashes are caught process-wide by the crash guard's signal handlers (it
  // installs this thread's signal stack through the thread start hooks), so the
  // entry runs unwrapped here.
  const PThread* record = static_cast<const PThread*>(argument);
  return record->m_entry(record->m_argument);
}

bool PThread::wait(uint32_t timeoutMs) const {
  return m_handle && Platform::Os::waitThread(m_handle, timeoutMs);
}

uint32_t PThread::exitCode() const {
  return m_handle ? Platform::Os::threadExitCode(m_handle) : 0;
}

void PThread::join() {
  if (!m_handle)
    return;
  Platform::Os::waitThread(m_handle, Platform::Os::kInfinite);
  close();
}

void PThread::close() {
  if (m_handle)
    Platform::Os::closeThread(m_handle);
  m_handle = nullptr;
}

} // namespace Radad
