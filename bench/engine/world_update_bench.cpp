// The world update against plain loops over the same objects.
//
// BM_WorldMatrixJobs: the world-matrix pass alone (jobs of up to 100 nodes
// posted to the default pool and waited for) over trees of depth 8 and width
// 2; its reference computes the same world matrices with the same calls on
// one thread.
// BM_UpdateWorld: a whole world update over n nodes with n/10 timers,
// followers and attachables and n/100 triggers and quarries, the frame-data
// exchange ready; its reference calls the same per-object steps in plain
// loops over arrays built beforehand and computes the world matrices on one
// thread. Both report the pool's worker count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/common/default_pool.h"
#include "engine/events/event.h"
#include "engine/framework/application.h"
#include "engine/framework/world_update.h"
#include "engine/gameplay/attachable_component.h"
#include "engine/gameplay/components.h"
#include "engine/gameplay/spline.h"
#include "engine/gameplay/spline_follower.h"
#include "engine/gameplay/timer_component.h"
#include "engine/gameplay/trigger.h"
#include "engine/scene/node.h"
#include "engine/scene/world_matrix.h"
#include "engine/testsupport/world_builder.h"

namespace {

using namespace Radad;

constexpr float kTimeStep = 1.0f / 60.0f;

Vector3 v(float x, float y, float z) {
  Vector3 r;
  r.m_elements[0] = x;
  r.m_elements[1] = y;
  r.m_elements[2] = z;
  return r;
}

// Trees of depth 8 and width 2 (255 nodes each) holding at least n nodes.
std::vector<PNode*> addTrees(TestSupport::WorldBuilder& world, int64_t n) {
  const uint32_t roots = static_cast<uint32_t>(std::max<int64_t>(1, (n + 254) / 255));
  std::vector<PNode*> nodes = world.addNodeTrees(roots, 8, 2, 0.5f);
  for (size_t i = 0; i < nodes.size(); ++i) {
    nodes[i]->m_localMatrix[3][2] = static_cast<float>(i % 7);
  }
  return nodes;
}

void BM_WorldMatrixJobs(benchmark::State& state) {
  PThreadPool* pool = BenchCommon::defaultPool();
  TestSupport::WorldBuilder world;
  const std::vector<PNode*> nodes = addTrees(world, state.range(0));
  for (auto _ : state) {
    PFramework::updateWorldMatrices(world.world(), pool);
    benchmark::ClobberMemory();
  }
  state.counters["nodes"] = static_cast<double>(nodes.size());
  state.counters["workers"] = pool != nullptr ? pool->workerCount() : 0;
}
BENCHMARK(BM_WorldMatrixJobs)->Arg(10000)->UseRealTime();

void BM_WorldMatrixJobsReference(benchmark::State& state) {
  TestSupport::WorldBuilder world;
  const std::vector<PNode*> nodes = addTrees(world, state.range(0));
  for (auto _ : state) {
    for (PNode* node : nodes) {
      node->updateWorldMatrix();
    }
    benchmark::ClobberMemory();
  }
  state.counters["nodes"] = static_cast<double>(nodes.size());
}
BENCHMARK(BM_WorldMatrixJobsReference)->Arg(10000)->UseRealTime();

// The objects of one world-update benchmark, kept in arrays for the reference.
struct UpdateScene {
  explicit UpdateScene(int64_t n) {
    // The application's world takes the cluster before the objects are made:
    // its class table is allocated while memory is plentiful.
    m_entered = m_world.enterWorld(m_app.m_world);
    m_nodes = addTrees(m_world, n);
    const uint32_t tenth = static_cast<uint32_t>(std::max<int64_t>(1, n / 10));
    const uint32_t hundredth = static_cast<uint32_t>(std::max<int64_t>(1, n / 100));
    PGameplay::PSpline* loop = m_world.addSpline(true, {v(0, 0, 0), v(0, 0, 8), v(8, 0, 8), v(8, 0, 0)});
    m_timers = m_world.createMany<PGameplay::PTimerComponent>(tenth);
    m_followers = m_world.createMany<PGameplay::PSplineFollowerComponent>(tenth);
    m_attachables = m_world.createMany<PGameplay::PAttachableComponent>(tenth);
    m_triggers = m_world.createMany<PGameplay::PTrigger>(hundredth);
    m_quarries = m_world.createMany<PGameplay::PQuarryComponent>(hundredth);
    std::vector<PWorldMatrix*> triggerMatrices = m_world.createMany<PWorldMatrix>(hundredth);
    for (uint32_t i = 0; i < tenth; ++i) {
      PEntity& timed = m_world.addEntity(false);
      timed.addComponent(*m_timers[i]);
      m_timers[i]->m_timeOut = 1.0e9f;  // counting down, never firing
      m_timers[i]->reset();
      PEntity& moving = m_world.addEntity(false);
      m_world.addInstances(moving, m_nodes[i * 9 % m_nodes.size()]);
      moving.addComponent(*m_followers[i]);
      m_followers[i]->m_spline = loop;
      m_followers[i]->m_speed = 1.0f + static_cast<float>(i % 5);
      PEntity& attached = m_world.addEntity(true);
      attached.addComponent(*m_attachables[i]);
      m_attachables[i]->attachToNode(m_nodes[(i * 13 + 5) % m_nodes.size()], nullptr);
    }
    for (uint32_t i = 0; i < hundredth; ++i) {
      triggerMatrices[i]->m_matrix[2][0] = static_cast<float>(i) * 3.0f;
      m_triggers[i]->m_localToWorldMatrix = triggerMatrices[i];
      m_triggers[i]->m_previousLocalToWorldMatrix = *triggerMatrices[i];
      PEntity& quarried = m_world.addEntity(false);
      quarried.setWorldMatrix(m_nodes[(i * 31 + 1) % m_nodes.size()]->m_worldMatrix);
      quarried.addComponent(*m_quarries[i]);
      for (int k = 0; k < 3; ++k) {
        m_quarries[i]->m_min.m_elements[k] = -0.5f;
        m_quarries[i]->m_size.m_elements[k] = 1.0f;
      }
    }
  }
  ~UpdateScene() { m_world.leaveWorld(); }

