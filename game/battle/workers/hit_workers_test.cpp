// The hit path on the engine's work-stealing default pool (a program of its
// own: the default pool is chosen once per process): many attackers and their
// bullets hitting the same defenders at once, with every shared write of the
// hit path in play (the attacking character's draw counter and gauge from its
// own job and its bullet's, the damage queue, the notice logs), and the stack
// a hit takes on a worker.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/framework/worker_count.h"
#include "engine/job/thread_pool.h"
#include "game/battle/battle_param.h"
#include "game/battle/damage_apply.h"
#include "game/battle/testsupport/hit_scene.h"

namespace {

constexpr uint32_t kWorkerStack = 0x60000;  // 384 KB

Radad::PThreadPool* workerPool() {
  static Radad::PThreadPool* pool = [] {
    Radad::PFramework::setWorkerCountSetting(4);
    Radad::setThreadPoolBatchCapacitySetting(1024);
    Radad::setThreadPoolStackSizeSetting(kWorkerStack);
    Radad::PThreadPool* p = Radad::PThreadPool::getDefaultThreadPool();
    const Radad::PResult r = p->initialize();
    if (r != Radad::kResultOk)
      ADD_FAILURE() << "pool initialise: " << r;
    return r == Radad::kResultOk ? p : nullptr;
  }();
  return pool;
}

const HitRollQueries kAlwaysLands{
    [](const BattleCalc::CAtkChara&, const BattleCalc::CDefChara&) { return 150.0f; },
    [](const BattleCalc::CAtkChara&, const BattleCalc::CDefChara&) { return 10.0f; },
    [](const BattleCalc::CAtkChara&) { return 0; },
    [](const BattleCalc::CAtkChara&, int32_t, int32_t) { return 0; },
    [](const BattleCalc::CDefChara&, int32_t, int32_t) { return 0; },
    [](const BattleCalc::CAtkChara&, const BattleCalc::CDefChara&) { return 0.0f; },
};

constexpr uint16_t kSkill = 900;

// An attacker or a bullet: phase 1 ages its windows and opens one when it has
// none, phase 5 collects.
template <class Obj>
void openIfIdle(Obj& obj) {
  for (int32_t i = 0; i < CAtkObjBase::kHitWindowCount; ++i)
    if (obj.hitData(i).isLive())
      return;
  obj.hitGainCount = 0;  // a new action: its gains count from zero
  CHitScene::armFan(obj, 0, 1.2f, 90, 2);
}

TEST(HitWorkers, AttackersAndTheirBulletsAgainstSharedDefenders) {
  Radad::PThreadPool* pool = workerPool();
  ASSERT_NE(pool, nullptr);
  const HitRollQueries* previous = installHitRollQueries(&kAlwaysLands);
  {
    CHitScene scene;
    scene.skill(kSkill, 200, 2, 1).type(8);
    scene.commitSkills();
    std::vector<uint8_t> chrParam(700, 0);
    const float gain = 1.0f;
    std::memcpy(chrParam.data() + kChrParamGaugeGainOffset, &gain, 4);
    setChrParamConstants(chrParam.data());
    constexpr int32_t kPairs = 32;
    std::vector<CHitChr*> attackers;
    for (int32_t i = 0; i < kPairs; ++i) {
      CHitChr& a = scene.add(static_cast<uint32_t>(0x100 + i) << 16,
                             float4{static_cast<float>(i % 8), 0.0f, static_cast<float>(i / 8), 0.0f});
      a.listOut = true;
      a.heldSkill = kSkill;
      a.gauge.maximum = 1e9f;
      a.random().counter = 0;
      attackers.push_back(&a);
    }
    for (int32_t i = 0; i < kPairs; ++i) {
      CHitChr& d = scene.add(static_cast<uint32_t>(0x200 + i) << 16,
                             float4{static_cast<float>(i % 8), 0.0f, static_cast<float>(i / 8) + 1.0f, 0.0f});
      d.enemyOf(*attackers[0]);
    }
    std::vector<std::unique_ptr<CHitBullet>> bullets;
    for (int32_t i = 0; i < kPairs; ++i) {
      auto b = std::make_unique<CHitBullet>();
      b->owner = attackers[static_cast<size_t>(i)];
      b->position = attackers[static_cast<size_t>(i)]->position;
      b->prevPosition = b->position;
      b->heldSkill = kSkill;
      b->attackCylinder.valid = 1;
      b->attackCylinder.height = 2.0f;
      bullets.push_back(std::move(b));
    }
    struct Job final : Radad::PThreadPoolJob {
      Radad::PResult execute(void*, uint32_t, uint32_t) override {
        if (phase == 1) {
          object->updateHitWindows(1.0f);
          if (bullet != nullptr)
            openIfIdle(*bullet);
          else
            openIfIdle(*chr);
        } else {
          object->processHitWindows(CAtkObjBase::kHitReach);
        }
        return Radad::kResultOk;
      }
      CAtkObjBase* object = nullptr;
      CHitChr* chr = nullptr;
      CHitBullet* bullet = nullptr;
      int32_t phase = 1;
    };
    std::vector<Job> jobs(static_cast<size_t>(kPairs) * 2);
    for (int32_t i = 0; i < kPairs; ++i) {
      jobs[static_cast<size_t>(i)].object = attackers[static_cast<size_t>(i)];
      jobs[static_cast<size_t>(i)].chr = attackers[static_cast<size_t>(i)];
      jobs[static_cast<size_t>(kPairs + i)].object = bullets[static_cast<size_t>(i)].get();
      jobs[static_cast<size_t>(kPairs + i)].bullet = bullets[static_cast<size_t>(i)].get();
    }
    const auto drawsSoFar = [&] {
      uint64_t n = 0;
      for (CHitChr* a : attackers)
        n += a->randomCounter();
      return n;
    };
    int64_t processed = 0;
    int64_t resolved = 0;
    // The draws of the phase jobs; the damage job, which resolves the queued
    // records after them, draws for its own rolls.
    uint64_t draws = 0;
    for (int32_t frame = 0; frame < 1000; ++frame) {
      const uint64_t before = drawsSoFar();
      for (int32_t phase : {1, 5}) {
        for (Job& j : jobs) {
          j.phase = phase;
          ASSERT_EQ(pool->addJobLocked(&j), Radad::kResultOk);
        }
        for (Job& j : jobs)
          pool->waitForJob(&j);
      }
      draws += drawsSoFar() - before;
      scene.damage.startJob(pool);
      scene.damage.joinJob();
      processed += scene.damage.resultCount();
      for (int32_t i = 0; i < scene.damage.resultCount(); ++i)
        resolved += scene.damage.result(i).resolved;
    }
    // Every hit of an attacker or its bullet drew exactly once (the critical
    // roll) from the attacker's counter and credited the attacker once: no
    // draw was lost or doubled between the two jobs.
    EXPECT_EQ(static_cast<int64_t>(draws), static_cast<int64_t>(scene.collabo.skillHits().count()));
    EXPECT_GT(draws, 0u);
    EXPECT_GT(processed, 0);
    // The damage job finds every defender in the scene's character manager.
    EXPECT_EQ(resolved, processed);
    // The gauge gains (1 per hit of the kind-8 skill) all arrived.
    double gauge = 0.0;
    for (CHitChr* a : attackers)
      gauge += a->gauge.value;
    EXPECT_EQ(static_cast<int64_t>(gauge), static_cast<int64_t>(draws));
    setChrParamConstants(nullptr);
  }
  installHitRollQueries(previous);
}

// ---- The stack of one hit on a worker

constexpr uint8_t kPaint = 0xa5;

struct StackRange {
  uint8_t* low = nullptr;
  size_t size = 0;
};

StackRange currentStack() {
  StackRange r;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0)
    return r;
  void* addr = nullptr;
  size_t size = 0;
  pthread_attr_getstack(&attr, &addr, &size);
  pthread_attr_destroy(&attr);
  r.low = static_cast<uint8_t*>(addr);
  r.size = size;
  return r;
}

