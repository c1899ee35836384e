// Phase jobs on the engine's work-stealing default pool (a program of its own:
// the default pool is chosen once per process). Bodies write only their own
// object; phase 5 reads the other objects' points written in phases 3 and 4,
// which the joins separate from the writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "engine/framework/worker_count.h"
#include "engine/job/thread_pool.h"
#include "game/battle/atk_obj_base.h"
#include "game/battle/testsupport/atk_obj_stub.h"
#include "game/battle/workers/worker_pool.h"

namespace {

Radad::PThreadPool* workerPool() { return sharedWorkerPool(); }

class WorldObj;
using World = std::vector<std::unique_ptr<WorldObj>>;

class WorldObj final : public CAtkObjStub {
public:
  WorldObj(const World* world, int32_t index) : m_world(world), m_index(index) {}
  ~WorldObj() override { joinJob(); }

  void updateMain() override { step += 1; }
  void updateMove() override { moved = step * 3 + m_index; }
  void updateMapCollision() override { point = moved; }
  void updateChrCollision() override { point += 1; }
  // Reads the neighbours' points: written in phases 3 and 4 only.
  void updateLate() override {
    const size_t n = m_world->size();
    const WorldObj& left = *(*m_world)[(static_cast<size_t>(m_index) + n - 1) % n];
    const WorldObj& right = *(*m_world)[(static_cast<size_t>(m_index) + 1) % n];
    seen += left.point + right.point;
  }

  int64_t step = 0;
  int64_t moved = 0;
  int64_t point = 0;
  int64_t seen = 0;

private:
  const World* m_world;
  int32_t m_index;
};

TEST(PhaseJobsOnWorkers, FiveHundredObjectsAThousandFrames) {
  Radad::PThreadPool* pool = workerPool();
  ASSERT_NE(pool, nullptr);
  ASSERT_GT(pool->workerCount(), 1u);
  constexpr int32_t kObjects = 500;
  constexpr int64_t kFrames = 1000;
  World world;
  for (int32_t i = 0; i < kObjects; ++i)
    world.push_back(std::make_unique<WorldObj>(&world, i));
  for (int64_t f = 0; f < kFrames; ++f) {
    for (auto& o : world)
      o->submitPhase1(pool);
    for (auto& o : world)
      o->joinPhase1(pool);
    for (auto& o : world)
      o->submitPhase2(pool);
    for (auto& o : world)
      o->joinPhase2(pool);
    for (auto& o : world)
      o->submitPhase3(pool);
    for (auto& o : world)
      o->joinPhase3(pool);
    for (auto& o : world)
      o->submitPhase4(pool);
    for (auto& o : world)
      o->joinPhase4(pool);
    for (auto& o : world)
      o->submitPhase5(pool);
    for (auto& o : world)
      o->joinPhase5(pool);
  }
  // In frame f (from 1) every point is 3f + index + 1, so an object sees the
  // sum over the frames of its neighbours' points.
  for (int32_t i = 0; i < kObjects; ++i) {
    const int64_t l = (i + kObjects - 1) % kObjects, r = (i + 1) % kObjects;
    const int64_t expect = 3 * kFrames * (kFrames + 1) + kFrames * (l + r + 2);
    ASSERT_EQ(world[static_cast<size_t>(i)]->seen, expect) << i;
    ASSERT_EQ(world[static_cast<size_t>(i)]->phase(), 0);
  }
}

// The destructor waits for a job still queued or running on a worker.
class SlowObj final : public CAtkObjStub {
public:
  explicit SlowObj(std::atomic<int32_t>* done) : m_done(done) {}
  ~SlowObj() override { joinJob(); }
  void updateLate() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    m_done->fetch_add(1);
  }

private:
  std::atomic<int32_t>* m_done;
};

TEST(PhaseJobsOnWorkers, DestroyingAnObjectWaitsForItsQueuedJob) {
  Radad::PThreadPool* pool = workerPool();
  ASSERT_NE(pool, nullptr);
  std::atomic<int32_t> done{0};
  auto obj = std::make_unique<SlowObj>(&done);
  ASSERT_EQ(obj->submitPhase5(pool), Radad::kResultOk);
  pool->kick();
  obj.reset();
  EXPECT_EQ(done.load(), 1);
}

} // namespace
