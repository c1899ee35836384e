#include "game/character/model/chr_model.h"

#include <gtest/gtest.h>

#include "game/character/model/chr_model_manager.h"

namespace {

TEST(ChrModelTest, TheMotionAdvancesByStepTimesSpeedAndLoopsFromItsLoopStart) {
  struct Case {
    bool loop;
    float speed;
    int32_t steps;
    float frame;
    bool ended;
  };
  // Motion 4: 20 frames, looping back to frame 5.
  const Case cases[] = {
      {true, 1.0f, 10, 10.0f, false},
      {true, 2.0f, 12, 9.0f, false},  // 24 -> 24 - 15
      {false, 1.0f, 25, 20.0f, true}, // stops at its length
      {true, 0.5f, 8, 4.0f, false},
  };
  for (const Case& c : cases) {
    CChrModel m;
    m.motions = {{4, 20.0f, 5.0f, 1u}};
    m.motionSpeed = c.speed;
    ASSERT_TRUE(m.playMotion(4, 0, -1.0f, 0.0f, c.loop));
    for (int32_t i = 0; i < c.steps; ++i)
      m.update(1.0f);
    EXPECT_FLOAT_EQ(m.motionFrame(), c.frame) << c.speed;
    EXPECT_EQ(m.motionEnded(), c.ended);
  }
  CChrModel m;
  EXPECT_FALSE(m.playMotion(99, 0, -1.0f, 0.0f, true));
  EXPECT_EQ(m.motionId(), -1);
  EXPECT_EQ(m.countCalls("playMotion"), 1);
}

TEST(ChrModelTest, AFadeReachesItsTargetAfterItsFrames) {
  CChrModel m;
  m.startFade(0.0f, 10);
  EXPECT_TRUE(m.isFading());
  for (int32_t i = 0; i < 5; ++i)
    m.update(1.0f);
  EXPECT_NEAR(m.opacity, 0.5f, 1e-6f);
  for (int32_t i = 0; i < 5; ++i)
    m.update(1.0f);
  EXPECT_FALSE(m.isFading());
  EXPECT_EQ(m.opacity, 0.0f);
  // Zero frames applies at once; a stopped fade keeps its opacity.
  m.startFade(1.0f, 0);
  EXPECT_EQ(m.opacity, 1.0f);
  m.startFade(0.0f, 4);
  m.update(1.0f);
  m.stopFade();
  m.update(1.0f);
  EXPECT_NEAR(m.opacity, 0.75f, 1e-6f);
}

TEST(ChrModelTest, TheBaseObjectFindsJointsByNameAndPlacesThemInTheWorld) {
  CModelBase base;
  mat44 joint{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}};
  EXPECT_FALSE(base.hasJointData());
  EXPECT_EQ(base.addJoint("head", joint), 0);
  EXPECT_EQ(base.findJoint("head"), 0);
  EXPECT_EQ(base.findJoint("hand"), -1);
  EXPECT_EQ(base.findJoint(nullptr), -1);
  base.world.rows[3] = float4{10, 0, 0, 1};
  mat44 out;
  ASSERT_TRUE(base.getJointWorldMatrix(0, &out));
  EXPECT_EQ(out.rows[3].x, 11.0f);
  EXPECT_EQ(out.rows[3].z, 3.0f);
  EXPECT_FALSE(base.getJointMatrix(1, &out));
  EXPECT_FALSE(base.getJointWorldMatrix(-1, &out));
}

TEST(ChrModelTest, TheManagerFreesReleasedModelsOnlyAfterTwoStepsAndCanBeHeldBusy) {
  CChrModelManager manager;
  EXPECT_EQ(CChrModelManager::instance(), &manager);
  {
    CChrModelManager second;  // the first one stays the process-wide one
    EXPECT_EQ(CChrModelManager::instance(), &manager);
  }
  manager.requestDelete(CChrModelManager::makeDefaultModel());
  manager.requestDelete(nullptr);
  manager.step();
  EXPECT_EQ(manager.deletedCount(), 0);
  EXPECT_EQ(manager.waitingDeletes(), 1);
  manager.step();
  EXPECT_EQ(manager.deletedCount(), 1);
  manager.scriptBusy(2);
  EXPECT_TRUE(manager.isBusy());
  manager.step();
  manager.step();
  EXPECT_FALSE(manager.isBusy());
  EXPECT_FALSE(manager.requestLoad(nullptr, 0));
}

TEST(ChrModelTest, WeaponAndPresentationCallsAreKeptAndRecorded) {
  CChrModel m;
  const int linked = 0;
  m.attachHandWeapon(1, &linked, float4{}, float4{}, float4{1.0f, 1.0f, 1.0f, 1.0f});
  m.attachHandWeapon(2, &linked, float4{}, float4{}, float4{1.0f, 1.0f, 1.0f, 1.0f});  // no such hand
  EXPECT_TRUE(m.hasHandWeapon(1));
  EXPECT_EQ(m.handWeaponLinks[1], &linked);
  EXPECT_EQ(m.countCalls("attachHandWeapon"), 1);
  EXPECT_EQ(m.lastCall("attachHandWeapon")->b, 1);
  m.hideHandWeapon(1, true);
  m.hideHandWeapon(-1, true);
  EXPECT_TRUE(m.isHandWeaponHidden(1));
  EXPECT_EQ(m.countCalls("hideHandWeapon"), 1);
  m.setWeaponDisplay(0, 1);
  EXPECT_EQ(m.weaponDisplay[0], 1);
  EXPECT_EQ(m.weaponDisplay[1], -1);
  m.startPartsBlend(3);
  EXPECT_EQ(m.lastCall("partsBlend")->a, 3);
  m.startFlash(0.8f, 2, 10.0f, 20.0f);
  EXPECT_FLOAT_EQ(m.flashStrength, 0.8f);
  EXPECT_EQ(m.flashKind, 2);
  EXPECT_FLOAT_EQ(m.flashTimers[1], 20.0f);
  m.setPartSwitch(1, true);
  m.setPartSwitch(3, true);
  m.setPartSwitch(1, false);
  m.setPartSwitch(40, true);  // recorded, no bit
  EXPECT_EQ(m.partSwitches, 8u);
  EXPECT_EQ(m.countCalls("partSwitch"), 4);
  EXPECT_EQ(m.getSubModel(1, 2), nullptr);
  EXPECT_EQ(m.lastCall("subModel")->b, 2);
}

} // namespace
