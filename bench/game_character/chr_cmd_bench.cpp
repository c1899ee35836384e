// Character commands, each beside its plain twin: 1,000 data commands
// submitted from one thread through the manager's pools, drained and run
// (a drain and run whenever the pools are out), against the same records
// pushed into and popped from a mutex-guarded std::deque; and one claim and
// release of a command node against a compare-exchange loop setting and
// clearing a word.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>

#include "bench/common/alloc_per_round.h"
#include "game/character/chr_cmd_handler.h"
#include "game/character/chr_cmd_manager.h"

namespace {

// What one command carries: its issuer's id and sequence.
struct DataRecord {
  uint32_t issuer;
  uint32_t sequence;
};

ChrCmdDesc dataRequest(const DataRecord& record) {
  ChrCmdDesc request;
  request.kind = 14;
  request.flags = ChrCmdDesc::kFlagDirect;
  request.data = &record;
  request.dataLength = sizeof record;
  return request;
}

void submitDrainRun(CChrCmdManager& commands, int32_t n) {
  // One request record, as an issuer keeps it; the data it points at changes.
  DataRecord record{1, 0};
  const ChrCmdDesc request = dataRequest(record);
  // Drained and run whenever the fixed pool has been used up (and when a
  // request finds no node all the same).
  for (int32_t i = 0; i < n;) {
    record.sequence = static_cast<uint32_t>(i); // read by the packer through the request
    if (executeChrCmdNow(request, CChrCmdManager::kModeQueue)) {
      if (++i % CChrCmdManager::kFixedCount != 0)
        continue;
    }
    commands.drainRequests();
    commands.runLists();
  }
  commands.drainRequests();
  commands.runLists();
}

void BM_ChrCmdSubmitDrainRun(benchmark::State& state) {
  CChrCmdManager* commands = CChrCmdManager::instance();
  if (commands == nullptr) {
    state.SkipWithError("no command manager");
    return;
  }
  const auto n = static_cast<int32_t>(state.range(0));
  for (int32_t i = 0; i < 3; ++i)
    submitDrainRun(*commands, n);
  const double allocations = BenchCommon::allocationsPerRound(3, [&] { submitDrainRun(*commands, n); });
  for (auto _ : state)
    submitDrainRun(*commands, n);
  state.counters["allocs_per_round"] = allocations;
  state.counters["idle_after"] = commands->activePoolNodes() == 0 ? 1 : 0;
  state.SetItemsProcessed(state.iterations() * n);
  CChrCmdManager::destroy();
}
BENCHMARK(BM_ChrCmdSubmitDrainRun)->Arg(1000);

struct GuardedQueue {
  std::mutex mutex;
  std::deque<DataRecord> records;
};

void BM_ChrCmdSubmitDrainRunReference(benchmark::State& state) {
  GuardedQueue queue;
  const auto n = static_cast<int32_t>(state.range(0));
  uint64_t handled = 0;
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) {
      const DataRecord record{1, static_cast<uint32_t>(i)};
      std::lock_guard<std::mutex> lock(queue.mutex);
      queue.records.push_back(record);
    }
    for (;;) {
      DataRecord record{};
      {
        std::lock_guard<std::mutex> lock(queue.mutex);
        if (queue.records.empty())
          break;
        record = queue.records.front();
        queue.records.pop_front();
      }
      handled += record.sequence;
    }
    benchmark::DoNotOptimize(handled);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ChrCmdSubmitDrainRunReference)->Arg(1000);

void BM_StatusGateRequest(benchmark::State& state) {
  CChrCmdFixed node;
  for (auto _ : state) {
    const bool claimed = node.claim();
    benchmark::DoNotOptimize(claimed);
    node.release();
  }
}
BENCHMARK(BM_StatusGateRequest);

void BM_StatusGateRequestReference(benchmark::State& state) {
  std::atomic<uint32_t> word{0};
  for (auto _ : state) {
    uint32_t old = word.load(std::memory_order_acquire);
    while (!word.compare_exchange_weak(old, old | 1u, std::memory_order_acq_rel, std::memory_order_acquire)) {
    }
    benchmark::DoNotOptimize(old);
    old = word.load(std::memory_order_acquire);
    while (!word.compare_exchange_weak(old, old & ~1u, std::memory_order_acq_rel, std::memory_order_acquire)) {
    }
  }
}
BENCHMARK(BM_StatusGateRequestReference);

} // namespace
