// Four threads queue plain events for one handler, 64 each, and the main
// thread delivers and resets every 256: the event queue's compare-and-swap
// reservations against the same copies pushed into a std::vector under a
// std::mutex.
#include <benchmark/benchmark.h>

#include <barrier>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/cluster/cluster.h"
#include "engine/events/event.h"

namespace {

using namespace Radad;
using namespace Radad::PEvent;

constexpr int kThreads = 4;
constexpr int kPerThread = 64;  // 256 per delivery period

class CountingAction final : public PEventAction {
public:
  PClassDescriptor* getActionClassDescriptor() const override { return nullptr; }
  void triggerEvent(const PEventData&) override { ++m_count; }
  PEventAction* cloneToCluster(PCluster*) override { return nullptr; }
  uint64_t m_count = 0;
};

// Runs body on kThreads persistent workers once per iteration, then deliver on
// the benchmark thread.
template <class Body, class Deliver>
void runRounds(benchmark::State& state, Body body, Deliver deliver) {
  bool stop = false;
  std::barrier start(kThreads + 1);
  std::barrier done(kThreads + 1);
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&] {
      for (;;) {
        start.arrive_and_wait();
        if (stop) {
          return;
        }
        body();
        done.arrive_and_wait();
      }
    });
  }
  for (auto _ : state) {
    start.arrive_and_wait();
    done.arrive_and_wait();
    deliver();
  }
  stop = true;
  start.arrive_and_wait();
  for (std::thread& w : workers) {
    w.join();
  }
  state.SetItemsProcessed(state.iterations() * kThreads * kPerThread);
}

void BM_QueueEvent(benchmark::State& state) {
  utilityEvent().initialize();
  PCluster cluster;
  PEntity entity;
  PEventConnectorComponent connector;
  entity.addComponent(connector);
  CountingAction action;
  connector.getOrCreateEventHandler("AnimationEvent", cluster)->appendAction(&action);
  PEventData event;
  event.setEventName("AnimationEvent");
  event.m_eventEntity = &entity;
  runRounds(
      state,
      [&] {
        for (int i = 0; i < kPerThread; ++i) {
          benchmark::DoNotOptimize(connector.queueEvent(event));
        }
      },
      [] { PEventConnectorComponent::processQueuedEvents(); });
  if (action.m_count != static_cast<uint64_t>(state.iterations()) * kThreads * kPerThread) {
    state.SkipWithError("events lost");
  }
  connector.removeEventHandler("AnimationEvent", &cluster);
  utilityEvent().terminate();
}
BENCHMARK(BM_QueueEvent)->UseRealTime();

void BM_QueueEventReference(benchmark::State& state) {
  std::mutex lock;
  std::vector<PEventData> queued;
  queued.reserve(kThreads * kPerThread);
  CountingAction action;
  PEventData event;
  event.setEventName("AnimationEvent");
  runRounds(
      state,
      [&] {
        for (int i = 0; i < kPerThread; ++i) {
          std::lock_guard<std::mutex> hold(lock);
          queued.push_back(event);
        }
      },
      [&] {
        for (const PEventData& e : queued) {
          action.triggerEvent(e);
        }
        queued.clear();
      });
  benchmark::DoNotOptimize(action.m_count);
}
BENCHMARK(BM_QueueEventReference)->UseRealTime();

} // namespace