  TestSupport::WorldBuilder m_world;
  PFramework::PApplication m_app;
  PResult m_entered = kResultOk;
  std::vector<PNode*> m_nodes;
  std::vector<PGameplay::PTimerComponent*> m_timers;
  std::vector<PGameplay::PSplineFollowerComponent*> m_followers;
  std::vector<PGameplay::PAttachableComponent*> m_attachables;
  std::vector<PGameplay::PTrigger*> m_triggers;
  std::vector<PGameplay::PQuarryComponent*> m_quarries;
};

void BM_UpdateWorld(benchmark::State& state) {
  PThreadPool* pool = BenchCommon::defaultPool();
  PEvent::utilityEvent().initialize();
  {
    UpdateScene scene(state.range(0));
    if (scene.m_entered != kResultOk || scene.m_app.updateWorld(kTimeStep) != kResultOk) {
      state.SkipWithError("the scene did not enter the application's world or its update failed");
    }
    int64_t failed = 0;
    PResult last = kResultOk;
    for (auto _ : state) {
      const PResult r = scene.m_app.updateWorld(kTimeStep);
      if (r != kResultOk) { ++failed; last = r; }
    }
    state.counters["failed"] = static_cast<double>(failed);

    state.counters["last"] = static_cast<double>(last);
    state.counters["nodes"] = static_cast<double>(scene.m_nodes.size());
  }
  state.counters["workers"] = pool != nullptr ? pool->workerCount() : 0;
  PEvent::utilityEvent().terminate();
}
BENCHMARK(BM_UpdateWorld)->Arg(100)->Arg(1000)->Arg(10000)->UseRealTime();

void BM_UpdateWorldReference(benchmark::State& state) {
  PEvent::utilityEvent().initialize();
  {
    UpdateScene scene(state.range(0));
    for (auto _ : state) {
      PEvent::PEventConnectorComponent::processQueuedEvents();
      for (PGameplay::PAttachableComponent* a : scene.m_attachables) {
        a->update();
      }
      PGameplay::updateTriggers(scene.m_quarries.data(), static_cast<uint32_t>(scene.m_quarries.size()),
                                scene.m_triggers.data(), static_cast<uint32_t>(scene.m_triggers.size()), nullptr);
      for (PGameplay::PTimerComponent* t : scene.m_timers) {
        t->update(kTimeStep);
      }
      for (PGameplay::PSplineFollowerComponent* f : scene.m_followers) {
        f->update(kTimeStep);
      }
      for (PNode* node : scene.m_nodes) {
        node->updateWorldMatrix();
      }
      PEvent::PEventConnectorComponent::processQueuedEvents();
      benchmark::ClobberMemory();
    }
    state.counters["nodes"] = static_cast<double>(scene.m_nodes.size());
  }
  PEvent::utilityEvent().terminate();
}
BENCHMARK(BM_UpdateWorldReference)->Arg(100)->Arg(1000)->Arg(10000)->UseRealTime();

} // namespace
