#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/job/thread_pool_immediate.h"
#include "game/ai/hate_manager.h"
#include "game/battle/battle_clock.h"
#include "game/battle/battle_record.h"
#include "game/battle/reaction_mng.h"
#include "game/character/chr_base.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_hud_records.h"
#include "game/character/chr_static.h"
#include "game/character/model/chr_model.h"
#include "game/character/model/chr_model_data.h"
#include "game/character/model/chr_model_manager.h"
#include "game/character/testsupport/chr_model_fixture.h"
#include "game/battle/testsupport/part_table.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/testsupport/recording_pool.h"
#include "game/map/physics_test_world.h"
#include "game/ui/ui_ar_draw_manager.h"

namespace {

float4 v(float x, float y, float z) { return float4{x, y, z, 1.0f}; }

void expectNear(const float4& expected, const float4& actual, const char* what, float tolerance = 1e-5f) {
  EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
  EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
  EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

mat44 translation(float x, float y, float z) {
  return mat44{{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {x, y, z, 1.0f}}};
}

// A character whose phase 4 is CChrBase's, with the operations of other
// topics it calls observed.
class CommitChr final : public CChrBase {
public:
  // Registered in the character table when one exists (its handle resolves then).
  explicit CommitChr(uint32_t key) {
    setKeyDefault(key);
    mainStatus.forceStatus(0, 0, *this);
    charaId = static_cast<int32_t>(key >> 16);
    holderCell = &m_cell;
    m_cell = this;
    if (CChrStatic* table = CChrStatic::instance())
      m_slot = table->registerChr(this, key, 0);
  }
  ~CommitChr() override {
    joinJob();
    CChrStatic* table = CChrStatic::instance();
    if (table != nullptr && m_slot >= 0)
      if (const CChrStaticSlot* s = table->slot(m_slot); s != nullptr && s->chr == this)
        table->releaseChr(m_slot, s->serial);
  }
  ChrHandle handle() const {
    ChrHandle h;
    if (m_slot >= 0) {
      h.slot = holderCell;
      h.serial.value = CChrStatic::instance()->handleSerial(m_slot);
    }
    return h;
  }

  void classifyMoveSurface(const float4& from, const float4& to) override {
    ++classified;
    classifiedTo = to;
    (void)from;
  }
  void updateSpoor() override { ++spoorUpdates; }
  void processDefeat() override { ++defeatRuns; }
  void refreshMotionSet(CChrModel* model, bool keep) override {
    ++motionSetRefreshes;
    (void)model;
    (void)keep;
  }
  bool isAimLocked() const override { return aimLocked; }
  bool isAimFlagSet() const override { return aimFlag; }
  float getAimAngle() const override { return aimAngle; }
  float getTimeScaleB19Alias() const override { return settleScale; }

  int32_t classified = 0;
  float4 classifiedTo{};
  int32_t spoorUpdates = 0;
  int32_t defeatRuns = 0;
  int32_t motionSetRefreshes = 0;
  bool aimLocked = false;
  bool aimFlag = false;
  float aimAngle = 0.0f;
  float settleScale = 1.0f;

private:
  CChrBase* m_cell = nullptr;
  int32_t m_slot = -1;
};

class ChrCommitTest : public ::testing::Test {
protected:
  void SetUp() override {
    resetChrGameView();
    resetChrModelView();
    previousWorld = installPhysicsWorld(&world);
    chr = std::make_unique<CommitChr>(0x00300001u);
  }
  void TearDown() override {
    chr.reset();
    installPhysicsWorld(previousWorld);
    resetChrGameView();
    resetChrModelView();
  }

  float lift() const { return chr->getCollisionHeight() * 0.5f + chr->getCollisionRadius() + chr->stepHeight; }
  // Gives the character a body whose centre stands lift above foot.
  void addBodyAt(const float4& foot) {
    chr->physicsObjectId = world.addCapsule(float4{foot.x, foot.y + lift(), foot.z, 0.0f}, 0.3f, 1.0f, 2);
    ASSERT_GE(chr->physicsObjectId, 0);
  }
  // Installs model as the character's current model.
  CChrModel* install(CChrModel* m) {
    chr->physicsLock = 2;
    chr->setPendingModel(m, 0, true);
    chr->applyModelSetRequests();
    EXPECT_EQ(m, chr->getModel());
    return m;
  }
  void run() { chr->CChrBase::updateChrCollision(); }

  CChrModelManager models;
  CChrStatic table;
  PhysicsTestWorld world;
  PhysicsWorld* previousWorld = nullptr;
  std::unique_ptr<CommitChr> chr;
};

} // namespace

// ---- Readback, blocked test and commit

TEST_F(ChrCommitTest, ReadbackBlockedTestAndCommit) {
  enum class Body { kAt, kNone, kUnknown };
  const struct {
    const char* name;
    float4 position;  // committed last frame
    float4 target;    // phase 3's resolvedPosition
    Body body;
    float4 foot;      // where the body's foot point ended
    bool swimming;
    bool warp;
    bool member;
    float4 committed;
    float hold;
  } cases[] = {
      // Covered 0.17 of the squared way and ended off the target horizontally.
      {"blocked", v(0, 0, 0), v(1, 0, 0), Body::kAt, v(0.4f, 0, 0.1f), false, false, false, v(0.4f, 0, 0.1f), 6.0f},
      // Exactly sqrt(0.2) of the way (5 of 25 squared) still counts.
      {"at the share", v(0, 0, 0), v(0, 0, 5), Body::kAt, v(1, 0, 2), false, false, false, v(1, 0, 2), 6.0f},
      // Just past sqrt(0.2) of the way: not blocked.
      {"beyond the share", v(0, 0, 0), v(1, 0, 0), Body::kAt, v(0.45f, 0, 0), false, false, false, v(0.45f, 0, 0), 0.0f},
      // Short of the target only in height.
      {"height only", v(0, 0, 0), v(0, 2, 0), Body::kAt, v(0, 0.5f, 0), false, false, false, v(0, 0.5f, 0), 0.0f},
      // No planned move: never blocked, the body's point is taken.
      {"no planned move", v(1, 0, 1), v(1, 0, 1), Body::kAt, v(1.3f, 0, 1), false, false, false, v(1.3f, 0, 1), 0.0f},
      // A swimmer keeps phase 3's height.
      {"swimmer", v(0, 0, 0), v(1, 0.8f, 0), Body::kAt, v(0.9f, 0.3f, 0), true, false, false, v(0.9f, 0.8f, 0), 0.0f},
      // A member keeps phase 3's point, yet its body still arms the hold.
      {"member", v(0, 0, 0), v(1, 0, 0), Body::kAt, v(0.3f, 0, 0.1f), false, false, true, v(1, 0, 0), 6.0f},
      // No body at all, or one the world no longer knows: phase 3's point.
      {"no body", v(0, 0, 0), v(1, 0, 0), Body::kNone, v(0, 0, 0), false, false, false, v(1, 0, 0), 0.0f},
      {"unknown body", v(0, 0, 0), v(1, 0, 0), Body::kUnknown, v(0, 0, 0), false, false, false, v(1, 0, 0), 0.0f},
      // A pending warp moves the body to the target and reads nothing.
      {"warp pending", v(0, 0, 0), v(8, 1, 8), Body::kAt, v(0.1f, 0, 0), false, true, false, v(8, 1, 8), 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    chr = std::make_unique<CommitChr>(0x00300001u);
    CChrBase* ownerCell = nullptr;
    CTestChr owner(&ownerCell, 0x00310001u);
    if (c.member)
      chr->ownerHandle = owner.handle();
    chr->position = c.position;
    chr->resolvedPosition = c.target;
    chr->swimming = c.swimming ? 1 : 0;
    chr->warpPending = c.warp ? 1 : 0;
    chr->stepOverStatus.forceStatus(0, 0, *chr);
    if (c.body != Body::kNone)
      addBodyAt(c.foot);
    if (c.body == Body::kUnknown)
      world.removeBody(chr->physicsObjectId);

    run();

    expectNear(c.committed, chr->position, "position");
    expectNear(c.committed, chr->resolvedPosition, "resolvedPosition");
    expectNear(c.position, chr->prevPosition, "prevPosition");
    EXPECT_FLOAT_EQ(c.hold, chr->collisionHoldTimer);
    // The surface is classified only when the body was read back.
    EXPECT_EQ(c.body == Body::kAt && !c.warp ? 1 : 0, chr->classified);
    // The step-over status hears of every frame with a body id.
    EXPECT_EQ(c.body == Body::kNone ? 0 : 1, chr->stepOverStatus.collisionUpdates);
    EXPECT_EQ(c.warp ? 1 : 0, chr->stepOverStatus.lastCollisionWarp);
    if (c.warp) {
      const PhysicsTestWorld::Capsule* body = world.findCapsule(chr->physicsObjectId);
      ASSERT_NE(body, nullptr);
      expectNear(v(c.target.x, c.target.y + lift(), c.target.z), body->centre, "warped body");
    }
    if (chr->physicsObjectId >= 0)
      world.removeBody(chr->physicsObjectId);
  }
}

TEST_F(ChrCommitTest, LadderStatesHoldTheBody) {
  const struct {
    uint8_t state, subState;
    bool held;
  } cases[] = {
      {0, 3, false}, {0, 4, true},    {0, 0x80, false},  // sub-state -128 is below 4
      {1, 5, true},  {1, 6, false},   {1, 0xF0, true},   // -16 is 5 or less
      {2, 0, true},  {3, 9, true},    {4, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.state) << "," << int(c.subState));
    chr->ladderStatus.forceStatus(c.state, c.subState, *chr);
    EXPECT_EQ(c.held, chr->isLadderHoldingBody());
    chr->position = v(0, 0, 0);
    chr->resolvedPosition = v(1, 0, 0);
    addBodyAt(v(0.5f, 0, 0));
    run();
    // A held body goes to the target; a free one is read back.
    expectNear(c.held ? v(1, 0, 0) : v(0.5f, 0, 0), chr->position, "position");
    world.removeBody(chr->physicsObjectId);
  }
}

TEST_F(ChrCommitTest, PivotTakesTheBodysMoveAndPathMoveLosesItsRiseWhenBlocked) {
  chr->pivotActive = 1;
  chr->pivotPoint = v(2, 0, 2);
  chr->position = v(0, 0, 0);
  chr->resolvedPosition = v(1, 0, 0);
  chr->chrMoveTarget.kind = CChrMoveTarget::kKindToPosition;
  chr->chrMoveTarget.velocity = float4{0.1f, 0.5f, 0.0f, 0.0f};
  addBodyAt(v(0.2f, 0, 0.2f));  // blocked
  run();
  expectNear(v(2.2f, 0, 2.2f), chr->pivotPoint, "pivot point");
  expectNear(float4{}, chr->pivotOffset, "pivot offset");
  EXPECT_FLOAT_EQ(0.0f, chr->chrMoveTarget.velocity.y);
  EXPECT_FLOAT_EQ(0.1f, chr->chrMoveTarget.velocity.x);

  // Not blocked: the path keeps its vertical motion.
  chr->collisionHoldTimer = 0.0f;
  chr->chrMoveTarget.velocity.y = 0.5f;
  chr->resolvedPosition = v(1.2f, 0, 0.2f);
  world.moveBody(chr->physicsObjectId, float4{1.2f, lift(), 0.2f, 0.0f});
  run();
  EXPECT_FLOAT_EQ(0.5f, chr->chrMoveTarget.velocity.y);
}

TEST_F(ChrCommitTest, ControllerHookSkipsAHuggingNpc) {
  const struct {
    int32_t kind;
    bool hugging;
    int32_t calls;
  } cases[] = {{CChrControllerBase::kKindNpc, false, 1},
               {CChrControllerBase::kKindNpc, true, 0},
               {CChrControllerBase::kKindPlayer, true, 1}};
  for (const auto& c : cases) {
    CTestController controller(c.kind);
    chr->controller = &controller;
    if (c.hugging)
      chr->hugStatus.forceStatus(0, 0, *chr);
    else
      chr->hugStatus.forceStatus(0xFF, 0xFF, *chr);
    run();
    EXPECT_EQ(c.calls, controller.collisionUpdates) << c.kind << " " << c.hugging;
    chr->controller = nullptr;
  }
}

// ---- A character carried on a joint

TEST_F(ChrCommitTest, CarriedCharacterEndsAtTheCarriersPointOfThePreviousFrame) {
  CChrBase* carrierCell = nullptr;
  CTestChr carrier(&carrierCell, 0x00320001u);
  carrier.physicsLock = 2;
  CChrModel* m = makeTestChrModel(CTestSkeleton{});
  m->base->addJoint("hand", translation(0.0f, 1.0f, 0.0f));
  carrier.setPendingModel(m, 0, true);
  carrier.applyModelSetRequests();
  ASSERT_EQ(m, carrier.getModel());

  const float kQuarter = 1.5707964f;
  const struct {
    const char* name;
    bool live;
    int16_t joint;
    float4 expected;
  } cases[] = {
      // (0, 0, 1) through the joint (up 1), turned a quarter, at (5, 0, 5).
      {"joint", true, 0, v(6, 1, 5)},
      {"no joint", true, -1, v(6, 0, 5)},
      {"missing joint", true, 7, v(6, 0, 5)},
      {"no carrier", false, 0, v(0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    carrier.position = v(5, 0, 5);
    carrier.yaw = kQuarter;
    carrier.publishCommittedPose();
    // The carrier's own phase 4 moves it on meanwhile: not seen this frame.
    carrier.position = v(50, 0, 50);
    carrier.yaw = 0.0f;

    chr->attachTargetBone.attached = 1;
    chr->attachTargetBone.linked = c.live ? carrier.handle() : ChrHandle{};
    chr->attachTargetBone.joint = c.joint;
    chr->attachTargetBone.offset = float4{0.0f, 0.0f, 1.0f, 1.0f};
    chr->position = v(-3, 0, -3);
    chr->resolvedPosition = v(-2, 0, -2);
    addBodyAt(v(-9, 0, -9));
    run();
    expectNear(c.expected, chr->position, "position");
    expectNear(c.expected, chr->prevPosition, "prevPosition");
    expectNear(c.expected, chr->resolvedPosition, "resolvedPosition");
    EXPECT_EQ(0, chr->classified);  // the body is not read
    world.removeBody(chr->physicsObjectId);
  }
}

TEST_F(ChrCommitTest, ManagerPublishesPosesBeforePhaseFour) {
  CChrManagerCm manager;
  ASSERT_TRUE(manager.insertChr(chr.get()));
  chr->position = v(3, 4, 5);
  chr->yaw = 0.5f;
  chr->scale = 2.0f;
  Radad::PThreadPoolImmediate pool;
  ASSERT_EQ(pool.initialize(), Radad::kResultOk);
  manager.startPhase4(&pool);
  manager.waitPhase4(true);
  manager.waitPhase4(false);
  expectNear(v(3, 4, 5), chr->committedPose.position, "pose");
  EXPECT_FLOAT_EQ(0.5f, chr->committedPose.yaw);
  EXPECT_FLOAT_EQ(2.0f, chr->committedPose.scale);
  manager.removeChr(chr.get());
}

// Carriers and riders run their phase 4 on pool workers at the same time:
// every rider ends each frame at its carrier's point of the frame before.
TEST_F(ChrCommitTest, RidersFollowTheirCarriersAcrossParallelFrames) {
  constexpr int32_t kPairs = 16, kFrames = 200;
  buildPhysicsFixture(world);
  world.logQueries = false;
  RecordingPool pool(RecordingPool::Mode::Workers, 3);
  ASSERT_TRUE(pool.initialized());
  CChrManagerCm manager;
  std::vector<std::unique_ptr<CommitChr>> carriers, riders;
  for (int32_t i = 0; i < kPairs; ++i) {
    auto carrier = std::make_unique<CommitChr>(CChrKey::make(0, 0, static_cast<uint16_t>(100 + i)).value);
    carrier->position = carrier->resolvedPosition = v(static_cast<float>(i) - 8.0f, 0, 0);
    carrier->physicsObjectId =
        world.addCapsule(float4{carrier->position.x, lift(), 0.0f, 0.0f}, 0.3f, 1.0f, 2);
    auto rider = std::make_unique<CommitChr>(CChrKey::make(0, 0, static_cast<uint16_t>(200 + i)).value);
    rider->attachTargetBone.attached = 1;
    rider->attachTargetBone.linked = carrier->handle();
    rider->attachTargetBone.offset = float4{0.0f, 1.0f, 0.0f, 1.0f};
    ASSERT_TRUE(manager.insertChr(carrier.get()));
    ASSERT_TRUE(manager.insertChr(rider.get()));
    carriers.push_back(std::move(carrier));
    riders.push_back(std::move(rider));
  }
  int32_t mismatches = 0;
  for (int32_t f = 0; f < kFrames; ++f) {
    // What phases 2 and 3 would leave: each carrier steps along z.
    std::vector<float4> before;
    for (auto& c : carriers) {
      before.push_back(c->position);
      c->resolvedPosition = v(c->position.x, 0, c->position.z + 0.01f);
      c->resolvedAngle = 0.001f * static_cast<float>(f);
      world.moveBody(c->physicsObjectId, float4{c->resolvedPosition.x, lift(), c->resolvedPosition.z, 0.0f});
    }
    manager.startPhase4(&pool);
    manager.waitPhase4(true);
    manager.waitPhase4(false);
    for (int32_t i = 0; i < kPairs; ++i) {
      const float4 expected = v(before[i].x, before[i].y + 1.0f, before[i].z);
      const float4 at = riders[i]->position;
      if (at.x != expected.x || at.y != expected.y || at.z != expected.z)
        ++mismatches;
    }
  }
  EXPECT_EQ(0, mismatches);
  EXPECT_NEAR(2.0f, carriers[0]->position.z, 1e-3f);
  while (manager.count() > 0)
    manager.removeChr(manager.at(manager.count() - 1));
}

// ---- Models: placement and ground tilt

TEST_F(ChrCommitTest, GroundTiltByKind) {
  buildPhysicsFixture(world);
  CHR_GRAPHIC_SETTING record;
  const float4 kOld{0.1f, 0.2f, 0.3f, 0.4f};
  const float4 kUnchanged = kOld;
  auto mix = [&](const float4& n) {
    return float4{0.3f * n.x + 0.7f * kOld.x, 0.3f * n.y + 0.7f * kOld.y, 0.3f * n.z + 0.7f * kOld.z,
                  0.3f * n.w + 0.7f * kOld.w};
  };
  const struct {
    const char* name;
    bool record;
    uint8_t kind;
    std::vector<int32_t> slots;
    float4 position;
    float4 expected;
  } cases[] = {
      {"no graphic record", false, 1, {0, 1, 2, 3}, v(0, 0, 0), float4{}},
      {"kind 0 clears", true, 0, {0, 1, 2, 3}, v(0, 0, 0), float4{}},
      {"kind 1 on flat ground", true, 1, {0, 1, 2, 3}, v(0, 0, 0), mix(float4{0, 1, 0, 1})},
      // The 60 degree slope rises along +x: its normal leans toward -x.
      {"kind 1 on the slope", true, 1, {0}, v(6.5f, 0.8660254f, 0), mix(float4{-0.8660254f, 0.5f, 0, 1})},
      {"kind 1 without ground", true, 1, {0, 1, 2, 3}, v(100, 0, 100), kUnchanged},
      {"kind 1 without contact points", true, 1, {}, v(0, 0, 0), kUnchanged},
      // Three samples 120 degrees apart on flat ground: sin 60 upward.
      {"kind 2", true, 2, {0}, v(0, 0, 0), float4{0, 0.8660254f, 0, 0}},
      {"kind 3, two points", true, 3, {0, 1}, v(0, 0, 0), float4{0, 0.36f, 0, 0}},
      {"kind 3, gap closes up", true, 3, {0, 2}, v(0, 0, 0), float4{0, 1, 0, 0}},
      {"kind 3, four points", true, 3, {0, 1, 2, 3}, v(0, 0, 0), float4{0, 0.9578263f, 0, 0}},
      {"kind 4, four points", true, 4, {0, 1, 2, 3}, v(0, 0, 0), float4{0, 0.9578263f, 0, 0}},
      {"kind 3, one point", true, 3, {0}, v(0, 0, 0), kUnchanged},
      {"kind 3, three points", true, 3, {0, 1, 2}, v(0, 0, 0), kUnchanged},
      {"kind 4, one point", true, 4, {1}, v(0, 0, 0), kUnchanged},
      {"kind 4, three points", true, 4, {1, 2, 3}, v(0, 0, 0), kUnchanged},
      {"unknown kind", true, 9, {0, 1, 2, 3}, v(0, 0, 0), kUnchanged},
  };
  CChrModel* m = install(makeTestChrModel(oneJointSkeleton()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    record.bytes[CHR_GRAPHIC_SETTING::kGroundFitKind] = c.kind;
    chr->graphicRecord = c.record ? &record : nullptr;
    withContactPoints(m, c.slots);
    m->groundNormal = kOld;
    chr->position = chr->resolvedPosition = c.position;
    run();
    expectNear(c.expected, m->groundNormal, "normal", 1e-4f);
    EXPECT_NEAR(c.expected.w, m->groundNormal.w, 1e-4f);
  }
}

TEST_F(ChrCommitTest, ContactPointsFollowFacingAndScale) {
  buildPhysicsFixture(world);
  CHR_GRAPHIC_SETTING record;
  record.bytes[CHR_GRAPHIC_SETTING::kGroundFitKind] = 3;
  chr->graphicRecord = &record;
  // Raised front-left point: the line between the two points climbs.
  CChrModel* m = install(makeTestChrModel(oneJointSkeleton()));
  m->setContactPoint(0, float4{0.0f, 0.0f, 0.5f, 1.0f});
  m->setContactPoint(1, float4{0.0f, 0.25f, -0.5f, 1.0f});
  chr->resolvedAngle = 1.5707964f;  // the committed facing turns +z to +x
  chr->scale = 2.0f;
  run();
  // d = (-2, 0.5, 0) after the turn and the scale: (d x up) x d.
  expectNear(float4{1.0f, 4.0f, 0.0f, 0.0f}, m->groundNormal, "normal", 1e-4f);
}

TEST_F(ChrCommitTest, ModelPlacement) {
  CChrModel* m = install(makeTestChrModel(oneJointSkeleton()));
  const int32_t refreshes = chr->motionSetRefreshes;  // the install's own
  chr->position = v(1, 0, 0);
  chr->resolvedPosition = v(1, 0.25f, 2);
  chr->resolvedAngle = 0.5f;
  chr->scale = 1.5f;
  chr->freshModel = 1;
  run();
  expectNear(v(1, 0.25f, 2), m->placePosition, "position");
  expectNear(float4{0.0f, 0.5f, 0.0f, 0.0f}, m->placeRotation, "rotation");
  expectNear(float4{1.5f, 1.5f, 1.5f, 0.0f}, m->placeScale, "scale");
  EXPECT_FLOAT_EQ(0.25f, m->referenceHeight);
  EXPECT_EQ(1, m->transformUpdates);
  EXPECT_EQ(1, m->secondPassUpdates);
  EXPECT_EQ(1, m->postTransformUpdates);
  EXPECT_EQ(0, chr->freshModel);
  EXPECT_EQ(refreshes + 1, chr->motionSetRefreshes);

  // Aiming holds the pose: the model pitches by the aim angle.
  chr->aimingStatus.forceStatus(0, 0, *chr);
  chr->aimLocked = chr->aimFlag = true;
  chr->aimAngle = 0.3f;
  run();
  expectNear(float4{-0.3f, 0.5f, 0.0f, 0.0f}, m->placeRotation, "aim rotation");
  chr->aimFlag = false;
  run();
  expectNear(float4{0.0f, 0.5f, 0.0f, 0.0f}, m->placeRotation, "no aim flag");

  // A model attached to another model is placed by that one.
  CChrModel parent;
  m->parentModel = &parent;
  run();
  expectNear(float4{}, m->placePosition, "attached position");
  expectNear(float4{}, m->placeRotation, "attached rotation");
  m->parentModel = nullptr;
  EXPECT_EQ(refreshes + 1, chr->motionSetRefreshes);  // once per fresh model
}

TEST_F(ChrCommitTest, ModelSettlesOverRunningFramesAndResetStaysForTheLatePhase) {
  CChrModel* m = install(makeTestChrModel(oneJointSkeleton()));
  chr->modelReadyCountdown = 2;
  chr->settleScale = 0.0f;  // paused: keeps settling
  run();
  EXPECT_EQ(2, chr->modelReadyCountdown);
  EXPECT_EQ(1, m->settlingMarks);
  chr->settleScale = 1.0f;
  run();
  run();
  run();
  EXPECT_EQ(0, chr->modelReadyCountdown);
  EXPECT_EQ(3, m->settlingMarks);

  const int32_t before = m->countCalls("prepare");
  chr->modelResetRequest = 1;
  run();
  EXPECT_EQ(before + 1, m->countCalls("prepare"));
  EXPECT_EQ(1, chr->modelResetRequest);
}

// ---- What follows the commit with or without a model

TEST_F(ChrCommitTest, WithoutAModelTheRestStillRuns) {
  CUiArDrawManager markers;
  initHudRecords(chr->hudRecords, CChrBase::kHudRecordGroups, chr->getKey(), chr.get());
  chr->humanModel = true;
  chr->position = v(0, 0, 0);
  chr->resolvedPosition = v(2, 0.5f, 3);
  chr->arDrawIndex = 5;
  markers.entries[5].values[1] = 7.0f;
  ASSERT_FALSE(chr->hasModel());
  run();

  // The default body at the committed position.
  EXPECT_EQ(1, chr->attackCylinder.valid);
  expectNear(v(2, 0.5f, 3), chr->attackCylinder.base, "attack cylinder");
  EXPECT_FLOAT_EQ(0.5f, chr->attackCylinder.radius);
  EXPECT_FLOAT_EQ(1.5f, chr->attackCylinder.height);
  EXPECT_EQ(1, chr->spoorUpdates);
  EXPECT_EQ(1, chr->defeatRuns);
  EXPECT_FLOAT_EQ(chr->getTimeScaleB18(), chr->hudRecords[0].value);
  EXPECT_FLOAT_EQ(chr->getTimeScaleB18(), chr->hudRecords[CChrBase::kHudRecordGroups - 1].value);
  const CUiArDrawManager::Entry& marker = markers.entries[5];
  EXPECT_EQ(1, marker.moves);
  expectNear(chr->getMarkerPosition(), marker.position, "marker");
  EXPECT_FLOAT_EQ(chr->getTimeScaleSelf() * battleFrameStep(), marker.step);
  EXPECT_FLOAT_EQ(7.0f, marker.values[1]);  // -1.0 leaves it

  // Without a marker handle the marker stays.
  chr->arDrawIndex = -1;
  run();
  EXPECT_EQ(1, marker.moves);
}

TEST_F(ChrCommitTest, PosturesFollowTheModelAndMakeTheAttackCylinder) {
  const PartTable parts({{1.0f, 0.0f, 0.0f, 0.3f, 1.0f, 0.0f, 0}, {-1.0f, 0.5f, 0.0f, 0.4f, 2.0f, 0.0f, 0}});
  CTestSkeleton skeleton = oneJointSkeleton();
  install(makeTestChrModel(skeleton));
  ASSERT_TRUE(bindPartPosture(chr->extraPostures[0], parts, skeleton, v(-5, 0, -5), v(-5, 0, -5)));
  ASSERT_TRUE(bindPartPosture(chr->extraPostures[1], parts, skeleton, v(-5, 0, -5), v(-5, 0, -5)));
  chr->position = v(0, 0, 0);
  chr->resolvedPosition = v(2, 0, 0);

  // Posture 2 follows only while it is the selected posture.
  chr->attachPostureIndex = 1;
  run();
  expectNear(v(3, 0, 0), chr->extraPostures[0].states()[0].current, "posture 1, part 0");
  expectNear(v(1, 0.5f, 0), chr->extraPostures[0].states()[1].current, "posture 1, part 1");
  expectNear(v(-4, 0, -5), chr->extraPostures[1].states()[0].current, "posture 2 stays");
  // The two parts merged about their midpoint.
  EXPECT_EQ(1, chr->attackCylinder.valid);
  expectNear(v(2, 0, 0), chr->attackCylinder.base, "attack cylinder");
  EXPECT_FLOAT_EQ(0.4f + 1.0f, chr->attackCylinder.radius);
  EXPECT_FLOAT_EQ(2.5f, chr->attackCylinder.height);

  chr->attachPostureIndex = 2;
  chr->resolvedPosition = v(0, 0, 4);
  run();
  expectNear(v(1, 0, 4), chr->extraPostures[1].states()[0].current, "posture 2 follows");

  // A selected posture that is not engaged: the default body.
  chr->attachPostureIndex = 3;
  run();
  expectNear(v(0, 0, 4), chr->attackCylinder.base, "default body");
  EXPECT_FLOAT_EQ(chr->getFrontOffset(), chr->attackCylinder.radius);
  EXPECT_FLOAT_EQ(1.5f, chr->attackCylinder.height);
}

TEST_F(ChrCommitTest, ReadbackStandsPostureZeroOnThePhaseThreePoint) {
  const PartTable parts({{0.5f, 0.0f, 0.0f, 0.3f, 1.0f, 0.25f, 0}});
  CTestSkeleton skeleton = oneJointSkeleton();
  ASSERT_TRUE(bindPartPosture(chr->posture, parts, skeleton, v(0, 0, 0), v(0, 0, 0)));
  chr->position = v(0, 0, 0);
  chr->resolvedPosition = v(3, 1, 2);
  addBodyAt(v(2.9f, 1, 2));
  run();
  CColCylinder shape0;
  ASSERT_TRUE(chr->posture.getCylinder(&shape0, 0));
  expectNear(v(3, 1, 2), shape0.base, "shape 0");
  expectNear(v(2.9f, 1, 2), chr->position, "position");

  // A member's posture stays where it was.
  CChrBase* ownerCell = nullptr;
  CTestChr owner(&ownerCell, 0x00310001u);
  chr->ownerHandle = owner.handle();
  chr->resolvedPosition = v(6, 1, 2);
  run();
  ASSERT_TRUE(chr->posture.getCylinder(&shape0, 0));
  expectNear(v(3, 1, 2), shape0.base, "member's shape 0");
}

// ---- Battle records of the local player's character

TEST_F(ChrCommitTest, PlayerKeepsBattleRecordsPerHighRankOpponent) {
  ScopedPlayerParty party({48});
  chr = std::make_unique<CommitChr>(0x00300001u);  // chara id 48
  ASSERT_TRUE(chr->isPlayerChara());
  Reaction::CReactionMng reactions;
  Reaction::CReactionMng::setInstance(&reactions);
  BattleRecode::CBattleRecodeMng records;
  CHateManager hate;
  CHateManager* previousHate = CHateManager::install(&hate);
  hate.setThreshold(1.0f);

  CChrBase* cells[4] = {};
  CTestChr ordinary(&cells[0], 0x00400001u), bossA(&cells[1], 0x00410001u), bossB(&cells[2], 0x00420001u),
      bossOwner(&cells[3], 0x00430001u);
  for (CTestChr* e : {&ordinary, &bossA, &bossB, &bossOwner})
    e->side = CChrBase::kSideEnemy;
  bossA.dataRank = 3;
  bossB.dataRank = 2;
  bossB.ownerHandle = bossOwner.handle();  // a member: its owner is the opponent

  auto opponents = [&] {
    std::vector<uint16_t> ids;
    for (int32_t i = 0; i < BattleRecode::CBattleRecodeMng::kRecordCount; ++i) {
      const BattleRecode::CBattleRecodeBase r = records.record(i);
      if (!r.isFree())
        ids.push_back(r.opponent.charaId());
    }
    return ids;
  };

  hate.setHate(chr.get(), &ordinary, 5.0f);
  hate.setHate(chr.get(), &bossA, 5.0f);
  run();
  EXPECT_EQ((std::vector<uint16_t>{0, 0x41}), opponents());

  // A second high-rank opponent waits while bossA's record is open.
  hate.setHate(chr.get(), &bossB, 5.0f);
  run();
  EXPECT_EQ((std::vector<uint16_t>{0, 0x41}), opponents());
  hate.setHate(chr.get(), &bossA, 0.0f);  // below the threshold: bossA leaves the list
  run();
  EXPECT_EQ((std::vector<uint16_t>{0}), opponents());
  run();
  EXPECT_EQ((std::vector<uint16_t>{0, 0x43}), opponents());

  // Not the player's character: no records change.
  records.releaseAll();
  ScopedPlayerParty others({7});
  run();
  EXPECT_TRUE(opponents().empty());

  CHateManager::install(previousHate);
  Reaction::CReactionMng::setInstance(nullptr);
}
