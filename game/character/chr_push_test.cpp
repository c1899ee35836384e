#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "game/battle/attach_table.h"
#include "game/battle/col_shapes.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_static.h"
#include "game/battle/testsupport/part_table.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/testsupport/recording_pool.h"
#include "game/map/physics_objects.h"

namespace {

// Characters standing still at their points: position, movedPosition and
// resolvedPosition agree, shapes rebuilt, listed in one manager.
class PushOut : public ::testing::Test {
protected:
  CTestChr& add(float x, float z, bool human = true) {
    const uint32_t key = static_cast<uint32_t>(100 + m_chrs.size()) << 16;
    m_cells.push_back(std::make_unique<CChrBase*>(nullptr));
    auto chr = std::make_unique<CTestChr>(m_cells.back().get(), key);
    chr->withHp(100, 100);
    chr->humanModel = human;
    chr->modelBodyRadius = 0.5f;
    chr->collisionFlags = CChrBase::kCollisionFlagPush;
    place(*chr, x, z);
    m_manager.insertChr(chr.get());
    m_chrs.push_back(std::move(chr));
    return *m_chrs.back();
  }
  static void place(CChrBase& chr, float x, float z) {
    chr.position = chr.movedPosition = chr.resolvedPosition = float4{x, 0.0f, z, 0.0f};
    chr.rebuildCollisionShapes();
  }

