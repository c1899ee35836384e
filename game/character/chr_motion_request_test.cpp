// Motion requests (refusal, weapon variant, blend, start frame, serials) and
// the queries of the current model's motion.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "game/battle/skill_data.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_static.h"
#include "game/character/model/chr_model.h"
#include "game/character/testsupport/chr_motion_test_base.h"
#include "game/character/testsupport/test_chr.h"

namespace {

class MotionRequests : public ChrMotionTestBase {
protected:
  void SetUp() override {
    ChrMotionTestBase::SetUp();
    other = std::make_unique<CTestChr>(&otherCell, 0x00060000u);
  }
  void TearDown() override {
    other.reset();
    ChrMotionTestBase::TearDown();
  }

  CChrBase* otherCell = nullptr;
  std::unique_ptr<CTestChr> other;
};

bool sameRecord(const CChrMotionRequest& a, const CChrMotionRequest& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(MotionRequests, AttackedState3RefusesWaitAndBasePosesWithoutWriting) {
  CChrModel* model = withModel();
  model->playMotion(150, 0, -1.0f, 0.0f, false);
  chr->attacked.attackerHandle = other->handle();
  chr->attacked.entryId = 3;
  struct Case {
    int32_t motion;
    bool refused;
  };
  const Case cases[] = {{99, true}, {50, true}, {0, true}, {100, false}, {-1, false}};
  for (const Case& k : cases) {
    CChrMotionRequest record;
    record.motionId = 777;
    const CChrMotionRequest before = record;
    const int32_t serial = chr->buildMotionRequest(record, k.motion, 1.0f, -1.0f, 0.0f, 0, -1, 0);
    EXPECT_EQ(serial == -1, k.refused) << k.motion;
    if (k.refused)
      EXPECT_TRUE(sameRecord(record, before)) << k.motion;
    else
      EXPECT_EQ(record.motionId, k.motion);
  }
  // A negative id asks about the motion playing: a base pose is refused too.
  model->playMotion(60, 0, -1.0f, 0.0f, false);
  CChrMotionRequest record;
  EXPECT_EQ(chr->buildMotionRequest(record, -1, 1.0f, -1.0f, 0.0f, 0, -1, 0), -1);
  // Other attacked states and an attacker that no longer resolves refuse nothing.
  chr->attacked.entryId = 2;
  EXPECT_NE(chr->buildMotionRequest(record, 99, 1.0f, -1.0f, 0.0f, 0, -1, 0), -1);
  chr->attacked.entryId = 3;
  other.reset();
  EXPECT_NE(chr->buildMotionRequest(record, 99, 1.0f, -1.0f, 0.0f, 0, -1, 0), -1);
}

TEST_F(MotionRequests, BlendSpeedAndRecordFieldsFollowTheSpeedFactor) {
  struct Case {
    float factor;
    float blend;
    float storedBlend;
    float storedSpeed;  // for speed 0.5
  };
  const Case cases[] = {{2.0f, -2.0f, -52.0f, 1.0f},  {0.0f, -2.0f, -102.0f, 0.5f}, {4.0f, -1.0f, -1.0f, 2.0f},
                        {2.0f, 7.5f, 7.5f, 1.0f},     {-3.0f, -2.0f, -102.0f, 0.5f}};
  for (const Case& k : cases) {
    param.motionSpeed = k.factor;
    CChrMotionRequest& r = chr->motionChannels[1];
    r.weightFrom = 1.0f;
    r.spare = 1;
    r.applyNow = 1;
    EXPECT_GE(chr->buildMotionRequestOnChannel(210, 0.5f, k.blend, 3.0f, 9, 1, 1), 0);
    EXPECT_EQ(r.blend, k.storedBlend) << k.factor << " " << k.blend;
    EXPECT_EQ(r.speed, k.storedSpeed) << k.factor;
    EXPECT_EQ(r.startFrame, 3.0f);
    EXPECT_EQ(r.motionId, 210);
    EXPECT_EQ(r.motionSet, 1);
    EXPECT_EQ(r.flag, 9);
    EXPECT_EQ(r.weightFrom, 0.0f);
    EXPECT_EQ(r.weightTo, 1.0f);
    EXPECT_EQ(r.queuedMotionId, -1);
    EXPECT_EQ(r.spare, 0);
    EXPECT_EQ(r.applyNow, 0);
    EXPECT_EQ(chr->getInverseMotionSpeedFactor(), k.factor > 0.0f ? 1.0f / k.factor : 1.0f);
  }
  // A full-weight request swaps the weights; channels beyond 2 are channel 2.
  EXPECT_GE(chr->buildFullWeightMotionRequest(100, 1.0f, -1.0f, 0.0f, 0, 7), 0);
  EXPECT_EQ(chr->motionChannels[2].weightFrom, 1.0f);
  EXPECT_EQ(chr->motionChannels[2].weightTo, 0.0f);
  EXPECT_EQ(chr->motionChannels[2].motionId, 100);
}

TEST_F(MotionRequests, MotionSetsFollowTheBattleStatusOnHumanoidModels) {
  struct Case {
    bool human;
    uint8_t battleState;
    int32_t asked;
    int16_t stored;
  };
  const Case cases[] = {{true, 0, -1, 1},  {true, 1, -1, 1}, {true, 2, -1, 0}, {true, 0xFF, -1, 0},
                        {false, 0, -1, 0}, {true, 2, 1, 1},  {true, 0, 0, 0},  {true, 0, 5, 0}};
  CChrModel* model = withModel();
  for (const Case& k : cases) {
    model->human = k.human;
    chr->battleStatus.setStatusSet(StatusSet::make(k.battleState, 0));
    chr->buildMotionRequestOnChannel(100, 1.0f, -1.0f, 0.0f, 0, k.asked, 0);
    EXPECT_EQ(chr->motionChannels[0].motionSet, k.stored) << k.human << " " << int(k.battleState) << " " << k.asked;
  }
}

TEST_F(MotionRequests, StartFrameMinusOneContinuesTheCurrentPhase) {
  CChrModel* model = withModel();
  struct Case {
    int32_t playing;
    float frame;
    int32_t next;
    float speed;
    float start;
  };
  // Walk 100 is 30 long, run 200 is 60, 210 is 30, 540 is 20.
  const Case cases[] = {
      {200, 30.0f, 210, 1.0f, 16.0f},  // half of 60 -> 15 of 30, plus one frame's advance
      {200, 30.0f, 540, 1.0f, 11.0f},
      {210, 29.0f, 540, 2.0f, 1.0f},   // 2 + 29/30 x 20 = 21.33 wraps to 1.33
      {200, 0.0f, 100, 0.5f, 0.0f},    // trunc(0.5)
  };
  for (const Case& k : cases) {
    model->playMotion(k.playing, 0, -1.0f, k.frame, true);
    chr->buildMotionRequestOnChannel(k.next, k.speed, -1.0f, -1.0f, 0, 0, 0);
    EXPECT_EQ(chr->motionChannels[0].startFrame, k.start) << k.playing << " " << k.frame << " -> " << k.next;
  }
  // A motion the model lacks has length 0: the start frame is 0.
  chr->buildMotionRequestOnChannel(12345, 1.0f, -1.0f, -1.0f, 0, 0, 0);
  EXPECT_EQ(chr->motionChannels[0].startFrame, 0.0f);
}

TEST_F(MotionRequests, SerialsCountPerChannelAndWrapToZero) {
  chr->motionSerials[1] = 2147483646;
  EXPECT_EQ(chr->buildMotionRequestOnChannel(100, 1.0f, -1.0f, 0.0f, 0, 0, 1), 2147483646);
  EXPECT_EQ(chr->motionSerials[1], 0);
  EXPECT_EQ(chr->buildMotionRequestOnChannel(100, 1.0f, -1.0f, 0.0f, 0, 0, 1), 0);
  EXPECT_EQ(chr->buildMotionRequestOnChannel(100, 1.0f, -1.0f, 0.0f, 0, 0, -4), 0);  // channel 0's own counter
  EXPECT_EQ(chr->buildMotionRequestOnChannel(100, 1.0f, -1.0f, 0.0f, 0, 0, 0), 1);
  EXPECT_EQ(chr->motionChannels[0].serial, 1);
  EXPECT_EQ(chr->motionSerials[2], 0);
}

TEST_F(MotionRequests, WeaponVariantForItsCharasWhenTheModelHasIt) {
  // Chara 13 holding a skill of kind 8 or 2 plays id + 20000 when the model has it.
  class VariantChr final : public CChrBase {
  public:
    int32_t getActionSkillId() const override { return skillId; }
    int32_t skillId = 0;
  };
  CSkillDataRegistry registry;
  CSkillDataScope scope(&registry);
  SKILL_DATA skill{};
  skill.bytes[22] = 8;
  registry.add(41, skill);
  skill.bytes[22] = 5;
  registry.add(42, skill);
  struct Case {
    uint32_t chara;
    int32_t skillId;
    int32_t motion;
    int32_t stored;
  };
  const Case cases[] = {{13, 41, 600, 20600}, {1103, 41, 600, 20600}, {14, 41, 600, 600},
                        {13, 42, 600, 600},   {13, 41, 601, 601},     {13, 0, 600, 600}};
  for (const Case& k : cases) {
    auto c = std::make_unique<VariantChr>();
    c->setKeyDefault(k.chara << 16);
    c->skillId = k.skillId;
    CChrModel* model = useMotionModel(*c, makeMotionTestModel(skeleton));
    model->motions.push_back({20600, 30.0f, 0.0f, 0u, 0});
    model->motions.push_back({601, 30.0f, 0.0f, 0u, 0});
    c->buildMotionRequestOnChannel(k.motion, 1.0f, -1.0f, 0.0f, 0, 0, 0);
    EXPECT_EQ(c->motionChannels[0].motionId, k.stored) << k.chara << " " << k.skillId << " " << k.motion;
  }
}

TEST_F(MotionRequests, MotionIdAnswersTheModelOrTheRequest) {
  chr->buildMotionRequestOnChannel(150, 1.0f, -1.0f, 0.0f, 0, 0, 2);
  EXPECT_EQ(chr->getMotionId(2), 150);  // no model: the requested id
  EXPECT_EQ(chr->getMotionId(7), 150);
  EXPECT_EQ(chr->getMotionId(0), -1);
  EXPECT_TRUE(chr->isMotionFinished(false));
  chr->keyFlags |= 1u << CChrBase::kKeyFlagLatePhase1;
  EXPECT_FALSE(chr->isMotionFinished(false));
  EXPECT_EQ(chr->getCurrentMotionLength(), 1.0f);
  EXPECT_EQ(chr->getMotionLength(100, -1), 1.0f);
  EXPECT_EQ(chr->getMotionPlaySpeed(), 1.0f);
  EXPECT_FALSE(chr->hasMotion(100));

  CChrModel* model = withModel();
  EXPECT_EQ(chr->getMotionId(2), 0);  // a model that plays nothing
  model->hasMotionState = 0;
  EXPECT_EQ(chr->getMotionId(0), -1);
  EXPECT_FALSE(chr->hasMotion(100));
  model->hasMotionState = 1;
  model->playMotion(200, 0, -1.0f, 12.0f, true);
  EXPECT_EQ(chr->getMotionId(1), 200);
  EXPECT_EQ(chr->getCurrentMotionFrame(), 12.0f);
  EXPECT_EQ(chr->getCurrentMotionLength(), 60.0f);
  EXPECT_EQ(chr->getCurrentMotionData()->id, 200);
  EXPECT_TRUE(chr->isMotionPlaying(200));
  EXPECT_FALSE(chr->isMotionPlaying(-1));
  chr->motionChannels[0].motionId = 300;
  EXPECT_TRUE(chr->isMotionPlaying(300));  // requested on channel 0
}

TEST_F(MotionRequests, BanksAreSearchedInTheOrderOfTheSet) {
  CChrModel* model = withModel();
  model->motions.push_back({700, 10.0f, 0.0f, 0u, 3});
  model->motions.push_back({701, 11.0f, 0.0f, 0u, 2});
  model->motions.push_back({701, 12.0f, 0.0f, 0u, 3});
  struct Case {
    int32_t id;
    int32_t set;
    float length;  // 0: missing
  };
  const Case cases[] = {{100, 1, 24.0f}, {100, 0, 30.0f}, {700, 1, 10.0f}, {700, 0, 0.0f},
                        {701, 1, 12.0f}, {701, 0, 11.0f}, {210, 1, 30.0f}, {999, 1, 0.0f}};
  for (const Case& k : cases) {
    EXPECT_EQ(chr->hasMotion(k.id, k.set), k.length > 0.0f) << k.id << " " << k.set;
    EXPECT_EQ(chr->getMotionLength(k.id, k.set), k.length) << k.id << " " << k.set;
    const CChrMotionEntry* e = chr->getMotionData(k.id, k.set);
    EXPECT_EQ(e != nullptr ? e->length : 0.0f, k.length);
  }
}

TEST_F(MotionRequests, CyclePhaseCountsThreeStridesInRunDashAndSwimRuns) {
  CChrModel* model = withModel();
  struct Case {
    int32_t motion;
    uint8_t swimMode;
    float frame;
    float offset;
    float phase, length, cycleFrame;
  };
  const Case cases[] = {
      {100, 0, 15.0f, 0.0f, 0.5f, 30.0f, 15.0f},   // walk: the whole loop
      {200, 0, 25.0f, 0.0f, 0.25f, 20.0f, 5.0f},   // run 60: three strides of 20
      {300, 0, 20.0f, 3.0f, 8.0f / 15.0f, 15.0f, 5.0f},  // dash 45
      {360, 0, 50.0f, 0.0f, 0.5f, 20.0f, 10.0f},   // swim run
      {383, 2, 60.0f, 0.0f, 0.0f, 30.0f, 0.0f},    // second swim run at level 2
      {383, 0, 60.0f, 0.0f, 60.0f / 90.0f, 90.0f, 60.0f},
  };
  for (const Case& k : cases) {
    chr->swimMode = k.swimMode;
    model->playMotion(k.motion, 0, -1.0f, k.frame, true);
    float length = -1.0f, frame = -1.0f;
    EXPECT_FLOAT_EQ(chr->getCyclePhase(k.offset, &length, &frame), k.phase) << k.motion;
    EXPECT_FLOAT_EQ(length, k.length) << k.motion;
    EXPECT_FLOAT_EQ(frame, k.cycleFrame) << k.motion;
  }
  model->motions.push_back({800, 0.0f, 0.0f, 0u, 0});
  model->playMotion(800, 0, -1.0f, 0.0f, false);
  float length = -1.0f;
  EXPECT_EQ(chr->getCyclePhase(0.0f, &length), 1.0f);
  EXPECT_EQ(length, 0.0f);
}

TEST_F(MotionRequests, LookAheadFinishesWithinThisFramesAdvance) {
  CChrModel* model = withModel();
  model->playMotion(540, 0, -1.0f, 18.5f, false);
  model->playSpeed = 1.0f;
  EXPECT_FALSE(chr->isMotionFinished(false));
  EXPECT_FALSE(chr->isMotionFinished(true));  // 18.5 + 1 < 20
  model->playSpeed = 2.0f;
  EXPECT_TRUE(chr->isMotionFinished(true));
  EXPECT_EQ(chr->getMotionPlaySpeed(), 2.0f);
  model->update(5.0f);
  EXPECT_TRUE(chr->isMotionFinished(false));
}

TEST_F(MotionRequests, SpeedOnlyAndModelParameters) {
  param.motionSpeed = 2.0f;
  chr->setChannel0Speed(0.75f);
  EXPECT_EQ(chr->motionChannels[0].speed, 1.5f);
  EXPECT_EQ(chr->motionChannels[0].speedOnly, 1);
  chr->motionChannels[0].speedOnly = 0;
  chr->buildMotionRequestOnChannel(100, 1.0f, -1.0f, 0.0f, 0, 0, 0);
  chr->setChannel0Speed(0.5f);
  EXPECT_EQ(chr->motionChannels[0].speed, 1.0f);
  EXPECT_EQ(chr->motionChannels[0].speedOnly, 0);  // a motion is requested

  CChrModel* current = withModel();
  CChrModel* previous = makeMotionTestModel(skeleton);
  chr->modelSet->models[1] = previous;
  chr->modelSet->fallback = 1;
  chr->setModelMotionParam(0.25f, 0);
  EXPECT_EQ(current->forcedMotionParam, 0.25f);
  EXPECT_EQ(previous->forcedMotionParam, -1.0f);  // no cross-fade runs
  chr->modelSet->blend = 5.0f;
  chr->setModelMotionParam(0.5f, 0);
  chr->setModelMotionParam(-1.0f, 0);  // negative values are not stored
  EXPECT_EQ(previous->forcedMotionParam, 0.5f);
  EXPECT_FALSE(chr->anyModelReports());
  previous->statusReport = true;
  EXPECT_TRUE(chr->anyModelReports());
  EXPECT_FALSE(chr->isMotionHeld());
  current->motionHold = 1;
  EXPECT_TRUE(chr->isMotionHeld());
}

} // namespace
