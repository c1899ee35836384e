// Character handle resolution against a raw pointer and serial compare, and
// the four-lane atan2 against the C library's atan2f.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "game/battle/util_handle.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_static.h"
#include "system/math/math_helpers.h"
#include "system/testsupport/alloc_counter.h"

namespace {

constexpr int kHandles = 1000;

// 1,000 handles over 500 registered characters (two per character); one in
// ten is stale: it carries the serial of an earlier holder of the slot.
struct HandleWorld {
  static constexpr int kChrs = 500;
  CChrStatic table;
  std::vector<std::unique_ptr<CChrBase>> chrs;
  std::vector<CChrBase*> cells;
  std::vector<ChrHandle> handles;
  // The reference: the raw pointer, the serial it was taken with and where the
  // character's serial lives now.
  struct RawRef {
    CChrBase* chr;
    int32_t serial;
    const int32_t* current;
  };
  std::vector<int32_t> serials;
  std::vector<RawRef> raw;

  HandleWorld() : cells(kChrs, nullptr), serials(kChrs, 0) {
    for (int i = 0; i < kChrs; ++i) {
      chrs.push_back(std::make_unique<CChrBase>());
      cells[i] = chrs.back().get();
      chrs.back()->holderCell = &cells[i];
      const int32_t index = table.registerChr(chrs.back().get(), 0x10000u * static_cast<uint32_t>(i + 1), 0);
      serials[i] = table.handleSerial(index);
    }
    for (int i = 0; i < kHandles; ++i) {
      const int c = i % kChrs;
      const int32_t serial = i % 10 == 9 ? serials[c] - (1 << CChrStatic::kSlotBits) : serials[c];
      handles.push_back(ChrHandle{&cells[c], {serial}});
      raw.push_back({chrs[c].get(), serial, &serials[c]});
    }
  }
};

void BM_ChrHandleGet(benchmark::State& state) {
  HandleWorld world;
  sysTestAllocCounter counter;
  for (auto _ : state) {
    int32_t hits = 0;
    for (const ChrHandle& h : world.handles) hits += h.get() != nullptr ? 1 : 0;
    benchmark::DoNotOptimize(hits);
  }
  state.counters["allocs"] = static_cast<double>(counter.newCalls() + counter.heapAllocations());
  state.SetItemsProcessed(state.iterations() * kHandles);
}
BENCHMARK(BM_ChrHandleGet);

void BM_ChrHandleGetReference(benchmark::State& state) {
  HandleWorld world;
  for (auto _ : state) {
    int32_t hits = 0;
    for (const HandleWorld::RawRef& r : world.raw) {
      benchmark::DoNotOptimize(r.current);
      hits += r.chr != nullptr && *r.current == r.serial ? 1 : 0;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kHandles);
}
BENCHMARK(BM_ChrHandleGetReference);

constexpr int kAngles = 4096;

struct Inputs {
  alignas(16) float y[kAngles];
  alignas(16) float x[kAngles];
  Inputs() {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-100.0f, 100.0f);
    for (int i = 0; i < kAngles; ++i) {
      y[i] = d(rng);
      x[i] = d(rng);
    }
  }
};

void BM_VecAtan2(benchmark::State& state) {
  static const Inputs in;
  alignas(16) float out[kAngles];
  for (auto _ : state) {
    for (int i = 0; i < kAngles; i += 4) {
      const float4 r = vecAtan2({in.y[i], in.y[i + 1], in.y[i + 2], in.y[i + 3]}, {in.x[i], in.x[i + 1], in.x[i + 2], in.x[i + 3]});
      out[i] = r.x;
      out[i + 1] = r.y;
      out[i + 2] = r.z;
      out[i + 3] = r.w;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kAngles);
}
BENCHMARK(BM_VecAtan2);

void BM_VecAtan2Reference(benchmark::State& state) {
  static const Inputs in;
  alignas(16) float out[kAngles];
  for (auto _ : state) {
    for (int i = 0; i < kAngles; ++i) out[i] = std::atan2(in.y[i], in.x[i]);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kAngles);
}
BENCHMARK(BM_VecAtan2Reference);

} // namespace
