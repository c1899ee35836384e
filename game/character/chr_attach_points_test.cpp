#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "game/character/chr_base.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_param.h"
#include "game/character/chr_static.h"
#include "game/character/model/chr_model.h"
#include "game/character/model/chr_model_data.h"
#include "game/character/model/chr_model_manager.h"
#include "game/character/testsupport/test_chr.h"
#include "game/map/physics_test_world.h"
#include "system/model/model_base.h"

namespace {

float4 v(float x, float y, float z) { return float4{x, y, z, 1.0f}; }

void expectNear(const float4& expected, const float4& actual) {
  EXPECT_NEAR(expected.x, actual.x, 1e-5f);
  EXPECT_NEAR(expected.y, actual.y, 1e-5f);
  EXPECT_NEAR(expected.z, actual.z, 1e-5f);
}

mat44 translation(float x, float y, float z) {
  return mat44{{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {x, y, z, 1.0f}}};
}

// A shape record: radius at 16, the two height parts at 20 and 24.
CHR_ATTACH_ATTACKED shapeRecord(float radius, float height, float depth) {
  CHR_ATTACH_ATTACKED r{};
  std::memcpy(r.bytes + 16, &radius, 4);
  std::memcpy(r.bytes + 20, &height, 4);
  std::memcpy(r.bytes + 24, &depth, 4);
  return r;
}

using JointList = std::initializer_list<std::pair<const char*, float4>>;

// A model whose skeleton has the named joints at the given translations.
CChrModel* namedModel(JointList joints, JointList second = {}) {
  CChrModel* m = new CChrModel();
  m->base = std::make_unique<CModelBase>();
  for (const auto& [name, at] : joints)
    m->base->addJoint(name, translation(at.x, at.y, at.z));
  if (second.size() > 0) {
    m->secondSkeleton = std::make_unique<CModelBase>();
    for (const auto& [name, at] : second)
      m->secondSkeleton->addJoint(name, translation(at.x, at.y, at.z));
  }
  return m;
}

class ChrAttachPointsTest : public ::testing::Test {
protected:
  void SetUp() override {
    resetChrGameView();
    resetChrModelView();
    chr = std::make_unique<CTestChr>(&cell, 0x00300001u);
  }
  void TearDown() override {
    chr.reset();
    installPhysicsWorld(previousWorld);
    resetChrGameView();
    resetChrModelView();
  }
  // Builds the model's joint table by the default names and makes it current.
  CChrModel* install(CChrModel* m) {
    CChrBase::buildBoneIndexTable(m, nullptr);
    chr->physicsLock = 2;  // no body rebuild on arrival: the tests ask for it themselves
    chr->setPendingModel(m, 0, true);
    chr->applyModelSetRequests();
    return m;
  }
  PhysicsFixture useFixtureWorld() {
    const PhysicsFixture f = buildPhysicsFixture(world);
    previousWorld = installPhysicsWorld(&world);
    return f;
  }

  CChrModelManager manager;
  CChrStatic table;
  CChrBase* cell = nullptr;
  std::unique_ptr<CTestChr> chr;
  PhysicsTestWorld world;
  PhysicsWorld* previousWorld = physicsWorld();
};
} // namespace

TEST(ChrAttachPointNamesTest, DefaultNames) {
  const std::pair<int32_t, const char*> named[] = {{0, "spine"}, {1, "l_ankle"},  {2, "r_ankle"}, {5, "neck"},
                                                   {9, "root"},  {10, "l_wrist"}, {11, "r_wrist"}, {12, "move"},
                                                   {13, "L_ball"}, {14, "R_ball"}, {15, "waist"}, {16, "head"},
                                                   {17, "chest"}};
  int32_t namedCount = 0;
  for (int32_t a = -1; a <= CChrBase::kAttachPointCount; ++a) {
    const char* expected = "";
    for (const auto& [index, name] : named)
      if (index == a)
        expected = name;
    EXPECT_STREQ(expected, CChrBase::defaultAttachPointName(a)) << a;
    namedCount += CChrBase::defaultAttachPointName(a)[0] != '\0' ? 1 : 0;
  }
  EXPECT_EQ(13, namedCount);
}

