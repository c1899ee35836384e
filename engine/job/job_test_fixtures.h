// Jobs and settings shared by the job pool tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "engine/job/thread_pool.h"

namespace Radad::JobTest {

// Counts its runs into a shared counter and remembers what the pool handed it.
// A spin count makes jobs uneven; a gate holds the job until it opens.
class CountingJob : public PThreadPoolJob {
public:
  PResult execute(void* scratch, uint32_t scratchSize, uint32_t workerIndex) override {
    if (m_gate)
      while (!m_gate->load(std::memory_order_acquire))
        std::this_thread::yield();
    for (uint32_t i = 0; i < m_spin; ++i)
      m_sink.fetch_add(1, std::memory_order_relaxed);
    m_scratchSeen = scratch;
    m_scratchSizeSeen = scratchSize;
    m_workerSeen.store(workerIndex, std::memory_order_relaxed);
    m_runs.fetch_add(1, std::memory_order_acq_rel);
    if (m_counter)
      m_counter->fetch_add(1, std::memory_order_acq_rel);
    return m_result;
  }

  std::atomic<uint32_t>* m_counter = nullptr;
  const std::atomic<bool>* m_gate = nullptr;
  uint32_t m_spin = 0;
  PResult m_result = kResultOk;
  std::atomic<uint32_t> m_runs{0};
  std::atomic<uint32_t> m_workerSeen{0xFFFFFFFFu};
  void* m_scratchSeen = nullptr;
  uint32_t m_scratchSizeSeen = 0;
  std::atomic<uint32_t> m_sink{0};
};

// Opens a gate when it goes out of scope, so a failing test never leaves
// workers stuck in gated jobs.
class GateOpener {
public:
  explicit GateOpener(std::atomic<bool>& gate) : m_gate(gate) {}
  ~GateOpener() { open(); }
  void open() { m_gate.store(true, std::memory_order_release); }

private:
  std::atomic<bool>& m_gate;
};

// The settings engine start-up gives the pool (scratch and stack), restored afterwards.
class PoolSettingsScope {
public:
  explicit PoolSettingsScope(uint32_t scratch = 0x40000, uint32_t stack = 0x60000)
      : m_scratch(getThreadPoolScratchSizeSetting()), m_stack(getThreadPoolStackSizeSetting()) {
    setThreadPoolScratchSizeSetting(scratch);
    setThreadPoolStackSizeSetting(stack);
  }
  ~PoolSettingsScope() {
    setThreadPoolScratchSizeSetting(m_scratch);
    setThreadPoolStackSizeSetting(m_stack);
  }

private:
  uint32_t m_scratch;
  uint32_t m_stack;
};

} // namespace Radad::JobTest
