// The world update (PApplication::updateWorld): the engine's one per-frame
// pass over the application's world. In order: animation (through one
// 16-entry job ring), the physics step's results, queued events, the script
// scheduler, camera controllers, attachable components, attach points, then
// (in frames with time) triggers, timers, the next physics step, spline
// followers, particle effects and sprite animation; the spatial partition,
// the world matrices on the default thread pool, and the hand-off of the
// frame's data to the renderer. Each pass visits every live instance of its
// class (subclasses included) in the world's instance lists, in order.
// Main thread only; the world-matrix jobs run on the pool and are waited for,
// the physics step runs on its thread until the next update waits for it.
#pragma once

#include <cstdint>

#include "engine/core/result.h"

namespace Radad {
class PThreadPool;
class PWorld;
namespace PScripting {
class PScheduler;
}
} // namespace Radad

namespace Radad::PFramework {

// Nodes one world-matrix job covers at most.
constexpr uint32_t kWorldMatrixJobNodes = 100;

// The trigger pass over the world's quarries and triggers (subclasses included).
void updateTriggers(const PWorld& world, PScripting::PScheduler* scheduler);

// Recomputes the world matrix of every PNode of the world from local matrices
// alone, in jobs "PUpdateLocalMatrixJob_World" of at most 100 consecutive
// nodes of one instance list posted to the pool (null or without workers: on
// this thread); a post refused because the batch is full waits for that
// batch and posts again. Returns when every job has run.
void updateWorldMatrices(const PWorld& world, PThreadPool* pool);

// Where each pass of the world update notes its name as it starts (tools and
// tests watch the order); null by default.
class PWorldUpdatePassLog {
public:
  virtual ~PWorldUpdatePassLog() = default;
  virtual void notePass(const char* name) = 0;
};
void setWorldUpdatePassLog(PWorldUpdatePassLog* log);

} // namespace Radad::PFramework