  CChrStatic m_table;
  CChrManagerCm m_manager;
  std::vector<std::unique_ptr<CChrBase*>> m_cells;
  std::vector<std::unique_ptr<CTestChr>> m_chrs;
};

float distanceXZ(const float4& a, const float4& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

TEST(BodyCylinder, RadiusHeightAndLeapExtension) {
  struct Case {
    const char* name;
    bool human;
    float recordRadius;
    uint8_t leapMode;
    float ground;
    float radius, baseY, height;       // move and collision cylinders
    float positionBaseY, positionHeight; // position cylinder: never extended
  };
  const Case cases[] = {
      {"no record, not humanoid", false, 0.0f, 0, 0.0f, 0.0f, 2.0f, 1.5f, 2.0f, 1.5f},
      {"humanoid", true, 0.8f, 0, 0.0f, 0.5f, 2.0f, 1.5f, 2.0f, 1.5f},
      {"record radius", false, 0.8f, 0, 0.0f, 0.8f, 2.0f, 1.5f, 2.0f, 1.5f},
      {"leap above low ground", true, 0.0f, 1, -1.0f, 0.5f, -1.0f, 4.5f, 2.0f, 1.5f},
      {"leap over higher ground", true, 0.0f, 1, 3.0f, 0.5f, 2.0f, 1.5f, 2.0f, 1.5f},
      {"ground low, no leap", true, 0.0f, 0, -1.0f, 0.5f, 2.0f, 1.5f, 2.0f, 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CChrBase* cell = nullptr;
    CTestChr chr(&cell, 5u << 16);
    chr.humanModel = c.human;
    chr.modelBodyRadius = c.recordRadius;
    chr.leapMode = c.leapMode;
    chr.groundHeight = c.ground;
    chr.position = chr.movedPosition = chr.resolvedPosition = float4{1.0f, 2.0f, 3.0f, 0.0f};
    CColCylinder moved, resolved, at, body;
    chr.getMoveCylinder(0, &moved);
    chr.getCollisionPosCylinder(7, &resolved);
    chr.getPositionCylinder(0, &at);
    chr.getBodyCylinder(0, &body);
    for (const CColCylinder* cyl : {&moved, &resolved}) {
      EXPECT_EQ(cyl->valid, 1);
      EXPECT_FLOAT_EQ(cyl->radius, c.radius);
      EXPECT_FLOAT_EQ(cyl->base.y, c.baseY);
      EXPECT_FLOAT_EQ(cyl->height, c.height);
      EXPECT_FLOAT_EQ(cyl->base.x, 1.0f);
      EXPECT_FLOAT_EQ(cyl->base.z, 3.0f);
    }
    for (const CColCylinder* cyl : {&at, &body}) {
      EXPECT_FLOAT_EQ(cyl->base.y, c.positionBaseY);
      EXPECT_FLOAT_EQ(cyl->height, c.positionHeight);
    }
  }
}

TEST(BodyCylinder, EnclosingShapesCoverTheStep) {
  CChrBase* cell = nullptr;
  CTestChr chr(&cell, 5u << 16);
  chr.humanModel = true;
  // At rest the box and the cylinders are the body cylinder.
  chr.position = chr.movedPosition = float4{1.0f, 0.0f, 1.0f, 0.0f};
  chr.rebuildCollisionShapes();
  EXPECT_EQ(chr.collisionCylinder.valid, 1);
  EXPECT_FLOAT_EQ(chr.collisionCylinder.radius, 0.5f);
  EXPECT_FLOAT_EQ(chr.collisionCylinder.height, 1.5f);
  EXPECT_FLOAT_EQ(chr.collisionCylinder.base.x, 1.0f);
  EXPECT_FLOAT_EQ(chr.thirdCylinder.radius, 0.5f);
  EXPECT_FLOAT_EQ(chr.collisionBox.minCorner.x, 0.5f);
  EXPECT_FLOAT_EQ(chr.collisionBox.maxCorner.z, 1.5f);
  EXPECT_FLOAT_EQ(chr.collisionBox.maxCorner.y, 1.5f);

  // A humanoid's shapes span position to movedPosition.
  chr.movedPosition = float4{3.0f, 0.0f, 1.0f, 0.0f};
  chr.rebuildCollisionShapes();
  EXPECT_FLOAT_EQ(chr.collisionBox.minCorner.x, 0.5f);
  EXPECT_FLOAT_EQ(chr.collisionBox.maxCorner.x, 3.5f);
  EXPECT_FLOAT_EQ(chr.collisionCylinder.base.x, 2.0f);
  EXPECT_FLOAT_EQ(chr.collisionCylinder.radius, 1.5f);
  EXPECT_FLOAT_EQ(chr.thirdCylinder.radius, chr.collisionCylinder.radius);

  // Any other body only covers where it moved to.
  chr.humanModel = false;
  chr.modelBodyRadius = 0.5f;
  chr.rebuildCollisionShapes();
  EXPECT_FLOAT_EQ(chr.collisionBox.minCorner.x, 2.5f);
  EXPECT_FLOAT_EQ(chr.collisionCylinder.base.x, 3.0f);
  EXPECT_FLOAT_EQ(chr.thirdCylinder.radius, 0.5f);
}

TEST(PushClass, SideAndLocks) {
  const ScopedPlayerParty partySide1({});
  struct Case {
    const char* name;
    uint8_t base;
    bool enemy;
    uint32_t spawnLock;
    int32_t expected;
  };
  const Case cases[] = {
      {"party side", 3, false, 0, 3},
      {"enemy side adds one", 3, true, 0, 4},
      {"at most 10", 10, true, 0, 10},
      {"large byte capped", 200, true, 0, 10},
      {"spawn push lock", 2, false, 1, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CChrBase* cell = nullptr;
    CTestChr chr(&cell, 5u << 16);
    chr.pushClassBase = c.base;
    chr.spawnPushLock = c.spawnLock;
    if (c.enemy)
      chr.withSide(CChrBase::kSideParty + 1);
    EXPECT_EQ(chr.getPushClass(), c.expected);
  }
  CChrBase* cell = nullptr;
  CTestChr none(&cell, 5u << 16);
  none.setting = nullptr;
  none.pushClassBase = 7;
  EXPECT_EQ(none.getPushClass(), 0);
  // A yielding scheduled NPC and a character held by attack kind 35 are locked.
  ASSERT_NE(none.scheduleStatus, nullptr);
  none.scheduleStatus->yieldTimer = 0.0001f;
  EXPECT_EQ(none.getPushClass(), 11);
  none.scheduleStatus->yieldTimer = 0.00005f;
  EXPECT_EQ(none.getPushClass(), 0);
}

TEST_F(PushOut, EqualClassesEachTakeHalf) {
  CTestChr& a = add(0.0f, 0.0f);
  CTestChr& b = add(0.6f, 0.0f);
  // Each job reads the other's movedPosition only: the order does not matter.
  EXPECT_TRUE(b.pushOutOfCharacters());
  EXPECT_TRUE(a.pushOutOfCharacters());
  EXPECT_NEAR(a.resolvedPosition.x, -0.2f, 1e-6f);
  EXPECT_NEAR(b.resolvedPosition.x, 0.8f, 1e-6f);
  EXPECT_NEAR(distanceXZ(a.resolvedPosition, b.resolvedPosition), 1.0f, 1e-6f);
  for (const CTestChr* c : {&a, &b}) {
    EXPECT_FLOAT_EQ(c->movedPosition.x, c->position.x);
    EXPECT_FLOAT_EQ(c->pushedTimer, 4.0f);
  }
  EXPECT_EQ(a.pushedBy.get(), &b);
  EXPECT_EQ(b.pushedBy.get(), &a);
}

TEST_F(PushOut, LockedClassStaysAndTheOtherStepsFullyAside) {
  const ScopedPlayerParty partySide1({});
  CTestChr& locked = add(0.0f, 0.0f);
  locked.spawnPushLock = 1;
  locked.pushClassBase = 0;
  CTestChr& other = add(0.0f, 0.6f);
  other.pushClassBase = 3;
  ASSERT_EQ(locked.getPushClass(), 11);
  ASSERT_EQ(other.getPushClass(), 3);
  EXPECT_TRUE(locked.pushOutOfCharacters());
  EXPECT_TRUE(other.pushOutOfCharacters());
  EXPECT_FLOAT_EQ(locked.resolvedPosition.z, 0.0f);
  EXPECT_EQ(locked.pushedBy.get(), &other);
  EXPECT_NEAR(other.resolvedPosition.z, 1.0f, 1e-6f);

  // Two locked characters both yield, half each.
  other.spawnPushLock = 1;
  place(locked, 0.0f, 0.0f);
  place(other, 0.0f, 0.6f);
  EXPECT_TRUE(locked.pushOutOfCharacters());
  EXPECT_NEAR(locked.resolvedPosition.z, -0.2f, 1e-6f);
}

TEST_F(PushOut, AtMostTwoCorrectionsPerFrame) {
  CTestChr& a = add(0.0f, 0.0f);
  add(0.9f, 0.0f);
  add(0.0f, 0.9f);
  add(-0.9f, 0.0f); // would push a back toward +x
  EXPECT_TRUE(a.pushOutOfCharacters());
  // First correction: away from (0.9, 0), half of 0.1.
  float x = -0.05f, z = 0.0f;
  // Second: away from (0, 0.9), half of the rest.
  const float dx = x, dz = z - 0.9f;
  const float d = std::sqrt(dx * dx + dz * dz);
  const float sx = dx / d * 1.0f, sz = 0.9f + dz / d * 1.0f;
  x = x + (sx - x) * 0.5f;
  z = z + (sz - z) * 0.5f;
  EXPECT_NEAR(a.resolvedPosition.x, x, 1e-5f);
  EXPECT_NEAR(a.resolvedPosition.z, z, 1e-5f);
}

TEST_F(PushOut, HeldCharactersRecordThePusherWithoutMoving) {
  struct Case {
    const char* name;
    int8_t eventControl;
    float holdTimer;
  };
  const Case cases[] = {{"event control", 1, 0.0f}, {"collision hold", 0, 6.0f}};
  CTestChr& a = add(0.0f, 0.0f);
  CTestChr& b = add(0.5f, 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    place(a, 0.0f, 0.0f);
    a.pushedBy.clear();
    a.pushedTimer = 0.0f;
    a.eventControlCount = c.eventControl;
    a.collisionHoldTimer = c.holdTimer;
    EXPECT_TRUE(a.pushOutOfCharacters());
    EXPECT_FLOAT_EQ(a.resolvedPosition.x, 0.0f);
    EXPECT_EQ(a.pushedBy.get(), &b);
    EXPECT_FLOAT_EQ(a.pushedTimer, 4.0f);
  }
}

TEST_F(PushOut, NothingToPush) {
  CTestChr& a = add(0.0f, 0.0f);
  CTestChr& b = add(2.0f, 0.0f);
  // Apart: no overlap, the timers run down.
  a.pushedTimer = 0.5f;
  a.pushedBy = b.selfHandle;
  EXPECT_FALSE(a.pushOutOfCharacters());
  EXPECT_FLOAT_EQ(a.pushedTimer, 0.0f);
  EXPECT_TRUE(a.pushedBy.isEmpty());

  place(b, 0.5f, 0.0f);
  struct Case {
    const char* name;
    void (*set)(CTestChr& own, CTestChr& other);
  };
  const Case cases[] = {
      {"control: pushed", nullptr},
      {"own push bit clear", [](CTestChr& own, CTestChr&) { own.collisionFlags = 0; }},
      {"other's push bit clear", [](CTestChr&, CTestChr& other) { other.collisionFlags = 0; }},
      {"own main status down", [](CTestChr& own, CTestChr&) { own.mainStatus.forceStatus(7, 0, own); }},
      {"other down", [](CTestChr&, CTestChr& other) { other.mainStatus.forceStatus(7, 0, other); }},
      {"other not actionable", [](CTestChr&, CTestChr& other) { other.withHp(0, 100); }},
      {"on a ladder", [](CTestChr& own, CTestChr&) { own.ladderStatus.current.state = 2; }},
      {"kind above 252", [](CTestChr& own, CTestChr&) { own.settingRecord.bytes[20] = 253; }},
      {"linked", [](CTestChr& own, CTestChr& other) { own.linkHandle = other.selfHandle; }},
      {"ally with no-push byte", [](CTestChr& own, CTestChr&) { own.noAllyPush = 1; }},
      {"own warp pending", [](CTestChr& own, CTestChr&) { own.warpPending = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTestChr& own = add(0.0f, 0.0f);
    CTestChr& other = add(0.5f, 0.0f);
    b.collisionFlags = 0; // only own and other take part
    a.collisionFlags = 0;
    if (c.set != nullptr)
      c.set(own, other);
    const bool pushes = c.set == nullptr;
    EXPECT_EQ(own.pushOutOfCharacters(), pushes);
    EXPECT_EQ(own.resolvedPosition.x < 0.0f, pushes);
    own.collisionFlags = 0;
    other.collisionFlags = 0;
  }
}

TEST_F(PushOut, SweptStepStopsWhereTheBodiesFirstTouch) {
  CTestChr& runner = add(0.0f, 0.0f);
  CTestChr& stander = add(0.0f, 0.0f);
  place(stander, 0.0f, 0.0f);
  struct Case {
    const char* name;
    bool aiming;
    bool pushes;
    float x;
  };
  const Case cases[] = {{"aiming: swept", true, true, -1.0f}, {"not swept: passes through", false, false, 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runner.position = float4{-2.0f, 0.0f, 0.0f, 0.0f};
    runner.movedPosition = runner.resolvedPosition = float4{2.0f, 0.0f, 0.0f, 0.0f};
    runner.rebuildCollisionShapes();
    runner.aimingStatus.reset();
    if (c.aiming)
      runner.aimingStatus.forceStatus(0, 0, runner);
    EXPECT_EQ(runner.pushOutOfCharacters(), c.pushes);
    EXPECT_NEAR(runner.resolvedPosition.x, c.x, 1e-5f);
    EXPECT_FLOAT_EQ(runner.resolvedPosition.z, 0.0f);
  }
}

TEST(PushOutAlone, WithoutManagerNothingHappens) {
  CChrBase* cell = nullptr;
  CTestChr chr(&cell, 5u << 16);
  chr.collisionFlags = CChrBase::kCollisionFlagPush;
  EXPECT_FALSE(chr.pushOutOfCharacters());
}


// ---- Refusals, the ground fallback and the phase body

TEST_F(PushOut, StatesThatKeepACharacterOutOfThePush) {
  struct Case {
    const char* name;
    void (*set)(CTestChr& own, CTestChr& other);
    bool pushes;
  };
  const Case cases[] = {
      {"far distance level", [](CTestChr& own, CTestChr&) { own.displayLevel = 3; }, false},
      {"near distance level", [](CTestChr& own, CTestChr&) { own.displayLevel = 2; }, true},
      {"own command holds it",
       [](CTestChr& own, CTestChr&) {
         own.cmdMoveStatus->current = StatusSet::make(2, 11);
         own.cmdMoveStatus->holding = 1;
       },
       false},
      {"own command reserved to hold it",
       [](CTestChr& own, CTestChr&) {
         own.cmdMoveStatus->reserved = StatusSet::make(2, 11);
         own.cmdMoveStatus->holding = 1;
       },
       false},
      {"command state without the hold",
       [](CTestChr& own, CTestChr&) { own.cmdMoveStatus->current = StatusSet::make(2, 11); }, true},
      {"holding in another sub-state",
       [](CTestChr& own, CTestChr&) {
         own.cmdMoveStatus->current = StatusSet::make(2, 10);
         own.cmdMoveStatus->holding = 1;
       },
       true},
      {"own ride", [](CTestChr& own, CTestChr&) { own.cmdMoveStatus->riding = 1; }, false},
      {"other held by its command",
       [](CTestChr&, CTestChr& other) {
         other.cmdMoveStatus->current = StatusSet::make(2, 11);
         other.cmdMoveStatus->holding = 1;
       },
       false},
      {"other rides", [](CTestChr&, CTestChr& other) { other.cmdMoveStatus->riding = 1; }, false},
      {"own mimic reserved", [](CTestChr& own, CTestChr&) { own.mimicStatus->reserved = StatusSet::make(1, 0); }, false},
      {"other's mimic", [](CTestChr&, CTestChr& other) { other.mimicStatus->current = StatusSet::make(1, 0); }, false},
      // Only the other's current mimic state counts.
      {"other's mimic only reserved",
       [](CTestChr&, CTestChr& other) { other.mimicStatus->reserved = StatusSet::make(1, 0); }, true},
      {"other an ally with its no-push byte", [](CTestChr&, CTestChr& other) { other.noAllyPush = 1; }, false},
      {"an enemy with the no-push byte",
       [](CTestChr&, CTestChr& other) {
         other.noAllyPush = 1;
         other.withSide(CChrBase::kSideEnemy);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTestChr& own = add(0.0f, 0.0f);
    CTestChr& other = add(0.5f, 0.0f);
    ASSERT_NE(own.cmdMoveStatus, nullptr);
    ASSERT_NE(own.mimicStatus, nullptr);
    c.set(own, other);
    EXPECT_EQ(own.pushOutOfCharacters(), c.pushes);
    EXPECT_EQ(own.resolvedPosition.x < 0.0f, c.pushes);
    own.collisionFlags = 0;
    other.collisionFlags = 0;
  }
}

TEST_F(PushOut, AlliedSkillParticipantsAreLeftWhereTheyAre) {
  class SkillChr final : public CChrBase {
  public:
    int32_t getActionSkillId() const override { return skillId; }
    int32_t skillId = 0;
  };
  CChrBase* cell = nullptr;
  SkillChr own;
  own.holderCell = &cell;
  cell = &own;
  const uint32_t key = CChrKey::make(0, 0, 900).value;
  own.setKeyDefault(key);
  const int32_t slot = m_table.registerChr(&own, key, 0);
  ASSERT_GE(slot, 0);
  own.serial = m_table.handleSerial(slot);
  own.mainStatus.forceStatus(0, 0, own);
  own.param.param.hp = 100;
  own.humanModel = true;
  own.collisionFlags = CChrBase::kCollisionFlagPush;
  place(own, 0.0f, 0.0f);
  m_manager.insertChr(&own);
  add(0.5f, 0.0f);
  chrGameView().alliedSkillActive = true;
  chrGameView().alliedParticipants[2] = own.selfHandle;
  struct Case {
    int32_t skillId;
    bool active;
    bool pushes;
  };
  for (const Case c : {Case{0, true, true}, Case{7, true, false}, Case{7, false, true}}) {
    place(own, 0.0f, 0.0f);
    own.skillId = c.skillId;
    chrGameView().alliedSkillActive = c.active;
    EXPECT_EQ(own.pushOutOfCharacters(), c.pushes) << c.skillId << c.active;
  }
  resetChrGameView();
  m_manager.removeChr(&own);
  m_table.releaseChr(slot, m_table.slot(slot)->serial);
}

// A physics world with flat ground at height 0 for the ground filter and,
// when set, a water surface for the water filter.
class GroundWorld final : public PhysicsWorld {
public:
  bool rayCast(const float4&, const float4&, int32_t, PhysicsHit*) override { return false; }
  bool castSphere(float, const float4& from, const float4& to, int32_t filter, PhysicsHit* hit) override {
    const float level = filter == 27 ? groundLevel : filter == 2 && water ? waterLevel : NAN;
    if (!(level <= from.y && level >= to.y))
      return false;
    hit->point = float4{from.x, level, from.z, 0.0f};
    hit->normal = float4{0.0f, 1.0f, 0.0f, 0.0f};
    hit->surface = filter == 2 ? 4 : 0;  // the water filter meets a water surface
    return true;
  }
  int32_t addCapsule(const float4&, float, float, int32_t) override { return -1; }
  int32_t addPhantomCylinder(const float4&, float, float, int32_t) override { return -1; }
  bool removeBody(int32_t) override { return false; }
  bool getBodyPosition(int32_t, float4*) override { return false; }
  bool moveBody(int32_t, const float4&) override { return false; }
  bool stepBody(int32_t, float, const float4&, const float4&) override { return false; }

  float groundLevel = 0.0f;
  bool water = false;
  float waterLevel = 0.0f;
};

TEST(PushGround, ProbeFindsGroundAndWater) {
  CChrBase* cell = nullptr;
  CTestChr chr(&cell, 5u << 16);
  float4 point{};
  EXPECT_EQ(chr.probeGround(float4{1.0f, 0.0f, 2.0f, 0.0f}, &point), 0);  // no world
  GroundWorld world;
  PhysicsWorld* previous = installPhysicsWorld(&world);
  struct Case {
    const char* name;
    float ground;
    bool water;
    float waterLevel;
    int32_t expected;
  };
  const Case cases[] = {
      {"dry ground", 0.0f, false, 0.0f, 1},
      {"ground too far below", -60.0f, false, 0.0f, 0},
      {"deep water", -2.0f, true, 0.0f, 3},          // the ground lies below the surface
      {"ground well above the water", 0.0f, true, -1.5f, 2},
      {"ground just above the water", 0.0f, true, -1.2f, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.groundLevel = c.ground;
    world.water = c.water;
    world.waterLevel = c.waterLevel;
    point = float4{};
    EXPECT_EQ(chr.probeGround(float4{1.0f, 0.0f, 2.0f, 0.0f}, &point), c.expected);
    if (c.expected != 0) {
      EXPECT_FLOAT_EQ(point.y, c.ground);
    }
  }
  installPhysicsWorld(previous);
}

TEST_F(PushOut, BodiesThatNeedGroundGoBackWithoutIt) {
  GroundWorld world;
  world.groundLevel = -100.0f;  // out of the probe's reach: no ground
  PhysicsWorld* previous = installPhysicsWorld(&world);
  struct Case {
    const char* name;
    bool human;
    int32_t controllerKind;  // -1: none
    bool ground;
    bool keepsPush;
  };
  const Case cases[] = {
      {"humanoid", true, -1, false, true},
      {"no controller, no ground", false, -1, false, false},
      {"no controller, ground", false, -1, true, true},
      {"npc controller, no ground", false, CChrControllerBase::kKindNpc, false, false},
      {"player controller", false, CChrControllerBase::kKindPlayer, false, true},
      {"chain controller", false, CChrControllerBase::kKindChain, false, true},
      {"script controller", false, CChrControllerBase::kKindScript, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.groundLevel = c.ground ? 0.0f : -100.0f;
    CTestChr& own = add(0.0f, 0.0f, c.human);
    CTestChr& other = add(0.5f, 0.0f, c.human);
    CTestController controller(c.controllerKind < 0 ? CChrControllerBase::kKindNpc : c.controllerKind);
    if (c.controllerKind >= 0)
      own.controller = &controller;
    own.movedPosition.z = 0.25f;  // where the move step put it (the shapes stay at 0)
    own.resolvedPosition = own.movedPosition;
    EXPECT_TRUE(own.pushOutOfCharacters());
    if (c.keepsPush) {
      EXPECT_LT(own.resolvedPosition.x, 0.0f);
    } else {
      EXPECT_FLOAT_EQ(own.resolvedPosition.x, 0.0f);
      EXPECT_FLOAT_EQ(own.resolvedPosition.z, 0.25f);
    }
    EXPECT_FLOAT_EQ(own.pushedTimer, 4.0f);  // the pusher is recorded either way
    own.controller = nullptr;
    own.collisionFlags = 0;
    other.collisionFlags = 0;
  }
  installPhysicsWorld(previous);
}

TEST_F(PushOut, MapCollisionBodyTakesTheMoveAndPushes) {
  CTestChr& a = add(0.0f, 0.0f);
  CTestChr& b = add(0.6f, 0.0f);
  a.resolvedPosition = float4{9.0f, 9.0f, 9.0f, 0.0f};  // last frame's, overwritten
  a.CChrBase::updateMapCollision();
  EXPECT_EQ(a.pushOutResult, 1);
  EXPECT_NEAR(a.resolvedPosition.x, -0.2f, 1e-6f);
  EXPECT_FLOAT_EQ(a.resolvedPosition.y, 0.0f);

  // A member of an owner is not pushed: it follows its owner to its offset.
  b.ownerHandle = a.selfHandle;
  b.memberLink.localOffset = float4{0.6f, 0.0f, 0.0f, 1.0f};
  b.resolvedPosition = float4{};
  b.CChrBase::updateMapCollision();
  EXPECT_EQ(b.pushOutResult, 0);
  EXPECT_FLOAT_EQ(b.resolvedPosition.x, 0.6f);
  EXPECT_FLOAT_EQ(b.pushedTimer, 0.0f);
}

// ---- Posture parts as the body

// Binds posture (1 to 3: the extra postures) of chr to the table, its parts
// standing at position (previous) and movedPosition (current and second).
void bindBodyPosture(CTestChr& chr, const PartTable& parts, int32_t posture) {
  if (chr.skeleton.joints.empty())
    chr.skeleton.addJoint(float4{});
  ASSERT_TRUE(bindPartPosture(chr.extraPostures[posture - 1], parts, chr.skeleton, chr.position, chr.movedPosition));
}

TEST(BodyPosture, PartsAreTheBodyCylinders) {
  const PartTable parts({{1.0f, 0.5f, 0.0f, 0.3f, 1.0f, 0.25f, 0}, {-1.0f, 0.0f, 0.0f, 0.4f, 2.0f, 0.0f, 0},
                         {0.0f, 0.0f, 2.0f, 0.2f, 1.0f, 0.0f, -1}});
  CChrBase* cell = nullptr;
  CTestChr chr(&cell, 5u << 16);
  chr.humanModel = false;
  chr.modelBodyRadius = 0.9f;
  chr.position = float4{10.0f, 0.0f, 0.0f, 0.0f};
  chr.movedPosition = chr.resolvedPosition = float4{12.0f, 1.0f, 0.0f, 0.0f};
  EXPECT_EQ(chr.getPushShapeCount(), 1);
  bindBodyPosture(chr, parts, 1);
  ASSERT_EQ(chr.getPushShapeCount(), 3);
  // The body posture is posture 0 until attachPostureIndex picks another.
  EXPECT_EQ(chr.getBodyShapeCount(), 1);
  chr.attachPostureIndex = 1;
  EXPECT_EQ(chr.getBodyShapeCount(), 3);
  chr.attachPostureIndex = 4;  // no such posture
  EXPECT_EQ(chr.getBodyShapeCount(), 1);
  chr.attachPostureIndex = 1;

  struct Case {
    const char* name;
    void (CChrBase::*build)(int32_t, CColCylinder*) const;
    int32_t shape;
    float x, baseY, radius, height;
  };
  const Case cases[] = {
      {"move, part 0", &CChrBase::getMoveCylinder, 0, 13.0f, 1.25f, 0.3f, 1.25f},
      {"move, part 1", &CChrBase::getMoveCylinder, 1, 11.0f, 1.0f, 0.4f, 2.0f},
      {"collision, part 1", &CChrBase::getCollisionPosCylinder, 1, 11.0f, 1.0f, 0.4f, 2.0f},
      {"position, part 0", &CChrBase::getPositionCylinder, 0, 11.0f, 0.25f, 0.3f, 1.25f},
      {"body, part 0", &CChrBase::getBodyCylinder, 0, 13.0f, 1.25f, 0.3f, 1.25f},
      // A part without a joint, or past the parts: the default body.
      {"move, part without joint", &CChrBase::getMoveCylinder, 2, 12.0f, 1.0f, 0.9f, 1.5f},
      {"collision, past the parts", &CChrBase::getCollisionPosCylinder, 5, 12.0f, 1.0f, 0.9f, 1.5f},
      {"position, negative", &CChrBase::getPositionCylinder, -1, 10.0f, 0.0f, 0.9f, 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CColCylinder cyl;
    (chr.*c.build)(c.shape, &cyl);
    EXPECT_EQ(cyl.valid, 1);
    EXPECT_FLOAT_EQ(cyl.base.x, c.x);
    EXPECT_FLOAT_EQ(cyl.base.y, c.baseY);
    EXPECT_FLOAT_EQ(cyl.radius, c.radius);
    EXPECT_FLOAT_EQ(cyl.height, c.height);
  }

  // A part's leap extension reaches the ground like the default body's.
  chr.leapMode = 1;
  chr.groundHeight = -1.0f;
  CColCylinder leap;
  chr.getMoveCylinder(0, &leap);
  EXPECT_FLOAT_EQ(leap.base.y, -1.0f);
  EXPECT_FLOAT_EQ(leap.height, 1.25f + 2.25f);
  chr.leapMode = 0;

  // The enclosing shapes of a non-humanoid cover every part at its move point.
  chr.rebuildCollisionShapes();
  EXPECT_FLOAT_EQ(chr.collisionBox.minCorner.x, 10.6f);
  EXPECT_FLOAT_EQ(chr.collisionBox.maxCorner.x, 13.3f);
  EXPECT_FLOAT_EQ(chr.collisionBox.maxCorner.y, 3.0f);
  EXPECT_FLOAT_EQ(chr.collisionBox.maxCorner.z, 0.9f);  // the jointless part's default body
}

TEST(BodyPosture, ShiftMovesTheWorkingPositionAndEveryPartsCollisionPoint) {
  const PartTable parts({{1.0f, 0.0f, 0.0f, 0.3f, 1.0f, 0.0f, 0}, {-1.0f, 0.0f, 0.0f, 0.4f, 1.0f, 0.0f, 0},
                         {0.0f, 0.0f, 2.0f, 0.2f, 1.0f, 0.0f, -1}});
  struct Case {
    const char* name;
    int32_t shape;
    bool partsMove;
  };
  const Case cases[] = {{"part 0", 0, true}, {"part 1", 1, true}, {"past the parts", 7, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CChrBase* cell = nullptr;
    CTestChr chr(&cell, 5u << 16);
    chr.position = chr.movedPosition = chr.resolvedPosition = float4{2.0f, 1.0f, 3.0f, 0.0f};
    bindBodyPosture(chr, parts, 1);
    CColCylinder before;
    chr.getCollisionPosCylinder(c.shape, &before);
    // Half a unit along +x and +z, and a height the shift never takes.
    chr.shiftCollisionPosition(float4{before.base.x + 0.5f, 9.0f, before.base.z + 0.5f, 0.0f}, c.shape);
    EXPECT_FLOAT_EQ(chr.resolvedPosition.x, 2.5f);
    EXPECT_FLOAT_EQ(chr.resolvedPosition.y, 1.0f);
    EXPECT_FLOAT_EQ(chr.resolvedPosition.z, 3.5f);
    const CChrAttachPosture::State* states = chr.extraPostures[0].states();
    const float moved = c.partsMove ? 0.5f : 0.0f;
    EXPECT_FLOAT_EQ(states[0].second.x, 3.0f + moved);
    EXPECT_FLOAT_EQ(states[1].second.x, 1.0f + moved);
    EXPECT_FLOAT_EQ(states[1].second.z, 3.0f + moved);
    EXPECT_FLOAT_EQ(states[0].second.y, 1.0f);
    // The move and current points stay; a jointless part never moves.
    EXPECT_FLOAT_EQ(states[0].current.x, 3.0f);
    EXPECT_FLOAT_EQ(states[2].second.x, 2.0f);
  }
}

TEST(BodyPosture, ShiftCarriesIntoARunningPathMove) {
  const PartTable parts({{1.0f, 0.0f, 0.0f, 0.3f, 1.0f, 0.0f, 0}});
  struct Case {
    const char* name;
    bool posture;
    uint8_t pathKind;
    float4 expectedAccel;  // the record's acceleration after the shift
  };
  // The record starts with acceleration (0.1, 0.7, 0.2, 0): the shift of
  // (0.5, 0.25) in x and z is added and y is cleared.
  const Case cases[] = {
      {"no path move", false, CChrMoveTarget::kKindNone, float4{0.1f, 0.7f, 0.2f, 0.0f}},
      {"path move", false, CChrMoveTarget::kKindToPosition, float4{0.6f, 0.0f, 0.45f, 0.0f}},
      {"path move with posture parts", true, CChrMoveTarget::kKindToCharacter, float4{0.6f, 0.0f, 0.45f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CChrBase* cell = nullptr;
    CTestChr chr(&cell, 5u << 16);
    chr.position = chr.movedPosition = chr.resolvedPosition = float4{2.0f, 1.0f, 3.0f, 0.0f};
    if (c.posture)
      bindBodyPosture(chr, parts, 1);
    chr.chrMoveTarget.kind = c.pathKind;
    chr.chrMoveTarget.acceleration = float4{0.1f, 0.7f, 0.2f, 0.0f};
    CColCylinder before;
    chr.getCollisionPosCylinder(0, &before);
    chr.shiftCollisionPosition(float4{before.base.x + 0.5f, 5.0f, before.base.z + 0.25f, 0.0f}, 0);
    EXPECT_FLOAT_EQ(chr.resolvedPosition.x, 2.5f);
    EXPECT_FLOAT_EQ(chr.resolvedPosition.z, 3.25f);
    EXPECT_NEAR(chr.chrMoveTarget.acceleration.x, c.expectedAccel.x, 1e-6f);
    EXPECT_NEAR(chr.chrMoveTarget.acceleration.y, c.expectedAccel.y, 1e-6f);
    EXPECT_NEAR(chr.chrMoveTarget.acceleration.z, c.expectedAccel.z, 1e-6f);
  }
}

TEST_F(PushOut, APushMayEndAPathMove) {
  struct Case {
    const char* name;
    bool pusherIsTarget;
    uint16_t requestFlags;
    bool ends;
    uint16_t result;
  };
  const Case cases[] = {
      {"pushed by the target, asked for", true, CChrBase::kPushEndByTarget, true, 128},
      {"pushed by another, asked for", false, CChrBase::kPushEndByOther, true, 256},
      {"pushed by another, only the target asked for", false, CChrBase::kPushEndByTarget, false, 0},
      {"pushed by the target, only others asked for", true, CChrBase::kPushEndByOther, false, 0},
      {"not asked", false, 0, false, 0},
  };
  CTestChr& own = add(0.0f, 0.0f);
  CTestChr& other = add(0.6f, 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    place(own, 0.0f, 0.0f);
    own.chrMoveTarget.kind = CChrMoveTarget::kKindToPosition;
    own.chrMoveTarget.requestFlags = c.requestFlags;
    own.chrMoveTarget.result = 0;
    own.setTargetHandle(c.pusherIsTarget ? other.selfHandle : ChrHandle());
    EXPECT_TRUE(own.pushOutOfCharacters());
    EXPECT_EQ(own.chrMoveTarget.kind == CChrMoveTarget::kKindNone, c.ends);
    EXPECT_EQ(own.chrMoveTarget.result, c.result);
  }
}

TEST_F(PushOut, APivotingTurnFollowsThePush) {
  struct Case {
    const char* name;
    uint8_t pivotActive;
    float expectedOffsetX;
  };
  // Equal classes: the body moves 0.2 toward -x.
  const Case cases[] = {{"pivot turn", 1, -0.2f}, {"no pivot", 0, 0.0f}};
  CTestChr& own = add(0.0f, 0.0f);
  add(0.6f, 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    place(own, 0.0f, 0.0f);
    own.pivotActive = c.pivotActive;
    own.pivotOffset = float4{};
    EXPECT_TRUE(own.pushOutOfCharacters());
    EXPECT_NEAR(own.pivotOffset.x, c.expectedOffsetX, 1e-6f);
    EXPECT_FLOAT_EQ(own.pivotOffset.z, 0.0f);
  }
}

TEST_F(PushOut, PosturePartsPushEachOther) {
  const ScopedPlayerParty partySide1({});
  const PartTable parts({{1.0f, 0.0f, 0.0f, 0.5f, 1.5f, 0.0f, 0}, {-1.0f, 0.0f, 0.0f, 0.5f, 1.5f, 0.0f, 0}});
  // A two-part body at the origin (parts at x = -1 and 1) and a humanoid whose
  // body touches the right part only.
  CTestChr& wide = add(0.0f, 0.0f, false);
  CTestController player(CChrControllerBase::kKindPlayer);  // stays where pushed without ground
  wide.controller = &player;
  bindBodyPosture(wide, parts, 1);
  wide.rebuildCollisionShapes();
  CTestChr& human = add(1.8f, 0.0f);
  EXPECT_TRUE(wide.pushOutOfCharacters());
  // Equal classes: the right part steps half its overlap of 0.2 away; the
  // other part and resolvedPosition follow.
  EXPECT_NEAR(wide.resolvedPosition.x, -0.1f, 1e-6f);
  EXPECT_NEAR(wide.extraPostures[0].states()[0].second.x, 0.9f, 1e-6f);
  EXPECT_NEAR(wide.extraPostures[0].states()[1].second.x, -1.1f, 1e-6f);
  EXPECT_TRUE(human.pushOutOfCharacters());
  EXPECT_NEAR(human.resolvedPosition.x, 1.9f, 1e-6f);
  wide.controller = nullptr;
}

// ---- The board against the characters

// Every character's push-out answers the same with the manager's board open
// (the phase's way) as reading the other characters directly.
TEST_F(PushOut, BoardAndDirectReadsAgree) {
  std::mt19937 rng(20261217u);
  std::uniform_real_distribution<float> coord(0.0f, 4.0f);
  std::uniform_int_distribution<int32_t> pick(0, 9);
  for (int32_t i = 0; i < 40; ++i) {
    CTestChr& c = add(coord(rng), coord(rng), pick(rng) != 0);
    c.modelBodyRadius = 0.3f + 0.05f * static_cast<float>(pick(rng));
    c.pushClassBase = static_cast<uint8_t>(pick(rng) % 4);
    if (pick(rng) == 0)
      c.withSide(CChrBase::kSideEnemy);
    if (pick(rng) == 0)
      c.collisionFlags = 0;
    if (pick(rng) == 0)
      c.spawnPushLock = 1;
    if (pick(rng) == 0)
      c.eventControlCount = 1;
    if (pick(rng) == 0)
      c.noAllyPush = 1;
    if (pick(rng) == 0)
      c.withHp(0, 100);
    if (pick(rng) == 0)
      c.mainStatus.forceStatus(7, 0, c);
    if (pick(rng) == 0)
      c.aimingStatus.forceStatus(0, 0, c);  // the swept pass
    // A step this frame for some.
    if (pick(rng) < 3) {
      c.movedPosition.x += coord(rng) * 0.25f - 0.5f;
      c.movedPosition.z += coord(rng) * 0.25f - 0.5f;
      c.resolvedPosition = c.movedPosition;
      c.rebuildCollisionShapes();
    }
    if (i > 0 && pick(rng) == 0)
      c.linkHandle = m_chrs[static_cast<size_t>(i - 1)]->selfHandle;
  }
  struct Outcome {
    bool result;
    float4 resolved;
    float timers[3];
    CChrBase* pushedBy;
  };
  const auto run = [](CTestChr& c) {
    const float4 resolved = c.resolvedPosition;
    const float timers[3] = {c.pushedTimer, c.pushedTimeAny, c.pushedTimeSame};
    const ChrHandle by = c.pushedBy;
    Outcome o{};
    o.result = c.pushOutOfCharacters();
    o.resolved = c.resolvedPosition;
    o.timers[0] = c.pushedTimer;
    o.timers[1] = c.pushedTimeAny;
    o.timers[2] = c.pushedTimeSame;
    o.pushedBy = c.pushedBy.get();
    c.resolvedPosition = resolved;
    c.pushedTimer = timers[0];
    c.pushedTimeAny = timers[1];
    c.pushedTimeSame = timers[2];
    c.pushedBy = by;
    return o;
  };
  int32_t pushed = 0;
  for (auto& c : m_chrs) {
    const Outcome direct = run(*c);
    m_manager.openPushBoard();
    const Outcome boarded = run(*c);
    m_manager.closePushBoard();
    EXPECT_EQ(direct.result, boarded.result);
    EXPECT_EQ(std::memcmp(&direct.resolved, &boarded.resolved, sizeof(float4)), 0)
        << direct.resolved.x << " " << boarded.resolved.x;
    EXPECT_EQ(std::memcmp(direct.timers, boarded.timers, sizeof direct.timers), 0);
    EXPECT_EQ(direct.pushedBy, boarded.pushedBy);
    pushed += direct.result ? 1 : 0;
  }
  // The crowd is dense enough that most characters meet another.
  EXPECT_GT(pushed, 10);
}

// The board's box scan answers as the box test of the shapes for every entry
// of the range: touching bounds, invalid boxes, boxes apart only in height.
TEST(PushBoard, BoxScanAgreesWithTheBoxTest) {
  std::mt19937 rng(7u);
  std::uniform_int_distribution<int32_t> grid(0, 6);  // on a coarse grid, so bounds often touch
  const auto randomBox = [&](CColBox* box) {
    box->valid = grid(rng) != 0 ? 1 : 0;
    const float x = static_cast<float>(grid(rng)) * 0.5f, y = static_cast<float>(grid(rng) - 3),
                z = static_cast<float>(grid(rng)) * 0.5f;
    box->minCorner = float4{x, y, z, 0.0f};
    box->maxCorner = float4{x + static_cast<float>(grid(rng)) * 0.25f, y + 1.0f, z + 0.5f, 0.0f};
  };
  CChrPushBoard board;
  std::vector<CColBox> boxes(CChrPushBoard::kCapacity);
  int32_t overlaps = 0;
  for (int32_t round = 0; round < 200; ++round) {
    const int32_t count = 1 + round % CChrPushBoard::kCapacity;
    for (int32_t i = 0; i < count; ++i) {
      randomBox(&boxes[static_cast<size_t>(i)]);
      board.setBox(i, boxes[static_cast<size_t>(i)]);
    }
    board.clearFrom(count);
    CColBox own;
    randomBox(&own);
    const int32_t first = round % 5 < count ? round % 5 : 0;
    const uint64_t mask = board.overlapMask(own, first, count);
    for (int32_t i = 0; i < CChrPushBoard::kCapacity; ++i) {
      bool expected = false;
      if (i >= first && i < count) {
        const CColBox& b = boxes[static_cast<size_t>(i)];
        expected = own.intersect(nullptr, b);
      }
      EXPECT_EQ((mask >> i & 1u) != 0, expected) << round << " " << i;
      overlaps += expected ? 1 : 0;
    }
  }
  EXPECT_GT(overlaps, 100);
}

// ---- A crowd on the engine pool

// 64 characters walk across a 10 x 10 area toward points on the far side
// and push each other aside, every phase on the pool's workers. Phase 3
// writes only each character's own resolvedPosition: everyone's position
// and movedPosition stay as phase 2 left them.
TEST(PushCrowd, CharactersPushInParallelJobsWithoutTouchingEachOther) {
#if defined(RADAD_TSAN)
  constexpr int32_t kFrames = 2000;
#else
  constexpr int32_t kFrames = 200;
#endif
  constexpr int32_t kChrs = 64;
  class Walker final : public CChrBase {
  public:
    // A step toward the goal, then the shapes.
    void updateMove() override {
      const float dx = goal.x - position.x, dz = goal.z - position.z;
      const float d = std::sqrt(dx * dx + dz * dz);
      const float stride = d > 0.05f ? 0.05f / d : 0.0f;
      movedPosition = float4{position.x + dx * stride, position.y, position.z + dz * stride, position.w};
      rebuildCollisionShapes();
    }
    // The commit: the resolved point becomes the position.
    void updateChrCollision() override {
      pushes += pushOutResult;
      position = resolvedPosition;
    }
    float4 goal{};
    int32_t pushes = 0;
  };
  CChrStatic table;
  RecordingPool pool(RecordingPool::Mode::Workers, 3);
  ASSERT_TRUE(pool.initialized());
  CChrManagerCm manager;
  // The cells outlive the characters, which clear theirs.
  std::vector<std::unique_ptr<CChrBase*>> cells;
  std::vector<std::unique_ptr<Walker>> walkers;
  for (int32_t i = 0; i < kChrs; ++i) {
    auto w = std::make_unique<Walker>();
    cells.push_back(std::make_unique<CChrBase*>(w.get()));
    w->holderCell = cells.back().get();
    w->setKeyDefault(CChrKey::make(0, 0, static_cast<uint16_t>(i + 1)).value);
    w->mainStatus.forceStatus(0, 0, *w);
    w->param.param.hp = 100;
    w->humanModel = true;
    w->collisionFlags = CChrBase::kCollisionFlagPush;
    w->pushClassBase = static_cast<uint8_t>(i % 3);
    // Two groups on opposite edges, each heading for the other's edge.
    const float row = static_cast<float>(i / 2 % 8) * 1.25f, col = static_cast<float>(i / 16) * 0.9f;
    const bool west = i % 2 == 0;
    w->position = float4{west ? col : 10.0f - col, 0.0f, row, 0.0f};
    w->goal = float4{west ? 10.0f - col : col, 0.0f, 8.75f - row, 0.0f};
    w->movedPosition = w->resolvedPosition = w->position;
    w->rebuildCollisionShapes();
    ASSERT_TRUE(manager.insertChr(w.get()));
    walkers.push_back(std::move(w));
  }
  struct Kept {
    float4 position, moved;
  };
  std::vector<Kept> kept(kChrs);
  int32_t changed = 0;
  for (int32_t f = 0; f < kFrames; ++f) {
    manager.startPhase2(&pool);
    manager.waitPhase2(&pool);
    for (int32_t i = 0; i < kChrs; ++i)
      kept[static_cast<size_t>(i)] = Kept{walkers[static_cast<size_t>(i)]->position,
                                          walkers[static_cast<size_t>(i)]->movedPosition};
    manager.startPhase3(&pool);
    manager.waitPhase3(&pool);
    for (int32_t i = 0; i < kChrs; ++i) {
      const Walker& w = *walkers[static_cast<size_t>(i)];
      const Kept& k = kept[static_cast<size_t>(i)];
      if (std::memcmp(&w.position, &k.position, sizeof(float4)) != 0 ||
          std::memcmp(&w.movedPosition, &k.moved, sizeof(float4)) != 0)
        ++changed;
    }
    manager.startPhase4(&pool);
    manager.waitPhase4(true);
    manager.waitPhase4(false);
  }
  EXPECT_EQ(changed, 0);
  int32_t pushes = 0;
  for (const auto& w : walkers) {
    pushes += w->pushes;
    EXPECT_TRUE(std::isfinite(w->position.x) && std::isfinite(w->position.z));
  }
  // The two groups meet in the middle.
  EXPECT_GT(pushes, kChrs);
  while (manager.count() > 0)
    manager.removeChr(manager.at(manager.count() - 1));
}

} // namespace
