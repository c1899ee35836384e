// Distance levels, draw flags, drawability and sight.
#include <cmath>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "game/character/chr_base.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_static.h"
#include "game/character/model/chr_model.h"
#include "game/character/model/chr_model_data.h"
#include "game/character/model/chr_model_manager.h"
#include "game/character/testsupport/chr_model_fixture.h"
#include "game/character/testsupport/test_chr.h"
#include "game/event/script_contexts.h"
#include "game/map/game_camera.h"
#include "game/map/physics_test_world.h"

namespace {

constexpr float kPi = 3.14159265f;

class SightChr final : public CSelfHeldTestChr {
public:
  SightChr() : CSelfHeldTestChr(60) {}
  bool isInActionState() const { return CChrBase::isInActionState(); }
};

class ChrSightTest : public ::testing::Test {
protected:
  void SetUp() override {
    resetChrGameView();
    resetChrModelView();
    resetScriptVmContexts();
    // The eye at (0, 2, 0) looking along +z: the view point is (0, 2, -5).
    camera.eye[0] = 0.0f, camera.eye[1] = 2.0f, camera.eye[2] = 0.0f;
    camera.target[0] = 0.0f, camera.target[1] = 2.0f, camera.target[2] = 10.0f;
    camera.makeCurrent(true, true);
    chr = std::make_unique<SightChr>();
  }
  void TearDown() override {
    chr.reset();
    resetChrGameView();
    resetChrModelView();
    resetScriptVmContexts();
  }
  static void runEvent(bool on) {
    if (!on) {
      resetScriptVmContexts();
      return;
    }
    CScriptVmContextState running;
    running.running = 1;
    running.startKind = 0;
    setScriptVmContext(0, running);
  }
  static void set(CChrStatus& s, uint8_t state, uint8_t sub = 0) { s.setStatusSet(StatusSet::make(state, sub)); }

