// Loading a 25,000-object cluster from memory (a 64-byte class with two
// pointers and one array each: class matching, member-by-member conversion,
// pointer and array fix-ups, then the cluster's destruction) against copying
// the same bytes; and the same for a cluster of 64 MB of objects.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cluster/cluster.h"
#include "engine/cluster/cluster_loader.h"
#include "engine/container/array.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/reflection/namespace.h"
#include "engine/reflection/registry.h"
#include "engine/testsupport/cluster_writer.h"
#include "system/memory/heap.h"
#include "system/memory/heap_layout.h"

namespace {

using namespace Radad;

// The benchmark programs run on the scaled test heaps, whose engine area (8 MB)
// cannot hold a 100,000-object list beside its 200,000 decoded pointer records.
constexpr uint32_t kObjects = 25000;
// 64 MB of 64-byte objects.
constexpr uint32_t kLargeObjects = 1u << 20;
// The large load runs in an area of its own, made at first use: an area the
// test heaps leave uncreated, resized to hold the objects beside the decoded
// pointer records of their list.
constexpr int32_t kLargeArea = 24;
constexpr int64_t kLargeAreaSize = int64_t{320} << 20;

struct BenchLoadObject : PBase {
  int32_t m_id = 0;
  float m_a = 0;
  float m_b = 0;
  float m_c = 0;
  BenchLoadObject* m_first = nullptr;
  BenchLoadObject* m_second = nullptr;
  PArray<uint8_t> m_bytes;
  int32_t m_tail[4] = {};
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<BenchLoadObject> d("BenchLoadObject", [](PClassDescriptor& cls) {
      static PClassDataMember id(cls, PTypeDefault<PInt32>::getType(), "m_id", offsetof(BenchLoadObject, m_id), 0);
      static PClassDataMember a(cls, PTypeDefault<float>::getType(), "m_a", offsetof(BenchLoadObject, m_a), 0);
      static PClassDataMember b(cls, PTypeDefault<float>::getType(), "m_b", offsetof(BenchLoadObject, m_b), 0);
      static PClassDataMember c(cls, PTypeDefault<float>::getType(), "m_c", offsetof(BenchLoadObject, m_c), 0);
      static PClassDataMember first(cls, BenchLoadObject::staticClassDescriptor(), "m_first",
                                    offsetof(BenchLoadObject, m_first), kMemberPointer);
      static PClassDataMember second(cls, BenchLoadObject::staticClassDescriptor(), "m_second",
                                     offsetof(BenchLoadObject, m_second), kMemberPointer);
      static PClassDataMemberRadadArray bytes(cls, byteArrayDescriptor(), PTypeDefault<PUInt8>::getType(), "m_bytes",
                                              offsetof(BenchLoadObject, m_bytes), 0, 1);
      static PClassDataMemberArrayFixedSize tail(cls, PTypeDefault<PInt32>::getType(), "m_tail",
                                                 offsetof(BenchLoadObject, m_tail), 0, 4, 4);
    });
    return d;
  }
};
static_assert(sizeof(BenchLoadObject) == 64);

void appendNumber(std::vector<uint8_t>& out, uint32_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<uint8_t>(value));
}

void registerClasses() {
  static const bool registered = [] {
    BenchLoadObject::staticClassDescriptor().registerClass();
    byteArrayDescriptor().registerClass();
    initializeClassRegistry();
    return true;
  }();
  (void)registered;
}

