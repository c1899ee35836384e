#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <cmath>
#include <memory>
#include <vector>

#include "game/battle/blt_services.h"
#include "game/battle/skill_data.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_move_target.h"
#include "game/character/chr_static.h"
#include "game/character/model/chr_model.h"
#include "game/character/testsupport/chr_model_fixture.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/testsupport/recording_pool.h"
#include "game/map/physics_objects.h"

namespace {

constexpr float kPi = 3.1415927f;

// A mover whose wall test and ladder hook the tests script.
class MoverChr final : public CChrBase {
public:
  int32_t testWall(const float4& point, float4* normal) const override {
    lastWallPoint = point;
    *normal = wallNormal;
    return wallAnswer;
  }
  void runLadderMoveHook() override { ++ladderHooks; }

  int32_t wallAnswer = 0;
  float4 wallNormal{};
  mutable float4 lastWallPoint{};
  int32_t ladderHooks = 0;
};

class StopCountingController final : public CChrControllerBase {
public:
  explicit StopCountingController(int32_t kind = kKindNpc) : CChrControllerBase(kind) {}
  void onMoveStopped() override { ++stops; }
  int32_t stops = 0;
};

// A small physics world: ground at height 0 where x < groundEndX, sphere
// casts blocked while `castsBlocked`, bodies recorded.
class GroundWorld final : public PhysicsWorld {
public:
  bool rayCast(const float4& from, const float4& to, int32_t, PhysicsHit* hit) override {
    ++rays;
    if (!(from.x < groundEndX) || !(from.y >= 0.0f && to.y <= 0.0f))
      return false;
    hit->point = float4{from.x, 0.0f, from.z, 0.0f};
    hit->normal = float4{0.0f, 1.0f, 0.0f, 0.0f};
    return true;
  }
  bool castSphere(float radius, const float4& from, const float4& to, int32_t, PhysicsHit*) override {
    casts.push_back({radius, from, to});
    return castsBlocked;
  }
  int32_t addCapsule(const float4&, float, float, int32_t) override { return 0; }
  int32_t addPhantomCylinder(const float4&, float, float, int32_t) override { return 1; }
  bool removeBody(int32_t) override { return true; }
  bool getBodyPosition(int32_t, float4* centre) override {
    *centre = bodyCentre;
    return true;
  }
  bool moveBody(int32_t id, const float4& centre) override {
    movedBody = id;
    bodyCentre = centre;
    return true;
  }
  bool stepBody(int32_t, float, const float4&, const float4&) override { return true; }

  struct Cast {
    float radius;
    float4 from, to;
  };
  float groundEndX = 1.0e9f;
  bool castsBlocked = false;
  std::vector<Cast> casts;
  int32_t rays = 0;
  int32_t movedBody = -1;
  float4 bodyCentre{};
};

// The bullets' sound recorder, keeping the volume as well.
class VolumeRecorder final : public CBltRecorder {
public:
  void playSe3d(int32_t id, const float4& position, float volume) override {
    CBltRecorder::playSe3d(id, position, volume);
    volumes.push_back(volume);
  }
  std::vector<float> volumes;
};

class ChrMoveTest : public ::testing::Test {
protected:
  void SetUp() override {
    resetChrGameView();
    chr = std::make_unique<MoverChr>();
    chr->mainStatus.forceStatus(0, 0, *chr);
  }
  void TearDown() override {
    chr.reset();
    resetChrGameView();
  }

  // A model with root motion in the current slot.
  CChrModel* giveModel(const float4& root = float4{}, bool human = true) {
    CChrModel* m = makeTestChrModel(skeleton, {{7, 40.0f, 10.0f, 1u}}, human);
    m->rootTranslation = root;
    chr->modelSet->models[0] = m;
    chr->modelSet->current = 0;
    return m;
  }
  // One move phase, then what the collision phases and the late update do
  // when nothing is in the way.
  void frame() {
    chr->updateMove();
    chr->resolvedPosition = chr->movedPosition;
    chr->commitPosition(false);
    chr->anglePending = 0;
  }
  void placeAt(const float4& p, float facing = 0.0f) {
    chr->position = chr->movedPosition = chr->resolvedPosition = chr->prevPosition = p;
    chr->yaw = chr->resolvedAngle = facing;
  }

