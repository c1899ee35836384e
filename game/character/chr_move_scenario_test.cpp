#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/character/chr_move_target.h"
#include "game/character/testsupport/chr_move_scenario.h"
#include "game/data/testsupport/recording_pool.h"
#include "system/math/vec_math.h"

namespace {

using Role = ChrMoveScenario::Role;

constexpr int32_t kChars = 16;
constexpr int32_t kFrames = 900;

// What one run leaves: every character's position after every frame, the
// push-outs, and the characters' last state.
struct ScenarioRun {
  struct Sample {
    float x, y, z, yaw;
    bool operator==(const Sample&) const = default;
  };
  struct Final {
    float4 position;
    uint8_t pathKind;
    int32_t crowdStage;
  };
  std::vector<Sample> tracks;  // frame-major
  std::vector<ChrMoveScenario::Push> pushes;
  std::vector<Final> last;
  int32_t chars = 0;

  const Sample& at(int32_t frame, int32_t chr) const {
    return tracks[static_cast<size_t>(frame * chars + chr)];
  }
};

ScenarioRun runScenario(int32_t chars, int32_t frames, RecordingPool::Mode mode) {
  RecordingPool pool(mode, 2);
  EXPECT_TRUE(pool.initialized());
  ScenarioRun run;
  run.chars = chars;
  ChrMoveScenario s(chars);
  for (int32_t f = 0; f < frames; ++f) {
    pool.clear();
    s.step(&pool);
    for (int32_t i = 0; i < s.count(); ++i) {
      const CChrBase& c = s.chr(i);
      run.tracks.push_back({c.position.x, c.position.y, c.position.z, c.yaw});
    }
    run.pushes.insert(run.pushes.end(), s.pushes().begin(), s.pushes().end());
  }
  for (int32_t i = 0; i < s.count(); ++i)
    run.last.push_back({s.chr(i).position, s.chr(i).chrMoveTarget.kind, s.crowdStage(i)});
  return run;
}

float distanceXZ(float ax, float az, float bx, float bz) { return std::hypot(ax - bx, az - bz); }

// One run of the whole scenario with the jobs inline, shared by the tests.
class ChrMoveScenarioTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { s_run = new ScenarioRun(runScenario(kChars, kFrames, RecordingPool::Mode::Inline)); }
  static void TearDownTestSuite() {
    delete s_run;
    s_run = nullptr;
  }
  static const ScenarioRun& run() { return *s_run; }

private:
  static ScenarioRun* s_run;
};
ScenarioRun* ChrMoveScenarioTest::s_run = nullptr;

TEST(ChrMoveScenarioWarps, EveryCharacterLandsOnItsWarpPointInTheFirstFrame) {
  for (const int32_t chars : {1, 4, 5, ChrMoveScenario::kMaxChars}) {
    SCOPED_TRACE(chars);
    RecordingPool pool;
    ChrMoveScenario s(chars);
    ASSERT_EQ(s.count(), chars);
    for (int32_t i = 0; i < chars; ++i)
      ASSERT_NE(s.chr(i).position, ChrMoveScenario::warpPoint(i)) << i;
    s.step(&pool);
    EXPECT_EQ(s.frame(), 1);
    for (int32_t i = 0; i < chars; ++i) {
      SCOPED_TRACE(i);
      const CChrBase& c = s.chr(i);
      EXPECT_EQ(c.position, ChrMoveScenario::warpPoint(i));
      EXPECT_EQ(c.resolvedPosition, c.position);
      EXPECT_EQ(c.warpPending, 0);
    }
    // The warp points are apart: nobody is pushed when they land.
    EXPECT_TRUE(s.pushes().empty());
  }
}

TEST_F(ChrMoveScenarioTest, TheWalkerReachesItsPointAndStandsThere) {
  const int32_t walker = static_cast<int32_t>(Role::Walker);
  ASSERT_EQ(ChrMoveScenario::roleOf(walker), Role::Walker);
  const float4 goal = ChrMoveScenario::walkerGoal();
  const ScenarioRun::Sample& end = run().at(kFrames - 1, walker);
  EXPECT_NEAR(distanceXZ(end.x, end.z, goal.x, goal.z), 0.0f, 1e-3f);
  EXPECT_EQ(end.y, goal.y);
  EXPECT_EQ(run().last[walker].pathKind, CChrMoveTarget::kKindNone);
  // It stood still for the last second, facing along its walk (+x).
  for (int32_t f = kFrames - 60; f < kFrames; ++f)
    EXPECT_EQ(run().at(f, walker), end) << f;
  EXPECT_NEAR(end.yaw, 1.5707964f, 1e-3f);
}

