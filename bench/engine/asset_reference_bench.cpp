// Asset lookups by ID from 4 reader threads while one writer keeps
// unregistering and registering other IDs: the five-bucket registry against
// one std::shared_mutex over a std::unordered_map.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/cluster/asset_reference.h"

namespace {

using namespace Radad;

constexpr int kStable = 4096;
constexpr int kChurn = 64;
constexpr int kReaders = 4;

struct AssetSet {
  std::vector<std::string> stableIds;
  std::vector<std::string> churnIds;
  std::vector<char> churnText;        // the churn IDs, each at an even offset (strings borrow them)
  std::vector<size_t> churnOffsets;
  std::vector<PAssetReference*> stable;
  std::vector<PAssetReference*> churn;
  std::vector<int> targets;           // one per reference, the reference twin's values
};

AssetSet& assetSet() {
  static AssetSet* set = [] {
    auto* s = new AssetSet();
    PAssetReference::createRegistryLocks();
    s->targets.resize(kStable + kChurn);
    for (int i = 0; i < kStable; ++i) {
      s->stableIds.push_back("characters/npc" + std::to_string(i % 97) + "#Model_" + std::to_string(i));
    }
    for (int i = 0; i < kChurn; ++i) {
      s->churnIds.push_back("stage/area" + std::to_string(i) + "#Texture_" + std::to_string(i));
      s->churnOffsets.push_back(s->churnText.size());
      s->churnText.insert(s->churnText.end(), s->churnIds.back().begin(), s->churnIds.back().end());
      s->churnText.push_back('\0');
      if (s->churnText.size() % 2 != 0) {
        s->churnText.push_back('\0');
      }
    }
    for (int i = 0; i < kStable; ++i) {
      auto* r = new PAssetReference();
      r->m_id.m_buffer = reinterpret_cast<uintptr_t>(duplicateMemory(s->stableIds[i].c_str(), s->stableIds[i].size() + 1));
      r->m_asset = &s->targets[i];
      PAssetReference::registerReference(*r);
      s->stable.push_back(r);
    }
    for (int i = 0; i < kChurn; ++i) {
      auto* r = new PAssetReference();
      r->m_asset = &s->targets[kStable + i];
      s->churn.push_back(r);
    }
    return s;
  }();
  return *set;
}

// The churn: every churn ID leaves and comes back, again and again.
void churnRegistry(AssetSet& s, const std::atomic<bool>& stop) {
  while (!stop.load(std::memory_order_relaxed)) {
    for (int i = 0; i < kChurn; ++i) {
      PAssetReference& r = *s.churn[i];
      PAssetReference::unregisterReference(r);
      r.m_id.setBorrowed(s.churnText.data() + s.churnOffsets[i]);
      PAssetReference::registerReference(r);
    }
  }
}

std::atomic<bool> g_stopWriter{false};
std::thread g_writer;

void BM_GetAssetReferenceById(benchmark::State& state) {
  AssetSet& s = assetSet();
  if (state.thread_index() == 0) {
    g_stopWriter.store(false);
    g_writer = std::thread(churnRegistry, std::ref(s), std::cref(g_stopWriter));
  }
  size_t next = static_cast<size_t>(state.thread_index()) * 997;
  int64_t found = 0;
  for (auto _ : state) {
    next = (next + 7919) % kStable;
    PAssetReference* r = GetAssetReferenceByID(s.stableIds[next].c_str());
    found += r != nullptr;
    benchmark::DoNotOptimize(r);
  }
  if (found != static_cast<int64_t>(state.iterations())) {
    state.SkipWithError("a registered ID was not found");
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    g_stopWriter.store(true);
    g_writer.join();
  }
}
BENCHMARK(BM_GetAssetReferenceById)->Threads(kReaders)->UseRealTime();

struct ReferenceRegistry {
  std::shared_mutex lock;
  std::unordered_map<std::string, void*> map;
};

ReferenceRegistry& referenceRegistry() {
  static ReferenceRegistry* r = [] {
    auto* reg = new ReferenceRegistry();
    AssetSet& s = assetSet();
    for (int i = 0; i < kStable; ++i) {
      reg->map.emplace(s.stableIds[i], &s.targets[i]);
    }
    return reg;
  }();
  return *r;
}

void churnReference(ReferenceRegistry& reg, AssetSet& s, const std::atomic<bool>& stop) {
  while (!stop.load(std::memory_order_relaxed)) {
    for (int i = 0; i < kChurn; ++i) {
      {
        std::unique_lock guard(reg.lock);
        reg.map.erase(s.churnIds[i]);
      }
      std::unique_lock guard(reg.lock);
      reg.map.emplace(s.churnIds[i], &s.targets[kStable + i]);
    }
  }
}

void BM_GetAssetReferenceByIdReference(benchmark::State& state) {
  AssetSet& s = assetSet();
  ReferenceRegistry& reg = referenceRegistry();
  if (state.thread_index() == 0) {
    g_stopWriter.store(false);
    g_writer = std::thread(churnReference, std::ref(reg), std::ref(s), std::cref(g_stopWriter));
  }
  size_t next = static_cast<size_t>(state.thread_index()) * 997;
  int64_t found = 0;
  for (auto _ : state) {
    next = (next + 7919) % kStable;
    void* value = nullptr;
    {
      std::shared_lock guard(reg.lock);
      auto it = reg.map.find(s.stableIds[next]);
      value = it != reg.map.end() ? it->second : nullptr;
    }
    found += value != nullptr;
    benchmark::DoNotOptimize(value);
  }
  if (found != static_cast<int64_t>(state.iterations())) {
    state.SkipWithError("a registered ID was not found");
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    g_stopWriter.store(true);
    g_writer.join();
  }
}
BENCHMARK(BM_GetAssetReferenceByIdReference)->Threads(kReaders)->UseRealTime();

} // namespace