  CGameCamera camera;
  std::unique_ptr<SightChr> chr;
};

// ---- computeDistanceLevel

TEST_F(ChrSightTest, DistanceLevelsByPlaceSettingAndEvent) {
  struct Case {
    const char* name;
    float x, z;
    uint8_t detail;
    bool event;
    bool closeCamera;
    uint8_t displayMode;
    int32_t level;
    float distanceSq;  // negative: not checked
  };
  const Case cases[] = {
      {"touching the eye", 0.0f, 0.5f, 1, false, false, 0, 0, 0.25f},
      {"in the cone", 0.0f, 30.0f, 1, false, false, 0, 1, 35.0f * 35.0f},
      {"beside the cone (63 degrees)", 30.0f, 10.0f, 1, false, false, 0, 2, 30.0f * 30.0f + 15.0f * 15.0f},
      {"behind the eye", 0.0f, -20.0f, 1, false, false, 0, 2, 15.0f * 15.0f},
      {"39 degrees off the heading", 12.1f, 10.0f, 1, false, false, 0, 1, -1.0f},
      {"41 degrees off the heading", 13.1f, 10.0f, 1, false, false, 0, 2, -1.0f},
      {"beyond the view distance 65", 0.0f, 70.0f, 1, false, false, 0, 2, 75.0f * 75.0f},
      {"within the view distance 78", 0.0f, 70.0f, 0, false, false, 0, 1, 75.0f * 75.0f},
      {"101 away at setting 2", 0.0f, 101.0f, 2, false, false, 0, 3, 101.0f * 101.0f},
      {"101 away at setting 1", 0.0f, 101.0f, 1, false, false, 0, 2, 106.0f * 106.0f},
      {"101 away, display mode 2", 0.0f, 101.0f, 2, false, false, 2, 2, 106.0f * 106.0f},
      {"201 away at setting 1", 0.0f, 201.0f, 1, false, false, 0, 3, 201.0f * 201.0f},
      {"201 away at setting 0", 0.0f, 201.0f, 0, false, false, 0, 2, -1.0f},
      {"at the eye, event, no close camera", 0.0f, 0.0f, 1, true, false, 0, 1, 25.0f},
      {"at the eye, event, close camera", 0.0f, 0.0f, 1, true, true, 0, 0, 0.0f},
      {"0.5 from the eye, event, close camera", 0.0f, 0.5f, 1, true, true, 0, 1, -1.0f},
  };
  for (const Case& c : cases) {
    chrModelView().graphicsDetail = c.detail;
    chrGameView().closeCameraFlag = c.closeCamera;
    chrGameView().displayManagerMode = c.displayMode;
    runEvent(c.event);
    chr->position = float4{c.x, 0.0f, c.z, 1.0f};
    EXPECT_EQ(chr->computeDistanceLevel(), c.level) << c.name;
    if (c.distanceSq >= 0.0f) {
      EXPECT_NEAR(chr->cameraDistanceSq, c.distanceSq, 0.01f) << c.name;
    }
  }
}

TEST_F(ChrSightTest, WithoutACameraOrInAFixedPresentationTheLevelStays) {
  chr->displayLevel = 2;
  chr->position = float4{0.0f, 0.0f, 0.5f, 1.0f};
  chrGameView().cameraFixedPresentation = true;
  EXPECT_EQ(chr->computeDistanceLevel(), 2);
  chrGameView().cameraFixedPresentation = false;
  EXPECT_EQ(chr->computeDistanceLevel(), 0);
  {
    CGameCamera other;
    other.makeCurrent(true, true);
  }  // the current camera is gone
  EXPECT_EQ(chr->computeDistanceLevel(), 2);
}

TEST_F(ChrSightTest, CloseViewsAndThePlayersOwnCamera) {
  CChrControllerBase player{CChrControllerBase::kKindPlayer};
  struct Case {
    const char* name;
    std::function<void(SightChr&)> setUp;
    float x, z;
    int32_t level;
  };
  const Case cases[] = {
      {"hug under mode 4, far away",
       [](SightChr& c) {
         chrGameView().gameMainMode = 4;
         set(c.hugStatus, 0);
       },
       0.0f, 300.0f, 1},
      {"hands under view kind 14",
       [](SightChr& c) {
         chrGameView().viewRecordKind = 14;
         set(c.handsStatus, 0);
       },
       0.0f, 300.0f, 1},
      {"hug without a close view", [](SightChr& c) { set(c.hugStatus, 0); }, 0.0f, 300.0f, 3},
      {"in an action state 0.2 away", [](SightChr& c) { set(c.mainStatus, 1); }, 0.0f, 0.2f, 1},
      {"player in view kind 2, 0.2 away",
       [&player](SightChr& c) {
         set(c.mainStatus, 1);
         c.controller = &player;
         chrGameView().viewRecordKind = 2;
       },
       0.0f, 0.2f, 0},
      {"AI in view kind 3, 0.2 away",
       [](SightChr& c) {
         set(c.mainStatus, 1);
         chrGameView().viewRecordKind = 3;
       },
       0.0f, 0.2f, 1},
      {"player, event camera kind 3",
       [&player](SightChr& c) {
         c.controller = &player;
         chrGameView().eventCameraKind = 3;
         runEvent(true);
       },
       0.0f, 30.0f, 0},
      {"AI, event camera kind 3",
       [](SightChr&) {
         chrGameView().eventCameraKind = 3;
         runEvent(true);
       },
       0.0f, 30.0f, 1},
  };
  for (const Case& c : cases) {
    chr = std::make_unique<SightChr>();
    resetChrGameView();
    runEvent(false);
    c.setUp(*chr);
    chr->position = float4{c.x, 0.0f, c.z, 1.0f};
    EXPECT_EQ(chr->computeDistanceLevel(), c.level) << c.name;
    chr->controller = nullptr;
  }
}

TEST_F(ChrSightTest, ACameraInsideAWideBodyGivesLevelZero) {
  // A creature of radius 8 standing 6 units behind the eye (out of the cone):
  // the eye lies inside its body.
  CHR_GRAPHIC_SETTING graphic{};
  graphic.setBodyType(1);
  chr->graphicRecord = &graphic;
  chr->modelBodyRadius = 8.0f;
  chr->position = float4{0.0f, 0.0f, -6.0f, 1.0f};
  chr->resolvedPosition = chr->position;
  EXPECT_EQ(chr->computeDistanceLevel(), 0);
  // The probe runs only outside battle (or when down) and outside action states.
  set(chr->battleStatus, 0);
  EXPECT_EQ(chr->computeDistanceLevel(), 2);
  set(chr->mainStatus, 7);
  EXPECT_EQ(chr->computeDistanceLevel(), 0);
  set(chr->battleStatus, 0xFF, 0xFF);
  set(chr->mainStatus, 1);
  EXPECT_EQ(chr->computeDistanceLevel(), 2);
  set(chr->mainStatus, 0);
  // A model record without the camera-check byte skips the probe.
  CHR_GRAPHIC_MODEL_DATA model;
  chr->graphicModelData = &model;
  EXPECT_EQ(chr->computeDistanceLevel(), 2);
  model.cameraCheck = 1;
  EXPECT_EQ(chr->computeDistanceLevel(), 0);
  // The body is taken at the resolved position: 8 away the probe of radius
  // 0.1 no longer fits inside.
  chr->resolvedPosition = float4{0.0f, 0.0f, -8.0f, 1.0f};
  EXPECT_EQ(chr->computeDistanceLevel(), 2);
  chr->resolvedPosition = float4{0.0f, 0.0f, -7.8f, 1.0f};
  EXPECT_EQ(chr->computeDistanceLevel(), 0);
  chr->graphicRecord = nullptr;
  chr->graphicModelData = nullptr;
}

TEST_F(ChrSightTest, TheBodyTestAnswersAsTheCollisionCylinders) {
  // The default body without a pushed posture, against its cylinder's own
  // containment test, for humanoids and creatures of several radii.
  CHR_GRAPHIC_SETTING creature{};
  creature.setBodyType(1);
  const float radii[] = {0.0f, 0.3f, 0.5f, 0.7f, 3.0f};
  const float offsets[] = {0.0f, 0.35f, 0.39f, 0.4f, 0.41f, 0.6f, 0.61f, 2.89f, 2.9f, 2.91f, 5.0f};
  int32_t inside = 0;
  for (const bool human : {true, false}) {
    chr->graphicRecord = human ? nullptr : &creature;
    for (const float radius : radii) {
      chr->modelBodyRadius = radius;
      for (const float offset : offsets) {
        chr->resolvedPosition = float4{1.0f + offset * 0.6f, 0.5f, -2.0f + offset * 0.8f, 1.0f};
        CColCylinder probe;
        probe.base = float4{1.0f, 2.0f, -2.0f, 1.0f};
        probe.radius = 0.1f;
        probe.height = 0.1f;
        probe.valid = 1;
        CColCylinder body;
        chr->getCollisionPosCylinder(0, &body);
        const bool expected = body.contains(nullptr, probe);
        EXPECT_EQ(chr->collisionBodyContains(probe), expected) << human << " " << radius << " " << offset;
        inside += expected ? 1 : 0;
        probe.valid = 0;
        EXPECT_FALSE(chr->collisionBodyContains(probe));
      }
    }
  }
  EXPECT_GT(inside, 10);
  chr->graphicRecord = nullptr;
}

// ---- updateDrawFlags and applyDrawFlags

TEST_F(ChrSightTest, UpdateLevelsByDistanceLevel) {
  struct Case {
    const char* name;
    uint8_t level;
    float distanceSq;
    uint8_t option;
    bool reduced;
    bool keepActive;
    int32_t rank;
    float scale;
    uint8_t expected;
  };
  const Case cases[] = {
      {"very near", 0, 0.0f, 1, true, false, 0, 1.0f, 1},
      {"very near, reduced update off", 0, 0.0f, 1, false, false, 0, 1.0f, 0},
      {"near in view", 1, 100.0f, 1, true, false, 0, 1.0f, 0},
      {"out of view within 120", 2, 119.0f * 119.0f, 1, true, false, 0, 1.0f, 0},
      {"out of view beyond 120", 2, 121.0f * 121.0f, 1, true, false, 0, 1.0f, 1},
      {"out of view beyond 60 at option 2", 2, 61.0f * 61.0f, 2, true, false, 0, 1.0f, 1},
      {"out of view within 240 at option 0", 2, 239.0f * 239.0f, 0, true, false, 0, 1.0f, 0},
      {"beyond the range", 3, 1.0e6f, 1, true, false, 0, 1.0f, 2},
      {"beyond the range, map keeps updating", 3, 1.0e6f, 1, true, true, 0, 1.0f, 1},
      {"beyond the range, map keeps updating, large", 3, 1.0e6f, 1, true, true, 0, 5.0f, 0},
      {"beyond the range, high-rank enemy", 3, 1.0e6f, 1, true, false, 3, 1.0f, 1},
      {"beyond the range, high-rank enemy, reduced off", 3, 1.0e6f, 1, false, false, 3, 1.0f, 0},
      {"beyond the range, rank 1", 3, 1.0e6f, 1, true, false, 1, 1.0f, 2},
  };
  for (const Case& c : cases) {
    chr = std::make_unique<SightChr>();
    chr->side = CChrBase::kSideEnemy;
    chr->displayLevel = c.level;
    chr->cameraDistanceSq = c.distanceSq;
    chr->dataRank = static_cast<uint8_t>(c.rank);
    chr->scale = c.scale;
    chrModelView().updateOptionSetting = c.option;
    chrModelView().reducedUpdate = c.reduced;
    chrGameView().currentMapKeepActive = c.keepActive;
    chr->updateDrawFlags();
    EXPECT_EQ(chr->updateLevel, c.expected) << c.name;
  }
}

TEST_F(ChrSightTest, DrawFlagsWithoutAModel) {
  constexpr uint8_t kOff = CChrBase::kDrawBodyOff, kFar = CChrBase::kDrawFar, kReduced = CChrBase::kDrawReducedDetail;
  struct Case {
    const char* name;
    std::function<void(SightChr&)> setUp;
    uint8_t flags;
  };
  const Case cases[] = {
      {"near, colliding", [](SightChr&) {}, 0},
      {"near, not colliding", [](SightChr& c) { c.collisionFlags = 0; }, kOff},
      {"down", [](SightChr& c) { set(c.mainStatus, 7); }, kOff},
      {"down reserved",
       [](SightChr& c) { c.mainStatus.reserved = StatusSet::make(7, 0); },
       kOff},
      {"event visibility override", [](SightChr& c) { c.eventVisibilityOverride = 1; }, kOff},
      {"out of view", [](SightChr& c) { c.displayLevel = 2; }, kFar | kReduced},
      {"beyond the range", [](SightChr& c) { c.displayLevel = 3; }, kFar | kReduced},
      {"beyond the range, high-rank enemy",
       [](SightChr& c) {
         c.displayLevel = 3;
         c.dataRank = 4;
         c.side = CChrBase::kSideEnemy;
       },
       kFar},
      {"out of view, override", [](SightChr& c) {
         c.displayLevel = 2;
         c.eventVisibilityOverride = 1;
       },
       kFar | kOff},
      {"detail forced off", [](SightChr& c) { c.forceDetailOff = 1; }, kReduced},
      {"fade 9 without a model", [](SightChr& c) { c.fadePreset = 9; }, kReduced},
      {"fade 14 without a model", [](SightChr& c) { c.fadePreset = 14; }, kReduced},
      {"fade 10", [](SightChr& c) { c.fadePreset = 10; }, 0},
      {"far away, no model: no distance bits", [](SightChr& c) { c.cameraDistanceSq = 1.0e6f; }, 0},
  };
  for (const Case& c : cases) {
    chr = std::make_unique<SightChr>();
    chr->collisionFlags = CChrBase::kCollisionFlagCollide;
    chr->drawFlags = 0x7E;
    c.setUp(*chr);
    chr->updateDrawFlags();
    EXPECT_EQ(chr->drawFlags, c.flags) << c.name;
    EXPECT_EQ(chr->prevDrawFlags, 0x7E) << c.name;
  }
}

class ChrSightModelTest : public ChrSightTest {
protected:
  CChrModel* install() {
    CChrModel* m = makeTestChrModel(skeleton, {{1, 30.0f, 0.0f, 0u}});
    chr->setPendingModel(m, 0, true);
    chr->applyModelSetRequests();
    return m;
  }
  CChrModelManager manager;
  CChrStatic table;
  CTestSkeleton skeleton = oneJointSkeleton();
};

TEST_F(ChrSightModelTest, DrawFlagsByModelDistances) {
  constexpr uint8_t kNear = CChrBase::kDrawBeyondNear, kFarDetail = CChrBase::kDrawBeyondFar,
                    kFar = CChrBase::kDrawFar, kReduced = CChrBase::kDrawReducedDetail;
  CChrModel* model = install();
  ASSERT_NE(chr->getModel(), nullptr);
  struct Case {
    float distance;
    float near, far, shadow;
    int32_t fade;
    bool hasDetail;
    uint8_t flags;
  };
  const Case cases[] = {
      {10.0f, 15.0f, 25.0f, 20.0f, 0, true, 0},
      {16.0f, 15.0f, 25.0f, 30.0f, 0, true, kNear},
      {21.0f, 30.0f, 50.0f, 60.0f, 0, true, kNear},              // the near distance is capped at 20
      {26.0f, 15.0f, 25.0f, 30.0f, 0, true, kNear | kFarDetail},
      {41.0f, 15.0f, 50.0f, 60.0f, 0, true, kNear | kFarDetail},  // the far distance is capped at 40
      {21.0f, 15.0f, 25.0f, 20.0f, 0, true, kNear | kFar},
      {10.0f, 15.0f, 25.0f, 20.0f, 9, true, 0},
      {10.0f, 15.0f, 25.0f, 20.0f, 9, false, kReduced},
      {10.0f, 15.0f, 25.0f, 20.0f, 14, false, kReduced},
  };
  for (const Case& c : cases) {
    chr->collisionFlags = CChrBase::kCollisionFlagCollide;
    chr->displayLevel = 1;
    chr->cameraDistanceSq = c.distance * c.distance;
    chr->motionScalars[3] = c.near;
    chr->motionScalars[4] = c.far;
    chr->motionScalars[5] = c.shadow;
    chr->fadePreset = c.fade;
    model->hasDetail = c.hasDetail;
    chr->updateDrawFlags();
    EXPECT_EQ(chr->drawFlags, c.flags) << c.distance << " fade " << c.fade;
  }
}

TEST_F(ChrSightModelTest, ApplyHandsTheFlagsToTheModels) {
  CChrModel* model = install();
  chr->collisionFlags = CChrBase::kCollisionFlagCollide;
  chr->drawFlags = CChrBase::kDrawFar | CChrBase::kDrawReducedDetail;
  chr->prevDrawFlags = chr->drawFlags;
  chr->applyDrawFlags();
  EXPECT_EQ(model->shadow, 0);
  EXPECT_EQ(model->refreshFlag, 1);
  EXPECT_EQ(model->reducedDetail, 1);
  chr->drawFlags = 0;
  chr->prevDrawFlags = 0;
  chr->applyDrawFlags();
  EXPECT_EQ(model->shadow, 1);
  EXPECT_EQ(model->reducedDetail, 0);
  // The event override decides the shadow.
  chr->eventVisibilityOverride = 1;
  chr->eventShadowValue = 0;
  chr->applyDrawFlags();
  EXPECT_EQ(model->shadow, 0);
  chr->drawFlags = CChrBase::kDrawFar;
  chr->eventShadowValue = 1;
  chr->applyDrawFlags();
  EXPECT_EQ(model->shadow, 1);
}

TEST_F(ChrSightTest, TheRefreshCounterWrapsAbove64) {
  chr->drawRefreshCounter = 63;
  chr->applyDrawFlags();
  EXPECT_EQ(chr->drawRefreshCounter, 64);
  chr->applyDrawFlags();
  EXPECT_EQ(chr->drawRefreshCounter, 0);
  chr->applyDrawFlags();
  EXPECT_EQ(chr->drawRefreshCounter, 1);
}

TEST_F(ChrSightTest, BodyOffRemovesThePhysicsBodyAndBackCreatesIt) {
  PhysicsTestWorld world;
  buildPhysicsFixture(world);
  PhysicsWorld* previous = installPhysicsWorld(&world);
  chr->collisionFlags = CChrBase::kCollisionFlagCollide;
  chr->position = float4{0.0f, 0.0f, 3.0f, 1.0f};
  chr->resolvedPosition = chr->position;
  chr->rebuildPhysicsBodies();
  ASSERT_GE(chr->physicsObjectId, 0);
  ASSERT_EQ(world.capsuleCount(), 1);
  const auto frame = [this] {
    chr->updateDrawFlags();
    chr->applyDrawFlags();
  };
  frame();
  EXPECT_EQ(world.capsuleCount(), 1);
  // The collision bit goes off: the next frame removes the body, once.
  chr->collisionFlags = 0;
  frame();
  EXPECT_EQ(chr->physicsObjectId, -1);
  EXPECT_EQ(world.capsuleCount(), 0);
  frame();
  EXPECT_EQ(world.capsuleCount(), 0);
  // Back on: the body is created again.
  chr->collisionFlags = CChrBase::kCollisionFlagCollide;
  frame();
  EXPECT_GE(chr->physicsObjectId, 0);
  EXPECT_EQ(world.capsuleCount(), 1);
  frame();
  EXPECT_EQ(world.capsuleCount(), 1);
  installPhysicsWorld(previous);
}

// ---- isDrawable and isModelReady

TEST_F(ChrSightModelTest, DrawabilityConditions) {
  struct Case {
    const char* name;
    std::function<void(SightChr&)> setUp;
    bool drawable;
    bool ready;
  };
  const Case cases[] = {
      {"plain", [](SightChr&) {}, true, true},
      {"effect hidden", [](SightChr& c) { c.effectHideCount = -1; }, false, false},
      {"effect hidden (second count)", [](SightChr& c) { c.effectHideCount2 = -1; }, false, false},
      {"detail forced off", [](SightChr& c) { c.forceDetailOff = 1; }, false, false},
      {"event hidden", [](SightChr& c) { c.eventHidden = 1; }, false, false},
      {"event hidden, fade 5", [](SightChr& c) {
         c.eventHidden = 1;
         c.fadePreset = 5;
       },
       true, false},
      {"fade 3", [](SightChr& c) { c.fadePreset = 3; }, false, true},
      {"fade 6", [](SightChr& c) { c.fadePreset = 6; }, false, true},
      {"fade 13", [](SightChr& c) { c.fadePreset = 13; }, false, true},
      {"fade 4", [](SightChr& c) { c.fadePreset = 4; }, true, true},
      {"mimicking", [](SightChr& c) { set(*c.mimicStatus, 1); }, false, false},
      {"mimic reserved for 1", [](SightChr& c) { c.mimicStatus->reserved = StatusSet::make(1, 0); }, false, false},
      {"mimic state 2", [](SightChr& c) { set(*c.mimicStatus, 2); }, true, true},
      {"key flag", [](SightChr& c) { c.keyFlags |= 1u << CChrBase::kKeyFlagLatePhase1; }, false, false},
      {"key flag, show-all value",
       [](SightChr& c) {
         c.keyFlags |= 1u << CChrBase::kKeyFlagLatePhase1;
         chrGameView().showAllValue = 1;
       },
       true, true},
      {"key flag, show-all switch",
       [](SightChr& c) {
         c.keyFlags |= 1u << CChrBase::kKeyFlagLatePhase1;
         chrGameView().showAllSwitch = 1;
       },
       true, true},
  };
  for (const Case& c : cases) {
    chr = std::make_unique<SightChr>();
    resetChrGameView();
    install();
    ASSERT_NE(chr->mimicStatus, nullptr);
    c.setUp(*chr);
    EXPECT_EQ(chr->isDrawable(true), c.drawable) << c.name;
    EXPECT_EQ(chr->isModelReady(true), c.ready) << c.name;
  }
  // Without a model only the model-less question can be true.
  chr = std::make_unique<SightChr>();
  EXPECT_FALSE(chr->isDrawable(true));
  EXPECT_FALSE(chr->isModelReady(true));
  EXPECT_TRUE(chr->isDrawable(false));
  EXPECT_TRUE(chr->isModelReady(false));
}

// ---- checkSightAngle

TEST_F(ChrSightTest, SightZonesAroundTheFacing) {
  CHR_PARAM_SETTING record{};
  struct Case {
    int32_t kind;        // -1: no record
    uint8_t halfAngle;   // degrees
    float degrees;       // where the point lies, clockwise from the facing
    int32_t zone;
  };
  const Case cases[] = {
      {1, 60, 30.0f, 1},    {1, 60, 59.0f, 1},    {1, 60, 61.0f, 4},   {1, 60, -61.0f, 3},
      {1, 60, 144.0f, 4},   {1, 60, -144.0f, 3},  {1, 60, 146.0f, 2},  {1, 60, -146.0f, 2},
      {1, 60, 180.0f, 2},   {1, 170, 171.0f, 2},  {1, 150, 149.0f, 1}, {1, 150, -151.0f, 2},
      {0, 60, 179.0f, 1},   {0, 60, -90.0f, 1},   {-1, 0, 179.0f, 1},  {-1, 0, 90.0f, 1},
  };
  for (const Case& c : cases) {
    record.bytes[144] = static_cast<uint8_t>(c.kind < 0 ? 0 : c.kind);
    record.bytes[145] = c.halfAngle;
    chr->setting = c.kind < 0 ? nullptr : &record;
    chr->position = float4{1.0f, 0.0f, 2.0f, 1.0f};
    chr->yaw = 0.5f;
    const float a = chr->yaw + c.degrees * kPi / 180.0f;
    const float4 point{1.0f + 4.0f * std::sin(a), 7.0f, 2.0f + 4.0f * std::cos(a), 1.0f};
    float side = 0.0f, angle = -1.0f;
    EXPECT_EQ(chr->checkSightAngle(point, &side, &angle), c.zone) << c.kind << " " << c.degrees;
    EXPECT_NEAR(angle, std::fabs(c.degrees) * kPi / 180.0f, 2e-3f) << c.degrees;
    if (std::fabs(c.degrees) < 179.0f) {
      EXPECT_EQ(side > 0.0f, c.degrees > 0.0f) << c.degrees;
    }
  }
  chr->setting = nullptr;
  // The character's own place (at any height) is zone 0 and leaves the outputs alone.
  float side = 9.0f, angle = 9.0f;
  EXPECT_EQ(chr->checkSightAngle(float4{1.0f, 5.0f, 2.0f, 1.0f}, &side, &angle), 0);
  EXPECT_EQ(side, 9.0f);
  EXPECT_EQ(angle, 9.0f);
}

// ---- isSightBlocked and fitsAt

TEST_F(ChrSightTest, LineOfSightThroughThePhysicsWorld) {
  SightChr other;
  chr->position = float4{0.0f, 0.0f, 0.0f, 1.0f};
  other.position = float4{0.0f, 0.0f, 10.0f, 1.0f};
  EXPECT_FALSE(chr->isSightBlocked(&other));  // no physics world
  PhysicsTestWorld world;
  buildPhysicsFixture(world);
  PhysicsWorld* previous = installPhysicsWorld(&world);
  EXPECT_FALSE(chr->isSightBlocked(&other));
  EXPECT_FALSE(chr->isSightBlocked(nullptr));
  // A low wall between them, below the middle of the bodies, does not block.
  world.addBox(float4{-1.0f, 0.0f, 4.0f, 1.0f}, float4{1.0f, 0.2f, 5.0f, 1.0f});
  EXPECT_FALSE(chr->isSightBlocked(&other));
  world.addBox(float4{-1.0f, 0.0f, 6.0f, 1.0f}, float4{1.0f, 2.0f, 7.0f, 1.0f});
  EXPECT_TRUE(chr->isSightBlocked(&other));
  EXPECT_TRUE(other.isSightBlocked(chr.get()));
  installPhysicsWorld(previous);
}

TEST_F(ChrSightTest, FitsWhereThereIsGroundAndRoom) {
  PhysicsTestWorld world;
  const PhysicsFixture fixture = buildPhysicsFixture(world);
  world.addBox(float4{-1.0f, 1.0f, 8.0f, 1.0f}, float4{1.0f, 1.5f, 9.0f, 1.0f});  // a low ceiling
  struct Case {
    const char* name;
    float4 point;
    bool fits;
  };
  const Case cases[] = {
      {"open ground", float4{0.0f, 0.5f, 0.0f, 1.0f}, true},
      {"on the step", float4{3.0f, 1.0f, 0.0f, 1.0f}, true},
      {"in the pit", float4{14.0f, 0.5f, 0.0f, 1.0f}, true},
      {"under the low ceiling", float4{0.0f, 0.5f, 8.5f, 1.0f}, false},
      {"inside the wall", float4{(fixture.kWallX0 + fixture.kWallX1) * 0.5f, 1.0f, 0.0f, 1.0f}, false},
      {"off the map", float4{100.0f, 0.5f, 0.0f, 1.0f}, false},
  };
  EXPECT_FALSE(chr->fitsAt(cases[0].point));  // no physics world: no ground
  PhysicsWorld* previous = installPhysicsWorld(&world);
  for (const Case& c : cases)
    EXPECT_EQ(chr->fitsAt(c.point), c.fits) << c.name;
  installPhysicsWorld(previous);
}

TEST_F(ChrSightTest, ParamFlag175) {
  EXPECT_TRUE(chr->hasParamFlag175());
  CHR_PARAM_SETTING record{};
  chr->setting = &record;
  EXPECT_FALSE(chr->hasParamFlag175());
  record.bytes[175] = 3;
  EXPECT_TRUE(chr->hasParamFlag175());
  chr->setting = nullptr;
}

}  // namespace
