#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "game/battle/battle_clock.h"
#include "game/battle/blt_services.h"
#include "game/character/chr_static.h"
#include "game/character/chr_manager.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/testsupport/recording_pool.h"
#include "game/map/map_env_data.h"
#include "game/map/physics_test_world.h"

namespace {

using F = PhysicsFixture;
constexpr float kSlopeH = F::kSlopeRise;  // slope height per unit of x
constexpr int32_t kChrFilter = 4;         // a character of the party's side

float g_frameStep = 1.0f;
float frameStepSource() { return g_frameStep; }

// Characters on the shared test world, one map-collision frame at a time.
class Ground : public ::testing::Test {
protected:
  void SetUp() override {
    fixture = buildPhysicsFixture(world);
    previous = installPhysicsWorld(&world);
    g_frameStep = 1.0f;
    setBattleClock(&frameStepSource, nullptr);
  }
  void TearDown() override {
    setBattleClock(nullptr, nullptr);
    installPhysicsWorld(previous);
  }

  CTestChr& make(float x, float y, float z, bool player = false) {
    m_cells.push_back(std::make_unique<CChrBase*>(nullptr));
    auto chr = std::make_unique<CTestChr>(m_cells.back().get(), static_cast<uint32_t>(100 + m_chrs.size()) << 16);
    chr->withHp(100, 100);
    chr->humanModel = true;
    chr->collisionFlags = CChrBase::kCollisionFlagGround;
    chr->stepUpHeight = 0.6f;
    chr->stepAngleDeg = 45.0f;
    chr->slideAngleDeg = 40.0f;
    chr->position = chr->movedPosition = chr->resolvedPosition = float4{x, y, z, 0.0f};
    chr->groundHeight = y;
    if (player)
      chr->controller = &m_player;
    m_chrs.push_back(std::move(chr));
    return *m_chrs.back();
  }

  // One frame: the move step's proposal moves by (dx, dz); phase 3 runs and
  // its result becomes the position.
  static void frame(CTestChr& chr, float dx = 0.0f, float dz = 0.0f) {
    chr.movedPosition = float4{chr.position.x + dx, chr.position.y, chr.position.z + dz, chr.position.w};
    chr.CChrBase::updateMapCollision();
    chr.position = chr.resolvedPosition;
  }

  int32_t groundRays() const {
    int32_t n = 0;
    for (const PhysicsTestWorld::Query& q : world.queries)
      n += !q.sphere && q.filter == kChrFilter ? 1 : 0;
    return n;
  }