  CChrStatic table;
  CTestSkeleton skeleton = oneJointSkeleton();
  std::unique_ptr<MoverChr> chr;
};

// ---- Warps --------------------------------------------------------------------------------

TEST_F(ChrMoveTest, WarpsLandAtTheNextUpdateAndANonFiniteWarpGoesToTheFallbackPoint) {
  struct Case {
    const char* name;
    float4 to;
    float4 expected;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {"plain", {3.0f, 1.0f, -2.0f, 0.0f}, {3.0f, 1.0f, -2.0f, 0.0f}},
      {"NaN x", {nan, 1.0f, 2.0f, 0.0f}, {20000.0f, 0.0f, 0.0f, 0.0f}},
      {"NaN z", {1.0f, 1.0f, nan, 0.0f}, {20000.0f, 0.0f, 0.0f, 0.0f}},
      // x + y + z overflows to inf - inf.
      {"infinities", {INFINITY, -INFINITY, 0.0f, 0.0f}, {20000.0f, 0.0f, 0.0f, 0.0f}},
      // One infinity (a received half of 0x7C00) goes there too.
      {"+inf y", {1.0f, INFINITY, 2.0f, 0.0f}, {20000.0f, 0.0f, 0.0f, 0.0f}},
      {"-inf x", {-INFINITY, 0.0f, 0.0f, 0.0f}, {20000.0f, 0.0f, 0.0f, 0.0f}},
      {"large but finite", {60000.0f, 60000.0f, 60000.0f, 0.0f}, {60000.0f, 60000.0f, 60000.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    placeAt(float4{});
    chr->modelResetRequest = 0;
    EXPECT_EQ(chr->requestWarp(c.to, false, 0), 0);
    EXPECT_EQ(chr->modelResetRequest, 1);
    EXPECT_EQ(chr->position, float4{});  // nothing moves before the update
    frame();
    EXPECT_EQ(chr->position, c.expected);
    chr->warpPending = 0;
  }
}

TEST_F(ChrMoveTest, AWarpInTheFrameOfAMoveIgnoresTheMoveAndTheRootMotion) {
  giveModel(float4{0.0f, 0.0f, 0.5f, 0.0f});
  placeAt(float4{});
  chr->setMoveDestination(float4{10.0f, 0.0f, 5.0f, 0.0f}, 1.0f, 0.0f, false, 0.0f, 0);
  chr->warpPosition = float4{5.0f, 0.0f, 5.0f, 0.0f};
  chr->warpPending = 1;
  frame();
  EXPECT_EQ(chr->position, (float4{5.0f, 0.0f, 5.0f, 0.0f}));
  EXPECT_EQ(chr->rootMotionMoved, 0);
  // The next frame without the warp moves by both again.
  chr->warpPending = 0;
  frame();
  EXPECT_NEAR(chr->position.x, 6.0f, 1e-5f);
  EXPECT_NEAR(chr->position.z, 5.5f, 1e-5f);
  EXPECT_EQ(chr->rootMotionMoved, 1);
}

TEST_F(ChrMoveTest, AStoppingWarpEndsEveryMoveAndTellsTheController) {
  StopCountingController controller;
  chr->controller = &controller;
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop);
    controller.stops = 0;
    chr->moving = 1;
    chr->directMove = 1;
    chr->timedMove.kind = 3;
    chr->chrMoveTarget.kind = CChrMoveTarget::kKindToPosition;
    chr->chrMoveTarget.keptBlock = float4{1.0f, 2.0f, 3.0f, 4.0f};
    chr->warpGroundFit.flags = 7;
    chr->requestWarp(float4{1.0f, 0.0f, 1.0f, 0.0f}, stop, 0);
    EXPECT_EQ(controller.stops, stop ? 1 : 0);
    EXPECT_EQ(chr->moving, stop ? 0 : 1);
    EXPECT_EQ(chr->directMove, 0);
    EXPECT_EQ(chr->timedMove.kind, 0);
    EXPECT_EQ(chr->chrMoveTarget.kind, 0);
    EXPECT_EQ(chr->chrMoveTarget.factor, 0.5f);
    EXPECT_EQ(chr->chrMoveTarget.keptBlock, (float4{1.0f, 2.0f, 3.0f, 4.0f}));
    EXPECT_EQ(chr->warpGroundFit.flags, 0);
  }
  chr->controller = nullptr;
}

TEST_F(ChrMoveTest, GroundedWarpsKeepWithinTheStepLimitOfTheReference) {
  struct Case {
    const char* name;
    float4 to;
    uint8_t flags;
    uint8_t keepHigh;
    int32_t options;
    bool castsBlocked;
    float4 expected;
  };
  const float4 ref{1.0f, 2.0f, 3.0f, 0.0f};
  const Case cases[] = {
      {"within the limit", {5.0f, 2.5f, 5.0f, 0.0f}, 3, 0, 0, false, {5.0f, 2.5f, 5.0f, 0.0f}},
      {"too high", {5.0f, 4.0f, 5.0f, 0.0f}, 1, 0, 0, false, {1.0f, 2.0f + 1.0f - 0.1f, 3.0f, 0.0f}},
      {"too high, kept high", {5.0f, 4.0f, 5.0f, 0.0f}, 1, 1, 0, false, {1.0f, 2.1f, 3.0f, 0.0f}},
      {"too high, rise not limited", {5.0f, 4.0f, 5.0f, 0.0f}, 2, 0, 0, false, {5.0f, 4.0f, 5.0f, 0.0f}},
      {"too low", {5.0f, 0.5f, 5.0f, 0.0f}, 2, 0, 0, false, {1.0f, 2.1f, 3.0f, 0.0f}},
      {"from the position", {5.0f, 0.5f, 5.0f, 0.0f}, 2, 0, 2, false, {-4.0f, 0.1f, 6.0f, 0.0f}},
      {"way free", {5.0f, 2.5f, 5.0f, 0.0f}, 4, 0, 0, false, {5.0f, 2.5f, 5.0f, 0.0f}},
      {"way blocked", {5.0f, 2.5f, 5.0f, 0.0f}, 4, 0, 0, true, {1.0f, 2.05f, 3.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GroundWorld world;
    world.castsBlocked = c.castsBlocked;
    PhysicsWorld* previous = installPhysicsWorld(&world);
    placeAt(float4{-4.0f, 0.0f, 6.0f, 0.0f});
    chr->requestWarpGrounded(c.to, c.flags, 2.0f, 1.0f, ref, c.options, c.keepHigh);
    installPhysicsWorld(previous);
    EXPECT_NEAR(chr->warpPosition.x, c.expected.x, 1e-6f);
    EXPECT_NEAR(chr->warpPosition.y, c.expected.y, 1e-6f);
    EXPECT_NEAR(chr->warpPosition.z, c.expected.z, 1e-6f);
    EXPECT_EQ(chr->warpGroundFit.flags, c.flags);
    if ((c.flags & 4) != 0) {
      // Three casts of radius 0.05 when the way is free (the first one stops a blocked way).
      ASSERT_EQ(world.casts.size(), c.castsBlocked ? 1u : 3u);
      EXPECT_EQ(world.casts[0].radius, 0.05f);
      EXPECT_NEAR(world.casts[0].from.y, ref.y + 0.15f, 1e-6f);
      EXPECT_NEAR(world.casts[0].to.y, ref.y + 0.65f, 1e-6f);
    } else {
      EXPECT_TRUE(world.casts.empty());
    }
  }
}

TEST_F(ChrMoveTest, ApplyWarpPlacesTheBodyTakesThePendingFacingAndResetsTheHeadings) {
  GroundWorld world;
  PhysicsWorld* previous = installPhysicsWorld(&world);
  placeAt(float4{});
  chr->physicsObjectId = 3;
  chr->physicsBodyOffset = 0.25f;
  chr->moveHeading = chr->smoothedHeading = 1.0f;
  chr->setDirection(0.5f);
  chr->requestWarpXyz(2.0f, 1.0f, -3.0f, true, 0);
  chr->applyWarp();
  installPhysicsWorld(previous);

  EXPECT_EQ(chr->warpPending, 0);
  EXPECT_EQ(chr->position, (float4{2.0f, 1.0f, -3.0f, 0.0f}));
  EXPECT_EQ(chr->prevPosition, float4{});
  EXPECT_EQ(chr->movedPosition, chr->position);
  EXPECT_EQ(chr->yaw, 0.5f);
  EXPECT_EQ(chr->anglePending, 0);
  EXPECT_EQ(chr->moveHeading, 0.5f);
  EXPECT_EQ(chr->smoothedHeading, 0.5f);
  // The body's centre: half the height, the radius and the body offset above the feet.
  EXPECT_EQ(world.movedBody, 3);
  EXPECT_NEAR(world.bodyCentre.y, 1.0f + chr->getCollisionHeight() * 0.5f + chr->getCollisionRadius() + 0.25f, 1e-6f);
  EXPECT_EQ(world.bodyCentre.x, 2.0f);

  // Nothing pending: nothing happens.
  chr->position.x = 9.0f;
  chr->applyWarp();
  EXPECT_EQ(chr->position.x, 9.0f);
}

// ---- Move requests ------------------------------------------------------------------------

TEST_F(ChrMoveTest, APathMoveWalksToItsPointAndEndsThere) {
  placeAt(float4{0.0f, 1.0f, 0.0f, 0.0f});
  EXPECT_EQ(chr->moveToPosition(float4{0.0f, 1.0f, 2.0f, 0.0f}, 0.25f, 0.0f, false, 0.0f, 0), 0);
  EXPECT_EQ(chr->chrMoveTarget.kind, CChrMoveTarget::kKindToPosition);
  EXPECT_EQ(chr->chrMoveTarget.variant, CChrMoveTarget::kVariantPosition);
  EXPECT_NEAR(chr->chrMoveTarget.totalDuration, 8.0f, 1e-6f);
  EXPECT_EQ(chr->chrMoveTarget.requestFlags, 1);
  EXPECT_EQ(chr->isMoveRequested(), true);
  int32_t frames = 0;
  while (chr->chrMoveTarget.kind != 0 && frames < 20) {
    frame();
    ++frames;
  }
  EXPECT_EQ(frames, 8);
  EXPECT_NEAR(chr->position.z, 2.0f, 1e-5f);
  EXPECT_EQ(chr->position.y, 1.0f);
  EXPECT_EQ(chr->chrMoveTarget.result, CChrMoveTarget::kResultArrived);
  frame();
  EXPECT_FALSE(chr->isMoveRequested());
}

TEST_F(ChrMoveTest, MoveRequestsUnderTheHaltingConditionStandStill) {
  placeAt(float4{});
  chr->setCondition(136);
  // A path of speed 0 that still reports the given speed.
  chr->moveToPosition(float4{0.0f, 0.0f, 5.0f, 0.0f}, 0.3f, 0.01f, false, 0.0f, 0);
  EXPECT_EQ(chr->chrMoveTarget.kind, CChrMoveTarget::kKindToPosition);
  EXPECT_EQ(chr->chrMoveTarget.speed, 0.0f);
  EXPECT_EQ(chr->chrMoveTarget.accel, 0.0f);
  EXPECT_EQ(chr->getMoveSpeed(), 0.3f);
  frame();
  EXPECT_EQ(chr->position, float4{});

  // Skill lines and chases do not start at all.
  chr->stopMove();
  CChrSkillMoveRequest line;
  line.destination = float4{0.0f, 0.0f, 3.0f, 0.0f};
  line.duration = 10.0f;
  chr->startSkillMove(line);
  EXPECT_EQ(chr->chrMoveTarget.kind, 0);
  CChrChaseRequest chase;
  chase.speed = 0.2f;
  chr->moveToCharacter(chase, nullptr);
  EXPECT_EQ(chr->chrMoveTarget.kind, 0);

  // Under event control the condition does not hold the character.
  chr->eventControlled = 1;
  chr->startSkillMove(line);
  EXPECT_EQ(chr->chrMoveTarget.kind, CChrMoveTarget::kKindToCharacter);
  EXPECT_EQ(chr->chrMoveTarget.variant, CChrMoveTarget::kVariantLine);
}

TEST_F(ChrMoveTest, SkillLinesStartAtThePositionAndLinkToSkillsThatAskForIt) {
  CSkillDataRegistry skills;
  SKILL_DATA linked{};
  const uint32_t flags = 1u << 23;
  std::memcpy(linked.bytes + 272, &flags, sizeof flags);
  skills.add(40, linked);
  skills.add(41, SKILL_DATA{});
  CSkillDataScope scope(&skills);
  struct Case {
    uint16_t skill;
    uint8_t linkedAfter;
  };
  const Case cases[] = {{0, 0}, {40, 1}, {41, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skill);
    placeAt(float4{1.0f, 0.0f, 1.0f, 0.0f});
    chr->skillAction.playing = c.skill != 0;
    chr->skillAction.skillId = c.skill;
    chr->steering = 1;
    CChrSkillMoveRequest request;
    request.destination = float4{1.0f, 0.0f, 4.0f, 0.0f};
    request.duration = 12.0f;
    request.flags = 0x40;
    request.flag = 3;
    chr->startSkillMove(request);
    EXPECT_EQ(chr->chrMoveTarget.start, chr->position);
    EXPECT_EQ(chr->chrMoveTarget.totalDuration, 12.0f);
    EXPECT_EQ(chr->chrMoveTarget.requestFlags, 0x41);
    EXPECT_EQ(chr->chrMoveTarget.skillFlags, 3);
    EXPECT_EQ(chr->chrMoveTarget.skillLinked, c.linkedAfter);
    EXPECT_EQ(chr->moving, 0);
    EXPECT_EQ(chr->steering, 0);
    EXPECT_TRUE(chr->isMoveRequested());
  }
}

TEST_F(ChrMoveTest, MoveToPositionDuringAPendingWarpOnlyStops) {
  StopCountingController controller;
  chr->controller = &controller;
  placeAt(float4{});
  chr->requestWarp(float4{1.0f, 0.0f, 0.0f, 0.0f}, false, 0);
  EXPECT_EQ(chr->moveToPosition(float4{0.0f, 0.0f, 5.0f, 0.0f}, 0.3f, 0.0f, true, 0.1f, 0), 0);
  EXPECT_EQ(controller.stops, 1);
  EXPECT_EQ(chr->chrMoveTarget.kind, 0);
  EXPECT_EQ(chr->turnRequested, 0);
  chr->controller = nullptr;
}

TEST_F(ChrMoveTest, PathBuildersReportNaNSpeeds) {
  placeAt(float4{});
  EXPECT_EQ(chr->moveToPosition(float4{0.0f, 0.0f, 5.0f, 0.0f}, std::nanf(""), 0.0f, false, 0.0f, 0),
            kPathSpeedsNaN);
  // A NaN speed never moves the character (no NaN position follows).
  frame();
  EXPECT_EQ(chr->position, float4{});
}

TEST_F(ChrMoveTest, DirectMovesCleanNaNInput) {
  placeAt(float4{});
  const float nan = std::nanf("");
  chr->setMoveDestination(float4{nan, 1.0f, nan, 0.0f}, nan, nan, true, 0.1f, 0);
  EXPECT_EQ(chr->moveDestination, (float4{0.0f, 1.0f, 0.0f, 0.0f}));
  EXPECT_EQ(chr->moveSpeed, 0.0f);
  EXPECT_EQ(chr->moveAccel, 0.0f);
  EXPECT_FALSE(std::isnan(chr->turnTargetAngle));
  EXPECT_EQ(chr->directMove, 1);
}

TEST_F(ChrMoveTest, SteeringWithTurnSpeedZeroTurnsAutomaticallyButSteersFourDegreesAStep) {
  placeAt(float4{});
  chr->steerToPosition(float4{5.0f, 0.0f, 0.0f, 0.0f}, 0.1f, 0.0f, 0.0f);
  EXPECT_EQ(chr->turnRequested, 1);
  EXPECT_EQ(chr->turnSpeed, 0.0f);
  EXPECT_EQ(chr->steerTurnSpeed, 0.06981317f);
  EXPECT_NEAR(chr->steerAngle, kPi / 2.0f, 1e-6f);
  EXPECT_EQ(chr->steering, 1);
  EXPECT_EQ(chr->directMove, 1);
  EXPECT_EQ(chr->chrMoveTarget.kind, 0);
}

TEST_F(ChrMoveTest, MovesTowardACharacterEndAtTheStopDistanceOrWithoutATarget) {
  CChrBase* cell = nullptr;
  auto owned = std::make_unique<CTestChr>(&cell, 0x00400001u);
  CTestChr& target = *owned;
  target.selfHandle = target.handle();
  struct Case {
    const char* name;
    float targetZ;
    bool withTarget;
    float stopDistance;
    uint8_t kind;
    uint16_t result;
  };
  const Case cases[] = {
      {"already within 32", 1.5f, true, 2.0f, 0, CChrMoveTarget::kResultArrived},
      {"exactly at the distance", 2.0f, true, 2.0f, 0, CChrMoveTarget::kResultArrived},
      {"no target 64", 1.5f, false, 2.0f, 0, CChrMoveTarget::kResultNoTarget},
      {"farther", 6.0f, true, 2.0f, CChrMoveTarget::kKindToCharacter, 0},
      {"no stop distance", 1.5f, true, 0.0f, CChrMoveTarget::kKindToCharacter, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    placeAt(float4{});
    target.position = float4{0.0f, 0.0f, c.targetZ, 0.0f};
    CChrChaseRequest request;
    request.speed = 0.5f;
    request.stopDistance = c.stopDistance;
    chr->moveToCharacter(request, c.withTarget ? &target : nullptr);
    EXPECT_EQ(chr->chrMoveTarget.kind, c.kind);
    EXPECT_EQ(chr->chrMoveTarget.result, c.result);
    EXPECT_EQ(chr->isMoveRequested(), true);
    chr->stopMove();
  }

  // A chase follows the target and stops at the distance.
  placeAt(float4{});
  target.position = float4{0.0f, 0.0f, 6.0f, 0.0f};
  CChrChaseRequest request;
  request.speed = 0.5f;
  request.stopDistance = 2.0f;
  chr->moveToCharacter(request, &target);
  for (int32_t i = 0; i < 20 && chr->chrMoveTarget.kind != 0; ++i)
    frame();
  EXPECT_EQ(chr->chrMoveTarget.result, CChrMoveTarget::kResultArrived);
  EXPECT_NEAR(chr->position.z, 4.0f, 1e-5f);

  // A chase whose target goes away ends with 64 when its flags ask for it.
  request.stopDistance = 0.0f;
  request.requestFlags = CChrMoveTarget::kFlagEndWithoutTarget;
  chr->moveToCharacter(request, &target);
  chr->chaseTargetHandle.clear();
  frame();
  EXPECT_EQ(chr->chrMoveTarget.kind, 0);
  EXPECT_EQ(chr->chrMoveTarget.result, CChrMoveTarget::kResultNoTarget);
}

TEST_F(ChrMoveTest, LeapsSetTheirCurveAndStretchTheMotionOverTheAirTime) {
  CChrModel* model = giveModel();
  ASSERT_TRUE(model->playMotion(7, 0, -1.0f, 0.0f, true));
  struct Case {
    const char* name;
    float height;
    int16_t riseFrames;
    float fallAccel;
    int32_t mode;
    float initialSpeed;
    int32_t loops;
    float rate;
  };
  // Motion 7: length 40, loop start 10.
  const float r = 10.0f + std::sqrt(2.0f / (9.8f / 3600.0f));
  const int32_t u = std::max(1, static_cast<int32_t>((r - 10.0f + 29.0f) / 30.0f));
  const Case cases[] = {
      {"no rise frames", 2.0f, 0, -9.8f, 2, 0.0f, 0, 1.0f},
      {"rising", 2.0f, 10, -9.8f, 1, (4.0f - (-9.8f / 3600.0f) * 100.0f) * 0.5f / 10.0f, u,
       static_cast<float>(static_cast<int32_t>(static_cast<float>(u) * 30.0f + 10.0f)) / r},
      // An air time of inf: the loop count converts as INT_MIN and becomes 1,
      // the rate 40 / inf = 0.
      {"no falling acceleration", 2.0f, 10, 0.0f, 1, (4.0f - (-9.8f / 3600.0f) * 100.0f) * 0.5f / 10.0f, 1, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    placeAt(float4{0.0f, 3.0f, 0.0f, 0.0f});
    chr->airborne = 0;
    chr->groundHeight = 2.5f;
    model->motionSpeed = 1.0f;
    model->motionLoopCount = 0;
    CChrBase::LeapRequest request;
    request.height = c.height;
    request.riseFrames = c.riseFrames;
    request.riseAccel = -9.8f;
    request.fallAccel = c.fallAccel;
    chr->startLeap(request, 0.0f, 0);
    EXPECT_EQ(chr->leap.mode, c.mode);
    EXPECT_EQ(chr->leapMode, c.mode);
    EXPECT_EQ(chr->leap.base, 3.0f);
    EXPECT_NEAR(chr->leap.initialSpeed, c.initialSpeed, 1e-6f);
    EXPECT_EQ(model->motionLoopCount, c.loops);
    EXPECT_NEAR(model->motionSpeed, c.rate, 1e-6f);
    EXPECT_EQ(chr->airborne, 1);
    EXPECT_EQ(chr->takeOffHeight, 2.5f);
    EXPECT_EQ(chr->chrMoveTarget.kind, 0);
  }
}

TEST_F(ChrMoveTest, ALeapWithAHorizontalSpeedRunsAStraightLineAlongTheYaw) {
  placeAt(float4{1.0f, 0.0f, 1.0f, 0.0f});
  CChrBase::LeapRequest request;
  request.height = 1.0f;
  request.riseFrames = 0;
  request.horizontalSpeed = 6.0f;
  // No motion: the line takes the rise frames' count or the given duration.
  chr->startLeap(request, kPi / 2.0f, 30);
  EXPECT_EQ(chr->chrMoveTarget.kind, CChrMoveTarget::kKindToCharacter);
  EXPECT_EQ(chr->chrMoveTarget.variant, CChrMoveTarget::kVariantLine);
  EXPECT_NEAR(chr->chrMoveTarget.destination.x, 1.0f + 3.0f, 1e-5f);
  EXPECT_NEAR(chr->chrMoveTarget.destination.z, 1.0f, 1e-5f);
  EXPECT_EQ(chr->chrMoveTarget.totalDuration, 30.0f);
  EXPECT_EQ(chr->chrMoveTarget.requestFlags & 1, 1);
  for (int32_t i = 0; i < 30; ++i)
    frame();
  EXPECT_NEAR(chr->position.x, 4.0f, 1e-4f);
  EXPECT_EQ(chr->chrMoveTarget.kind, 0);

  // A carried character does not leap.
  class CarriedChr final : public CChrBase {
  public:
    bool isCarried() const override { return true; }
  };
  auto carried = std::make_unique<CarriedChr>();
  carried->startLeap(request, 0.0f, 30);
  EXPECT_EQ(carried->leap.mode, 0);
  EXPECT_EQ(carried->chrMoveTarget.kind, 0);
}

// ---- The movement step --------------------------------------------------------------------

TEST_F(ChrMoveTest, DirectMovesIntegrateTheirSpeedAndEndAtArrivalOrStandstill) {
  struct Case {
    const char* name;
    float4 from, to;
    float speed, accel;
    bool halted;
    float distance;    // moved this frame
    float speedAfter;  // moveSpeed after the frame (0 when the move ended)
    bool ended;
  };
  const Case cases[] = {
      {"steady", {0, 0, 0, 0}, {0, 0, 10, 0}, 0.5f, 0.0f, false, 0.5f, 0.5f, false},
      {"accelerating", {0, 0, 0, 0}, {0, 0, 10, 0}, 0.5f, 0.25f, false, 0.75f, 0.75f, false},
      // The last step before a standstill: -(v / dv) v = 0.025.
      {"stopping", {0, 0, 0, 0}, {0, 0, 10, 0}, 0.05f, -0.1f, false, 0.025f, 0.0f, true},
      {"arrival keeps the height", {0, 1, 0, 0}, {0, 4, 0.3f, 0}, 0.5f, 0.0f, false, 0.3f, 0.0f, true},
      // Halted: no displacement, but the speed goes on integrating.
      {"halted", {0, 0, 0, 0}, {0, 0, 10, 0}, 0.5f, 0.25f, true, 0.0f, 0.75f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chr->setCondition(136, c.halted);
    placeAt(c.from);
    chr->setMoveDestination(c.to, c.speed, c.accel, false, 0.0f, 0);
    frame();
    EXPECT_NEAR(std::hypot(chr->position.x - c.from.x, chr->position.z - c.from.z), c.distance, 1e-6f);
    EXPECT_EQ(chr->position.y, c.from.y);
    EXPECT_NEAR(chr->moveSpeed, c.speedAfter, 1e-6f);
    EXPECT_EQ(chr->directMove, c.ended ? 0 : 1);
    EXPECT_EQ(chr->moving, c.ended ? 0 : 1);
    chr->stopMove();
  }
  chr->setCondition(136, false);
}

TEST_F(ChrMoveTest, AnOvershootingSteeredMoveSlowsToAHundredthAndTurnsUpToPi) {
  placeAt(float4{}, 0.0f);
  chr->steerToPosition(float4{0.0f, 0.0f, 0.1f, 0.0f}, 0.04f, 0.0f, 0.5f);
  // Passing the point makes the angle to it grow every step.
  chr->steerAngle = 0.0f;
  chr->position = float4{0.0f, 0.0f, 0.2f, 0.0f};
  float speed = 0.04f, turn = 0.5f;
  for (int32_t i = 0; i < 10; ++i) {
    chr->resolvedAngle = chr->yaw = 0.0f;
    chr->movedPosition = chr->position;
    chr->moving = 1;
    chr->directMove = 1;
    chr->steering = 1;
    chr->steerAngle = 0.0f;
    chr->updateMovementStep();
    if (speed > 0.01f)
      speed = std::fmax(speed * 0.75f, 0.01f);
    turn = std::fmin(turn * 1.25f, kPi);
    EXPECT_NEAR(chr->moveSpeed, speed, 1e-7f) << i;
    EXPECT_NEAR(chr->steerTurnSpeed, turn, 1e-6f) << i;
    EXPECT_EQ(chr->turnSpeed, chr->steerTurnSpeed);
  }
  EXPECT_EQ(chr->moveSpeed, 0.01f);
  EXPECT_EQ(chr->steerTurnSpeed, kPi);
}

TEST_F(ChrMoveTest, TheSmoothedHeadingFollowsTenPercentPerStep) {
  placeAt(float4{});
  chr->commitPosition(true);
  EXPECT_EQ(chr->smoothedHeading, 0.0f);
  // One step along +x: the heading turns 90 degrees at once, the smoothed one by 10 %.
  chr->resolvedPosition = float4{1.0f, 0.0f, 0.0f, 0.0f};
  chr->commitPosition(false);
  EXPECT_NEAR(chr->moveHeading, kPi / 2.0f, 1e-6f);
  for (int32_t i = 1; i < 7; ++i)
    chr->commitPosition(false);  // no displacement: the heading stays
  EXPECT_NEAR(chr->moveHeading - chr->smoothedHeading, kPi / 2.0f * std::pow(0.9f, 7.0f), 1e-4f);
  EXPECT_NEAR((chr->moveHeading - chr->smoothedHeading) * 180.0f / kPi, 43.0f, 0.1f);

  // The other side, across the -pi/pi wrap.
  chr->yaw = chr->resolvedAngle = 3.0f;
  chr->commitPosition(true);
  chr->resolvedPosition = float4{chr->position.x + std::sin(-3.0f), 0.0f, chr->position.z + std::cos(-3.0f), 0.0f};
  chr->commitPosition(false);
  const float gap = 2.0f * kPi - 6.0f;
  EXPECT_NEAR(chr->smoothedHeading, wrapAnglePi(3.0f + gap * 0.1f), 1e-4f);
}

TEST_F(ChrMoveTest, TheEdgeProbeCutsAStepAtTheFirstRayWithoutGround) {
  GroundWorld world;
  world.groundEndX = 0.98f;
  PhysicsWorld* previous = installPhysicsWorld(&world);
  struct Case {
    const char* name;
    float4 start, step;
    bool human;
    float kept;  // share of the step kept
  };
  const Case cases[] = {
      {"ground all along", {-5.0f, 0, 0, 0}, {0.5f, 0, 0, 0}, true, 1.0f},
      // Rays at 0.6 + 0.05 i: x = 0.6 .. 1.05; the first miss is i = 8.
      {"edge ahead", {0.0f, 0, 0, 0}, {0.6f, 0, 0, 0}, true, 0.8f},
      {"over the edge", {0.0f, 0, 0, 0}, {1.5f, 0, 0, 0}, true, 0.0f},
      // No probe length: all ten rays at the end of the step.
      {"creature without a probe", {0.0f, 0, 0, 0}, {0.9f, 0, 0, 0}, false, 1.0f},
      // A zero step probes along +z and keeps nothing either way.
      {"zero step", {0.0f, 0, 0, 0}, {0.0f, 0, 0, 0}, true, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chr->humanModel = c.human;
    float4 out{};
    EXPECT_EQ(chr->clampStepToGround(&out, c.start, c.step), &out);
    EXPECT_NEAR(out.x, c.step.x * c.kept, 1e-6f);
    EXPECT_EQ(out.z, 0.0f);
  }
  installPhysicsWorld(previous);
}

TEST_F(ChrMoveTest, RootMotionTurnsWithTheBodyScalesAndHonoursItsFlags) {
  struct Case {
    const char* name;
    float4 root;
    uint8_t flags;
    float bodyYaw, scale;
    float4 moved;
    uint8_t rootMoved;
    uint8_t airborne;
  };
  const Case cases[] = {
      {"forward", {0, 0, 1, 0}, 3, 0.0f, 1.0f, {0, 0, 1, 0}, 1, 0},
      {"turned a quarter", {0, 0, 1, 0}, 3, kPi / 2.0f, 2.0f, {2, 0, 0, 0}, 1, 0},
      {"horizontal off", {0, 0, 1, 0}, 2, 0.0f, 1.0f, {0, 0, 0, 0}, 0, 0},
      {"rising", {0, 0.5f, 0, 0}, 3, 0.0f, 1.0f, {0, 0.5f, 0, 0}, 1, 1},
      {"vertical off", {0, 0.5f, 1, 0}, 1, 0.0f, 1.0f, {0, 0, 1, 0}, 1, 0},
  };
  giveModel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    placeAt(float4{});
    chr->airborne = 0;
    chr->takeOffCount = 0;
    chr->getModel()->rootTranslation = c.root;
    chr->rootMotionFlags = c.flags;
    chr->bodyYaw = c.bodyYaw;
    chr->scale = c.scale;
    chr->updateMovementStep();
    EXPECT_NEAR(chr->movedPosition.x, c.moved.x, 1e-6f);
    EXPECT_NEAR(chr->movedPosition.y, c.moved.y, 1e-6f);
    EXPECT_NEAR(chr->movedPosition.z, c.moved.z, 1e-6f);
    EXPECT_EQ(chr->rootMotionMoved, c.rootMoved);
    EXPECT_EQ(chr->isRootMotionMoving(), c.rootMoved != 0);
    EXPECT_EQ(chr->airborne, c.airborne);
    EXPECT_EQ(chr->takeOffCount, c.airborne);
  }
  // Halted characters take no root motion.
  placeAt(float4{});
  chr->setCondition(136);
  chr->getModel()->rootTranslation = float4{0, 0, 1, 0};
  chr->updateMovementStep();
  EXPECT_EQ(chr->movedPosition, float4{});
  EXPECT_EQ(chr->rootMotionMoved, 0);
}

TEST_F(ChrMoveTest, ATurnWithPivotSwingsTheStepAboutThePivot) {
  placeAt(float4{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f);
  chr->pivotActive = 1;
  chr->pivotMode = 0;
  chr->pivotPoint = float4{1.0f, 0.0f, 0.0f, 0.0f};  // y holds the facing
  chr->resolvedAngle = kPi / 2.0f;
  chr->turnRequested = 1;
  chr->updateMovementStep();
  // (0,0) about (1,0) by a quarter turn: (1,0) + rotateY(pi/2)(-1,0) = (1, 1).
  EXPECT_NEAR(chr->movedPosition.x, 1.0f, 1e-6f);
  EXPECT_NEAR(chr->movedPosition.z, 1.0f, 1e-6f);
  EXPECT_NEAR(chr->pivotOffset.x, 1.0f, 1e-6f);
  EXPECT_NEAR(chr->pivotOffset.z, 1.0f, 1e-6f);
  EXPECT_EQ(chr->pivotActive, 1);  // the turn is still requested
  // No turn left: the pivot ends (mode 0).
  chr->turnRequested = 0;
  chr->resolvedAngle = chr->yaw;
  chr->updateMovementStep();
  EXPECT_EQ(chr->pivotActive, 0);
}

TEST_F(ChrMoveTest, TheWallTestRefusesAStepForCreaturesOnly) {
  StopCountingController npc(CChrControllerBase::kKindNpc);
  StopCountingController player(CChrControllerBase::kKindPlayer);
  struct Case {
    const char* name;
    CChrControllerBase* controller;
    bool human;
    int32_t answer;
    bool refused;
  };
  const Case cases[] = {
      {"creature at a wall", &npc, false, 1, true},
      {"creature, wall kind 2", &npc, false, 2, true},
      {"creature, free", &npc, false, 0, false},
      {"creature, unknown answer", &npc, false, 3, false},
      {"humanoid", &npc, true, 1, false},
      {"player", &player, false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    placeAt(float4{});
    chr->controller = c.controller;
    chr->humanModel = c.human;
    chr->wallAnswer = c.answer;
    chr->wallNormal = float4{-1.0f, 0.0f, 0.0f, 0.0f};
    chr->blocked = 0;
    chr->blockedTime = 0.0f;
    chr->setMoveDestination(float4{5.0f, 0.0f, 0.0f, 0.0f}, 0.5f, 0.0f, false, 0.0f, 0);
    chr->updateMovementStep();
    EXPECT_EQ(chr->movedPosition.x, c.refused ? 0.0f : 0.5f);
    EXPECT_EQ(chr->blocked, c.refused ? 1 : 0);
    EXPECT_EQ(chr->wallContact, c.refused ? 1 : 0);
    if (c.refused) {
      // The test point lies 0.1 beyond the step.
      EXPECT_NEAR(chr->blockedPosition.x, 0.6f, 1e-6f);
      EXPECT_EQ(chr->blockedNormal.x, -1.0f);
      EXPECT_EQ(chr->blockedTime, 1.0f);
      EXPECT_EQ(chr->blockedTimeLimit, 300.0f);
    }
    chr->stopMove();
  }
  chr->controller = nullptr;
}

TEST_F(ChrMoveTest, TheLadderTakesRequestedMovesWhileClimbing) {
  chr->ladderStatus.forceStatus(2, 0, *chr);
  chr->setMoveDestination(float4{0.0f, 0.0f, 5.0f, 0.0f}, 0.1f, 0.0f, false, 0.0f, 0);
  chr->updateMovementStep();
  EXPECT_EQ(chr->ladderHooks, 1);
  chr->stopMove();
  chr->updateMovementStep();
  EXPECT_EQ(chr->ladderHooks, 1);  // nothing requested
  // A timed move keeps the ladder out.
  chr->timedMove.kind = 1;
  chr->timedMove.duration = 10.0f;
  chr->updateMovementStep();
  EXPECT_EQ(chr->ladderHooks, 1);
}

TEST_F(ChrMoveTest, TimedMovesEaseBetweenTheirPoints) {
  placeAt(float4{});
  chr->timedMove.start = float4{0.0f, 0.0f, 0.0f, 0.0f};
  chr->timedMove.end = float4{4.0f, 2.0f, 0.0f, 0.0f};
  chr->timedMove.duration = 4.0f;
  chr->timedMove.kind = 1;
  for (int32_t i = 1; i <= 4; ++i) {
    frame();
    EXPECT_NEAR(chr->position.x, static_cast<float>(i), 1e-6f);
    EXPECT_NEAR(chr->position.y, 0.5f * static_cast<float>(i), 1e-6f);
  }
  EXPECT_EQ(chr->timedMove.kind, 0);
  frame();
  EXPECT_NEAR(chr->position.x, 4.0f, 1e-6f);
}

TEST_F(ChrMoveTest, TheMovingHoldFollowsRequestsAndTheMoveStatus) {
  placeAt(float4{});
  chr->movingHold = 0;
  chr->updateMovementStep();
  EXPECT_EQ(chr->movingHold, 0);
  chr->moveStatus.forceStatus(9, 0, *chr);
  chr->updateMovementStep();
  EXPECT_EQ(chr->movingHold, 1);
  chr->movingHold = 0;
  chr->moveStatus.forceStatus(1, 0, *chr);
  chr->setMoveDestination(float4{0.0f, 0.0f, 5.0f, 0.0f}, 0.1f, 0.0f, false, 0.0f, 0);
  chr->updateMovementStep();
  EXPECT_EQ(chr->movingHold, 1);
}

// ---- The move phase -----------------------------------------------------------------------

TEST_F(ChrMoveTest, ModelToggleRequestsSwitchOnceAndOthersWait) {
  VolumeRecorder sounds;
  CBltServicesScope scope(&sounds);
  CChrModel* model = giveModel();
  placeAt(float4{1.0f, 2.0f, 3.0f, 0.0f});
  struct Case {
    int8_t a, b;
    int8_t aAfter, bAfter;
    bool toggleA, toggleB;
    int32_t sounds;
  };
  const Case cases[] = {
      {0, 0, 0, 0, false, false, 0},
      {2, 2, 2, 2, false, false, 0},  // never cleared here
      {1, 1, 0, 0, true, true, 1},
      {-1, -1, 0, 0, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int32_t>(c.a));
    model->calls.clear();
    model->preMoveCount = 0;
    model->toggleA = model->toggleB = false;
    sounds.sounds.clear();
    sounds.volumes.clear();
    chr->modelToggleRequestA = c.a;
    chr->modelToggleRequestB = c.b;
    chr->updateMove();
    EXPECT_EQ(chr->modelToggleRequestA, c.aAfter);
    EXPECT_EQ(chr->modelToggleRequestB, c.bAfter);
    EXPECT_EQ(model->toggleA, c.toggleA);
    EXPECT_EQ(model->toggleB, c.toggleB);
    EXPECT_EQ(model->countCalls("toggleA"), c.a == 1 || c.a == -1 ? 1 : 0);
    EXPECT_EQ(model->countCalls("toggleB"), c.b == 1 || c.b == -1 ? 1 : 0);
    EXPECT_EQ(model->preMoveCount, 1);
    ASSERT_EQ(static_cast<int32_t>(sounds.sounds.size()), c.sounds);
    if (c.sounds > 0) {
      EXPECT_EQ(sounds.sounds[0].id, 81);
      EXPECT_EQ(sounds.sounds[0].position, chr->position);
      EXPECT_EQ(sounds.volumes[0], 1.0f);
    }
  }
}

TEST_F(ChrMoveTest, AModelImpulseWaitsUntilTheCharacterMovesAndTakesItsDirection) {
  StopCountingController player(CChrControllerBase::kKindPlayer);
  chr->controller = &player;
  CChrModel* model = giveModel();
  placeAt(float4{}, 0.0f);
  chr->impulseRequest = 1;
  chr->impulsePoint = float4{0.0f, 1.0f, 0.0f, 0.0f};
  frame();
  EXPECT_EQ(model->countCalls("impulse"), 0);
  EXPECT_EQ(chr->impulseRequest, 1);

  struct Case {
    const char* name;
    uint8_t subState;  // main state 5 sub-state, 0xFF for a plain move
    float4 direction;
  };
  const Case cases[] = {
      {"moving", 0xFF, {1.0f, 0.0f, 0.0f, 0.0f}},
      {"skill front", 0, {0.0f, 0.0f, 1.0f, 0.0f}},
      {"skill back", 5, {0.0f, 0.0f, -1.0f, 0.0f}},
      {"skill right", 6, {1.0f, 0.0f, 0.0f, 0.0f}},
      {"skill left", 3, {-1.0f, 0.0f, 0.0f, 0.0f}},
      {"skill left again", 7, {-1.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    placeAt(float4{}, 0.0f);
    model->calls.clear();
    chr->impulseRequest = 1;
    chr->impulseHasTransform = 1;
    if (c.subState == 0xFF) {
      chr->mainStatus.forceStatus(0, 0, *chr);
      chr->setMoveDestination(float4{3.0f, 0.0f, 0.0f, 0.0f}, 0.5f, 0.0f, false, 0.0f, 0);
    } else {
      chr->mainStatus.forceStatus(5, c.subState, *chr);
      model->rootTranslation = float4{0.0f, 0.0f, 0.2f, 0.0f};
    }
    chr->updateMove();
    model->rootTranslation = float4{};
    ASSERT_EQ(model->countCalls("impulse"), 1);
    const CChrModelCall* call = model->lastCall("impulse");
    EXPECT_EQ(call->a, 1000);
    EXPECT_EQ(call->b, 1);
    EXPECT_NEAR(call->f[0], c.direction.x, 1e-6f);
    EXPECT_NEAR(call->f[1], c.direction.y, 1e-6f);
    EXPECT_NEAR(call->f[2], c.direction.z, 1e-6f);
    EXPECT_EQ(model->lastImpulsePoint, (float4{0.0f, 1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(chr->impulseRequest, 0);
    EXPECT_EQ(chr->impulseHasTransform, 0);
    chr->stopMove();
  }

  // Suppressed effects, a suspended game or a non-player keep the request.
  chr->mainStatus.forceStatus(0, 0, *chr);
  const std::function<void()> blockers[] = {
      [&] { chr->effectsSuppressed = 1; },
      [&] { chrGameView().suspendWord = 1; },
      [&] { chrGameView().modelImpulseEnabled = false; },
      [&] { chr->controller = nullptr; },
  };
  for (const auto& block : blockers) {
    resetChrGameView();
    chr->effectsSuppressed = 0;
    chr->controller = &player;
    block();
    placeAt(float4{}, 0.0f);
    model->calls.clear();
    chr->impulseRequest = 1;
    chr->setMoveDestination(float4{3.0f, 0.0f, 0.0f, 0.0f}, 0.5f, 0.0f, false, 0.0f, 0);
    chr->updateMove();
    EXPECT_EQ(model->countCalls("impulse"), 0);
    EXPECT_EQ(chr->impulseRequest, 1);
    chr->stopMove();
  }
  chr->controller = nullptr;
}

TEST_F(ChrMoveTest, TheMovePhaseTurnsThenMovesAndRebuildsTheShapes) {
  placeAt(float4{}, 0.0f);
  chr->humanModel = true;
  uint8_t direction = CChrBase::kTurnDirectionNone;
  chr->setTurnTarget(kPi / 2.0f, 0.1f, true, direction);
  chr->setMoveDestination(float4{0.0f, 0.0f, 5.0f, 0.0f}, 0.5f, 0.0f, false, 0.0f, 0);
  chr->updateMove();
  EXPECT_NEAR(chr->resolvedAngle, 0.1f, 1e-6f);
  EXPECT_EQ(chr->prevAngle, 0.0f);
  EXPECT_NEAR(chr->movedPosition.z, 0.5f, 1e-6f);
  EXPECT_EQ(chr->position, float4{});  // only the proposal moved
  EXPECT_NE(chr->collisionCylinder.valid, 0);
}

TEST_F(ChrMoveTest, PoolCFollowsThePlayerCharacterWithinItsOwnMaximum) {
  ScopedPlayerParty party({20});
  CChrManagerCm manager;
  CChrBase* cells[2] = {};
  auto player = std::make_unique<CTestChr>(&cells[0], 0x00140000u);
  auto other = std::make_unique<CTestChr>(&cells[1], 0x00150000u);
  manager.insertChr(player.get());
  manager.insertChr(other.get());
  manager.setPlayer(player.get());
  struct Case {
    const char* name;
    int32_t playerPool, ownMaximum, before;
    bool swimming;
    int32_t after;
    uint8_t exhaustedMark;
  };
  const Case cases[] = {
      {"copies", 40, 100, 10, false, 40, 0},
      {"capped by the own maximum", 140, 100, 10, false, 100, 0},
      {"negative is stored as 0", -5, 100, 10, false, 0, 0},
      {"exhausted while swimming", 0, 100, 10, true, 0, 1},
      {"already empty", 0, 100, 0, true, 0, 0},
  };
  class SwimmingChr final : public CChrBase {
  public:
    bool isSwimming() const override { return swimming; }
    bool swimming = false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto swimmer = std::make_unique<SwimmingChr>();
    swimmer->setKeyDefault(0x00140000u);  // chara 20: the player's chara
    manager.insertChr(swimmer.get());
    swimmer->swimming = c.swimming;
    player->poolCCurrent = c.playerPool;
    swimmer->poolCMaximum = c.ownMaximum;
    swimmer->poolCCurrent = c.before;
    swimmer->updateMove();
    EXPECT_EQ(swimmer->poolCCurrent, c.after);
    EXPECT_EQ(swimmer->poolCExhaustedSwimming, c.exhaustedMark);
    manager.removeChr(swimmer.get());
  }
  // The player's character keeps its own value.
  player->poolCMaximum = 10;
  player->poolCCurrent = 70;
  player->CChrBase::updateMove();
  EXPECT_EQ(player->poolCCurrent, 70);
  // Not the player's chara: nothing is copied.
  player->poolCCurrent = 70;
  other->poolCMaximum = 100;
  other->poolCCurrent = 5;
  other->CChrBase::updateMove();
  EXPECT_EQ(other->poolCCurrent, 5);
  manager.removeChr(other.get());
  manager.removeChr(player.get());
}

TEST_F(ChrMoveTest, NavigatedMovesSteerForSomeCategoriesAndWalkAPathForOthers) {
  CHR_PARAM_SETTING record{};
  chr->setting = &record;
  struct Case {
    uint8_t category;
    bool steers;
  };
  const Case cases[] = {{0, false}, {4, true}, {10, true}, {16, true}, {6, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int32_t>(c.category));
    placeAt(float4{});
    record.bytes[141] = c.category;
    float4 used{-1.0f, -1.0f, -1.0f, -1.0f};
    const float4 dest{0.0f, 0.0f, 4.0f, 0.0f};
    chr->moveToNavPosition(dest, 0.5f, 0.0f, 0.2f, &used);
    EXPECT_EQ(chr->steering, c.steers ? 1 : 0);
    EXPECT_EQ(chr->chrMoveTarget.kind, c.steers ? 0 : CChrMoveTarget::kKindToPosition);
    // Without a mesh every point is reached: the destination itself.
    EXPECT_EQ(used, c.steers ? (float4{-1.0f, -1.0f, -1.0f, -1.0f}) : dest);
    EXPECT_EQ(chr->moveDestination, dest);
    EXPECT_EQ(chr->turnRequested, 1);
    EXPECT_EQ(chr->turnSpeed, 0.2f);
    chr->stopMove();
    chr->clearTurnRequest();
  }
  chr->setting = nullptr;
}

TEST_F(ChrMoveTest, MovesAlongAYawGoTheGroundDirectionOfIt) {
  placeAt(float4{1.0f, 2.0f, 3.0f, 0.0f});
  chr->moveAlongYaw(kPi / 2.0f, 0.5f, 0.0f, true, 2.0f, 0.1f, 0);
  EXPECT_NEAR(chr->chrMoveTarget.destination.x, 3.0f, 1e-6f);
  EXPECT_NEAR(chr->chrMoveTarget.destination.z, 3.0f, 1e-6f);
  EXPECT_EQ(chr->chrMoveTarget.destination.y, 2.0f);
  EXPECT_NEAR(chr->turnTargetAngle, kPi / 2.0f, 1e-6f);
  EXPECT_EQ(chr->turnDirection, 0);
  chr->setMoveDestinationAlongYaw(kPi, 0.5f, 0.0f, false, 1.0f, 0.0f, 0);
  EXPECT_NEAR(chr->moveDestination.x, 1.0f, 1e-6f);
  EXPECT_NEAR(chr->moveDestination.z, 2.0f, 1e-6f);
  EXPECT_EQ(chr->directMove, 1);
  EXPECT_EQ(chr->chrMoveTarget.kind, 0);
}

TEST_F(ChrMoveTest, AFallThatKeepsGoingDropsThePathForAStandingMove) {
  placeAt(float4{}, 0.0f);
  chr->moveToPosition(float4{0.0f, 0.0f, 5.0f, 0.0f}, 0.5f, 0.0f, false, 0.0f, 0);
  chr->airborne = 1;
  chr->keepFalling = 1;
  chr->lastLaunchValue = 1.0f;
  chr->verticalSpeed = 0.0f;
  chr->airCounter = 30.0f;
  chr->updateMovementStep();
  EXPECT_EQ(chr->chrMoveTarget.kind, 0);
  EXPECT_EQ(chr->directMove, 1);
  EXPECT_EQ(chr->moveSpeed, 0.0f);
  EXPECT_NEAR(chr->moveDestination.z, 0.01f, 1e-6f);
  EXPECT_EQ(chr->movedPosition, float4{});
  // Still rising: the path goes on.
  chr->stopMove();
  chr->moveToPosition(float4{0.0f, 0.0f, 5.0f, 0.0f}, 0.5f, 0.0f, false, 0.0f, 0);
  chr->verticalSpeed = 0.2f;
  chr->updateMovementStep();
  EXPECT_EQ(chr->chrMoveTarget.kind, CChrMoveTarget::kKindToPosition);
  EXPECT_NEAR(chr->movedPosition.z, 0.5f, 1e-6f);
}

TEST(ChrMoveAngleTest, TheShortWrapGivesWrapAnglePiForEveryInput) {
  std::vector<float> inputs = {0.0f, -0.0f, kPi, -kPi, std::nextafter(kPi, 10.0f), std::nextafter(-kPi, -10.0f),
                               6.2831855f, -6.2831855f, std::nextafter(6.2831855f, 0.0f),
                               std::nextafter(-6.2831855f, 0.0f), 12.5f, -40.0f, 1.0e7f, INFINITY, -INFINITY,
                               std::nanf("")};
  for (int32_t i = -20000; i <= 20000; ++i)
    inputs.push_back(static_cast<float>(i) * 0.00037f);
  for (const float a : inputs) {
    const float expected = wrapAnglePi(a), got = CChrBase::wrapAngleDifference(a);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(got)) << a;
    } else {
      EXPECT_EQ(got, expected) << a;
    }
  }
}

// Characters chasing each other in a ring, their move phases in parallel on
// pool workers: each job writes only its own character (run under the thread
// sanitizer too).
TEST(ChrMoveCrowdTest, ARingOfChasersMovesInParallelJobs) {
  class Chaser final : public CChrBase {
  public:
    Chaser(CChrBase** cell, uint32_t key) {
      holderCell = cell;
      *cell = this;
      setKeyDefault(key);
      mainStatus.forceStatus(0, 0, *this);
      humanModel = true;
      m_slot = CChrStatic::instance()->registerChr(this, key, 0);
      selfHandle.slot = cell;
      selfHandle.serial.value = CChrStatic::instance()->handleSerial(m_slot);
    }
    ~Chaser() override {
      joinJob();
      if (const CChrStaticSlot* s = CChrStatic::instance()->slot(m_slot); s != nullptr && s->chr == this)
        CChrStatic::instance()->releaseChr(m_slot, s->serial);
    }

  private:
    int32_t m_slot = -1;
  };
  CChrStatic table;
  RecordingPool pool(RecordingPool::Mode::Workers, 2);
  ASSERT_TRUE(pool.initialized());
  constexpr int32_t kCount = 8;
  CChrBase* cells[kCount] = {};
  std::vector<std::unique_ptr<Chaser>> ring;
  for (int32_t i = 0; i < kCount; ++i) {
    ring.push_back(std::make_unique<Chaser>(&cells[i], 0x00500000u + (static_cast<uint32_t>(i) << 16)));
    const float a = kPi * 2.0f * static_cast<float>(i) / kCount;
    ring.back()->position = ring.back()->resolvedPosition = float4{10.0f * std::sin(a), 0.0f, 10.0f * std::cos(a), 0.0f};
  }
  CChrChaseRequest request;
  request.speed = 0.1f;
  request.stopDistance = 1.0f;
  for (int32_t i = 0; i < kCount; ++i)
    ring[i]->moveToCharacter(request, ring[(i + 1) % kCount].get());
  for (int32_t frame = 0; frame < 60; ++frame) {
    for (auto& c : ring)
      ASSERT_EQ(c->submitPhase2(&pool), Radad::kResultOk);
    pool.kick();
    for (auto& c : ring)
      c->joinPhase(&pool);
    for (auto& c : ring) {
      c->resolvedPosition = c->movedPosition;
      c->commitPosition(false);
    }
  }
  for (int32_t i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    const float4 p = ring[i]->position;
    // Every chaser walked 60 steps of 0.1 inward along the ring.
    EXPECT_NEAR(std::hypot(p.x, p.z), 10.0f, 4.0f);
    EXPECT_GT(std::hypot(p.x - ring[i]->prevPosition.x, p.z - ring[i]->prevPosition.z), 0.09f);
    EXPECT_EQ(ring[i]->chrMoveTarget.kind, CChrMoveTarget::kKindToCharacter);
  }
}

// ---- Path records -------------------------------------------------------------------------

TEST(ChrMoveTargetTest, ResetsClearAllButTheKeptBlock) {
  CChrMoveTarget record;
  record.start = float4{1, 1, 1, 1};
  record.keptBlock = float4{2, 2, 2, 2};
  record.factor = 3.0f;
  record.kind = 6;
  record.variant = 11;
  record.result = 32;
  record.line.kind = 1;
  initMoveTarget(record);
  EXPECT_EQ(record.start, float4{});
  EXPECT_EQ(record.keptBlock, (float4{2, 2, 2, 2}));
  EXPECT_EQ(record.factor, 0.5f);
  EXPECT_EQ(record.kind, 0);
  EXPECT_EQ(record.variant, 0);
  EXPECT_EQ(record.result, 0);
  EXPECT_EQ(record.line.kind, 0);
}

TEST(ChrMoveTargetTest, AStoppedTimedMoveGivesNoPoint) {
  CChrTimedMove record;
  float4 point{7, 7, 7, 7};
  int32_t code = -1;
  EXPECT_EQ(updateSimpleMove(&code, &point, record, 1.0f), kSimpleMoveBad);
  EXPECT_EQ(code, kSimpleMoveBad);
  EXPECT_EQ(point, (float4{7, 7, 7, 7}));
  record.kind = 2;
  record.end = float4{2, 0, 0, 0};
  record.duration = 0.0f;  // ends at once
  EXPECT_EQ(updateSimpleMove(&code, &point, record, 1.0f), kSimpleMoveFinished);
  EXPECT_EQ(point.x, 2.0f);
  EXPECT_EQ(record.kind, 0);
}

}  // namespace