TEST_F(ChrAttachPointsTest, BoneIndexTableByDefaultNames) {
  std::unique_ptr<CChrModel> m(namedModel({{"root", v(0, 0, 0)}, {"spine", v(0, 1, 0)}, {"head", v(0, 1.6f, 0)}},
                                          {{"L_ball", v(0.1f, 0, 0.1f)}, {"spine", v(9, 9, 9)}}));
  m->attachTable.joints[20] = 7;  // anything there before is replaced
  CChrBase::buildBoneIndexTable(m.get(), nullptr);
  for (int32_t a = 0; a < CChrBase::kAttachPointCount; ++a) {
    int32_t expected = -1;
    if (a == 9)
      expected = 0;  // root
    if (a == 0)
      expected = 1;  // spine: the model's own skeleton first
    if (a == 16)
      expected = 2;  // head
    if (a == 13)
      expected = 0;  // L_ball: joint 0 of the second skeleton
    EXPECT_EQ(expected, m->attachTable.joints[a]) << a;
  }

  // Without a base object every entry stays -1.
  CChrModel bare;
  bare.attachTable.joints[0] = 3;
  CChrBase::buildBoneIndexTable(&bare, nullptr);
  EXPECT_EQ(-1, bare.attachTable.joints[0]);
  CChrBase::buildBoneIndexTable(nullptr, nullptr);  // no model: nothing to do
}

TEST_F(ChrAttachPointsTest, BoneIndexTableByRecordNameIds) {
  static const char* const kNames[] = {"bone_a", "bone_b", nullptr, "bone_t"};
  auto data = std::make_unique<CChrDataSet>();
  data->setAttachPointNames(kNames, 4);
  setWorldChrDataSet(data.get());

  CHR_GRAPHIC_SETTING record;
  for (int32_t a = 0; a < CChrBase::kAttachPointCount; ++a)
    record.setAttachNameId(a, -1);
  record.setAttachNameId(0, 1);    // at 0x5E
  record.setAttachNameId(9, 0);    // at 0x54
  record.setAttachNameId(31, 3);   // at 0x82
  record.setAttachNameId(34, 0);   // at 0x2D8
  record.setAttachNameId(5, 2);    // a name id without a name
  record.setAttachNameId(6, 99);   // past the name list
  // The ids sit at their byte positions.
  int16_t id = 0;
  std::memcpy(&id, record.bytes + 0x5E, 2);
  EXPECT_EQ(1, id);
  std::memcpy(&id, record.bytes + 0x82, 2);
  EXPECT_EQ(3, id);
  std::memcpy(&id, record.bytes + 0x2D8, 2);
  EXPECT_EQ(0, id);

  std::unique_ptr<CChrModel> m(namedModel({{"bone_a", v(0, 0, 0)}, {"bone_b", v(0, 1, 0)}, {"spine", v(0, 2, 0)}},
                                          {{"bone_t", v(0, 3, 0)}}));
  CChrBase::buildBoneIndexTable(m.get(), &record);
  for (int32_t a = 0; a < CChrBase::kAttachPointCount; ++a) {
    int32_t expected = -1;
    if (a == 0)
      expected = 1;
    if (a == 9 || a == 34)
      expected = 0;
    if (a == 31)
      expected = 0;  // bone_t, found in the second skeleton
    EXPECT_EQ(expected, m->attachTable.joints[a]) << a;
  }

  // Without a data set no name id resolves.
  setWorldChrDataSet(nullptr);
  CChrBase::buildBoneIndexTable(m.get(), &record);
  EXPECT_EQ(-1, m->attachTable.joints[0]);
}