std::vector<uint8_t>* writeClusterFile(uint32_t objects) {
    registerClasses();
    using namespace TestSupport;
    ClusterPlan plan;
    ClusterClassSpec cls;
    cls.m_name = "BenchLoadObject";
    cls.m_size = 64;
    cls.m_members = {
        {"m_id", "PInt32", 0, 4, 0, 0},
        {"m_a", "float", 4, 4, 0, 0},
        {"m_b", "float", 8, 4, 0, 0},
        {"m_c", "float", 12, 4, 0, 0},
        {"m_first", "BenchLoadObject", 16, 8, kMemberPointer, 0},
        {"m_second", "BenchLoadObject", 24, 8, kMemberPointer, 0},
        {"m_bytes", "PArray<PUInt8>", 32, 16, 0, 0},
        {"m_tail", "PInt32", 48, 4, 0, 4},
    };
    plan.m_classes.push_back(cls);
    ClusterListSpec list;
    list.m_class = "BenchLoadObject";
    list.m_count = objects;
    list.m_objects.assign(size_t{objects} * 64, 0);
    for (uint32_t i = 0; i < objects; ++i) {
      const auto id = static_cast<int32_t>(i);
      std::memcpy(list.m_objects.data() + size_t{i} * 64, &id, 4);
    }
    list.m_arrays.assign(size_t{objects} * 4, 0x5A);
    list.m_pointerFixups = 2 * objects;
    list.m_arrayFixups = objects;
    plan.m_lists.push_back(list);
    // Each object: m_first -> the next object, m_second -> object (i * 7) % count; m_bytes -> 4 bytes of its own.
    for (uint32_t member : {4u, 5u}) {
      plan.m_pointerFixups.insert(plan.m_pointerFixups.end(), {0x78, static_cast<uint8_t>(2 * member), 0});
      for (uint32_t i = 0; i < objects; ++i) {
        appendNumber(plan.m_pointerFixups, member == 4 ? (i + 1) % objects : (i * 7) % objects);
      }
    }
    plan.m_pointerFixupCount = 2 * objects;
    plan.m_arrayFixups = {0x00, 2 * 6};
    for (uint32_t i = 0; i < objects; ++i) {
      appendNumber(plan.m_arrayFixups, 4);
      appendNumber(plan.m_arrayFixups, 4 * i);
    }
    plan.m_arrayFixupCount = objects;
    auto* bytes = new std::vector<uint8_t>;
    writeCluster(*bytes, plan);
    PSerialization::PUtilitySerialization::initialise();
    return bytes;
}

const std::vector<uint8_t>& clusterFile() {
  static const std::vector<uint8_t>* file = writeClusterFile(kObjects);
  return *file;
}

const std::vector<uint8_t>& largeClusterFile() {
  static const std::vector<uint8_t>* file = writeClusterFile(kLargeObjects);
  return *file;
}

// Makes the large area once; false when it could not be made.
bool largeAreaReady() {
  static const bool ready = [] {
    sysMemArea& area = sysMemAreaTable()[kLargeArea];
    if (area.block == nullptr) {
      area.size = kLargeAreaSize;
      sysMemCreateArea(kLargeArea);
    }
    return area.block != nullptr && sysMemGetLargestFree(kLargeArea) >= static_cast<size_t>(kLargeAreaSize / 2);
  }();
  return ready;
}

// Loads the file into a fresh cluster per iteration.
void loadEachIteration(benchmark::State& state, const std::vector<uint8_t>& file) {
  for (auto _ : state) {
    PCluster cluster;
    const PResult result = PSerialization::PBinary::loadClustersFromImage(file.data(), file.size(), cluster);
    if (result != kResultOk) {
      state.SkipWithError(("load failed with " + std::to_string(result)).c_str());
      break;
    }
    benchmark::DoNotOptimize(cluster.firstList());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}

// The reference: copies the same bytes per iteration.
void copyEachIteration(benchmark::State& state, const std::vector<uint8_t>& file) {
  std::vector<uint8_t> copy(file.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), file.data(), file.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}

void BM_ClusterLoad(benchmark::State& state) { loadEachIteration(state, clusterFile()); }
BENCHMARK(BM_ClusterLoad)->Unit(benchmark::kMillisecond);

void BM_ClusterLoadReference(benchmark::State& state) { copyEachIteration(state, clusterFile()); }
BENCHMARK(BM_ClusterLoadReference)->Unit(benchmark::kMillisecond);

void BM_ClusterLoadLarge(benchmark::State& state) {
  const std::vector<uint8_t>& file = largeClusterFile();
  if (!largeAreaReady()) {
    state.SkipWithError("the large heap area could not be made");
    return;
  }
  const int previousArea = sysMemGetCurrentArea();
  const int previousMode = sysMemGetCurrentMode();
  sysMemSetCurrent(kLargeArea, -1);
  loadEachIteration(state, file);
  sysMemSetCurrent(previousArea, previousMode);
}
BENCHMARK(BM_ClusterLoadLarge)->Unit(benchmark::kMillisecond);

void BM_ClusterLoadLargeReference(benchmark::State& state) { copyEachIteration(state, largeClusterFile()); }
BENCHMARK(BM_ClusterLoadLargeReference)->Unit(benchmark::kMillisecond);

} // namespace
