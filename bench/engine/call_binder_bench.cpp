// A bound method called through a call binder (wrapper addresses, the
// method's caller, the member pointer) against a direct call of the same method.
#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/cluster/cluster.h"
#include "engine/reflection/class_templates.h"
#include "engine/script/binder.h"
#include "engine/script/callers.h"
#include "engine/script/value_wrapper.h"

namespace {

using namespace Radad;

struct Accumulator : PBase {
  int64_t m_total = 0;
  [[gnu::noinline]] int32_t add(int32_t step, float scale) {
    m_total += static_cast<int64_t>(static_cast<float>(step) * scale);
    return static_cast<int32_t>(m_total);
  }
  static PClassDescriptor& staticClassDescriptor();
};

void registerAccumulator(PClassDescriptor& d) {
  static PMethodCallerConcrete<decltype(&Accumulator::add)> add(&Accumulator::add);
  static PClassCallable record;
  d.addMethod(record, "add", &add);
}

PClassDescriptor& Accumulator::staticClassDescriptor() {
  static PClassDescriptorConcrete<Accumulator> d("BenchAccumulator", registerAccumulator);
  return d;
}

void BM_CallBinderCall(benchmark::State& state) {
  registerBinderClasses();
  Accumulator::staticClassDescriptor().registerClass();
  Accumulator target;
  PCluster cluster;
  PCallBinder binder;
  binder.setReceiver(PTypedObject{static_cast<PBase*>(&target), &Accumulator::staticClassDescriptor()});
  PString name = PCallerSupport::ownedString("add");
  binder.setMethod(name);
  releaseTaggedPointer(&name.m_buffer);
  if (binder.updateMethod(cluster) != kResultOk) {
    state.SkipWithError("binding failed");
    return;
  }
  const int32_t step = 3;
  const float scale = 1.5f;
  binder.getArgument(0).setValue(&step);
  binder.getArgument(1).setValue(&scale);
  for (auto _ : state) {
    benchmark::DoNotOptimize(binder.call());
  }
  benchmark::DoNotOptimize(target.m_total);
}
BENCHMARK(BM_CallBinderCall);

void BM_CallBinderCallReference(benchmark::State& state) {
  Accumulator target;
  int32_t step = 3;
  float scale = 1.5f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(step);
    benchmark::DoNotOptimize(scale);
    benchmark::DoNotOptimize(target.add(step, scale));
  }
  benchmark::DoNotOptimize(target.m_total);
}
BENCHMARK(BM_CallBinderCallReference);

} // namespace