TEST_F(ChrAttachPointsTest, ModelAttachIndexAndJointNames) {
  EXPECT_EQ(-1, chr->getModelAttachIndex(0));
  EXPECT_EQ(0xFFFF, chr->findModelAttachIndex("spine"));
  CChrModel* m = install(namedModel({{"root", v(0, 0, 0)}, {"spine", v(0, 1, 0)}, {"head", v(0, 2, 0)}}));
  EXPECT_EQ(1, chr->getModelAttachIndex(0));
  EXPECT_EQ(0, chr->getModelAttachIndex(9));
  EXPECT_EQ(-1, chr->getModelAttachIndex(1));
  EXPECT_EQ(-1, chr->getModelAttachIndex(35));
  EXPECT_EQ(-1, chr->getModelAttachIndex(-1));

  EXPECT_EQ(9, chr->findModelAttachIndex("root"));
  EXPECT_EQ(16, chr->findModelAttachIndex("head"));
  EXPECT_EQ(0xFFFF, chr->findModelAttachIndex("tail"));  // no such joint
  m->attachTable.joints[16] = -1;
  EXPECT_EQ(0xFFFF, chr->findModelAttachIndex("head"));  // a joint no entry names
  // A joint two attach indexes share answers the lower index.
  m->attachTable.joints[30] = 1;
  m->attachTable.joints[4] = 1;
  EXPECT_EQ(0, chr->findModelAttachIndex("spine"));
  m->attachTable.joints[0] = -1;
  EXPECT_EQ(4, chr->findModelAttachIndex("spine"));
  EXPECT_EQ(0xFFFF, chr->findModelAttachIndex(nullptr));
}

