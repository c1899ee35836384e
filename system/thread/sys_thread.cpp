#include "system/thread/sys_thread.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/os/os.h"
#include "system/memory/heap.h"

namespace {
constexpr int kDefaultArea = 10;
}

sysThread::sysThread() : m_entry(&sysThread::defaultEntry) {}

sysThread::~sysThread() {
  join(true);
  m_wake.close();
}

void sysThread::defaultEntry(sysThread* self) {
  self->run();
  self->m_finished.store(true, std::memory_order_release);
}

uint32_t sysThread::threadMain(void* argument) {
  sysThread* self = static_cast<sysThread*>(argument);
  self->m_entry(self);
  return 0;
}

bool sysThread::start(const char* name, int priorityClass, int stackSize, int, int, int wakeMax) {
  if (m_started)
    return false;
  std::strncpy(m_name, name ? name : "", sizeof(m_name) - 1);
  m_name[sizeof(m_name) - 1] = '\0';

  void* memory;
  if (sysMemHeapsReady()) {
    const int area = sysMemGetCurrentArea();
    const int mode = area == kDefaultArea ? 1 : sysMemGetCurrentMode();
    memory = sysMemAlloc(sizeof(Radad::PThreadCreateParams), 16, area, mode);
    m_startRecordFromHeap = true;
  } else {
    memory = std::aligned_alloc(16, 16 * ((sizeof(Radad::PThreadCreateParams) + 15) / 16));
    m_startRecordFromHeap = false;
  }
  if (!memory)
    return false;
  m_startRecord = new (memory) Radad::PThreadCreateParams();
  m_startRecord->entry = &sysThread::threadMain;
  m_startRecord->stackSize = static_cast<uint32_t>(stackSize);
  m_startRecord->argument = this;
  m_startRecord->priorityClass = priorityClass;
  m_startRecord->name = m_name;

  m_stopRequested.store(false, std::memory_order_release);
  m_finished.store(false, std::memory_order_release);
  m_wake.create(0, wakeMax);
  if (Radad::PThread::create(m_thread, *m_startRecord) != Radad::kResultOk) {
    freeStartRecord();
    m_wake.close();
    return false;
  }
  m_started = true;
  return true;
}

void sysThread::stopAndWait() {
  if (!m_started)
    return;
  m_stopRequested.store(true, std::memory_order_release);
  m_thread.join();
}

void sysThread::join(bool requestStop) {
  if (!m_started)
    return;
  if (requestStop)
    stopAndWait();
  freeStartRecord();
  m_thread.join(); // nothing left to wait for after stopAndWait
  m_started = false;
  m_wake.close();
}

void sysThread::waitWake() {
  m_wake.wait(1);
}

void sysThread::signalWake() {
  if (m_wake.isValid())
    m_wake.post(1);
}

void sysThread::freeStartRecord() {
  if (!m_startRecord)
    return;
  m_startRecord->~PThreadCreateParams();
  if (m_startRecordFromHeap)
    sysMemFree(m_startRecord);
  else
    std::free(m_startRecord);
  m_startRecord = nullptr;
}