// Paints the unused stack below this frame (minus a margin) and answers the top.
[[gnu::noinline]] [[gnu::no_sanitize_address]] uint8_t* paintBelow(const StackRange& r) {
  uint8_t* top = static_cast<uint8_t*>(__builtin_frame_address(0)) - 1024;
  for (volatile uint8_t* p = r.low + 8192; p < top; ++p)
    *p = kPaint;
  return top;
}

// The lowest address written since the paint.
[[gnu::noinline]] [[gnu::no_sanitize_address]] uint8_t* lowestWritten(const StackRange& r, uint8_t* top) {
  for (volatile uint8_t* p = r.low + 8192; p < top; ++p)
    if (*p != kPaint)
      return const_cast<uint8_t*>(p);
  return top;
}

TEST(HitWorkers, StackOfOneHitOnAWorker) {
  Radad::PThreadPool* pool = workerPool();
  ASSERT_NE(pool, nullptr);
  const HitRollQueries* previous = installHitRollQueries(&kAlwaysLands);
  {
    CHitScene scene;
    scene.skill(kSkill, 3, 2, 1);
    scene.commitSkills();
    CHitChr& atk = scene.add(0x00010000, float4{});
    atk.listOut = true;
    atk.heldSkill = kSkill;
    scene.add(0x00020000, float4{0.0f, 0.0f, 1.0f, 0.0f}).enemyOf(atk);
    ASSERT_TRUE(CHitScene::armFan(atk, 0, 3.0f, 90));
    struct Job final : Radad::PThreadPoolJob {
      Radad::PResult execute(void*, uint32_t, uint32_t) override {
        const StackRange r = currentStack();
        if (r.low == nullptr)
          return Radad::kResultFailed;
        uint8_t* top = paintBelow(r);
        object->processHitWindows(CAtkObjBase::kHitReach);
        used = static_cast<size_t>(top - lowestWritten(r, top));
        stackSize = r.size;
        return Radad::kResultOk;
      }
      CAtkObjBase* object = nullptr;
      size_t used = 0;
      size_t stackSize = 0;
    } job;
    job.object = &atk;
    ASSERT_EQ(pool->addJobLocked(&job), Radad::kResultOk);
    pool->waitForJob(&job);
    ASSERT_EQ(scene.damage.queuedCount(), 1);
    std::printf("hit stack high-water mark on a worker: %zu bytes of %zu\n", job.used, job.stackSize);
    RecordProperty("hit_stack_bytes", static_cast<int>(job.used));
    // Two views of about 55 KB each, and room to spare on the worker.
    EXPECT_GT(job.used, 2u * 50000u);
    EXPECT_LT(job.used, static_cast<size_t>(kWorkerStack) - 64 * 1024);
  }
  installHitRollQueries(previous);
}

} // namespace
