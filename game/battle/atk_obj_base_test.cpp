#include "game/battle/atk_obj_base.h"
#include "game/battle/testsupport/atk_obj_stub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "game/data/testsupport/recording_pool.h"
#include "system/testsupport/alloc_counter.h"
#include "system/testsupport/seed_clock.h"

namespace {

// An attack object that only answers the pure queries and counts its bodies.
class TestObj : public CAtkObjStub {
public:
  ~TestObj() override { joinJob(); }
};

class CountingObj : public TestObj {
public:
  void updateMain() override { ++runs[0]; }
  void updateMove() override { ++runs[1]; }
  void updateMapCollision() override { ++runs[2]; }
  void updateChrCollision() override { ++runs[3]; }
  void updateLate() override { ++runs[4]; }
  int32_t runs[5] = {};
};

class NoJobObj : public CountingObj {
public:
  CPhaseJob* getJob() override { return nullptr; }
};

// Overrides only the position and the angle.
class PlacedMvr : public IMvrObjBase {
public:
  float4 getPosition() const override { return float4{1.0f, 2.0f, 3.0f, 1.0f}; }
  float getAngle() const override { return 0.75f; }
};
class PlacedObj : public TestObj {
public:
  float4 getPosition() const override { return float4{1.0f, 2.0f, 3.0f, 1.0f}; }
  float getAngle() const override { return 0.75f; }
};

// Phase p (1-5) of obj through the operation of that phase.
Radad::PResult submitPhase(TJobObjBase<CAtkObjBase>& obj, int32_t p, Radad::PThreadPool* pool) {
  switch (p) {
    case 1: return obj.submitPhase1(pool);
    case 2: return obj.submitPhase2(pool);
    case 3: return obj.submitPhase3(pool);
    case 4: return obj.submitPhase4(pool);
    default: return obj.submitPhase5(pool);
  }
}
void joinPhase(TJobObjBase<CAtkObjBase>& obj, int32_t p, Radad::PThreadPool* pool) {
  switch (p) {
    case 1: obj.joinPhase1(pool); break;
    case 2: obj.joinPhase2(pool); break;
    case 3: obj.joinPhase3(pool); break;
    case 4: obj.joinPhase4(pool); break;
    default: obj.joinPhase5(pool); break;
  }
}

TEST(PhaseJobs, EachPhaseRunsItsOwnBodyAndTheJoinClearsThePhase) {
  RecordingPool pool;
  ASSERT_TRUE(pool.initialized());
  CountingObj obj;
  for (int32_t p = 0; p < 5; ++p) {
    EXPECT_EQ(submitPhase(obj, p + 1, &pool), Radad::kResultOk);
    EXPECT_EQ(obj.phase(), p + 1);
    joinPhase(obj, p + 1, &pool);
    EXPECT_EQ(obj.phase(), 0);
    EXPECT_FALSE(obj.getJob()->func);
    for (int32_t q = 0; q < 5; ++q)
      EXPECT_EQ(obj.runs[q], q <= p ? 1 : 0) << "after phase " << p + 1 << ", body " << q + 1;
  }
  EXPECT_EQ(pool.count(RecordingPool::Event::SubmitLocked, obj.getJob()), 5);
  // Each join waits on the pool the phase went to, whatever pool it is given.
  EXPECT_EQ(pool.count(RecordingPool::Event::Join, obj.getJob()), 5);
}

TEST(PhaseJobs, WithoutAJobObjectNothingIsSubmitted) {
  RecordingPool pool;
  NoJobObj obj;
  for (int32_t p = 0; p < 5; ++p) {
    EXPECT_EQ(submitPhase(obj, p + 1, &pool), Radad::kResultNullArgument);
    EXPECT_EQ(obj.phase(), 0);
    joinPhase(obj, p + 1, &pool);
  }
  EXPECT_TRUE(pool.records().empty());
  for (int32_t r : obj.runs)
    EXPECT_EQ(r, 0);
}

#ifndef NDEBUG
TEST(PhaseJobsDeathTest, ASecondSubmitBeforeTheJoinAsserts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        RecordingPool pool;
        CountingObj obj;
        obj.submitPhase1(&pool);
        obj.submitPhase2(&pool);
      },
      "before the previous one was joined");
}
#endif

TEST(PhaseJobs, JoinWithoutSubmitAndEmptyBodiesDoNothing) {
  RecordingPool pool;
  TestObj obj;
  obj.joinPhase3(&pool);
  EXPECT_EQ(obj.phase(), 0);
  for (int32_t p = 0; p < 5; ++p) {
    EXPECT_EQ(submitPhase(obj, p + 1, &pool), Radad::kResultOk);
    joinPhase(obj, p + 1, &pool);
  }
  EXPECT_EQ(pool.count(RecordingPool::Event::SubmitLocked), 5);
}

// The body of a queued job still runs when its object is destroyed: the
// destructor waits for it. A gate holds the worker until the destructor starts.
class GatedObj : public TestObj {
public:
  GatedObj(std::atomic<bool>* gate, std::atomic<int32_t>* ran) : m_gate(gate), m_ran(ran) {}
  void updateMain() override {
    while (!m_gate->load())
      std::this_thread::yield();
    m_ran->fetch_add(1);
  }

private:
  std::atomic<bool>* m_gate;
  std::atomic<int32_t>* m_ran;
};