TEST_F(ChrAttachPointsTest, AttachPointPositions) {
  chr->position = v(1, 2, 3);
  const float4 offset{0.5f, 0.0f, 0.0f, 0.0f};
  float4 out{};
  // No model: the position plus the offset, false.
  EXPECT_FALSE(chr->getAttachPointPosition(&out, 16, offset));
  expectNear(v(1.5f, 2, 3), out);
  // The target point falls back on the position.
  EXPECT_TRUE(chr->getTargetPointPosition(&out));
  expectNear(v(1, 2, 3), out);
  expectNear(v(1, 2, 3), chr->getTargetPointPosition());
  chr->getDisplayPosition(&out);
  expectNear(v(1, 2, 3), out);

  CChrModel* m = install(namedModel({{"root", v(0, 0, 0)}, {"head", v(0, 1.5f, 0.25f)}, {"r_hand", v(0, 1, -1)}},
                                    {{"R_ball", v(0, 0, 2)}}));
  m->getBaseObject()->world = translation(10, 0, 0);
  m->secondSkeleton->world = translation(0, 5, 0);
  m->attachTable.joints[14] = 0;   // R_ball in the second skeleton
  m->attachTable.joints[31] = 2;   // a target point from a record
  struct Case {
    const char* name;
    int32_t index;
    float4 expected;
  };
  const Case cases[] = {
      {"a joint of the model", 16, v(10.5f, 1.5f, 0.25f)},
      {"a point the skeleton lacks follows the model", 2, v(10.5f, 0, 0)},
      {"ball points use the second skeleton", 14, v(0.5f, 5, 2)},
      {"an index past the table follows the model", 40, v(10.5f, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(chr->getAttachPointPosition(&out, c.index, offset));
    expectNear(c.expected, out);
  }
  EXPECT_TRUE(chr->getTargetPointPosition(&out));
  expectNear(v(10, 1, -1), out);

  // Recorded attach positions: only when the point resolves, only in the five slots.
  chr->recordAttachPosition(16, 0);
  expectNear(v(10, 1.5f, 0.25f), chr->attachPositions[0]);
  chr->recordAttachPosition(16, 5);
  chr->recordAttachPosition(16, -1);
  for (int32_t i = 1; i < CChrBase::kAttachPositionRecords; ++i)
    EXPECT_EQ(float4{}, chr->attachPositions[i]);

  // A model without joints counts as not ready.
  m->getBaseObject()->setJoints({});
  EXPECT_FALSE(chr->getAttachPointPosition(&out, 16, offset));
  expectNear(v(1.5f, 2, 3), out);
  chr->recordAttachPosition(16, 1);
  EXPECT_EQ(float4{}, chr->attachPositions[1]);
}

TEST_F(ChrAttachPointsTest, CollisionRadiusAndHeight) {
  struct Case {
    const char* name;
    bool records;
    uint32_t count;
    float radius, height, depth;
    float scale;  // 0: no scale source
    float radiusFactor, heightFactor;
    float expectedRadius, expectedHeight;
  };
  const Case cases[] = {
      {"without shape records", false, 0, 0, 0, 0, 0, 0.5f, 0.5f, 0.6f, 0.6f},
      {"a shape count of 0", true, 0, 0.5f, 1.0f, 0.2f, 2.0f, 0.5f, 0.5f, 0.0f, 0.0f},
      {"the part above 0.6 is scaled", true, 1, 0.5f, 1.0f, 0.2f, 2.0f, 0.5f, 0.5f, 0.8f, 1.5f},
      {"below 0.6 nothing is scaled", true, 1, 0.25f, 0.3f, 0.2f, 0, 0.1f, 0.1f, 0.25f, 0.5f},
      {"no scale source counts 1.0", true, 2, 0.7f, 1.0f, 0.0f, 0, 1.0f, 2.0f, 0.7f, 1.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CHR_ATTACH_ATTACKED shapes[2] = {shapeRecord(c.radius, c.height, c.depth), shapeRecord(9, 9, 9)};
    chr->posture.setShapeRecords(c.records ? shapes : nullptr, c.count);
    float scale = c.scale;
    chr->posture.scaleSource = c.scale != 0.0f ? &scale : nullptr;
    chr->radiusFactor = c.radiusFactor;
    chr->heightFactor = c.heightFactor;
    EXPECT_FLOAT_EQ(c.expectedRadius, chr->getCollisionRadius());
    EXPECT_FLOAT_EQ(c.expectedHeight, chr->getCollisionHeight());
  }
  chr->posture.setShapeRecords(nullptr, 0);
  chr->posture.scaleSource = nullptr;
}

TEST_F(ChrAttachPointsTest, StepAndBaseHeights) {
  struct Case {
    const char* name;
    float stepHeight, scale;
    uint8_t swimMode;
    float expected;
  };
  const Case cases[] = {
      {"at least 1.2", 0.5f, 1.0f, 0, 1.2f},
      {"a high step", 2.0f, 1.0f, 0, 2.0f},
      {"times a scale above 1", 2.0f, 1.5f, 0, 3.0f},
      {"a scale below 1 does not shrink it", 2.0f, 0.5f, 0, 2.0f},
      {"swimming", 5.0f, 2.0f, 2, 0.1f},
      {"swimming, mode 4", 5.0f, 1.0f, 4, 0.1f},
      {"settling after entering the water", 5.0f, 1.0f, 1, 5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chr->stepHeight = c.stepHeight;
    chr->scale = c.scale;
    chr->swimMode = c.swimMode;
    EXPECT_FLOAT_EQ(c.expected, chr->getStepHeight());
  }
  chr->scale = 1.0f;

  chr->floorHeight = 1.0f;
  chr->groundHeight = 2.0f;
  EXPECT_EQ(1.0f, chr->getBaseHeight());
  chr->secondHeightFlag = 1;
  EXPECT_EQ(2.0f, chr->getBaseHeight());
  chr->groundHeight = 0.5f;
  EXPECT_EQ(1.0f, chr->getBaseHeight());
}

TEST_F(ChrAttachPointsTest, RebuildPlacesTheBodyOnTheGround) {
  useFixtureWorld();
  struct Case {
    const char* name;
    float4 position, resolved;
    uint8_t swimMode;
    float expectedY, expectedGround;
  };
  const Case cases[] = {
      {"flat ground", v(0, 0, 0), v(0, 0.3f, 0), 0, 0.0f, 0.0f},
      {"onto the step", v(3, 0, 0), v(3, 0.2f, 0), 0, 0.5f, 0.5f},
      {"never below the current height", v(3, 1.0f, 0), v(3, 0.4f, 0), 0, 1.0f, 0.5f},
      {"ground far below", v(0, 0, 0), v(0, 50, 0), 0, 0.0f, 0.0f},
      {"no ground at all keeps the height", v(30, 1, 0), v(30, 1, 0), 0, 1.0f, -7.0f},
      {"swimming at the surface offset", v(0, 0, 0), v(0, 0.2f, 0), 2, -0.4f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chr->position = c.position;
    chr->resolvedPosition = c.resolved;
    chr->groundHeight = -7.0f;
    chr->swimMode = c.swimMode;
    chr->swimSurfaceOffset = -0.4f;
    chr->stepHeight = 0.3f;
    chr->radiusFactorTarget = 0.5f;
    chr->physicsRebuiltMark = 0;
    chr->rebuildPhysicsBodies();
    EXPECT_NEAR(c.expectedY, chr->resolvedPosition.y, 1e-5f);
    EXPECT_NEAR(c.expectedGround, chr->groundHeight, 1e-5f);
    EXPECT_EQ(c.swimMode == 2 ? 1 : 0, chr->swimming);
    EXPECT_EQ(c.swimMode == 2, chr->isSwimming());
    EXPECT_EQ(0.5f, chr->radiusFactor);
    EXPECT_EQ(1, chr->physicsRebuiltMark);
    // One capsule at the resolved position: radius 0.6, height 0.6 + 0.3 + 0.3.
    ASSERT_EQ(1, world.capsuleCount());
    const PhysicsTestWorld::Capsule* body = world.findCapsule(chr->physicsObjectId);
    ASSERT_NE(nullptr, body);
    expectNear(chr->resolvedPosition, body->centre);
    EXPECT_FLOAT_EQ(0.6f, body->radius);
    EXPECT_FLOAT_EQ(1.2f, body->height);
    EXPECT_EQ(chr->getCollisionFilter(0), body->filter);
  }
  // The body is removed with the character.
  const int32_t id = chr->physicsObjectId;
  const int32_t removed = physicsRemovedCount(id);
  chr.reset();
  EXPECT_EQ(removed + 1, physicsRemovedCount(id));
  EXPECT_EQ(0, world.capsuleCount());
}

TEST_F(ChrAttachPointsTest, RebuildSearchRules) {
  useFixtureWorld();
  // Far ground under an enemy counts only inside the area boxes; outside,
  // its height is kept within the nearest box.
  CAreaBoxSet boxes;
  CAreaBoxSet* previous = CAreaBoxSet::install(&boxes);
  boxes.addBox(v(2, 5, -1), v(4, 6, 1));
  chr->side = CChrBase::kSideEnemy;

  // Battle mode 3 searches half the collision height (at least 0.5): the
  // step 0.55 below is out of that reach and found by the far search.
  chrGameView().battleMode = 3;
  chr->position = v(3, 0, 0);
  chr->resolvedPosition = v(3, 1.05f, 0);
  chr->rebuildPhysicsBodies();
  EXPECT_FLOAT_EQ(5.0f, chr->groundHeight);
  CHR_ATTACH_ATTACKED tall = shapeRecord(0.5f, 2.0f, 0.0f);
  chr->posture.setShapeRecords(&tall, 1);  // height 2: half of it reaches the step
  chr->resolvedPosition = v(3, 1.05f, 0);
  chr->rebuildPhysicsBodies();
  EXPECT_FLOAT_EQ(0.5f, chr->groundHeight);
  chr->posture.setShapeRecords(nullptr, 0);
  chrGameView().battleMode = 0;
  // Out of battle the search reaches 2.
  chr->resolvedPosition = v(3, 1.05f, 0);
  chr->rebuildPhysicsBodies();
  EXPECT_FLOAT_EQ(0.5f, chr->groundHeight);
  boxes.clear();
  boxes.addBox(v(-1, 3, -1), v(1, 4, 1));
  boxes.addBox(v(10, -5, 10), v(12, -4, 12));
  chr->position = v(0, 0, 0);
  chr->resolvedPosition = v(0, 50, 0);
  chr->rebuildPhysicsBodies();
  EXPECT_FLOAT_EQ(3.0f, chr->groundHeight);  // clamped into the nearest box's extent
  boxes.addBox(v(-1, -1, -1), v(1, 1, 1));
  chr->resolvedPosition = v(0, 50, 0);
  chr->rebuildPhysicsBodies();
  EXPECT_FLOAT_EQ(0.0f, chr->groundHeight);  // inside a box: the hit stands
  // The player's side takes far ground as it is.
  chr->side = CChrBase::kSideParty;
  boxes.clear();
  boxes.addBox(v(-1, 3, -1), v(1, 4, 1));
  chr->resolvedPosition = v(0, 50, 0);
  chr->rebuildPhysicsBodies();
  EXPECT_FLOAT_EQ(0.0f, chr->groundHeight);
  CAreaBoxSet::install(previous);
}

TEST_F(ChrAttachPointsTest, RebuildMakesPhantomsForMultiBodyCharacters) {
  useFixtureWorld();
  CHR_PARAM_SETTING record = chr->settingRecord;
  record.bytes[20] = CChrBase::kShapeKindMultiBody;
  chr->setting = &record;
  const CHR_ATTACH_ATTACKED shapes[3] = {shapeRecord(0.5f, 1, 0), shapeRecord(0.5f, 1, 0), shapeRecord(0.5f, 1, 0)};
  chr->extraPostures[0].setShapeRecords(shapes, 3);
  chr->movedPosition = v(0, 0, 0);
  chr->rebuildPhysicsBodies();
  EXPECT_EQ(3, chr->bodyEffectCount);
  EXPECT_EQ(3, world.phantomCount());
  for (int32_t i = 0; i < 3; ++i) {
    const PhysicsTestWorld::Phantom* p = world.findPhantom(chr->bodyEffects[i]);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(PhysicsTestWorld::kPhantomIdBase + i, p->id);
    CColCylinder body;
    chr->getBodyCylinder(i, &body);
    EXPECT_FLOAT_EQ(body.radius, p->radius);
    EXPECT_FLOAT_EQ(body.base.y + body.height * 0.5f, p->centre.y);  // centred at half height
  }
  // A rebuild replaces them (and the capsule).
  chr->rebuildPhysicsBodies();
  EXPECT_EQ(3, world.phantomCount());
  EXPECT_EQ(1, world.capsuleCount());
  EXPECT_EQ(PhysicsTestWorld::kPhantomIdBase + 3, chr->bodyEffects[0]);

  // Without shapes one phantom; other shape kinds none.
  chr->extraPostures[0].setShapeRecords(nullptr, 0);
  chr->rebuildPhysicsBodies();
  EXPECT_EQ(1, world.phantomCount());
  record.bytes[20] = 0;
  chr->rebuildPhysicsBodies();
  EXPECT_EQ(0, world.phantomCount());
  chr->setting = &chr->settingRecord;
}

TEST_F(ChrAttachPointsTest, RebuildWithoutWorldAndRecheckGround) {
  chr->physicsObjectId = 4711;
  chr->resolvedPosition = v(0, 1, 0);
  chr->rebuildPhysicsBodies();
  EXPECT_EQ(1, physicsRemovedCount(4711));
  EXPECT_EQ(-1, chr->physicsObjectId);
  EXPECT_EQ(1, chr->physicsRebuiltMark);
  EXPECT_FALSE(chr->recheckGround(true));

  useFixtureWorld();
  chr->position = v(3, 0.5f, 0);
  chr->groundHeight = 0.0f;
  EXPECT_FALSE(chr->recheckGround(false));
  EXPECT_EQ(0.0f, chr->groundHeight);
  EXPECT_TRUE(chr->recheckGround(true));
  EXPECT_FLOAT_EQ(0.5f, chr->groundHeight);
  chr->position = v(0, 0.5f, 0);  // above the ground, which lies below the probe's end
  EXPECT_FALSE(chr->recheckGround(true));
}

TEST_F(ChrAttachPointsTest, LastAttackerAndHitter) {
  CChrBase* aCell = nullptr;
  CChrBase* bCell = nullptr;
  CTestChr a(&aCell, 0x00310001u);
  CTestChr b(&bCell, 0x00320001u);
  a.setSelfHandle(a.handle());
  b.setSelfHandle(b.handle());
  static std::vector<std::pair<CChrBase*, CChrBase*>> registered;
  registered.clear();
  chrGameView().registerHit = [](CChrBase* attacker, CChrBase* target) { registered.emplace_back(attacker, target); };

  chr->setLastAttacker(&a);
  EXPECT_EQ(&a, chr->lastAttackerHandle.get());
  ASSERT_EQ(1u, registered.size());
  EXPECT_EQ(&a, registered[0].first);
  EXPECT_EQ(chr.get(), registered[0].second);
  chrGameView().worldExists = false;
  chr->setLastAttacker(&b);
  EXPECT_EQ(nullptr, chr->lastAttackerHandle.get());
  EXPECT_EQ(1u, registered.size());
  chrGameView().worldExists = true;

  chr->setLastHitter(&a);
  chr->setLastHitter(&b);
  EXPECT_EQ(&a, chr->lastHitterHandle.get());  // a live one stays
  EXPECT_EQ(0, chr->hitByPlayer);
  CChrControllerBase player(CChrControllerBase::kKindPlayer);
  b.controller = &player;
  chr->setLastHitter(&b);
  EXPECT_EQ(1, chr->hitByPlayer);
  b.controller = nullptr;
}

TEST_F(ChrAttachPointsTest, MarkerRangeAmbientSoundAndLocks) {
  struct MarkerCase {
    float distanceSq;
    bool wide;
    uint8_t marker;
    bool near;
  };
  chrGameView().markerRanges[0] = 10.0f;
  chrGameView().markerRanges[1] = 20.0f;
  const MarkerCase markers[] = {
      {100.0f, false, 1, true}, {100.5f, false, 1, false}, {300.0f, true, 1, true},
      {401.0f, true, 1, false}, {1.0f, false, 0, false},   {1.0f, false, 2, false},
  };
  for (const MarkerCase& c : markers) {
    chr->cameraDistanceSq = c.distanceSq;
    chrGameView().currentMapWideMarker = c.wide;
    chr->markerByte = c.marker;
    EXPECT_EQ(c.near, chr->isNearMarkerRange()) << c.distanceSq;
  }

  struct SoundCase {
    int32_t override;
    uint8_t stage;
    bool world;
    bool alternate;
    int32_t expected;
  };
  const SoundCase sounds[] = {
      {0, 0, true, false, 90000},  {0, 3, true, false, 90030},  {0, 3, true, true, 90130},
      {2, 3, true, false, 90010},  {5, 3, false, true, 90140},  {0, 3, false, false, 90000},
  };
  for (const SoundCase& c : sounds) {
    chrGameView().timeOfDayOverride = c.override;
    chrGameView().worldStage = c.stage;
    chrGameView().worldExists = c.world;
    EXPECT_EQ(c.expected, chr->getAmbientSoundId(c.alternate)) << c.override << " " << int(c.stage);
  }
  chrGameView().worldExists = true;

  EXPECT_FALSE(chr->isArrangementLocked());
  chr->arrangementLock = 1;
  EXPECT_TRUE(chr->isArrangementLocked());
  chr->arrangementLock = 0;
  chrGameView().isArrangementLocked = [](uint16_t charaId) { return charaId == 0x0030; };
  EXPECT_TRUE(chr->isArrangementLocked());
}
