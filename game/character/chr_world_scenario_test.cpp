#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/character/testsupport/chr_world_scenario.h"
#include "game/data/testsupport/recording_pool.h"
#include "game/map/physics_test_world.h"

namespace {

using F = PhysicsFixture;
using Role = ChrWorldScenario::Role;
using Scene = ChrWorldScenario::Scene;

constexpr int32_t kFrames = 900;

// What one run leaves: every character's committed state after every frame
// and the battle records' opponents at the end.
struct WorldRun {
  struct Sample {
    float4 position;
    uint8_t airborne, swimming, swimMode;
    float takeOffHeight, holdTimer;
  };
  std::vector<Sample> tracks;  // frame-major
  std::vector<int32_t> pushFrames;  // per character: frames it was pushed out
  std::vector<uint16_t> opponents;
  int32_t chars = 0;

  const Sample& at(int32_t frame, int32_t chr) const { return tracks[static_cast<size_t>(frame * chars + chr)]; }
  const Sample& last(int32_t chr) const { return at(static_cast<int32_t>(tracks.size()) / chars - 1, chr); }
};

WorldRun runWorld(Scene scene, int32_t frames, RecordingPool::Mode mode) {
  RecordingPool pool(mode, 3);
  EXPECT_TRUE(pool.initialized());
  WorldRun run;
  ChrWorldScenario s(scene);
  run.chars = s.count();
  run.pushFrames.assign(static_cast<size_t>(s.count()), 0);
  for (int32_t f = 0; f < frames; ++f) {
    pool.clear();
    s.step(&pool);
    for (int32_t i = 0; i < s.count(); ++i) {
      const CChrBase& c = s.chr(i);
      run.tracks.push_back({c.position, c.airborne, c.swimming, c.swimMode, c.takeOffHeight, c.collisionHoldTimer});
    }
    for (const ChrWorldScenario::Push& p : s.pushes())
      ++run.pushFrames[static_cast<size_t>(p.pushed)];
  }
  run.opponents = s.battleOpponents();
  return run;
}

// One inline run of each scene, shared by the tests.
class ChrWorldScenarioTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    s_steps = new WorldRun(runWorld(Scene::Steps, kFrames, RecordingPool::Mode::Inline));
    s_crowd = new WorldRun(runWorld(Scene::Crowd, kFrames, RecordingPool::Mode::Inline));
  }
  static void TearDownTestSuite() {
    delete s_steps;
    delete s_crowd;
    s_steps = s_crowd = nullptr;
  }
  static const WorldRun& steps() { return *s_steps; }
  static const WorldRun& crowd() { return *s_crowd; }

private:
  static WorldRun* s_steps;
  static WorldRun* s_crowd;
};
WorldRun* ChrWorldScenarioTest::s_steps = nullptr;
WorldRun* ChrWorldScenarioTest::s_crowd = nullptr;

TEST_F(ChrWorldScenarioTest, DroppedCharactersLandOnTheGround) {
  // Before anyone walks, every character fell and stands on the ground at its start.
  const int32_t landed = ChrWorldScenario::kWalkFrame - 1;
  for (int32_t i = 0; i < steps().chars; ++i) {
    SCOPED_TRACE(i);
    const float4 start = ChrWorldScenario::startPoint(i);
    EXPECT_NE(0, steps().at(0, i).airborne);
    const WorldRun::Sample& s = steps().at(landed, i);
    EXPECT_EQ(0, s.airborne);
    EXPECT_FLOAT_EQ(start.x, s.position.x);
    EXPECT_FLOAT_EQ(start.z, s.position.z);
    EXPECT_NEAR(0.0f, s.position.y, 1e-4f);
  }
}