TEST(PhaseJobs, DestroyingAnObjectWithAQueuedJobWaitsForIt) {
  // The joins wait on the default pool: submitting to it exercises a worker
  // pool where the program has one, else the immediate pool (the job runs at
  // submit, so the gate opens first).
  Radad::PThreadPool* pool = Radad::PThreadPool::getDefaultThreadPool();
  const bool workers = pool->workerCount() > 1;
  std::atomic<bool> gate{!workers};
  std::atomic<int32_t> ran{0};
  auto obj = std::make_unique<GatedObj>(&gate, &ran);
  ASSERT_EQ(obj->submitPhase1(pool), Radad::kResultOk);
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate = true;
  });
  obj.reset();
  EXPECT_EQ(ran.load(), 1);
  opener.join();
}

TEST(PhaseJobs, SubmitAndJoinAllocateNothing) {
  RecordingPool pool(RecordingPool::Mode::Inline, 2, 4096);
  std::vector<std::unique_ptr<CountingObj>> objs;
  for (int32_t i = 0; i < 100; ++i)
    objs.push_back(std::make_unique<CountingObj>());
  // One frame first, so the recorder's event list has its capacity.
  for (int32_t p = 0; p < 5; ++p)
    for (auto& o : objs) {
      submitPhase(*o, p + 1, &pool);
      joinPhase(*o, p + 1, &pool);
    }
  pool.clear();
  if (!sysTestAllocCounter::countsOperatorNew())
    GTEST_SKIP() << "the counting operators are not linked";
  sysTestAllocCounter counter;
  for (int32_t p = 0; p < 5; ++p) {
    for (auto& o : objs)
      submitPhase(*o, p + 1, &pool);
    for (auto& o : objs)
      joinPhase(*o, p + 1, &pool);
  }
  EXPECT_EQ(counter.newCalls(), 0);
  EXPECT_EQ(counter.heapAllocations(), 0);
  EXPECT_EQ(objs[99]->runs[4], 2);
}

TEST(AtkObjDefaults, RotationAndPreviousPositionFollowTheOverriddenQueries) {
  const PlacedMvr mvr;
  const IMvrObjBase& base = mvr;
  EXPECT_EQ(base.getRotation().y, 0.75f);
  EXPECT_EQ(base.getRotation().x, 0.0f);
  EXPECT_EQ(base.getPrevPosition().z, 3.0f);
  EXPECT_EQ(base.getMoveSpeed(), 0.0f);
  EXPECT_FALSE(base.isPositionLocked());
  PlacedObj obj;
  const float4 r = obj.getRotation();
  EXPECT_EQ(r.x, 0.0f);
  EXPECT_EQ(r.y, 0.75f);
  EXPECT_EQ(r.z, 0.0f);
  EXPECT_EQ(r.w, 0.0f);
  const float4 p = obj.getPrevPosition();
  EXPECT_EQ(p.x, 1.0f);
  EXPECT_EQ(p.y, 2.0f);
  EXPECT_EQ(p.z, 3.0f);
  float4 a{};
  EXPECT_TRUE(obj.getAttachPointPosition(&a, 4, float4{0.5f, 0.5f, 0.5f, 0.0f}));
  EXPECT_EQ(a.y, 2.5f);
  EXPECT_EQ(obj.getHitCandidateMax(), 65);
  EXPECT_EQ(obj.getMotionId(), -1);
  EXPECT_TRUE(obj.isMotionFinished());
  EXPECT_EQ(obj.getDefaultTimeScale(), 1.0f);
  EXPECT_EQ(obj.getCategoryTimeScale7(), 1.0f);
  EXPECT_FALSE(obj.checkTargetA(&obj));
  EXPECT_EQ(obj.getCollisionFilter(0), 2);
  EXPECT_EQ(obj.getDisplayKind(17), 17);
  EXPECT_EQ(obj.moveTarget().factor, 0.5f);
  EXPECT_EQ(obj.moveTarget().verticalArc, 0);
}

TEST(AtkObjDefaults, RandomSourceIsSeededFromTheCounter) {
  sysTestSeedClock clock(0x1234u);
  TestObj a;
  TestObj b;
  EXPECT_EQ(a.random().counter, 0x1234u);
  EXPECT_EQ(a.random().next(), b.random().next());
  clock.set(0x99u);
  TestObj c;
  EXPECT_EQ(c.random().counter, 0x99u);
}

TEST(AtkObjDefaults, ResetMoveTargetKeepsTheTwelfthVectorAndTheEnableByte) {
  TestObj obj;
  obj.moveTarget().endReason = 7;
  obj.moveTarget().startPosition = float4{1, 1, 1, 1};
  obj.moveTarget().rotationOrigin = float4{2, 2, 2, 2};
  obj.moveTarget().verticalArc = 1;
  EXPECT_EQ(obj.getHitGroup(), 7u);
  obj.resetMoveTarget();
  EXPECT_EQ(obj.moveTarget().endReason, 0u);
  EXPECT_EQ(obj.moveTarget().startPosition.x, 0.0f);
  EXPECT_EQ(obj.moveTarget().rotationOrigin.x, 2.0f);
  EXPECT_EQ(obj.moveTarget().verticalArc, 1);
}

} // namespace
