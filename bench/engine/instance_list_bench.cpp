// Deleting the 10,000 objects of one instance list in random order (each freed
// slot is put at its ascending place in the list's free chain) against pushing
// the same slot indices, worked out from the same object addresses, onto an
// std::vector used as a free stack.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/cluster/instance_list.h"
#include "engine/reflection/class_templates.h"

namespace {

using namespace Radad;

struct BenchSlot : PBase {
  uint64_t m_a = 0;
  uint64_t m_b = 0;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<BenchSlot> d("BenchInstanceListSlot", [](PClassDescriptor&) {});
    return d;
  }
};

const std::vector<uint32_t>& deletionOrder(uint32_t count) {
  static std::vector<uint32_t> order;
  if (order.size() != count) {
    order.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      order[i] = i;
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(12));
  }
  return order;
}

void BM_DeleteObjects(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  PClassDescriptor& cls = BenchSlot::staticClassDescriptor();
  const std::vector<uint32_t>& order = deletionOrder(count);
  std::vector<uint8_t> storage(static_cast<size_t>(count) * cls.m_size);
  for (auto _ : state) {
    state.PauseTiming();
    PInstanceList list;
    list.m_class = &cls;
    list.m_firstFree = freeSlotTerminator(list);
    list.setStorage(count, storage.size(), storage.data());
    list.m_objectsConstructed = 0;  // plain slots: the figure is the chain work alone
    state.ResumeTiming();
    for (const uint32_t index : order) {
      list.deleteObject(list.m_firstBase + static_cast<size_t>(index) * cls.m_size);
    }
    benchmark::DoNotOptimize(list.m_firstFree);
    state.PauseTiming();
    list.destroyObjects();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DeleteObjects)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_DeleteObjectsReference(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  const uint32_t size = BenchSlot::staticClassDescriptor().m_size;
  const std::vector<uint32_t>& order = deletionOrder(count);
  std::vector<uint8_t> storage(static_cast<size_t>(count) * size);
  for (auto _ : state) {
    std::vector<uint32_t> freeStack;
    const uint8_t* first = storage.data();
    benchmark::DoNotOptimize(first);
    for (const uint32_t index : order) {
      const uint8_t* object = first + static_cast<size_t>(index) * size;
      freeStack.push_back(static_cast<uint32_t>(static_cast<size_t>(object - first) / size));
    }
    benchmark::DoNotOptimize(freeStack.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DeleteObjectsReference)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