TEST_F(ChrWorldScenarioTest, EachRoleEndsWhereTheGroundTakesIt) {
  struct Case {
    Role role;
    float x, y;        // where it ends
    bool xExact;       // it reached its goal (else: short of x)
    uint8_t swimming;
    float fall;        // the last landing's fall distance (negative: not checked)
  };
  const float swimDepth = F::kWaterHeight - CChrBase::kWaterSink;
  const Case cases[] = {
      {Role::StepWalker, 3.0f, F::kStepTop, true, 0, -1.0f},
      // The 60 degree slope refuses it: it ends back on the ground before it.
      {Role::SlopeWalker, F::kSlopeX0, 0.0f, false, 0, -1.0f},
      {Role::PitFaller, 14.0f, -F::kPitDepth, true, 0, F::kPitDepth},
      {Role::Swimmer, -18.0f, swimDepth, true, 1, -1.0f},
  };
  for (int32_t i = 0; i < steps().chars; ++i) {
    const Case& c = cases[i % 4];
    SCOPED_TRACE(ChrWorldScenario::roleName(c.role));
    SCOPED_TRACE(i);
    ASSERT_EQ(c.role, ChrWorldScenario::roleOf(i));
    const WorldRun::Sample& s = steps().last(i);
    EXPECT_EQ(0, s.airborne);
    if (c.xExact) {
      EXPECT_NEAR(c.x, s.position.x, 1e-3f);
    } else {
      EXPECT_LT(s.position.x, c.x);
    }
    EXPECT_NEAR(c.y, s.position.y, 1e-4f);
    EXPECT_EQ(c.swimming, s.swimming);
    if (c.fall >= 0.0f) {
      EXPECT_NEAR(c.fall, s.takeOffHeight, 1e-3f);
    }
  }
}

TEST_F(ChrWorldScenarioTest, TheSlopeWalkerFallsBackAndTheStepWalkerNeverFalls) {
  for (int32_t i = 0; i < steps().chars; ++i) {
    SCOPED_TRACE(i);
    bool airborneAfterLanding = false;
    for (int32_t f = ChrWorldScenario::kWalkFrame; f < kFrames; ++f)
      airborneAfterLanding |= steps().at(f, i).airborne != 0;
    switch (ChrWorldScenario::roleOf(i)) {
    case Role::StepWalker: EXPECT_FALSE(airborneAfterLanding); break;
    case Role::SlopeWalker: EXPECT_TRUE(airborneAfterLanding); break;
    case Role::PitFaller: EXPECT_TRUE(airborneAfterLanding); break;
    default: break;
    }
  }
}

TEST_F(ChrWorldScenarioTest, TheCrowdPushesAndThePlayerKeepsARecordPerHighRankEnemy) {
  const int32_t player = ChrWorldScenario::kDropChars;
  int32_t pushes = 0;
  for (int32_t i = player; i < crowd().chars; ++i)
    pushes += crowd().pushFrames[static_cast<size_t>(i)];
  EXPECT_GT(pushes, 0);
  // No two of them end inside each other.
  for (int32_t a = player; a < crowd().chars; ++a)
    for (int32_t b = a + 1; b < crowd().chars; ++b) {
      const float4 pa = crowd().last(a).position, pb = crowd().last(b).position;
      EXPECT_GT(std::hypot(pa.x - pb.x, pa.z - pb.z), 0.5f) << a << " " << b;
    }
  // Both high-rank enemies qualified in the same frame: a record each, and
  // no in-battle record (no ordinary opponent).
  EXPECT_EQ((std::vector<uint16_t>{0x41, 0x42}), crowd().opponents);
  // The dropped characters do as in the steps scene.
  for (int32_t i = 0; i < ChrWorldScenario::kDropChars; ++i)
    EXPECT_EQ(0, std::memcmp(&steps().last(i).position, &crowd().last(i).position, sizeof(float4))) << i;
}

