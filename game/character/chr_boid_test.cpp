#include "game/character/chr_boid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

using BoidVecNs::CUpdateBoidVec;

void expectNear(const float4& got, const float4& want, float tol = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

// A follower at the origin facing +z with its trail point ten ahead.
std::unique_ptr<CUpdateBoidVec> follower(uint8_t mode) {
  auto e = std::make_unique<CUpdateBoidVec>();
  e->mode = mode;
  e->targetPoint = float4{0, 3, 10, 0};  // the height is ignored
  e->separationRadius = 2.0f;
  e->cohesionRadius = 4.0f;
  e->arrivalRadius = 2.0f;
  e->rangeLimit = kBoidRangeLimit;
  e->elapsedTime = 5.0f;  // k = 1 in both modes
  return e;
}

TEST(BoidTest, FollowWithoutNeighboursHeadsForTheTrailPoint) {
  auto e = follower(CUpdateBoidVec::kModeFollow);
  e->execute(0, 1);
  EXPECT_EQ(e->resultFlag, 1);
  expectNear(e->resultDirection, float4{0, 0, 1, 0});
  EXPECT_EQ(e->separationSum, float4{});
}

TEST(BoidTest, ANeighbourStraightAheadDeflectsByThirtyDegrees) {
  auto e = follower(CUpdateBoidVec::kModeFollow);
  e->elapsedTime = 1.0f;
  ASSERT_TRUE(BoidVecNs::addNeighbour(e.get(), float4{0, 0, 1, 0}, float4{0, 0, 1, 0}));
  e->execute(0, 1);
  // Pushed back (0, 0, -1) turned by -30 degrees, weighted (0.1 + 0.9 - (1/4 - 0.1)) x 0.2.
  const float w = (0.1f + (0.9f - (0.25f - 0.1f))) * 0.2f;
  const float4 push{std::sin(2.6179938f) * w, 0, std::cos(2.6179938f) * w, 0};
  expectNear(e->separationSum, push);
  const float4 sum{push.x, 0, push.z + 1.0f, 0};
  const float l = std::sqrt(sum.x * sum.x + sum.z * sum.z);
  expectNear(e->resultDirection, float4{sum.x / l, 0, sum.z / l, 0});
  // A neighbour to the side pushes straight away.
  auto side = follower(CUpdateBoidVec::kModeFollow);
  side->elapsedTime = 1.0f;
  BoidVecNs::addNeighbour(side.get(), float4{1, 0, 0, 0}, float4{1, 0, 0, 0});
  side->execute(0, 1);
  expectNear(side->separationSum, float4{-w, 0, 0, 0});
}

TEST(BoidTest, FlockCases) {
  struct Case {
    const char* name;
    float4 neighbour, previous;
    bool withNeighbour;
    float4 target, group;
    float4 want;
  };
  const float h = std::sqrt(0.5f);
  const Case cases[] = {
      {"no neighbours", {}, {}, false, {0, 0, 10, 0}, {}, {0, 0, 1, 0}},
      {"separation", {1, 0, 0, 0}, {1, 0, 0, 0}, true, {0, 0, 10, 0}, {}, {-h, 0, h, 0}},
      {"cohesion", {5, 0, 0, 0}, {5, 0, 0, 0}, true, {0, 0, 10, 0}, {}, {h, 0, h, 0}},
      {"alignment", {3, 0, 0, 0}, {3, 0, -1, 0}, true, {0, 0, 10, 0}, {}, {0, 0, 1, 0}},
      {"out of range", {13, 0, 0, 0}, {13, 0, 0, 0}, true, {0, 0, 10, 0}, {}, {0, 0, 1, 0}},
      {"inside arrival: group movement", {}, {}, false, {0, 0, 1, 0}, {2, 0, 0, 0}, {1, 0, 0, 0}},
      {"outside arrival: trail point", {}, {}, false, {0, 0, 5, 0}, {2, 0, 0, 0}, {0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = follower(CUpdateBoidVec::kModeFlock);
    e->targetPoint = c.target;
    e->groupMovement = c.group;
    if (c.withNeighbour)
      BoidVecNs::addNeighbour(e.get(), c.neighbour, c.previous);
    e->execute(0, 1);
    EXPECT_EQ(e->resultFlag, 1);
    expectNear(e->resultDirection, c.want);
  }
}

TEST(BoidTest, FlockAtTheTrailPointBlendsTowardForward) {
  auto e = follower(CUpdateBoidVec::kModeFlock);
  e->targetPoint = float4{};
  e->elapsedTime = 2.0f;  // k = 0.4
  e->resultDirection = float4{1, 0, 0, 0};
  e->execute(0, 1);
  expectNear(e->previousResult, float4{1, 0, 0, 0});
  expectNear(e->resultDirection, float4{0.6f, 0, 0.4f, 0});
}

TEST(BoidTest, ModeNoneAndTheNeighbourLimit) {
  auto e = follower(CUpdateBoidVec::kModeNone);
  e->resultFlag = 1;
  e->execute(0, 1);
  EXPECT_EQ(e->resultFlag, 0);
  EXPECT_EQ(e->resultDirection, float4{});
  for (int32_t i = 0; i < CUpdateBoidVec::kNeighbourMax; ++i)
    ASSERT_TRUE(BoidVecNs::addNeighbour(e.get(), float4{float(i), 0, 0, 0}, float4{}));
  EXPECT_FALSE(BoidVecNs::addNeighbour(e.get(), float4{99, 0, 0, 0}, float4{}));
  EXPECT_EQ(e->neighbourCount, 30u);
  EXPECT_EQ(e->neighbours[29].position.x, 29.0f);
}

BoidFollowerInputs inputsAt(const float4& at) {
  BoidFollowerInputs in;
  in.mode = CUpdateBoidVec::kModeFollow;
  in.ownPosition = at;
  in.targetPoint = float4{at.x, at.y, at.z + 10.0f, 0};
  in.separationRadius = 2.0f;
  in.spareRadius = 9.0f;
  in.elapsedTime = 1.0f;
  return in;
}

void runPass(CUpdateBoidVecMng& m) {
  m.armPass();
  m.execute(nullptr, 0, 0);
}

TEST(BoidManagerTest, SlotsClaimRunAndRelease) {
  auto m = std::make_unique<CUpdateBoidVecMng>(nullptr);
  EXPECT_TRUE(m->mutexCreated());
  EXPECT_EQ(m->passState(), CUpdateBoidVecMng::kPassIdle);
  std::vector<int32_t> slots;
  for (int32_t i = 0; i < CUpdateBoidVecMng::kSlotCount; ++i)
    slots.push_back(claimBoidSlot(m.get()));
  EXPECT_EQ(slots.front(), 0);
  EXPECT_EQ(slots.back(), 99);
  // The 101st follower gets no slot, reads nothing and steers at its trail point.
  const int32_t none = claimBoidSlot(m.get());
  EXPECT_EQ(none, -1);
  EXPECT_EQ(getBoidEntry(m.get(), none), nullptr);
  EXPECT_FALSE(getBoidResult(m.get(), none));
  EXPECT_FALSE(requestBoidSteering(m.get(), none, inputsAt(float4{})));
  EXPECT_EQ(getBoidEntry(m.get(), 100), nullptr);

  // A request runs in the next pass; the entry carries the refill.
  ASSERT_TRUE(requestBoidSteering(m.get(), 3, inputsAt(float4{1, 0, 0, 0})));
  EXPECT_EQ(m->slot(3).runRequested.load(), 1);
  EXPECT_FALSE(requestBoidSteering(m.get(), 3, inputsAt(float4{})));  // still requested
  float4 dir{7, 7, 7, 0};
  EXPECT_FALSE(readBoidSteering(m.get(), 3, &dir));
  EXPECT_EQ(getBoidEntry(m.get(), 3)->rangeLimit, kBoidRangeLimit);
  EXPECT_EQ(getBoidEntry(m.get(), 3)->spareRadius, 9.0f);
  runPass(*m);
  EXPECT_EQ(m->passState(), CUpdateBoidVecMng::kPassIdle);
  EXPECT_EQ(m->slot(3).runRequested.load(), 0);
  EXPECT_TRUE(getBoidResult(m.get(), 3));
  ASSERT_TRUE(readBoidSteering(m.get(), 3, &dir));
  expectNear(dir, float4{0, 0, 1, 0});
  expectNear(boidSteerPoint(float4{1, 0, 0, 0}, dir), float4{1, 0, 3, 0});

  // A release beside a run frees the slot without running it.
  ASSERT_TRUE(requestBoidSteering(m.get(), 5, inputsAt(float4{})));
  int32_t five = 5;
  releaseBoidSlot(m.get(), &five);
  EXPECT_EQ(five, -1);
  runPass(*m);
  EXPECT_EQ(m->slot(5).inUse.load(), 0);
  EXPECT_EQ(m->slot(5).entry.resultFlag, 0);
  EXPECT_EQ(m->slot(5).entry.mode, CUpdateBoidVec::kModeNone);
  EXPECT_EQ(claimBoidSlot(m.get()), 5);  // free again

  // A pass that was not armed does nothing.
  ASSERT_TRUE(requestBoidSteering(m.get(), 7, inputsAt(float4{})));
  m->execute(nullptr, 0, 0);
  EXPECT_EQ(m->slot(7).runRequested.load(), 1);
  EXPECT_FALSE(getBoidResult(m.get(), 7));
}

TEST(BoidManagerTest, AQueuedEntryIsNeitherRefilledNorRead) {
  auto m = std::make_unique<CUpdateBoidVecMng>(nullptr);
  const int32_t s = claimBoidSlot(m.get());
  ASSERT_TRUE(requestBoidSteering(m.get(), s, inputsAt(float4{})));
  runPass(*m);
  BoidVecNs::CUpdateBoidVec* e = getBoidEntry(m.get(), s);
  e->done.store(false);  // as while queued in the worker pool
  float4 dir{7, 7, 7, 0};
  EXPECT_FALSE(readBoidSteering(m.get(), s, &dir));
  EXPECT_EQ(dir, (float4{7, 7, 7, 0}));
  EXPECT_FALSE(requestBoidSteering(m.get(), s, inputsAt(float4{5, 0, 0, 0})));
  EXPECT_EQ(e->ownPosition, float4{});
  e->done.store(true);
  EXPECT_TRUE(readBoidSteering(m.get(), s, &dir));
  EXPECT_TRUE(requestBoidSteering(m.get(), s, inputsAt(float4{5, 0, 0, 0})));
}

// Followers refill and read on this thread while the passes run on another
// and the entry jobs on the worker pool; nothing waits for the jobs until the
// end. Every direction read is a finished one.
TEST(BoidManagerTest, FollowersAndWorkersShareTheEntries) {
  Utility::Core::WorkerThreadPool pool(256);
  ASSERT_TRUE(pool.create("BoidTestWorker", 0));
  {
    auto m = std::make_unique<CUpdateBoidVecMng>(&pool);
    constexpr int32_t kFollowers = 24;
    int32_t slots[kFollowers];
    float4 positions[kFollowers];
    float4 directions[kFollowers];
    for (int32_t i = 0; i < kFollowers; ++i) {
      slots[i] = claimBoidSlot(m.get());
      positions[i] = float4{static_cast<float>(i % 6), 0, static_cast<float>(i / 6), 0};
      directions[i] = float4{0, 0, 1, 0};
    }
    int32_t reads = 0, skips = 0;
    for (int32_t frame = 0; frame < 200; ++frame) {
      for (int32_t i = 0; i < kFollowers; ++i) {
        float4 dir;
        if (readBoidSteering(m.get(), slots[i], &dir)) {
          directions[i] = dir;
          ++reads;
        }
        BoidFollowerInputs in = inputsAt(positions[i]);
        in.mode = static_cast<uint8_t>(i & 1);
        in.cohesionRadius = 3.0f;
        in.arrivalRadius = 1.0f;
        CUpdateBoidVec::Neighbour mates[kFollowers];
        int32_t n = 0;
        for (int32_t j = 0; j < kFollowers; ++j)
          if (j != i)
            mates[n++] = CUpdateBoidVec::Neighbour{positions[j], positions[j]};
        in.neighbours = mates;
        in.neighbourCount = n;
        if (!requestBoidSteering(m.get(), slots[i], in))
          ++skips;
      }
      for (int32_t i = 0; i < kFollowers; ++i)
        positions[i] = boidSteerPoint(positions[i], float4{directions[i].x * 0.02f, 0, directions[i].z * 0.02f, 0});
      std::thread pass([&] { runPass(*m); });
      pass.join();
    }
    pool.waitBatch();
    EXPECT_GT(reads, 0);
    (void)skips;
    for (int32_t i = 0; i < kFollowers; ++i) {
      EXPECT_TRUE(std::isfinite(directions[i].x) && std::isfinite(directions[i].z));
      EXPECT_EQ(directions[i].y, 0.0f);
    }
    for (int32_t& s : slots)
      releaseBoidSlot(m.get(), &s);
    runPass(*m);
    for (int32_t i = 0; i < CUpdateBoidVecMng::kSlotCount; ++i)
      EXPECT_EQ(m->slot(i).inUse.load(), 0);
  }
  pool.destroy();
}

}  // namespace
