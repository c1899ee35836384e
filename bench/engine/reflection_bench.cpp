// The class lookup against std::unordered_map<std::string, PType*> (about
// 5,000 registered names), and applying default values to 10,000 objects of
// 256 bytes against a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/reflection/namespace.h"

namespace {

using namespace Radad;

constexpr int kClasses = 5000;
constexpr int kObjects = 10000;

class BenchType final : public PType {
public:
  explicit BenchType(const char* name) : PType(name, 8, 8) {}
};

struct LookupSet {
  std::vector<std::string> names;
  std::vector<std::unique_ptr<BenchType>> types;
  std::unordered_map<std::string, PType*> reference;
  std::vector<const char*> queries;  // the names in a shuffled order
};

// Class-like names: a prefix, a few words of mixed case.
LookupSet& lookupSet() {
  static LookupSet* set = [] {
    auto* s = new LookupSet;
    std::mt19937 random(6);
    const char* words[] = {"Mesh", "Node", "Render", "Shader", "Anim", "Clip", "State", "Instance", "Component",
                           "Buffer", "Texture", "Light", "Camera", "Binder", "Value", "Wrapper", "Physics", "Body"};
    while (static_cast<int>(s->names.size()) < kClasses) {
      std::string name = "P";
      const int count = 2 + static_cast<int>(random() % 3);
      for (int w = 0; w < count; ++w) {
        name += words[random() % (sizeof words / sizeof words[0])];
      }
      name += std::to_string(random() % 100);
      if (s->reference.count(name) != 0) {
        continue;
      }
      s->names.push_back(name);
      s->reference[name] = nullptr;
    }
    for (const std::string& name : s->names) {
      s->types.push_back(std::make_unique<BenchType>(name.c_str()));
      addToClassLookup(s->types.back().get());
      s->reference[name] = s->types.back().get();
    }
    for (const std::string& name : s->names) {
      s->queries.push_back(name.c_str());
    }
    std::shuffle(s->queries.begin(), s->queries.end(), random);
    return s;
  }();
  return *set;
}

void BM_FindClassByName(benchmark::State& state) {
  LookupSet& set = lookupSet();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(findClassByName(set.queries[i]));
    i = i + 1 == set.queries.size() ? 0 : i + 1;
  }
}
BENCHMARK(BM_FindClassByName);

void BM_FindClassByNameReference(benchmark::State& state) {
  LookupSet& set = lookupSet();
  size_t i = 0;
  for (auto _ : state) {
    auto found = set.reference.find(set.queries[i]);
    benchmark::DoNotOptimize(found->second);
    i = i + 1 == set.queries.size() ? 0 : i + 1;
  }
}
BENCHMARK(BM_FindClassByNameReference);

// 256 bytes: a table pointer and an unreflected tail around 60 reflected ints.
struct Big : PBase {
  virtual ~Big() = default;
  int32_t m_values[60] = {};
  uint64_t m_hidden = 0x1234;
  static PClassDescriptor& staticClassDescriptor();
};
static_assert(sizeof(Big) == 256);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
void registerBig(PClassDescriptor& d) {
  static PClassDataMemberArrayFixedSize values(d, PTypeDefault<PInt32>::getType(), "m_values",
                                               offsetof(Big, m_values), 0, 4, 60);
}
#pragma GCC diagnostic pop

PClassDescriptor& Big::staticClassDescriptor() {
  static PClassDescriptorConcrete<Big> d("BenchBig", registerBig);
  return d;
}

std::vector<uint8_t>& objects() {
  static std::vector<uint8_t> bytes(static_cast<size_t>(kObjects) * sizeof(Big) + 16, 0x3C);
  return bytes;
}

uint8_t* alignedObjects() {
  auto address = reinterpret_cast<uintptr_t>(objects().data());
  return reinterpret_cast<uint8_t*>((address + 15) & ~uintptr_t{15});
}

void BM_ApplyDefaultValues(benchmark::State& state) {
  PClassDescriptor& cls = Big::staticClassDescriptor();
  cls.makeReady();
  uint8_t* first = alignedObjects();
  for (auto _ : state) {
    cls.applyDefaultValues(first, kObjects);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kObjects * static_cast<int64_t>(sizeof(Big)));
}
BENCHMARK(BM_ApplyDefaultValues);

void BM_ApplyDefaultValuesReference(benchmark::State& state) {
  static std::vector<uint8_t> source(static_cast<size_t>(kObjects) * sizeof(Big), 0x5A);
  uint8_t* first = alignedObjects();
  for (auto _ : state) {
    std::memcpy(first, source.data(), source.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kObjects * static_cast<int64_t>(sizeof(Big)));
}
BENCHMARK(BM_ApplyDefaultValuesReference);

} // namespace
