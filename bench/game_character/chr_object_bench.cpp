// The character object: one status update over 33 holders, constructing and
// destroying a character, and a time-scale query, each beside a plain form.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/battle/blt_services.h"
#include "game/battle/testsupport/quiet_blt_services.h"
#include "game/character/chr_base.h"
#include "system/memory/heap.h"

namespace {

// Statuses whose step advances a counter and ends the run (two classes
// taking turns, as the reference's).
class CountingStatus : public TChrStatusCounted<2> {
public:
  bool step(CChrBase&) override {
    ++counter;
    return false;
  }
  uint64_t counter = 0;
};
class CountingStatus2 final : public CountingStatus {
public:
  bool step(CChrBase&) override {
    counter += 2;
    return false;
  }
};

void BM_StatusRun(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  auto chr = std::make_unique<CChrBase>();
  std::vector<std::unique_ptr<CountingStatus>> statuses;
  for (int32_t id = 0; id < n; ++id) {
    if (id % 2 == 0)
      statuses.push_back(std::make_unique<CountingStatus>());
    else
      statuses.push_back(std::make_unique<CountingStatus2>());
    statuses.back()->setStatusSet(StatusSet::make(1, 0));
    chr->registerStatus(statuses.back().get(), id, false, true);
  }
  for (auto _ : state)
    chr->updateStatuses();
  benchmark::DoNotOptimize(statuses[0]->counter);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StatusRun)->Arg(33);

// A plain loop of the same number of virtual calls. Two classes take turns
// (statuses are of many classes), so the calls stay indirect.
struct PlainStep {
  virtual ~PlainStep() = default;
  virtual void step() = 0;
  uint64_t counter = 0;
};
struct PlainCounter final : PlainStep {
  void step() override { ++counter; }
};
struct PlainCounter2 final : PlainStep {
  void step() override { counter += 2; }
};

void BM_StatusRunReference(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<std::unique_ptr<PlainStep>> owned;
  std::vector<PlainStep*> steps;
  for (int32_t i = 0; i < n; ++i) {
    if (i % 2 == 0)
      owned.push_back(std::make_unique<PlainCounter>());
    else
      owned.push_back(std::make_unique<PlainCounter2>());
    steps.push_back(owned.back().get());
  }
  for (auto _ : state) {
    for (PlainStep* s : steps)
      s->step();
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(owned[0]->counter);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StatusRunReference)->Arg(33);

void BM_ChrConstruct(benchmark::State& state) {
  QuietBltServices quiet(false);
  CBltServicesScope scope(&quiet);
  for (auto _ : state) {
    auto chr = std::make_unique<CChrBase>();
    benchmark::DoNotOptimize(chr.get());
  }
}
BENCHMARK(BM_ChrConstruct);

// malloc, memset and free of the same size plus seven small blocks.
void BM_ChrConstructReference(benchmark::State& state) {
  constexpr size_t kSmall = 256;
  for (auto _ : state) {
    void* big = std::malloc(sizeof(CChrBase));
    std::memset(big, 0, sizeof(CChrBase));
    void* small[7];
    for (void*& p : small) {
      p = std::malloc(kSmall);
      std::memset(p, 0, kSmall);
    }
    benchmark::DoNotOptimize(big);
    for (void* p : small)
      std::free(p);
    std::free(big);
  }
}
BENCHMARK(BM_ChrConstructReference);

void BM_GetTimeScale(benchmark::State& state) {
  auto chr = std::make_unique<CChrBase>();
  for (int32_t i : {0, 1, 5, 6})
    if (CHR_TIME_PARAM_BASE* p = chr->timeParams.params[i])
      p->setValue(0.5f + 0.1f * static_cast<float>(i), 0);
  float sum = 0.0f;
  for (auto _ : state) {
    sum += chr->getTimeScale(0x1000u);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_GetTimeScale);

void BM_GetTimeScaleReference(benchmark::State& state) {
  float values[11];
  for (int32_t i = 0; i < 11; ++i)
    values[i] = 1.0f + 0.01f * static_cast<float>(i);
  float sum = 0.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(values);
    float product = 1.0f;
    for (float v : values)
      product *= v;
    sum += product;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_GetTimeScaleReference);

} // namespace
