// Registering 20,000 classes in a namespace (the duplicate-name check, the
// link into the class list, then the namespace's start-up steps that make
// every class ready) against inserting the same names into an
// std::unordered_map<std::string, void*>.
#include <benchmark/benchmark.h>

#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/namespace.h"

namespace {

using namespace Radad;

// A class with nothing to register and no default image.
class BenchDescriptor final : public PClassDescriptor {
public:
  BenchDescriptor(PNamespace* ns, const char* name, PClassDescriptor* parent)
      : PClassDescriptor(ns, name, 16, 8, parent, 0) {}
  void destructInPlace(void*) override {}
  void registerClass() override {}
};

const std::vector<std::string>& classNames(size_t count) {
  static std::vector<std::string> names;
  while (names.size() < count) {
    names.push_back("PBenchRegisteredClass" + std::to_string(names.size() * 7919 % 1000003));
  }
  return names;
}

void BM_RegisterClasses(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  const std::vector<std::string>& names = classNames(count);
  // The descriptors live in one block of the C heap: the engine heap areas of
  // a benchmark program are not sized for 20,000 of them.
  auto* block = static_cast<BenchDescriptor*>(::operator new(count * sizeof(BenchDescriptor), std::align_val_t{16}));
  for (auto _ : state) {
    state.PauseTiming();
    PNamespace ns;
    for (size_t i = 0; i < count; ++i) {
      // Every fourth class derives from the one before it.
      PClassDescriptor* parent = i % 4 == 3 ? &block[i - 1] : nullptr;
      ::new (&block[i]) BenchDescriptor(&ns, names[i].c_str(), parent);
    }
    state.ResumeTiming();
    for (size_t i = 0; i < count; ++i) {
      addToNamespace(&block[i]);
    }
    ns.initializeClasses();
    state.PauseTiming();
    for (size_t i = count; i-- > 0;) {
      block[i].~BenchDescriptor();  // leaves the namespace
    }
    state.ResumeTiming();
  }
  ::operator delete(block, std::align_val_t{16});
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
BENCHMARK(BM_RegisterClasses)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_RegisterClassesReference(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  const std::vector<std::string>& names = classNames(count);
  for (auto _ : state) {
    std::unordered_map<std::string, void*> map;
    for (size_t i = 0; i < count; ++i) {
      map.emplace(names[i], nullptr);
    }
    benchmark::DoNotOptimize(map.size());
    state.PauseTiming();
    map = {};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
BENCHMARK(BM_RegisterClassesReference)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
