// Motion request application and the motion predicates.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "game/character/chr_game_view.h"
#include "game/character/chr_static.h"
#include "game/character/model/chr_model.h"
#include "game/character/testsupport/chr_motion_test_base.h"
#include "game/character/testsupport/test_chr.h"

namespace {

// A status that records the motion requests its owner hands to the models.
class RecordingStatus final : public CChrStatus {
public:
  RecordingStatus() { takesMotionRequests = 1; }
  struct Seen {
    int32_t set, id, channel;
    uint8_t flag;
    int32_t serial;
  };
  void onMotionRequest(int32_t set, int32_t id, int32_t channel, uint8_t flag, int32_t serial,
                       CChrBase& /*owner*/) override {
    seen.push_back({set, id, channel, flag, serial});
  }
  std::vector<Seen> seen;
};

class MotionApply : public ChrMotionTestBase {
protected:
  void SetUp() override {
    ChrMotionTestBase::SetUp();
    model = withModel();
  }
  void stopMotions(bool stopped) {
    chrGameView().eventDirectionActive = stopped;
    chr->timeParams.overrideTimeScale = stopped ? 0.0f : -1.0f;
  }
  int32_t request(int32_t motion, int32_t channel, float blend = 4.0f) {
    return chr->buildMotionRequestOnChannel(motion, 1.0f, blend, 0.0f, 0, -1, channel);
  }