TEST(ChrWorldScenarioRuns, WorkersAndInlineJobsGiveTheSameRun) {
  for (const Scene scene : {Scene::Steps, Scene::Crowd}) {
    SCOPED_TRACE(scene == Scene::Steps ? "steps" : "crowd");
    const WorldRun a = runWorld(scene, 400, RecordingPool::Mode::Inline);
    const WorldRun b = runWorld(scene, 400, RecordingPool::Mode::Workers);
    ASSERT_EQ(a.tracks.size(), b.tracks.size());
    for (size_t k = 0; k < a.tracks.size(); ++k) {
      const WorldRun::Sample& x = a.tracks[k];
      const WorldRun::Sample& y = b.tracks[k];
      ASSERT_EQ(0, std::memcmp(&x.position, &y.position, sizeof(float4))) << "sample " << k;
      ASSERT_EQ(x.airborne, y.airborne) << "sample " << k;
      ASSERT_EQ(x.swimming, y.swimming) << "sample " << k;
      ASSERT_EQ(x.holdTimer, y.holdTimer) << "sample " << k;
    }
    EXPECT_EQ(a.pushFrames, b.pushFrames);
    EXPECT_EQ(a.opponents, b.opponents);
  }
}

// ---- The town

using Town = ChrTownScenario;

// What a town run leaves: the sounds and effects that started, per frame
// and character where that matters, and the player's arrow over time.
struct TownRun {
  std::vector<Town::Started> sounds, effects;
  std::vector<int32_t> arrowDrawn;  // per frame
  std::vector<float> companionDistance;  // per frame
  int32_t voices = 0, placements = 0;
  // Townsperson 1's event slot 0 per frame: active, chapter and number.
  struct EventSlot {
    uint8_t armed, active;
    int8_t chapter;
    int16_t number;
  };
  std::vector<EventSlot> eventSlot;
  uint8_t arrowShown = 0;
};

TownRun runTown(int32_t frames, RecordingPool::Mode mode) {
  RecordingPool pool(mode, 3);
  EXPECT_TRUE(pool.initialized());
  TownRun run;
  Town town;
  for (int32_t f = 0; f < frames; ++f) {
    pool.clear();
    town.step(&pool);
    run.sounds.insert(run.sounds.end(), town.sounds().begin(), town.sounds().end());
    run.effects.insert(run.effects.end(), town.effects().begin(), town.effects().end());
    const CChrBase& p = town.chr(Town::kPlayer);
    const CChrBase& c = town.chr(Town::kCompanion);
    run.arrowDrawn.push_back(p.arrowSlotDrawn);
    const float dx = c.position.x - p.position.x, dz = c.position.z - p.position.z;
    run.companionDistance.push_back(std::sqrt(dx * dx + dz * dz));
    const CChrBase& asker = town.chr(1);
    run.eventSlot.push_back({asker.eventSlotArmed[0], asker.eventSlotActive[0], asker.eventSlotChapter[0],
                             asker.eventSlotNumber[0]});
  }
  run.voices = town.voicesPlayed();
  run.placements = town.placements();
  run.arrowShown = town.chr(Town::kPlayer).arrowSlots[0].shownOnce;
  return run;
}

class ChrTownScenarioTest : public ::testing::Test {
protected:
  static constexpr int32_t kTownFrames = 720;
  static void SetUpTestSuite() { s_run = new TownRun(runTown(kTownFrames, RecordingPool::Mode::Inline)); }
  static void TearDownTestSuite() {
    delete s_run;
    s_run = nullptr;
  }
  static TownRun* s_run;
};
TownRun* ChrTownScenarioTest::s_run = nullptr;

TEST_F(ChrTownScenarioTest, TownspeopleStepOnTheStoneAndRippleTheWater) {
  const TownRun& run = *s_run;
  int32_t stoneSteps = 0, waterSteps = 0;
  for (const Town::Started& s : run.sounds) {
    if (s.id < Town::kFootstepSoundBase || s.id > Town::kFootstepSoundBase + 2)
      continue;
    (s.position.x < Town::kPoolX0 ? stoneSteps : waterSteps) += 1;
  }
  EXPECT_GT(stoneSteps, 0) << "footsteps on the stone";
  EXPECT_GT(waterSteps, 0) << "footsteps in the pool";
  int32_t footprints = 0, waterEffects = 0;
  for (const Town::Started& e : run.effects) {
    if (e.id == Town::kFootprintEffect)
      ++footprints;
    // Ripples 5070, rings 5075 + variant, wakes 5095 + variant: at the
    // water line of the pool, where the waders are.
    if (e.id >= 5070 && e.id < 5100) {
      ++waterEffects;
      EXPECT_GE(e.position.x, Town::kPoolX0 - 0.5f) << e.id;
      EXPECT_NEAR(e.position.y, Town::kPoolDepth, 0.05f) << e.id;
    }
  }
  EXPECT_GT(footprints, 0);
  EXPECT_GT(waterEffects, 0) << "ripples or rings where they wade";
}

