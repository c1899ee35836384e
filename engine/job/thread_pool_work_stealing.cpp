#include "engine/job/thread_pool_work_stealing.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/memory/allocation.h"
#include "engine/renderer/profile_timeline.h"
#include "system/thread/worker_thread_pool.h"

namespace Radad {

namespace {

constexpr int32_t kWorkerPriorityClass = 2; // below normal

// The pool whose worker runs on this thread, null elsewhere. Workers are plain
// threads (never micro-threads), so the value cannot migrate.
thread_local const PThreadPool* t_workerPool = nullptr;

// Marks one submitter inside the open batch for the debug check that no
// unlocked append overlaps another append or a kick.
class SubmitterMark {
public:
#ifndef NDEBUG
  explicit SubmitterMark(std::atomic<uint32_t>& count) : m_count(count) {
    const uint32_t before = m_count.fetch_add(1, std::memory_order_acq_rel);
    assert(before == 0 && "PThreadPool::addJob runs concurrently with another submitter");
    (void)before;
  }
  ~SubmitterMark() { m_count.fetch_sub(1, std::memory_order_acq_rel); }
#else
  explicit SubmitterMark(std::atomic<uint32_t>& count) : m_count(count) {}
  ~SubmitterMark() = default;
#endif
  SubmitterMark(const SubmitterMark&) = delete;
  SubmitterMark& operator=(const SubmitterMark&) = delete;

private:
  std::atomic<uint32_t>& m_count;
};

template <typename T>
T* allocateZeroed(uint32_t count, int32_t alignment) {
  void* block = engineAllocate(sizeof(T) * count, alignment, -1);
  if (block)
    std::memset(block, 0, sizeof(T) * count);
  return static_cast<T*>(block);
}

} // namespace

PThreadPoolWorkStealing::PThreadPoolWorkStealing(uint32_t workerCount, uint32_t batchCapacity) {
  m_workerCount = workerCount;
  m_batchCapacity = batchCapacity;
}

PThreadPoolWorkStealing::~PThreadPoolWorkStealing() {
  terminate();
  releaseWorkers();
}

uint32_t PThreadPoolWorkStealing::workerEntry(void* worker) {
  PThreadPoolWorker* record = static_cast<PThreadPoolWorker*>(worker);
  return record->m_pool->workerMain(record);
}

PResult PThreadPoolWorkStealing::initialize() {
  if (m_workerCount == 0 || m_batchCapacity == 0)
    return kResultBadFormat;
  // Record fields are 16-bit.
  if (m_workerCount > 0xFFFFu)
    return kResultBadFormat;

  void* timelineBlock = engineAllocate(sizeof(PProfiling::PProcessorProfileTimelineCpu) * m_workerCount, 16, -1);
  if (!timelineBlock)
    return kResultOutOfMemory;
  m_profileTimelines = static_cast<PProfiling::PProcessorProfileTimelineCpu*>(timelineBlock);
  for (uint32_t i = 0; i < m_workerCount; ++i)
    new (&m_profileTimelines[i]) PProfiling::PProcessorProfileTimelineCpu();

  void* rangeBlock = engineAllocate(sizeof(PThreadPoolRange) * 2 * m_workerCount, 8, -1);
  if (!rangeBlock)
    return kResultOutOfMemory;
  PThreadPoolRange* ranges = static_cast<PThreadPoolRange*>(rangeBlock);
  for (uint32_t i = 0; i < 2 * m_workerCount; ++i) {
    new (&ranges[i]) PThreadPoolRange();
    ranges[i].m_timeline = &m_profileTimelines[i % m_workerCount];
  }
  m_ranges[0] = ranges;
  m_ranges[1] = ranges + m_workerCount;

  m_doneSemaphore[0].reset();
  m_doneSemaphore[1].reset();
  m_startSemaphore[0].reset();
  m_startSemaphore[1].reset();
  // Semaphore failures are not reported: the pool carries on without them.
  m_lock.create(0, 1); // see takeLock
  m_slotGuard[0].create(1, 1);
  m_slotGuard[1].create(1, 1);

  m_jobs1 = allocateZeroed<PThreadPoolJob*>(m_batchCapacity, 8);
  if (!m_jobs1)
    return kResultOutOfMemory;

  m_done[0].store(true, std::memory_order_release);
  m_done[1].store(true, std::memory_order_release);
  return createWorkers();
}

PResult PThreadPoolWorkStealing::createWorkers() {
  void* workerBlock = engineAllocate(sizeof(PThreadPoolWorker) * m_workerCount, 16, -1);
  if (!workerBlock)
    return kResultOutOfMemory;
  m_workers = static_cast<PThreadPoolWorker*>(workerBlock);
  for (uint32_t i = 0; i < m_workerCount; ++i)
    new (&m_workers[i]) PThreadPoolWorker();

  m_jobs0 = allocateZeroed<PThreadPoolJob*>(m_batchCapacity, 8);
  if (!m_jobs0)
    return kResultOutOfMemory;

  const uint32_t scratchSetting = getThreadPoolScratchSizeSetting();
  if (scratchSetting != 0) {
    const uint64_t total = static_cast<uint64_t>(scratchSetting) * m_workerCount;
    m_scratch = static_cast<uint8_t*>(engineAllocate(static_cast<std::size_t>(total), 128, -1));
    if (!m_scratch)
      return kResultOutOfMemory;
  }
  m_scratchSize = scratchSetting;

  // After a terminate the serials keep counting, so the workers begin on the
  // slot of the batch that will be kicked next rather than always on slot 0.
  const uint8_t firstSlot = static_cast<uint8_t>(m_openSerial.load(std::memory_order_acquire) & 1u);
  const uint32_t stackSize = getThreadPoolStackSizeSetting();
  for (uint32_t i = 0; i < m_workerCount; ++i) {
    PThreadPoolWorker& worker = m_workers[i];
    worker.m_pool = this;
    worker.m_scratch = m_scratch ? m_scratch + static_cast<std::size_t>(i) * m_scratchSize : nullptr;
    worker.m_workerIndex = static_cast<uint16_t>(i);
    worker.m_workerCount = static_cast<uint16_t>(m_workerCount);
    worker.m_firstSlot = firstSlot;
    char name[32];
    std::snprintf(name, sizeof name, "RadadEngineWorkerThread%d", static_cast<int32_t>(i));
    PThreadCreateParams params;
    params.entry = &PThreadPoolWorkStealing::workerEntry;
    params.stackSize = stackSize;
    params.argument = &worker;
    params.priorityClass = kWorkerPriorityClass;
    params.name = name;
    const PResult result = PThread::create(worker.m_thread, params);
    if (result != kResultOk)
      return result; // the workers already started run until terminate
    worker.m_started = true;
  }
  return kResultOk;
}

uint32_t PThreadPoolWorkStealing::workerMain(PThreadPoolWorker* worker) {
  // The physics kit names its per-thread memory after the worker.
  char kitName[32];
  std::snprintf(kitName, sizeof kitName, "WorkerThread:%d", static_cast<int32_t>(worker->m_workerIndex));
  t_workerPool = this;
  const uint32_t count = m_workerCount;
  uint32_t slot = worker->m_firstSlot;
  for (;;) {
    m_startSemaphore[slot].wait();
    if (worker->m_quit.load(std::memory_order_acquire))
      return 0;
    const Utility::Core::WorkerBatchSetup setup = Utility::Core::workerBatchSetup();
    const Utility::Core::WorkerBatchTeardown teardown = setup ? Utility::Core::workerBatchTeardown() : nullptr;
    if (setup)
      setup(kitName);
    // Own range first, then the following workers' ranges, wrapping.
    PThreadPoolRange* ranges = m_ranges[slot];
    for (uint32_t i = 0; i < count; ++i)
      drainRange(ranges[(worker->m_workerIndex + i) % count], *worker);
    if (teardown)
      teardown();
    // The batch's done count is one signal per worker. The last worker to
    // finish gives them all at once, so a waiter wakes once per batch rather
    // than once per worker.
    if (m_finished[slot].fetch_add(1, std::memory_order_acq_rel) + 1 == count)
      m_doneSemaphore[slot].signal(static_cast<int32_t>(count));
    slot ^= 1u;
  }
}

void PThreadPoolWorkStealing::drainRange(PThreadPoolRange& range, PThreadPoolWorker& worker) {
  PThreadPoolJob** cursor = range.m_cursor.load(std::memory_order_acquire);
  while (cursor < range.m_end.load(std::memory_order_acquire)) {
    if (!range.m_cursor.compare_exchange_weak(cursor, cursor + 1, std::memory_order_acq_rel, std::memory_order_acquire))
      continue; // cursor now holds the current value
    PThreadPoolJob* job = *cursor;
    if (!job)
      return;
    job->execute(worker.m_scratch, m_scratchSize, worker.m_workerIndex);
    cursor = range.m_cursor.load(std::memory_order_acquire);
  }
}

uint32_t PThreadPoolWorkStealing::closeBatchLocked(uint32_t& count) {
  const uint32_t serial = m_openSerial.load(std::memory_order_relaxed);
  const uint32_t slot = serial & 1u;
  count = m_openCount.load(std::memory_order_relaxed);
  m_kickedSerial = serial;
  m_kickedCount = count;
  // The slot's previous batch has been waited for (appending required it), so
  // every worker is done with the slot and its counters can start over.
  m_finished[slot].store(0, std::memory_order_relaxed);
  m_slotSerial[slot].store(serial, std::memory_order_release);
  m_done[slot].store(false, std::memory_order_release);
  m_openCount.store(0, std::memory_order_relaxed);
  m_openSerial.store(serial + 1, std::memory_order_release);
  return slot;
}

void PThreadPoolWorkStealing::startBatch(uint32_t slot, uint32_t count) {
  PThreadPoolJob** jobs = slot ? m_jobs1 : m_jobs0;
  PThreadPoolRange* ranges = m_ranges[slot];
  for (uint32_t i = 0; i < m_workerCount; ++i) {
    ranges[i].m_cursor.store(jobs + rangeBegin(count, i, m_workerCount), std::memory_order_relaxed);
    ranges[i].m_end.store(jobs + rangeBegin(count, i + 1, m_workerCount), std::memory_order_relaxed);
  }
  // The release hands the ranges and the job array to the workers.
  m_startSemaphore[slot].signal(static_cast<int32_t>(m_workerCount));
}

// The pool lock admits one holder. The count of threads holding or wanting it
// is kept in an atomic, so an uncontended take and release never enter the
// semaphore; only a thread that finds the lock held sleeps on it, and the
// holder hands the lock over with one signal when someone is waiting.
void PThreadPoolWorkStealing::takeLock() {
  if (m_lockUsers.fetch_add(1, std::memory_order_acq_rel) > 0)
    m_lock.wait();
}

void PThreadPoolWorkStealing::releaseLock() {
  if (m_lockUsers.fetch_sub(1, std::memory_order_acq_rel) > 1)
    m_lock.signal(1);
}

void PThreadPoolWorkStealing::kick() {
  if (m_openCount.load(std::memory_order_acquire) == 0)
    return;
  takeLock();
  uint32_t count = 0;
  uint32_t slot = 0;
  {
    SubmitterMark mark(m_submitters);
    // Another thread may have kicked between the check above and the lock.
    if (m_openCount.load(std::memory_order_relaxed) != 0)
      slot = closeBatchLocked(count);
  }
  releaseLock();
  if (count != 0)
    startBatch(slot, count);
}

bool PThreadPoolWorkStealing::isLaterInSlot(uint32_t slot, uint32_t serial) const {
  return static_cast<int32_t>(m_slotSerial[slot].load(std::memory_order_acquire) - serial) > 0;
}

void PThreadPoolWorkStealing::waitForBatch(uint32_t serial) {
  // A batch two or more serials behind the open one has had its slot reused,
  // which required it to finish.
  if (m_openSerial.load(std::memory_order_acquire) - serial > 2)
    return;
  const uint32_t slot = serial & 1u;
  if (m_done[slot].load(std::memory_order_acquire))
    return;
  // Checked before the slot guard: another waiter may hold it for good.
  assert((t_workerPool != this || isLaterInSlot(slot, serial) ||
          m_finished[slot].load(std::memory_order_acquire) >= m_workerCount) &&
         "a job waits on an unfinished batch of its own pool: the batch needs this worker too");
  m_slotGuard[slot].wait();
  // Another waiter may have counted the batch meanwhile, or the slot may hold
  // a later batch by now (so this one finished).
  if (!m_done[slot].load(std::memory_order_acquire) && !isLaterInSlot(slot, serial)) {
    for (uint32_t i = 0; i < m_workerCount; ++i)
      m_doneSemaphore[slot].wait();
    m_done[slot].store(true, std::memory_order_release);
  }
  m_slotGuard[slot].signal(1);
}

PResult PThreadPoolWorkStealing::addJob(PThreadPoolJob* job) {
  SubmitterMark mark(m_submitters);
  const uint32_t serial = m_openSerial.load(std::memory_order_relaxed);
  // The batch that last used this slot must be done before its arrays are reused.
  waitForBatch(serial - 2);
  job->m_batchSerial = serial;
  const uint32_t count = m_openCount.load(std::memory_order_relaxed);
  if (count >= m_batchCapacity)
    return kResultBatchFull;
  PThreadPoolJob** jobs = (serial & 1u) ? m_jobs1 : m_jobs0;
  jobs[count] = job;
  m_openCount.store(count + 1, std::memory_order_release);
  return kResultOk;
}

PResult PThreadPoolWorkStealing::addJobLocked(PThreadPoolJob* job) {
  takeLock();
  uint32_t count = 0;
  uint32_t slot = 0;
  {
    SubmitterMark mark(m_submitters);
    const uint32_t serial = m_openSerial.load(std::memory_order_relaxed);
    waitForBatch(serial - 2);
    job->m_batchSerial = serial;
    const uint32_t index = m_openCount.load(std::memory_order_relaxed);
    PThreadPoolJob** jobs = (serial & 1u) ? m_jobs1 : m_jobs0;
    jobs[index] = job;
    m_openCount.store(index + 1, std::memory_order_release);
    // Closed while the lock is held, so no other append lands between the one
    // that fills the batch and its closing.
    if (index + 1 >= m_batchCapacity)
      slot = closeBatchLocked(count);
  }
  releaseLock();
  if (count != 0)
    startBatch(slot, count);
  return kResultOk;
}

void PThreadPoolWorkStealing::waitForJob(PThreadPoolJob* job) {
  const uint32_t serial = job->m_batchSerial;
  if (serial == m_openSerial.load(std::memory_order_acquire))
    kick();
  waitForBatch(serial);
}

void PThreadPoolWorkStealing::terminate() {
  if (m_profileTimelines) {
    for (uint32_t i = 0; i < m_workerCount; ++i)
      m_profileTimelines[i].~PProcessorProfileTimelineCpu();
    engineFree(m_profileTimelines);
    m_profileTimelines = nullptr;
  }
  const bool initialised = m_ranges[0] != nullptr;
  if (initialised && m_workers) {
    bool allStarted = true;
    for (uint32_t i = 0; i < m_workerCount; ++i)
      allStarted = allStarted && m_workers[i].m_started;
    // Kicked batches run to the end before the workers go, so no job is left
    // half-run; a batch can only finish when every worker exists.
    if (allStarted) {
      const uint32_t open = m_openSerial.load(std::memory_order_acquire);
      waitForBatch(open - 1);
      waitForBatch(open - 2);
    }
    for (uint32_t i = 0; i < m_workerCount; ++i)
      m_workers[i].m_quit.store(true, std::memory_order_release);
    // Idle workers wait on the start semaphore of the next batch's slot.
    m_startSemaphore[m_openSerial.load(std::memory_order_acquire) & 1u].signal(static_cast<int32_t>(m_workerCount));
  }
  releaseWorkers();
  if (initialised) {
    m_lock.close();
    m_slotGuard[0].close();
    m_slotGuard[1].close();
    engineFree(m_jobs1);
    m_jobs1 = nullptr;
    for (uint32_t i = 0; i < 2 * m_workerCount; ++i)
      m_ranges[0][i].~PThreadPoolRange();
    engineFree(m_ranges[0]);
    m_ranges[0] = nullptr;
    m_ranges[1] = nullptr;
  }
  m_openCount.store(0, std::memory_order_release);
  m_done[0].store(true, std::memory_order_release);
  m_done[1].store(true, std::memory_order_release);
}

} // namespace Radad
