// Engine start-up as a budget: start-up with about 2,000 registered classes
// (each made ready, which constructs it in its image buffers, then numbered),
// beside constructing the same number of objects of the same sizes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/framework/engine_startup.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/namespace.h"

namespace {

using namespace Radad;

constexpr int32_t kClassCount = 2000;

// 16 to 512 bytes, multiples of 16.
uint32_t classSize(int32_t index) { return 16u + static_cast<uint32_t>((index * 37) % 32) * 16u; }

// What a plain constructor of such a class does: zero the object, set a few fields.
void constructObject(void* block, uint32_t size) {
  std::memset(block, 0, size);
  auto* words = static_cast<uint32_t*>(block);
  words[0] = size;
  words[1] = 1;
}

// A registered class of a given size whose images live in blocks of its own.
class BenchClass final : public PClassDescriptor {
public:
  BenchClass(const char* name, uint32_t size)
      : PClassDescriptor(&GetGlobalNamespace(), name, size, 16, nullptr, 0),
        m_images(static_cast<uint8_t*>(std::aligned_alloc(16, size * 3))) {
    m_defaultBuffer = m_images;
    m_validationBuffer = m_images + size;
    m_writeMask = m_images + 2 * size;
  }
  ~BenchClass() override { std::free(m_images); }
  bool constructInPlace(void* blockStart) override {
    constructObject(blockStart, m_size);
    return true;
  }
  void destructInPlace(void*) override {}
  void registerClass() override { registerOnce(nullptr); }

private:
  uint8_t* m_images;
};

struct BenchClasses {
  std::vector<std::string> names;
  std::vector<BenchClass*> classes;

  BenchClasses() {
    for (int32_t i = 0; i < kClassCount; ++i) {
      names.push_back("BenchClass" + std::to_string(i));
    }
  }
  // Fresh descriptors each round: a descriptor registers only once.
  void make() {
    for (int32_t i = 0; i < kClassCount; ++i) {
      classes.push_back(new BenchClass(names[i].c_str(), classSize(i)));
      classes.back()->registerClass();
    }
  }
  // In reverse, so the class ids are handed back.
  void destroy() {
    for (auto it = classes.rbegin(); it != classes.rend(); ++it) {
      removeFromClassLookup(*it);
      delete *it;
    }
    classes.clear();
  }
};

void BM_InitializeEngine(benchmark::State& state) {
  BenchClasses bench;
  for (auto _ : state) {
    state.PauseTiming();
    bench.make();
    state.ResumeTiming();
    const PResult result = initializeEngine();
    state.PauseTiming();
    if (result != kResultOk) {
      state.SkipWithError("engine start-up failed");
    }
    terminateEngine();
    bench.destroy();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InitializeEngine)->Unit(benchmark::kMillisecond);

void BM_InitializeEngineReference(benchmark::State& state) {
  std::vector<uint32_t> sizes;
  for (int32_t i = 0; i < kClassCount; ++i) {
    sizes.push_back(classSize(i));
  }
  auto* scratch = static_cast<uint8_t*>(std::aligned_alloc(16, 512));
  for (auto _ : state) {
    for (uint32_t size : sizes) {
      constructObject(scratch, size);
      benchmark::DoNotOptimize(scratch);
      benchmark::ClobberMemory();
    }
  }
  std::free(scratch);
}
BENCHMARK(BM_InitializeEngineReference)->Unit(benchmark::kMillisecond);

} // namespace