  CChrStatic table;
  PhysicsTestWorld world;
  PhysicsFixture fixture;
  PhysicsWorld* previous = nullptr;
  CTestController m_player{CChrControllerBase::kKindPlayer};
  std::vector<std::unique_ptr<CChrBase*>> m_cells;
  std::vector<std::unique_ptr<CTestChr>> m_chrs;
};

TEST_F(Ground, StepProbesFollowTheFrameStep) {
  struct Case {
    float step;
    int32_t rays;  // under the proposal, under the position, then one per probe
  };
  const Case cases[] = {{1.0f, 2}, {1.99f, 2}, {2.0f, 3}, {4.0f, 4}, {5.0f, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    g_frameStep = c.step;
    CTestChr& chr = make(0.0f, 0.0f, 0.0f, true);
    chr.movedPosition = float4{0.3f, 0.0f, 0.0f, 0.0f};
    // A proposal a little above the ground: the rays run (diff is not 0).
    chr.movedPosition.y = 0.1f;
    world.queries.clear();
    chr.CChrBase::updateMapCollision();
    EXPECT_EQ(c.rays, groundRays());
    EXPECT_FLOAT_EQ(0.0f, chr.resolvedPosition.y);
  }
}

TEST_F(Ground, StepsDropsAndSlopesUnderAPlayer) {
  struct Case {
    const char* name;
    float x, y;     // where it stands
    float dx;       // this frame's move
    bool falls;
    float y1;       // the height after the frame (when it does not fall)
    float grace;
  };
  const Case cases[] = {
      {"flat ground", 0.0f, 0.0f, 0.3f, false, 0.0f, 0.0f},
      {"up the 0.5 step", 1.8f, 0.0f, 0.4f, false, F::kStepTop, 0.0f},
      {"down the 0.5 step", 3.8f, F::kStepTop, 0.4f, false, 0.0f, 0.0f},
      {"into the pit", 11.8f, 0.0f, 0.5f, true, 0.0f, 0.0f},
      {"standing 3.5 above the ground", 0.0f, 3.5f, 0.0f, true, 0.0f, 0.0f},
      {"standing 2.9 above the ground", 0.0f, 2.9f, 0.0f, false, 0.0f, 0.0f},
      {"onto the steep slope: grace armed", 5.9f, 0.0f, 0.3f, false, 0.2f * kSlopeH, 15.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTestChr& chr = make(c.x, c.y, 0.0f, true);
    frame(chr, c.dx);
    EXPECT_EQ(c.falls, chr.airborne != 0);
    if (!c.falls) {
      EXPECT_NEAR(c.y1, chr.position.y, 1e-4f);
    } else {
      EXPECT_EQ(1, chr.tookOffDownward);
    }
    EXPECT_FLOAT_EQ(c.grace, chr.fallGraceTimer);
  }
}

TEST_F(Ground, AWarpFitsToTheGround) {
  struct Case {
    const char* name;
    float x, z;
    uint8_t flags;
    int32_t options;
    float4 expected;
  };
  const float4 reference{0.0f, 0.0f, 0.0f, 0.0f};
  const Case cases[] = {
      {"onto the step", 3.0f, 0.0f, 0, 0, float4{3.0f, F::kStepTop, 0.0f, 0.0f}},
      {"a rise past the limit goes back to the reference", 8.0f, 0.0f, 1, 0, float4{0.0f, 0.1f, 0.0f, 0.0f}},
      {"a rise within the limit stays", 3.0f, 0.0f, 1, 0, float4{3.0f, F::kStepTop, 0.0f, 0.0f}},
      {"a drop past the limit goes back", 14.0f, 0.0f, 2, 0, float4{0.0f, 0.1f, 0.0f, 0.0f}},
      {"option 1 keeps only the way check", 8.0f, 0.0f, 1, 1, float4{8.0f, kSlopeH, 0.0f, 0.0f}},
      {"the way through the wall is refused", -8.0f, 0.0f, 4, 0, float4{0.0f, 0.05f, 0.0f, 0.0f}},
      {"an open way stays", 1.0f, 1.0f, 4, 0, float4{1.0f, 0.0f, 1.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTestChr& chr = make(0.0f, 0.0f, 0.0f);
    // The move step puts the character at the warp's point, high above the
    // ground; the fit brings it down.
    chr.requestWarpGrounded(float4{c.x, 3.0f, c.z, 0.0f}, c.flags, 0.0f, 1.0f, reference, c.options, 1);
    chr.warpPending = 1;
    chr.movedPosition = float4{c.x, 3.0f, c.z, 0.0f};
    chr.CChrBase::updateMapCollision();
    EXPECT_NEAR(c.expected.x, chr.position.x, 1e-4f);
    EXPECT_NEAR(c.expected.y, chr.position.y, 1e-4f);
    EXPECT_NEAR(c.expected.z, chr.position.z, 1e-4f);
  }
}

TEST_F(Ground, OthersThanPlayersTakeTheGroundHeight) {
  // No probes: the proposal takes the ground under it, even a pit's floor.
  CTestChr& chr = make(11.8f, 0.0f, 0.0f);
  frame(chr, 0.5f);
  EXPECT_EQ(0, chr.airborne);
  EXPECT_FLOAT_EQ(-F::kPitDepth, chr.position.y);
  EXPECT_EQ(1, chr.groundHitKind);
}

TEST_F(Ground, ASteepClimbGivesFifteenFramesBeforeTheFall) {
  struct Case {
    const char* name;
    bool slideLandedNear;
    int32_t fallsAtFrame;  // 0: never within 40 frames
  };
  const Case cases[] = {{"plain", false, 16}, {"a slide landing holds the grace", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTestChr& chr = make(6.0f, 0.0f, 0.0f, true);
    int32_t fellAt = 0;
    for (int32_t f = 1; f <= 40 && fellAt == 0; ++f) {
      if (c.slideLandedNear) {
        chr.slideLanded = 1;
        chr.slideLandingHeight = chr.position.y;
      }
      frame(chr, 0.01f);
      if (chr.airborne != 0)
        fellAt = f;
    }
    EXPECT_EQ(c.fallsAtFrame, fellAt);
  }
}

TEST_F(Ground, LandingOnASteepSlopeSlides) {
  struct Case {
    const char* name;
    float above;        // height above the slope before the frame
    float slideTime;
    bool slides;
    uint8_t slideLanded;
  };
  const Case cases[] = {
      {"first frames slide", 0.02f, 0.0f, true, 0},
      {"60 frames: still slides", 0.02f, 60.0f, true, 0},
      {"past 60 frames and dropping more than 0.05", 0.1f, 61.0f, true, 0},
      {"past 60 frames onto a spot within 0.05", 0.02f, 61.0f, false, 1},
      {"600 frames end the slide", 0.1f, 600.0f, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float x = 6.5f;
    CTestChr& chr = make(x, 0.5f * kSlopeH + c.above, 0.0f);
    chr.airborne = 1;
    chr.verticalSpeed = -0.2f;
    chr.slideTime = c.slideTime;
    frame(chr);
    EXPECT_NEAR(0.5f * kSlopeH, chr.position.y, 1e-4f);
    EXPECT_EQ(c.slides, chr.airborne != 0);
    EXPECT_EQ(c.slides ? 0 : 1, chr.landedThisFrame);
    EXPECT_EQ(c.slideLanded, chr.slideLanded);
    if (c.slides) {
      EXPECT_FLOAT_EQ(c.slideTime + 1.0f, chr.slideTime);
      // Down the slope (toward -x) by (1 - normal y) x 0.5 = 0.25.
      EXPECT_EQ(1, chr.moving);
      EXPECT_NEAR(x - 0.25f, chr.moveDestination.x, 1e-4f);
    } else {
      EXPECT_FLOAT_EQ(0.0f, chr.slideTime);
    }
  }
  // A gentle landing ends the fall at once.
  CTestChr& flat = make(0.0f, 0.05f, 0.0f);
  flat.airborne = 1;
  flat.verticalSpeed = -0.1f;
  frame(flat);
  EXPECT_EQ(0, flat.airborne);
  EXPECT_EQ(1, flat.landedThisFrame);
  EXPECT_FLOAT_EQ(0.0f, flat.position.y);
}

TEST_F(Ground, GravityAndItsScale) {
  struct Case {
    const char* name;
    float scale;
    float speedAfter;  // verticalSpeed after one frame from 0
    float speed2, y2;  // after a second frame from height 5
  };
  const float a = CChrBase::kGravityBase;
  const Case cases[] = {
      {"unscaled", 0.0f, -a, -2.0f * a, 5.0f - a},
      {"normal", 1.0f, -a, -2.0f * a, 5.0f - a},
      {"doubled", 2.0f, -2.0f * a, -4.0f * a, 5.0f - 2.0f * a},
      {"no gravity", -1.0f, 0.0f, 0.0f, 5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTestChr& chr = make(0.0f, 5.0f, 0.0f);
    chr.airborne = 1;
    chr.gravityScale = c.scale;
    frame(chr);
    EXPECT_FLOAT_EQ(c.speedAfter, chr.verticalSpeed);
    EXPECT_FLOAT_EQ(5.0f, chr.position.y);
    frame(chr);
    EXPECT_FLOAT_EQ(c.speed2, chr.verticalSpeed);
    EXPECT_FLOAT_EQ(c.y2, chr.position.y);
  }
}

TEST_F(Ground, AFallEndsOnTheGroundWithItsDistance) {
  CTestChr& chr = make(0.0f, 0.0f, 0.0f);
  chr.startFall(1);
  chr.position.y = chr.resolvedPosition.y = 1.0f;
  chr.verticalSpeed = -0.3f;
  for (int32_t f = 0; f < 10 && chr.airborne != 0; ++f)
    frame(chr);
  EXPECT_EQ(0, chr.airborne);
  EXPECT_FLOAT_EQ(0.0f, chr.position.y);
  EXPECT_FLOAT_EQ(0.0f, chr.takeOffHeight);  // took off at 0, landed at 0

  // Off the pit's rim: the fall starts where the ground was and ends 4 below.
  CTestChr& walker = make(11.8f, 0.0f, 0.0f, true);
  frame(walker, 0.5f);
  ASSERT_EQ(1, walker.airborne);
  EXPECT_FLOAT_EQ(0.0f, walker.takeOffHeight);
  for (int32_t f = 0; f < 200 && walker.airborne != 0; ++f)
    frame(walker);
  EXPECT_EQ(0, walker.airborne);
  EXPECT_FLOAT_EQ(-F::kPitDepth, walker.position.y);
  EXPECT_FLOAT_EQ(F::kPitDepth, walker.takeOffHeight);
}

TEST_F(Ground, EnteringTheWaterBobs) {
  struct Case {
    const char* name;
    bool falling;
    float speed;
    float amplitude;
    uint8_t landed;
  };
  const auto fromFall = [](float v) {
    v = std::fmax(-0.2f, std::fmin(0.0f, v));
    return (0.2f - (v / 0.2f) * 0.8f) * CChrBase::kWaterSink * 0.5f;
  };
  const float a = CChrBase::kGravityBase;
  const Case cases[] = {
      {"from the ground", false, 0.0f, 0.1343f, 0},
      {"falling at 0.2", true, -0.2f, 0.6715f, 1},
      {"falling faster", true, -0.5f, 0.6715f, 1},
      {"falling slowly", true, -0.1f, fromFall(-0.1f - a), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTestChr& chr = make(-15.0f, c.falling ? 0.05f : 0.0f, 0.0f);
    chr.airborne = c.falling ? 1 : 0;
    chr.verticalSpeed = c.speed;
    frame(chr);
    EXPECT_EQ(1, chr.inWater);
    EXPECT_FLOAT_EQ(F::kWaterHeight, chr.waterHeight);
    EXPECT_EQ(1, chr.swimming);
    EXPECT_EQ(0, chr.airborne);
    EXPECT_NEAR(c.amplitude, chr.swimBobAmplitude, 1e-5f);
    EXPECT_EQ(c.landed, chr.landedThisFrame);
    EXPECT_NEAR(F::kWaterHeight - CChrBase::kWaterSink, chr.position.y, 1e-5f);
  }
}

TEST_F(Ground, TheSettlingBobSinksThenRisesToRest) {
  CTestChr& chr = make(-15.0f, 0.0f, 0.0f);
  frame(chr);
  ASSERT_EQ(1, chr.swimMode);
  float deepest = 0.0f;
  int32_t frames = 1;
  for (; frames < 200 && chr.swimMode == 1; ++frames) {
    frame(chr);
    deepest = std::fmin(deepest, chr.swimDepth);
  }
  EXPECT_EQ(0, chr.swimMode);
  EXPECT_FLOAT_EQ(0.0f, chr.swimDepth);
  EXPECT_FLOAT_EQ(0.0f, chr.swimBobSpeed);
  EXPECT_LT(deepest, -0.05f);
  EXPECT_LT(frames, 200);
}

TEST_F(Ground, MembersAndSwitchedOffCharactersSkipTheGroundStep) {
  CTestChr& owner = make(0.0f, 0.0f, 0.0f);
  CTestChr& member = make(1.0f, 3.0f, 0.0f);
  member.ownerHandle = owner.handle();
  member.memberLink.localOffset = float4{1.0f, 3.0f, 0.0f, 1.0f};  // it follows to where it stands
  ASSERT_EQ(&owner, member.ownerHandle.get());
  CTestChr& off = make(2.0f, 3.0f, 0.0f);
  off.collisionFlags = 0;
  CTestChr& far = make(3.0f, 3.0f, 0.0f);
  far.detailLevelFlags = CChrBase::kDetailFlagNoGround;
  for (CTestChr* c : {&member, &off, &far}) {
    world.queries.clear();
    c->fallGraceTimer = 3.0f;
    frame(*c, 0.1f);
    EXPECT_FLOAT_EQ(3.0f, c->position.y);
    EXPECT_EQ(0, c->groundHitKind);
    EXPECT_EQ(0, groundRays());
    EXPECT_EQ(0, c->airborne);
  }
  EXPECT_FLOAT_EQ(3.0f, member.fallGraceTimer);  // nothing at all runs for a member
  EXPECT_FLOAT_EQ(0.0f, off.fallGraceTimer);
}

TEST_F(Ground, WallBumpForPlayers) {
  CBltRecorder recorder;
  CBltServicesScope scope(&recorder);
  struct Case {
    const char* name;
    float x, z, dx;
    bool player;
    float cooldown;
    bool bumps;
  };
  const Case cases[] = {
      {"into the wall of kind 11", -4.6f, 0.0f, -0.05f, true, 0.0f, true},
      {"into the wall of kind 12", -7.6f, 15.0f, -0.05f, true, 0.0f, true},
      {"not a player", -4.6f, 0.0f, -0.05f, false, 0.0f, false},
      {"cooling down", -4.6f, 0.0f, -0.05f, true, 5.0f, false},
      {"open ground", 0.0f, 0.0f, -0.05f, true, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.effects.clear();
    CTestChr& chr = make(c.x, 0.0f, c.z, c.player);
    chr.physicsObjectId = physicsAddCapsule(float4{c.x, 1.0f, c.z, 0.0f}, 0.3f, 1.0f, kChrFilter);
    chr.wallBumpCooldown = c.cooldown;
    frame(chr, c.dx);
    ASSERT_EQ(c.bumps ? 1u : 0u, recorder.effects.size());
    if (c.bumps) {
      EXPECT_EQ(CChrBase::kWallBumpEffect, recorder.effects[0].effectId);
      EXPECT_FLOAT_EQ(CChrBase::kWallBumpFrames, chr.wallBumpCooldown);
    }
    // The body follows the step.
    EXPECT_NEAR(c.x + c.dx, world.findCapsule(chr.physicsObjectId)->centre.x, 1e-5f);
    physicsRemoveObject(chr.physicsObjectId);
  }
}

TEST_F(Ground, ALongMoveOfTheBodyStopsAtTheWall) {
  CTestChr& chr = make(-3.0f, 0.0f, 0.0f);
  chr.physicsObjectId = physicsAddCapsule(float4{-3.0f, 1.0f, 0.0f, 0.0f}, 0.3f, 1.0f, kChrFilter);
  frame(chr, -3.0f);  // through the wall at x -5
  const float r = chr.getCollisionRadius();
  // The sphere of half the radius touches the wall's face 2 along the way;
  // the move keeps 0.45 r short of that.
  const float stop = -5.0f + 0.45f * r;
  EXPECT_NEAR(stop, world.findCapsule(chr.physicsObjectId)->centre.x, 1e-4f);
  EXPECT_FLOAT_EQ(-6.0f, chr.position.x);  // the working position is the step's
}

TEST_F(Ground, SurfaceMaterialsAndFootsteps) {
  const MAP_ENV_MATERIAL materials[3] = {{{10, 11, 12}, 1}, {{20, 21, 22}, 2}, {{30, 31, 32}, 3}};
  MAP_ENV_DATA env;
  env.map = 7;
  env.materials = materials;
  env.materialCount = 3;
  env.defaultMaterial = 0;
  env.waterOffset = 100;
  installMapEnvData(&env, 1);
  setCurrentMapEnv(7, 0, 0);
  PhysicsTestWorld::Surface stone;
  stone.material = 1;
  world.addBox(float4{-20, 0, -20.5f, 0}, float4{20, 0.01f, -20.0f, 0}, stone);
  struct Case {
    const char* name;
    float x, y, z;
    int32_t material;
    uint16_t first;
    uint8_t flag;
  };
  const Case cases[] = {
      {"plain ground, material 0", 0.0f, 0.0f, 0.0f, 0, 10, 1},
      {"stone", 0.0f, 0.01f, -20.2f, 1, 20, 2},
      {"deep water: the next material with the water offset", -15.0f, 0.0f, 0.0f, 1, 120, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTestChr& chr = make(c.x, c.y, c.z);
    chr.probeSurface(chr.position, false);
    EXPECT_EQ(c.material, chr.groundMaterial);
    EXPECT_EQ(c.first, chr.groundSoundIds.ids[0]);
    EXPECT_EQ(c.flag, chr.groundSoundIds.flag);
  }
  installMapEnvData(nullptr, 0);
  setCurrentMapEnv(0, 0, 0);
}


// A crowd walking across the whole test world (the step, the slope, the
// pit, the walls), half of it player-driven: the phase jobs run in parallel
// and give exactly what the same bodies give one after another.
class CrowdWalker final : public CChrBase {
public:
  void updateMove() override {
    movedPosition = float4{position.x + stride.x, position.y, position.z + stride.z, position.w};
    rebuildCollisionShapes();
  }
  void updateChrCollision() override { position = resolvedPosition; }
  float4 stride{};
};

struct Crowd {
  static constexpr int32_t kChrs = 64;
  CChrManagerCm manager;
  CTestController player{CChrControllerBase::kKindPlayer};
  std::vector<std::unique_ptr<CChrBase*>> cells;
  std::vector<std::unique_ptr<CrowdWalker>> walkers;

  Crowd() {
    for (int32_t i = 0; i < kChrs; ++i) {
      auto w = std::make_unique<CrowdWalker>();
      cells.push_back(std::make_unique<CChrBase*>(w.get()));
      w->holderCell = cells.back().get();
      w->setKeyDefault(CChrKey::make(0, 0, static_cast<uint16_t>(i + 1)).value);
      w->mainStatus.forceStatus(0, 0, *w);
      w->param.param.hp = 100;
      w->humanModel = true;
      w->collisionFlags = CChrBase::kCollisionFlagPush | CChrBase::kCollisionFlagGround;
      w->stepUpHeight = 0.6f;
      w->stepAngleDeg = 45.0f;
      w->slideAngleDeg = 40.0f;
      if (i % 2 == 0)
        w->controller = &player;
      // Rows along z; the even rows walk east from the wall, the odd ones
      // west from the far ground, so they cross in the middle.
      const float z = -18.0f + static_cast<float>(i / 2) * 1.1f;
      const bool east = (i / 2) % 2 == 0;
      w->position = float4{east ? -4.5f + (i % 2) * 0.6f : 19.0f - (i % 2) * 0.6f, 0.0f, z, 0.0f};
      w->stride = float4{east ? 0.06f : -0.07f, 0.0f, (i % 3 == 0) ? 0.01f : 0.0f, 0.0f};
      w->movedPosition = w->resolvedPosition = w->position;
      w->physicsObjectId = physicsAddCapsule(float4{w->position.x, 1.0f, z, 0.0f}, 0.3f, 1.0f, kChrFilter);
      w->rebuildCollisionShapes();
      manager.insertChr(w.get());
      walkers.push_back(std::move(w));
    }
  }
  ~Crowd() {
    while (manager.count() > 0)
      manager.removeChr(manager.at(manager.count() - 1));
    for (auto& w : walkers) {
      physicsRemoveObject(w->physicsObjectId);
      w->controller = nullptr;
    }
  }
};

TEST_F(Ground, ACrowdCrossesTheWorldTheSameInParallelJobs) {
#if defined(RADAD_TSAN)
  constexpr int32_t kFrames = 3000;
#else
  constexpr int32_t kFrames = 400;
#endif
  world.logQueries = false;
  RecordingPool pool(RecordingPool::Mode::Workers, 3);
  ASSERT_TRUE(pool.initialized());
  Crowd parallel, serial;
  int32_t airborneFrames = 0, swimFrames = 0;
  for (int32_t f = 0; f < kFrames; ++f) {
    parallel.manager.startPhase2(&pool);
    parallel.manager.waitPhase2(&pool);
    parallel.manager.startPhase3(&pool);
    parallel.manager.waitPhase3(&pool);
    parallel.manager.startPhase4(&pool);
    parallel.manager.waitPhase4(true);
    parallel.manager.waitPhase4(false);

    for (auto& w : serial.walkers)
      w->updateMove();
    serial.manager.openPushBoard();
    for (auto& w : serial.walkers)
      w->updateMapCollision();
    serial.manager.closePushBoard();
    for (auto& w : serial.walkers)
      w->updateChrCollision();

    for (auto& w : parallel.walkers) {
      airborneFrames += w->airborne;
      swimFrames += w->swimming;
    }
  }
  for (int32_t i = 0; i < Crowd::kChrs; ++i) {
    SCOPED_TRACE(i);
    const CrowdWalker& a = *parallel.walkers[static_cast<size_t>(i)];
    const CrowdWalker& b = *serial.walkers[static_cast<size_t>(i)];
    EXPECT_EQ(0, std::memcmp(&a.position, &b.position, sizeof(float4)));
    EXPECT_EQ(a.airborne, b.airborne);
    EXPECT_EQ(a.swimming, b.swimming);
    EXPECT_TRUE(std::isfinite(a.position.y));
  }
  // Somebody fell (into the pit) on the way.
  EXPECT_GT(airborneFrames, 0);
  (void)swimFrames;
}

} // namespace