TEST_F(ChrMoveScenarioTest, TheFollowerEndsNearTheLeaderThatWalkedItsLoop) {
  const int32_t leader = static_cast<int32_t>(Role::Leader), follower = static_cast<int32_t>(Role::Follower);
  const ScenarioRun::Sample& l = run().at(kFrames - 1, leader);
  const ScenarioRun::Sample& f = run().at(kFrames - 1, follower);
  // The chase stops at the follow distance and starts again 2 away; the
  // leader gains at most a few steps meanwhile.
  EXPECT_LE(distanceXZ(l.x, l.z, f.x, f.z), 2.0f + 4.0f * ChrMoveScenario::kLeaderSpeed);
  EXPECT_GE(distanceXZ(l.x, l.z, f.x, f.z), 1.0f);
  // It turned to face the leader.
  const float toLeader = std::atan2(l.x - f.x, l.z - f.z);
  EXPECT_NEAR(wrapAnglePi(f.yaw - toLeader), 0.0f, 0.1f);
  // Both really walked: the leader's path is many times the follow distance.
  float walked = 0.0f;
  for (int32_t fr = 1; fr < kFrames; ++fr) {
    const ScenarioRun::Sample &a = run().at(fr - 1, leader), &b = run().at(fr, leader);
    walked += distanceXZ(a.x, a.z, b.x, b.z);
  }
  EXPECT_GT(walked, 30.0f);
}

TEST_F(ChrMoveScenarioTest, TheCrowdPassesTheGapToItsSpots) {
  for (int32_t i = 0; i < kChars; ++i) {
    if (ChrMoveScenario::roleOf(i) != Role::Crowd)
      continue;
    SCOPED_TRACE(i);
    const float4 spot = ChrMoveScenario::crowdSpot(i, kChars);
    const float4& p = run().last[static_cast<size_t>(i)].position;
    EXPECT_EQ(run().last[static_cast<size_t>(i)].crowdStage, 3);
    EXPECT_LE(distanceXZ(p.x, p.z, spot.x, spot.z), 0.05f);
    EXPECT_GT(p.z, ChrMoveScenario::kWallZ1);
    // It started south of the walls.
    EXPECT_LT(run().at(0, i).z, ChrMoveScenario::kWallZ0);
  }
}

TEST_F(ChrMoveScenarioTest, PushOutKeepsBodiesApartAndNobodyEntersAWall) {
  // The crowd does push (else the checks below prove nothing).
  ASSERT_FALSE(run().pushes.empty());
  for (const ChrMoveScenario::Push& p : run().pushes) {
    EXPECT_NE(p.pushed, p.pusher);
    EXPECT_GE(p.pusher, 0);
  }
  float4 walls[3][2];
  ChrMoveScenario::wallBox(0, &walls[0][0], &walls[0][1]);
  ChrMoveScenario::wallBox(1, &walls[1][0], &walls[1][1]);
  walls[2][0] = float4{PhysicsFixture::kWallX0, 0.0f, -PhysicsFixture::kExtent, 0.0f};
  walls[2][1] = float4{PhysicsFixture::kWallX1, PhysicsFixture::kWallTop, PhysicsFixture::kExtent, 0.0f};
  float closest = 1.0e9f;
  for (int32_t f = 0; f < kFrames; ++f) {
    for (int32_t i = 0; i < kChars; ++i) {
      const ScenarioRun::Sample& a = run().at(f, i);
      for (const auto& w : walls)
        ASSERT_FALSE(a.x > w[0].x && a.x < w[1].x && a.z > w[0].z && a.z < w[1].z)
            << "character " << i << " inside a wall at frame " << f;
      for (int32_t j = i + 1; j < kChars; ++j)
        closest = std::fmin(closest, distanceXZ(a.x, a.z, run().at(f, j).x, run().at(f, j).z));
    }
  }
  // Bodies of radius 0.5 overlap a little at most while pushing, never pass through each other.
  EXPECT_GE(closest, 0.9f);
  // At the end nobody stands inside another's body.
  for (int32_t i = 0; i < kChars; ++i)
    for (int32_t j = i + 1; j < kChars; ++j) {
      const float4 &a = run().last[static_cast<size_t>(i)].position, &b = run().last[static_cast<size_t>(j)].position;
      EXPECT_GE(distanceXZ(a.x, a.z, b.x, b.z), 2.0f * CChrBase::kHumanBodyRadius - 1e-3f) << i << " " << j;
    }
}

TEST_F(ChrMoveScenarioTest, RunsOnWorkersGiveTheSameTracks) {
  // Every job writes only its own character and reads what no job of its
  // phase writes: the order the jobs run in changes nothing.
  const ScenarioRun workers = runScenario(kChars, kFrames, RecordingPool::Mode::Workers);
  ASSERT_EQ(workers.tracks.size(), run().tracks.size());
  for (size_t k = 0; k < workers.tracks.size(); ++k)
    ASSERT_EQ(workers.tracks[k], run().tracks[k]) << "frame " << k / kChars << " character " << k % kChars;
  ASSERT_EQ(workers.pushes.size(), run().pushes.size());
  for (size_t k = 0; k < workers.pushes.size(); ++k) {
    EXPECT_EQ(workers.pushes[k].frame, run().pushes[k].frame);
    EXPECT_EQ(workers.pushes[k].pushed, run().pushes[k].pushed);
    EXPECT_EQ(workers.pushes[k].pusher, run().pushes[k].pusher);
  }
}

}  // namespace
