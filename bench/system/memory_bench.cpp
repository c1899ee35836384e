// System heap against glibc malloc on the same game-like request stream, and the
// cost of a long free list.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "system/memory/heap.h"

namespace {

constexpr int kArea = 10; // the largest area of the scaled table

struct Op {
  int32_t slot;
  uint32_t size; // 0: free the slot
};

// A fixed stream of requests between 16 and 4096 bytes: mostly small, a short-lived
// share freed in LIFO order, a longer-lived share freed in random order, and
// everything freed by the end so every pass starts from the same state.
const std::vector<Op>& requestStream() {
  static const std::vector<Op> stream = [] {
    std::mt19937 rng(20240601u);
    std::vector<Op> ops;
    std::vector<int32_t> freeSlots;
    for (int32_t i = 1023; i >= 0; --i)
      freeSlots.push_back(i);
    std::vector<int32_t> stack;  // short-lived
    std::vector<int32_t> scattered; // long-lived
    for (int step = 0; step < 20000; ++step) {
      const uint32_t roll = rng() % 100;
      const bool canAllocate = !freeSlots.empty() && stack.size() + scattered.size() < 600;
      if (canAllocate && roll < 52) {
        const int32_t slot = freeSlots.back();
        freeSlots.pop_back();
        const uint32_t shift = rng() % 8; // 16 .. 2048, then a spread within the octave
        uint32_t size = (16u << shift) + rng() % (16u << shift);
        if (size > 4096)
          size = 4096;
        ops.push_back({slot, size});
        (rng() % 4 == 0 ? scattered : stack).push_back(slot);
      } else if (!stack.empty() && (roll < 85 || scattered.empty())) {
        ops.push_back({stack.back(), 0});
        freeSlots.push_back(stack.back());
        stack.pop_back();
      } else if (!scattered.empty()) {
        const size_t at = rng() % scattered.size();
        ops.push_back({scattered[at], 0});
        freeSlots.push_back(scattered[at]);
        scattered[at] = scattered.back();
        scattered.pop_back();
      }
    }
    for (int32_t slot : stack)
      ops.push_back({slot, 0});
    for (int32_t slot : scattered)
      ops.push_back({slot, 0});
    return ops;
  }();
  return stream;
}

template <class Allocate, class Release>
void runStream(benchmark::State& state, Allocate allocate, Release release) {
  const std::vector<Op>& ops = requestStream();
  std::vector<void*> slots(1024, nullptr);
  for (auto _ : state) {
    for (const Op& op : ops) {
      if (op.size != 0) {
        void* p = allocate(op.size);
        static_cast<char*>(p)[0] = 1;
        slots[op.slot] = p;
      } else {
        release(slots[op.slot]);
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ops.size()));
}

void BM_SysMemAllocFree(benchmark::State& state) {
  runStream(
      state, [](size_t size) { return sysMemAlloc(size, 16, kArea, -1); }, [](void* p) { sysMemFree(p); });
}
BENCHMARK(BM_SysMemAllocFree);

void BM_SysMemAllocFreeReference(benchmark::State& state) {
  runStream(
      state, [](size_t size) { return std::malloc(size); }, [](void* p) { std::free(p); });
}
BENCHMARK(BM_SysMemAllocFreeReference);

// Leaves `holes` small free blocks at the end of the area the requests are cut
// from, so that a walk of the free list passes all of them before the fit.
template <class Allocate, class Release>
void runFragmented(benchmark::State& state, Allocate allocate, Release release) {
  const int64_t holes = state.range(0);
  std::vector<void*> pins;
  std::vector<void*> gaps;
  for (int64_t i = 0; i < holes; ++i) {
    gaps.push_back(allocate(16));
    pins.push_back(allocate(16));
  }
  for (void* p : gaps)
    release(p);
  for (auto _ : state) {
    void* p = allocate(256);
    benchmark::DoNotOptimize(p);
    release(p);
  }
  for (void* p : pins)
    release(p);
  state.SetItemsProcessed(state.iterations());
}

void BM_SysMemAllocFreeFragmented(benchmark::State& state) {
  runFragmented(
      state, [](size_t size) { return sysMemAlloc(size, 16, kArea, -1); }, [](void* p) { sysMemFree(p); });
}
BENCHMARK(BM_SysMemAllocFreeFragmented)->Arg(0)->Arg(16)->Arg(256)->Arg(4096);

void BM_SysMemAllocFreeFragmentedReference(benchmark::State& state) {
  runFragmented(
      state, [](size_t size) { return std::malloc(size); }, [](void* p) { std::free(p); });
}
BENCHMARK(BM_SysMemAllocFreeFragmentedReference)->Arg(0)->Arg(16)->Arg(256)->Arg(4096);

// The same from the low end (mode 1): the holes lie at the bottom of the area,
// below every other free block.
void BM_SysMemAllocFreeFragmentedLow(benchmark::State& state) {
  runFragmented(
      state, [](size_t size) { return sysMemAlloc(size, 16, kArea, 1); }, [](void* p) { sysMemFree(p); });
}
BENCHMARK(BM_SysMemAllocFreeFragmentedLow)->Arg(0)->Arg(16)->Arg(256)->Arg(4096);

void BM_SysMemAllocFreeFragmentedLowReference(benchmark::State& state) {
  runFragmented(
      state, [](size_t size) { return std::malloc(size); }, [](void* p) { std::free(p); });
}
BENCHMARK(BM_SysMemAllocFreeFragmentedLowReference)->Arg(0)->Arg(16)->Arg(256)->Arg(4096);

} // namespace
