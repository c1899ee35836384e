#include "engine/framework/world_update.h"

#include <cstring>
#include <vector>

#include "engine/animation/animatable_component.h"
#include "engine/animation/animation_jobs.h"
#include "engine/cluster/instance_list.h"
#include "engine/events/event.h"
#include "engine/framework/application.h"
#include "engine/gameplay/animator_component.h"
#include "engine/gameplay/attachable_component.h"
#include "engine/gameplay/camera_controller_component.h"
#include "engine/gameplay/components.h"
#include "engine/gameplay/spline_follower.h"
#include "engine/gameplay/sprite.h"
#include "engine/gameplay/timer_component.h"
#include "engine/gameplay/trigger.h"
#include "engine/hierarchy/octree.h"
#include "engine/job/thread_pool.h"
#include "engine/particle/particle_fx_instance.h"
#include "engine/physics/physics_objects.h"
#include "engine/render/mesh_instance.h"
#include "engine/scene/node.h"
#include "engine/scene/world_matrix.h"
#include "engine/script/scheduler.h"
#include "engine/world/world.h"
#include "engine/world_rendering/frame_data_exchange.h"

namespace Radad::PFramework {

namespace {

constinit PWorldUpdatePassLog* g_passLog = nullptr;

void notePass(const char* name) {
  if (g_passLog != nullptr) {
    g_passLog->notePass(name);
  }
}

// The world matrices of up to 100 consecutive live nodes of one list.
class PUpdateLocalMatrixJob final : public PThreadPoolJob {
public:
  PUpdateLocalMatrixJob() { m_name = "PUpdateLocalMatrixJob_World"; }
  PResult execute(void*, uint32_t, uint32_t) override {
    PLiveObjectCursor cursor = m_first;
    for (uint32_t i = 0; i < m_count; ++i) {
      static_cast<PNode*>(static_cast<PBase*>(cursor.object()))->updateWorldMatrix();
      advanceLiveObjects(cursor, 1);
    }
    return kResultOk;
  }
  PLiveObjectCursor m_first;
  uint32_t m_count = 0;
};

// Reused from frame to frame: a job must stay alive until its batch is waited for.
std::vector<PUpdateLocalMatrixJob>& matrixJobs() {
  static std::vector<PUpdateLocalMatrixJob> jobs;
  return jobs;
}

// Submits one animation instance through the ring: a ring holding 8 jobs is
// flushed first; a full ring holding jobs is flushed and the submission
// retried. The submission's last answer.
template <class Submit>
PResult submitThroughRing(PAnimation::PAnimationJobRing& ring, Submit&& submit) {
  if (ring.pending() >= 8) {
    ring.flush();
  }
  PResult result = submit();
  if (result == kResultOutOfMemory && ring.pending() > 0) {
    ring.flush();
    result = submit();
  }
  return result;
}

// Step 2's animation part: 0, or 13 when a network's submission failed for a
// reason other than a full ring.
PResult updateAnimation(const PWorld& world, float timeStep) {
  PAnimation::PAnimationJobRing ring;
  forEachInstanceOfClass<PAnimation::PAnimatableComponent>(world, [&](PAnimation::PAnimatableComponent& c) {
    submitThroughRing(ring, [&] { return c.submitAnimationJob(ring); });
  });
  bool failed = false;
  forEachInstanceOfClass<PAnimation::PAnimationNetworkInstance>(world, [&](PAnimation::PAnimationNetworkInstance& n) {
    if (failed) {
      return;
    }
    const PResult result = submitThroughRing(ring, [&] { return n.submit(ring); });
    failed = result != kResultOk && result != kResultOutOfMemory;
  });
  ring.drain();
  if (failed) {
    return kResultOutOfMemory;
  }
  forEachInstanceOfClass<PGameplay::PAnimatorComponent>(
      world, [&](PGameplay::PAnimatorComponent& c) { c.update(timeStep, ring); });
  return kResultOk;
}

// The attach point's matrix from its bone. The attach point carries no scale
// of its own yet, so the axes keep the bone's lengths.
void updateAttachPoint(PRendering::PMeshInstanceAttachPoint& point) {
  if (point.m_destination == nullptr || point.m_source == nullptr) {
    return;
  }
  PMatrix4 bone;
  point.m_source->getBoneWorldMatrix(bone, point.m_sourceMatrixIndex, false);
  float rows[4][4];
  std::memcpy(rows, bone.m_elements, sizeof rows);
  point.m_destination->setMatrix(rows);
}

template <class T>
void collect(const PWorld& world, std::vector<T*>& out) {
  out.clear();
  forEachInstanceOfClass<T>(world, [&](T& object) { out.push_back(&object); });
}

} // namespace

void setWorldUpdatePassLog(PWorldUpdatePassLog* log) { g_passLog = log; }

void updateTriggers(const PWorld& world, PScripting::PScheduler* scheduler) {
  static std::vector<PGameplay::PQuarryComponent*> quarries;
  static std::vector<PGameplay::PTrigger*> triggers;
  collect(world, quarries);
  collect(world, triggers);
  PGameplay::updateTriggers(quarries.data(), static_cast<uint32_t>(quarries.size()), triggers.data(),
                            static_cast<uint32_t>(triggers.size()), scheduler);
}

void updateWorldMatrices(const PWorld& world, PThreadPool* pool) {
  std::vector<PUpdateLocalMatrixJob>& jobs = matrixJobs();
  // Count first: the jobs must not move once posted.
  size_t needed = 0;
  forEachInstanceListOfClass(world, PNode::staticClassDescriptor(), [&](PInstanceList& list) {
    needed += (list.m_liveCount + kWorldMatrixJobNodes - 1) / kWorldMatrixJobNodes;
  });
  if (jobs.size() < needed) {
    jobs.resize(needed);
  }
  size_t used = 0;
  forEachInstanceListOfClass(world, PNode::staticClassDescriptor(), [&](PInstanceList& list) {
    PLiveObjectCursor cursor;
    beginLiveObjects(cursor, list);
    while (cursor.m_remaining > 0) {
      PUpdateLocalMatrixJob& job = jobs[used++];
      job.m_first = cursor;
      job.m_count = cursor.m_remaining < kWorldMatrixJobNodes ? cursor.m_remaining : kWorldMatrixJobNodes;
      advanceLiveObjects(cursor, job.m_count);
    }
  });
  if (pool == nullptr || pool->workerCount() == 0) {
    for (size_t i = 0; i < used; ++i) {
      jobs[i].execute(nullptr, 0, 0);
    }
    return;
  }
  PThreadPoolJob* last = nullptr;
  for (size_t i = 0; i < used; ++i) {
    if (pool->addJob(&jobs[i]) != kResultOk) {
      // The batch is full: let it run to the end, then post into the next.
      if (last != nullptr) {
        pool->waitForJob(last);
      }
      if (pool->addJob(&jobs[i]) != kResultOk) {
        jobs[i].execute(nullptr, 0, 0);
        continue;
      }
    }
    last = &jobs[i];
  }
  if (last != nullptr) {
    pool->waitForJob(last);
  }
}

PResult PApplication::updateWorld(float timeStep) {
  auto* physicsWorld = static_cast<PPhysics::PPhysicsWorld*>(m_physicsWorld);
  auto* scheduler = static_cast<PScripting::PScheduler*>(m_scheduler);
  const PWorld& world = m_world;

  // 1. The animation clock.
  if (timeStep >= 0.0f) {
    PAnimation::advanceGlobalAnimationClock(timeStep);
  }
  // 2. Animation, the physics step's results, queued events, scripts.
  if (timeStep != 0.0f) {
    notePass("animation");
    const PResult animated = updateAnimation(world, timeStep);
    if (animated != kResultOk) {
      return animated;
    }
    if (physicsWorld != nullptr) {
      notePass("physics results");
      if (physicsWorld->isStepInFlight()) {
        physicsWorld->clearStepInFlight();
        const PResult waited = physicsWorld->waitForStep();
        if (waited != kResultOk) {
          return waited;
        }
        physicsWorld->applyStepResults();
      }
    }
    // The ring is drained: no worker queues events any more.
    notePass("events");
    PEvent::PEventConnectorComponent::processQueuedEvents();
    if (scheduler != nullptr) {
      notePass("scheduler");
      scheduler->update();
    }
  }
  // 3. Camera controllers, also without time.
  notePass("camera controllers");
  forEachInstanceOfClass<PGameplay::PCameraControllerComponent>(world, [&](PGameplay::PCameraControllerComponent& c) {
    if (c.getScript() != nullptr) {
      return;
    }
    if (c.m_followTarget != nullptr) {
      c.updateFollow(timeStep);
    } else {
      updateCamera(c.m_controller, timeStep, 1.0f, 1.0f);
    }
  });
  // 4. Attachable components.
  notePass("attachables");
  forEachInstanceOfClass<PGameplay::PAttachableComponent>(world, [](PGameplay::PAttachableComponent& c) { c.update(); });
  // 5. Attach points take their bone's world matrix.
  notePass("attach points");
  forEachInstanceOfClass<PRendering::PMeshInstanceAttachPoint>(world, [](PRendering::PMeshInstanceAttachPoint& p) {
    updateAttachPoint(p);
  });
  // 6. The passes that need time.
  if (timeStep != 0.0f) {
    notePass("triggers");
    updateTriggers(world, scheduler);
    notePass("timers");
    forEachInstanceOfClass<PGameplay::PTimerComponent>(world,
                                                       [&](PGameplay::PTimerComponent& t) { t.update(timeStep); });
    if (physicsWorld != nullptr) {
      notePass("physics step");
      const float substep = timeStep > 1.0f / 30.0f ? timeStep * 0.25f : timeStep * 0.5f;
      physicsWorld->startPhysicsStep(timeStep, substep);
    }
    notePass("spline followers");
    forEachInstanceOfClass<PGameplay::PSplineFollowerComponent>(
        world, [&](PGameplay::PSplineFollowerComponent& f) { f.update(timeStep); });
    notePass("particles");
    forEachInstanceOfClass<PParticle::PParticleFxInstance>(world,
                                                           [&](PParticle::PParticleFxInstance& p) { p.update(timeStep); });
    notePass("sprite animation");
    forEachInstanceOfClass<PSprite::PSpriteAnimationInfoInstance>(
        world, [](PSprite::PSpriteAnimationInfoInstance& s) { s.update(); });
  }
  // 7. The spatial partition.
  if (PSpatialPartition* partition = getSpatialPartition()) {
    notePass("spatial partition");
    partition->m_octrees[0].refresh();
    if (timeStep == 0.0f) {
      partition->m_octrees[1].refresh();
    }
    partition->m_octrees[0].merge();
    partition->m_octrees[1].merge();
  }
  // 8. World matrices.
  notePass("world matrices");
  updateWorldMatrices(world, PThreadPool::getDefaultThreadPool());
  // 9. The frame's data to the renderer.
  PWorldRendering::PFrameDataExchange& exchange = PWorldRendering::getFrameDataExchange();
  if (!exchange.isReady()) {
    return kResultMissing;
  }
  notePass("render hand-off");
  exchange.handOff(m_renderer);
  PEvent::PEventConnectorComponent::processQueuedEvents();
  return kResultOk;
}

} // namespace Radad::PFramework
