#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "game/battle/col_shapes.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/test_chr.h"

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

} // namespace