  CChrModel* model = nullptr;
};

TEST_F(MotionApply, RequestsWaitWhileMotionsAreStoppedUnlessAppliedNow) {
  ASSERT_EQ(chr->getTimeScaleB12(), 1.0f);
  stopMotions(true);
  ASSERT_EQ(chr->getTimeScaleB12(), 0.0f);
  request(200, 0);
  request(150, 1);
  chr->applyMotionRequests();
  EXPECT_EQ(model->motionId(), -1);
  EXPECT_EQ(chr->motionChannels[0].motionId, 200);  // still waiting
  // A channel that asks to apply now goes alone.
  chr->motionChannels[1].applyNow = 1;
  chr->applyMotionRequests();
  EXPECT_EQ(model->lastRequest.id, 150);
  EXPECT_EQ(model->lastRequest.channel, 1);
  EXPECT_EQ(chr->motionChannels[1].motionId, -1);
  EXPECT_EQ(chr->motionChannels[0].motionId, 200);
  stopMotions(false);
  chr->applyMotionRequests();
  EXPECT_EQ(model->motionId(), 200);
  EXPECT_EQ(chr->motionChannels[0].motionId, -1);
}

TEST_F(MotionApply, AcceptedRequestsPlayAndEmptyTheChannels) {
  RecordingStatus status;
  chr->registerStatus(&status, 6, false, true);
  chr->yaw = 0.75f;
  param.motionSpeed = 2.0f;
  const int32_t serial = chr->buildMotionRequestOnChannel(200, 0.5f, 6.0f, 30.0f, 3, 1, 0);
  chr->motionChannels[0].loopCount = 2;
  chr->applyMotionRequests();
  EXPECT_EQ(model->motionId(), 200);
  EXPECT_EQ(model->motionFrame(), 30.0f);
  EXPECT_EQ(model->playSpeed, 1.0f);
  EXPECT_EQ(model->lastRequest.blend, 6.0f);
  EXPECT_EQ(model->lastRequest.set, 1);
  EXPECT_EQ(model->lastRequest.flag, 3);
  EXPECT_EQ(model->motionLoopCount, 2);
  EXPECT_EQ(model->motionAdjust, 1);
  EXPECT_EQ(chr->motionStartAngle, 0.75f);
  EXPECT_FLOAT_EQ(chr->prevCyclePercent, 50.0f);  // frame 30 of the run: 10 of its 20-frame stride
  ASSERT_EQ(status.seen.size(), 1u);
  EXPECT_EQ(status.seen[0].set, 1);
  EXPECT_EQ(status.seen[0].id, 200);
  EXPECT_EQ(status.seen[0].channel, 0);
  EXPECT_EQ(status.seen[0].flag, 3);
  EXPECT_EQ(status.seen[0].serial, serial);
  const CChrMotionRequest& r = chr->motionChannels[0];
  EXPECT_EQ(r.motionId, -1);
  EXPECT_EQ(r.serial, -1);
  EXPECT_EQ(r.speed, 1.0f);
  EXPECT_EQ(r.blend, -1.0f);
  EXPECT_EQ(r.motionSet, -1);
  // A motion the model lacks is not accepted: the facing is not taken.
  chr->yaw = -1.0f;
  request(9999, 0);
  chr->applyMotionRequests();
  EXPECT_EQ(chr->motionStartAngle, 0.75f);
  EXPECT_EQ(status.seen.size(), 2u);
  chr->registerStatus(nullptr, 6, false, true);
  request(100, 0);
  chr->applyMotionRequests();
  EXPECT_EQ(status.seen.size(), 2u);
}

TEST_F(MotionApply, Motion4100StartsWithoutBlendAndUnadjusted) {
  CChrModel* second = makeMotionTestModel(skeleton);
  chr->modelSet->models[2] = second;
  for (CChrModel* m : {model, second})
    m->motions.push_back({25142, 30.0f, 0.0f, 0u, 0});
  struct Case {
    int32_t motion;
    int32_t channel;
    float blend;
    uint8_t adjust;
  };
  const Case cases[] = {
      {4100, 0, 0.0f, 0},   // snaps in
      {150, 0, 0.0f, 1},    // leaving 4100 snaps too
      {4100, 1, 4.0f, 1},   // other channels blend and adjust
      {25142, 0, 4.0f, 0},
      {100, 0, 4.0f, 1},
  };
  for (const Case& k : cases) {
    request(k.motion, k.channel);
    chr->applyMotionRequests();
    EXPECT_EQ(model->lastRequest.blend, k.blend) << k.motion << " " << k.channel;
    EXPECT_EQ(model->motionAdjust, k.adjust) << k.motion;
    EXPECT_EQ(second->motionAdjust, k.adjust) << k.motion;
  }
}

TEST_F(MotionApply, SpeedOnlySeekAndTheFadingModel) {
  CChrModel* fading = makeMotionTestModel(skeleton);
  chr->modelSet->models[1] = fading;
  chr->modelSet->fallback = 1;
  chr->modelSet->blend = 3.0f;
  request(200, 0);
  chr->applyMotionRequests();
  EXPECT_EQ(fading->motionId(), 200);
  chr->setChannel0Speed(1.5f);
  chr->applyMotionRequests();
  EXPECT_EQ(model->playSpeed, 1.5f);
  EXPECT_EQ(fading->playSpeed, 1.5f);
  EXPECT_EQ(model->motionId(), 200);
  chr->motionChannels[0].spare = 1;
  chr->motionChannels[0].startFrame = 42.0f;
  chr->applyMotionRequests();
  EXPECT_EQ(model->motionFrame(), 42.0f);
  EXPECT_EQ(fading->motionFrame(), 42.0f);
  EXPECT_EQ(chr->motionChannels[0].spare, 0);
}

TEST_F(MotionApply, QueuedMotionSurvivesTheChannelAndStartsWhenTheMotionEnds) {
  request(540, 0);
  chr->motionChannels[0].queuedMotionId = 150;
  chr->applyMotionRequests();
  EXPECT_EQ(model->motionId(), 540);
  EXPECT_EQ(chr->motionChannels[0].queuedMotionId, 150);  // not finished yet
  EXPECT_EQ(chr->motionChannels[0].motionId, -1);
  model->update(30.0f);
  chr->applyMotionRequests();
  EXPECT_EQ(chr->motionChannels[0].queuedMotionId, -1);
  EXPECT_EQ(chr->motionChannels[0].motionId, 150);
  EXPECT_EQ(chr->motionChannels[0].blend, -102.0f);
  chr->applyMotionRequests();
  EXPECT_EQ(model->motionId(), 150);
}

TEST_F(MotionApply, NothingWithoutAModel) {
  chr->modelSet->models[0] = nullptr;
  chr->modelSet->current = -1;
  request(150, 0);
  chr->applyMotionRequests();
  EXPECT_EQ(chr->motionChannels[0].motionId, 150);
  delete model;
}

TEST_F(MotionApply, LeapMotionsLiftTheLeapStart) {
  CHR_MODEL_MOTION_PARAM modelParam;
  modelParam.leapHeightOffset = 0.5f;
  chr->setMotionParams(&param, &modelParam);
  chr->scale = 2.0f;
  chr->leap.mode = 1;
  chr->leap.base = 3.0f;
  request(10200, 0);
  chr->applyMotionRequests();
  EXPECT_EQ(chr->leap.base, 4.0f);
  request(10200, 0);  // already in a leap motion
  chr->applyMotionRequests();
  EXPECT_EQ(chr->leap.base, 4.0f);
}

TEST_F(MotionApply, Predicates) {
  struct Case {
    const char* name;
    uint8_t swimMode;
    int32_t motion;
    bool dash, locomotion, landing, swim, swimRun, seat;
  };
  const Case cases[] = {
      {"dash", 0, 300, true, true, false, false, false, false},
      {"walk", 0, 110, false, true, false, false, false, false},
      {"run", 0, 200, false, true, false, false, false, false},
      {"landing", 0, 741, false, false, true, false, false, false},
      {"swim run on the surface", 0, 360, false, false, false, true, true, false},
      {"swim run under water", 2, 360, false, false, false, true, false, false},
      {"swim 361 in mode 4", 4, 361, false, false, false, true, false, false},
      {"second swim run", 4, 383, false, false, false, true, true, false},
      {"second swim run on land", 0, 383, false, false, false, false, false, false},
      {"swim idle", 0, 350, false, false, false, true, false, false},
      {"swim idle under water", 2, 350, false, false, false, false, false, false},
      {"seat", 0, 21520, false, false, false, false, false, true},
      {"range 17000", 0, 17700, false, false, false, false, false, true},
  };
  for (const Case& k : cases) {
    chr->swimMode = k.swimMode;
    EXPECT_EQ(chr->isDashMotion(k.motion), k.dash) << k.name;
    EXPECT_EQ(chr->isLocomotionMotion(k.motion), k.locomotion) << k.name;
    EXPECT_EQ(chr->isLandingMotion(k.motion), k.landing) << k.name;
    EXPECT_EQ(chr->isSwimMotion(k.motion), k.swim) << k.name;
    EXPECT_EQ(chr->isSwimRunMotion(k.motion), k.swimRun) << k.name;
    EXPECT_EQ(chr->isSeatKind2OrRange17000Motion(k.motion), k.seat) << k.name;
  }
  // Chara 8 dashes in its run motion.
  CChrBase* c8 = nullptr;
  CTestChr eight(&c8, 0x00080000u);
  EXPECT_FALSE(eight.isDashMotion(300));
  EXPECT_TRUE(eight.isDashMotion(200));
  CHR_MOTION_PARAM runs300 = param;
  runs300.runId = 300;
  eight.setMotionParams(&runs300, nullptr);
  EXPECT_TRUE(eight.isDashMotion(300));
  // Negative motions ask about the motion playing.
  model->playMotion(540, 0, -1.0f, 0.0f, false);
  EXPECT_TRUE(chr->isLandingMotion(-1));
  EXPECT_FALSE(chr->isMotionInRange17000(-1));
}

TEST_F(MotionApply, DonePredicatesWaitForTheirMotions) {
  model->motions.push_back({260, 30.0f, 0.0f, 0u, 0});
  model->motions.push_back({751, 10.0f, 0.0f, 0u, 0});
  EXPECT_FALSE(chr->isFinishingMotion());
  EXPECT_TRUE(chr->isFinishingMotionDone());
  model->playMotion(260, 0, -1.0f, 27.0f, false);
  EXPECT_TRUE(chr->isFinishingMotion());
  EXPECT_FALSE(chr->isFinishingMotionDone());
  model->playMotion(260, 0, -1.0f, 28.5f, false);
  EXPECT_TRUE(chr->isFinishingMotionDone());
  model->playMotion(210, 0, -1.0f, 29.5f, false);
  EXPECT_FALSE(chr->isRunVariantDone(false));
  EXPECT_TRUE(chr->isRunVariantDone(true));
  model->playMotion(302, 0, -1.0f, 0.0f, false);
  EXPECT_FALSE(chr->isDashVariantDone());
  model->playMotion(751, 0, -1.0f, 0.0f, false);
  EXPECT_FALSE(chr->isJumpStartDone());
  model->update(11.0f);
  EXPECT_TRUE(chr->isJumpStartDone());
  model->playMotion(150, 0, -1.0f, 0.0f, false);
  EXPECT_TRUE(chr->isRunVariantDone(false));
  EXPECT_TRUE(chr->isDashVariantDone());
  EXPECT_TRUE(chr->isJumpStartDone());
}

TEST_F(MotionApply, BattleSetAndMimicMotion) {
  EXPECT_FALSE(chr->usesBattleMovementSet(true));
  chr->battleStatus.reserved = StatusSet::make(1, 0);
  EXPECT_FALSE(chr->usesBattleMovementSet(false));
  EXPECT_TRUE(chr->usesBattleMovementSet(true));
  chr->battleStatus.setStatusSet(StatusSet::make(0, 0));
  EXPECT_TRUE(chr->usesBattleMovementSet(false));
  model->human = false;
  EXPECT_FALSE(chr->usesBattleMovementSet(true));

  // Outside the mimic status: the model parameter record's default motion.
  EXPECT_EQ(chr->getMimicMotionId(), -1);
  CHR_MODEL_MOTION_PARAM modelParam;
  modelParam.defaultMotionId = 150;
  chr->setMotionParams(&param, &modelParam);
  EXPECT_EQ(chr->getMimicMotionId(), 150);
  model->playMotion(150, 0, -1.0f, 0.0f, false);
  EXPECT_TRUE(chr->isPlayingMimicMotion());
  CChrStatusMimic mimic;
  mimic.motionId = 200;
  chr->registerStatus(&mimic, 31, false, true);
  struct Case {
    uint8_t current, reserved;
    int32_t motion;
    int32_t answer;
  };
  const Case cases[] = {
      {0, 0xFE, 200, 200}, {2, 0, 200, 200}, {0, 0xFE, -5, -1}, {5, 5, 200, 150},  // not in state 0: the default
  };
  for (const Case& k : cases) {
    mimic.setStatusSet(StatusSet::make(k.current, 0));
    mimic.reserved = StatusSet::make(k.reserved, 0);
    mimic.motionId = k.motion;
    EXPECT_EQ(chr->getMimicMotionId(), k.answer) << int(k.current) << " " << int(k.reserved);
  }
  chr->registerStatus(nullptr, 31, false, true);
}

TEST_F(MotionApply, ResolveMotionFrameOfTableValues) {
  struct Case {
    float frame;
    int32_t row;
    float divisor;
    float answer;
  };
  // Motion 200 is 60 frames long.
  const Case cases[] = {
      {-2.0f, 0, 0.0f, 60.0f},   // -102: 100 percent
      {-2.0f, 1, 4.0f, 15.0f},   // -27: 25 percent
      {-52.0f, 2, 0.0f, 30.0f},  // 50 percent
      {-1.0f, 0, 0.0f, 60.0f},
      {12.0f, 0, 0.0f, 12.0f},
      {-0.5f, 0, 0.0f, 0.0f},
      {12.0f, 3, 0.0f, 0.0f},    // row 3 has no entries
      {12.0f, 9, 0.0f, 0.0f},
  };
  CHR_MODEL_MOTION_PARAM modelParam;
  for (const Case& k : cases) {
    modelParam.cycleDivisor = k.divisor;
    chr->setMotionParams(&param, k.divisor > 0.0f ? &modelParam : nullptr);
    EXPECT_FLOAT_EQ(chr->resolveMotionFrame(200, k.frame, k.row), k.answer) << k.frame << " " << k.row;
  }
  // Without a model the value itself, at least 0; with a missing motion too.
  EXPECT_EQ(chr->resolveMotionFrame(9999, 7.0f, 0), 7.0f);
  chr->modelSet->current = -1;
  chr->modelSet->models[0] = nullptr;
  EXPECT_EQ(chr->resolveMotionFrame(200, 7.0f, 0), 7.0f);
  EXPECT_EQ(chr->resolveMotionFrame(200, -2.0f, 0), 0.0f);
  delete model;
}

} // namespace
