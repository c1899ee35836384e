// The engine's real job pool: one "RadadEngineWorkerThread%d" per worker and
// two batch slots, so callers fill the next batch while the previous one runs.
// A kicked batch is cut into equal contiguous ranges, one per worker; each
// worker drains its own range, then takes what is left in the others'.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/semaphore.h"
#include "engine/core/thread.h"
#include "engine/job/thread_pool.h"

namespace Radad {

namespace PProfiling {
class PProcessorProfileTimelineCpu;
}

class PThreadPoolWorkStealing;

// The counting signal of the pool's batch starts and ends: one atomic count
// the waiters take from, sleeping on its address (the kernel's futex) only
// while it is 0. A signal with nobody asleep costs one atomic add; a woken
// waiter takes its count without a second lock.
class PThreadPoolSignal {
public:
  void reset() { m_count.store(0, std::memory_order_release); }
  void signal(int32_t count) {
    m_count.fetch_add(count, std::memory_order_release);
    m_count.notify_all();
  }
  void wait() {
    int32_t seen = m_count.load(std::memory_order_acquire);
    for (;;) {
      if (seen > 0) {
        if (m_count.compare_exchange_weak(seen, seen - 1, std::memory_order_acq_rel, std::memory_order_acquire))
          return;
        continue;  // seen holds the count now
      }
      m_count.wait(seen, std::memory_order_acquire);
      seen = m_count.load(std::memory_order_acquire);
    }
  }

private:
  std::atomic<int32_t> m_count{0};
};

// One worker thread of a pool.
struct PThreadPoolWorker {
  PThreadPool* m_pool = nullptr;
  uint8_t* m_scratch = nullptr; // this worker's part of the scratch block
  PThread m_thread;
  bool m_started = false;
  uint16_t m_workerIndex = 0;
  uint16_t m_workerCount = 0;
  std::atomic<bool> m_quit{false}; // set by terminate before the workers are woken
  uint8_t m_firstSlot = 0;         // slot of the first batch this worker will see
};

// The part of a batch one worker starts on. Workers claim jobs by moving the
// cursor forward one entry with a compare-and-exchange.
struct PThreadPoolRange {
  PProfiling::PProcessorProfileTimelineCpu* m_timeline = nullptr;
  std::atomic<PThreadPoolJob**> m_cursor{nullptr};
  std::atomic<PThreadPoolJob**> m_end{nullptr};
};

class PThreadPoolWorkStealing final : public PThreadPool {
public:
  // Nothing is made until initialize.
  PThreadPoolWorkStealing(uint32_t workerCount, uint32_t batchCapacity);
  // Terminates the pool.
  ~PThreadPoolWorkStealing() override;

  uint32_t workerMain(PThreadPoolWorker* worker) override;
  PResult initialize() override;
  void terminate() override;
  PResult addJob(PThreadPoolJob* job) override;
  // Always 0.
  PResult addJobLocked(PThreadPoolJob* job) override;
  void kick() override;
  void waitForJob(PThreadPoolJob* job) override;

  // First job index of worker i's range in a batch of count jobs:
  // floor(count * i / workerCount); worker i's range ends where i + 1's begins.
  static uint32_t rangeBegin(uint32_t count, uint32_t worker, uint32_t workerCount) {
    return static_cast<uint32_t>(static_cast<uint64_t>(count) * worker / workerCount);
  }

  // Serial of the batch now filling, and of the batch kicked last.
  uint32_t openSerial() const { return m_openSerial.load(std::memory_order_acquire); }
  uint32_t kickedSerial() const { return m_kickedSerial; }
  // Jobs in the open batch.
  uint32_t openCount() const { return m_openCount.load(std::memory_order_acquire); }

private:
  static uint32_t workerEntry(void* worker);
  PResult createWorkers();
  // Take and release the pool lock.
  void takeLock();
  void releaseLock();
  // Closes the open batch (lock held): returns its slot and stores its job count.
  uint32_t closeBatchLocked(uint32_t& count);
  // Cuts the closed batch of the slot into ranges and releases the workers.
  void startBatch(uint32_t slot, uint32_t count);
  // Returns once batch `serial` has run completely (or its slot was reused).
  void waitForBatch(uint32_t serial);
  // Whether the slot has been kicked with a batch after `serial` (so `serial` finished).
  bool isLaterInSlot(uint32_t slot, uint32_t serial) const;
  // Runs every claimable job of one range.
  void drainRange(PThreadPoolRange& range, PThreadPoolWorker& worker);

  PProfiling::PProcessorProfileTimelineCpu* m_profileTimelines = nullptr;
  PThreadPoolSignal m_startSemaphore[2];
  PThreadPoolSignal m_doneSemaphore[2];
  PSemaphore m_lock;                   // guards the open batch; holds at most one hand-over
  std::atomic<int32_t> m_lockUsers{0};  // threads holding or waiting for the lock
  std::atomic<uint32_t> m_openSerial{0};
  uint32_t m_kickedSerial = 0;
  PThreadPoolJob** m_jobs1 = nullptr;
  std::atomic<uint32_t> m_openCount{0};
  uint32_t m_kickedCount = 0;
  std::atomic<bool> m_done[2] = {true, true};
  PThreadPoolRange* m_ranges[2] = {nullptr, nullptr};

  // Completion is counted by consuming one done signal per worker; the slot
  // guard lets only one waiter count, and later waiters find the done flag.
  PSemaphore m_slotGuard[2];
  std::atomic<uint32_t> m_slotSerial[2] = {0, 0};  // serial of the batch kicked last into the slot
  std::atomic<uint32_t> m_finished[2] = {0, 0};    // workers done with the slot's current batch
  std::atomic<uint32_t> m_submitters{0};           // debug check of unlocked appends
};

} // namespace Radad