TEST_F(ChrTownScenarioTest, VoicesEventsAndTheGuideArrow) {
  const TownRun& run = *s_run;
  // A voice every 240 frames from the start frame (240, 480) at chance 100.
  EXPECT_EQ(run.voices, 2);
  int32_t voiceSounds = 0;
  for (const Town::Started& s : run.sounds)
    voiceSounds += s.id >= Town::kVoiceSound && s.id < Town::kVoiceSound + Town::kTownsfolk ? 1 : 0;
  EXPECT_EQ(voiceSounds, 2);
  // The arrow: nothing before the lock, slot 0 from the frame after it.
  for (int32_t f = 0; f < Town::kLockFrame; ++f)
    ASSERT_EQ(run.arrowDrawn[static_cast<size_t>(f)], -1) << f;
  for (int32_t f = Town::kLockFrame; f < kTownFrames; ++f)
    ASSERT_EQ(run.arrowDrawn[static_cast<size_t>(f)], 0) << f;
  EXPECT_EQ(run.arrowShown, 1);
  // The event asked for is active in its slot from the pass of its frame
  // while it runs, and the slot is free again at the pass after its end.
  // (Frame f's state is sample f - 0: the step of frame f ran then.)
  for (int32_t f = 0; f < kTownFrames; ++f) {
    const TownRun::EventSlot& e = run.eventSlot[static_cast<size_t>(f)];
    const bool runs = f >= Town::kEventFrame && f < Town::kEventEndFrame;
    ASSERT_EQ(e.active, runs ? 1 : 0) << f;
    ASSERT_EQ(e.armed, 0) << f;
    ASSERT_EQ(e.chapter, runs ? Town::kEventChapter : -1) << f;
    ASSERT_EQ(e.number, runs ? Town::kEventNumber : -1) << f;
  }
}

TEST_F(ChrTownScenarioTest, TheCompanionFollowsAndPlacesItselfBesideThePlayer) {
  const TownRun& run = *s_run;
  EXPECT_EQ(run.placements, (kTownFrames - 1) / Town::kPlaceFrames);
  EXPECT_GT(run.companionDistance.front(), 5.0f);
  EXPECT_LT(run.companionDistance.back(), 3.0f);
}

TEST(ChrTownScenario, ARecreatedTownspersonTakesTheOldOnesStateOver) {
  RecordingPool pool(RecordingPool::Mode::Inline, 3);
  ASSERT_TRUE(pool.initialized());
  Town town;
  for (int32_t f = 0; f < 200; ++f) {
    pool.clear();
    town.step(&pool);
  }
  CTestChr& old = town.chr(2);
  old.setHp(61);
  const float4 at = old.position;
  const float yaw = old.yaw;
  const uint32_t key = old.getKey();
  const int32_t before = town.world().manager().count();
  CTestChr& c = town.recreate(2);
  EXPECT_NE(&c, &old);
  EXPECT_EQ(&town.chr(2), &c);
  EXPECT_EQ(c.getKey(), key);
  EXPECT_EQ(c.getHp(), 61);
  EXPECT_EQ(c.position.x, at.x);
  EXPECT_EQ(c.position.z, at.z);
  EXPECT_EQ(c.yaw, yaw);
  EXPECT_EQ(town.world().manager().count(), before);
  // It walks on where the old one walked.
  for (int32_t f = 0; f < 120; ++f) {
    pool.clear();
    town.step(&pool);
  }
  const float dx = c.position.x - at.x, dz = c.position.z - at.z;
  EXPECT_GT(dx * dx + dz * dz, 0.25f);
}

} // namespace
