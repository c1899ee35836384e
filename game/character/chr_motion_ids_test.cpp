// Motion ids by situation, locomotion speeds with their cache, the playback
// rates and the random motion pick.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "game/battle/skill_data.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_static.h"
#include "game/character/model/chr_model.h"
#include "game/character/testsupport/chr_motion_test_base.h"
#include "game/character/testsupport/test_chr.h"
#include "system/time/sys_rand.h"

namespace {

// A controller whose input reports are set by the test.
class InputController final : public CChrControllerBase {
public:
  explicit InputController(int32_t kind) : CChrControllerBase(kind) {}
  bool isRunInput() const override { return runInput; }
  bool isActionInputHeld() const override { return actionInput; }
  bool runInput = false;
  bool actionInput = false;
};

class MotionIds : public ChrMotionTestBase {
protected:
  void inBattle(bool on) { chr->battleStatus.setStatusSet(StatusSet::make(on ? 0 : 0xFF, 0)); }
  // A player controller driving the character.
  InputController& playerController() {
    controller.character = chr.get();
    chr->controller = &controller;
    return controller;
  }

  InputController controller{CChrControllerBase::kKindPlayer};
};

TEST_F(MotionIds, WaitMotionFollowsTheFirstMatchingSituation) {
  struct Case {
    const char* name;
    uint8_t sit, seatKind, hands, hug;
    uint16_t chara;
    bool record, battle, human, target;
    int32_t battleStand;
    int32_t wait;
  };
  const uint8_t off = StatusSet::kNone;
  const Case cases[] = {
      {"sit seated kind 0", 2, 0, off, off, 5, true, false, true, false, -1, 21510},
      {"sit seated kind 1", 2, 1, off, off, 5, true, false, true, false, -1, 21420},
      {"sit getting down", 1, 0, off, off, 5, true, false, true, false, -1, 0},
      {"hands", off, 0, 0, off, 5, true, false, true, false, -1, 16000},
      {"hug 1 overrides the record", off, 0, off, 1, 5, false, true, true, false, 77, 25010},
      {"hug 4", off, 0, off, 4, 5, true, false, true, false, -1, 25110},
      {"hug 4 second form", off, 0, off, 4, 13, true, false, true, false, -1, 25111},
      {"hug 2 falls through", off, 0, off, 2, 5, true, false, true, false, -1, 50},
      {"no record", off, 0, off, off, 5, false, false, true, false, -1, 0},
      {"battle stand", off, 0, off, off, 5, true, true, true, false, 77, 77},
      {"battle humanoid", off, 0, off, off, 5, true, true, true, false, -1, 0},
      {"battle creature", off, 0, off, off, 5, true, true, false, false, -1, 50},
      {"battle creature with a target", off, 0, off, off, 5, true, true, false, true, -1, 0},
      {"stand", off, 0, off, off, 5, true, false, true, false, -1, 50},
  };
  CChrBase* targetCell = nullptr;
  CTestChr target(&targetCell, 0x00090000u);
  for (const Case& k : cases) {
    CChrBase* c = nullptr;
    CTestChr chr2(&c, static_cast<uint32_t>(k.chara) << 16);
    CHR_MOTION_PARAM p = motionTestParam();
    p.battleStandId = k.battleStand;
    chr2.setMotionParams(k.record ? &p : nullptr, nullptr);
    chr2.humanModel = k.human;
    chr2.sitStatus.setStatusSet(StatusSet::make(k.sit, 0));
    chr2.sitStatus.seatKind = k.seatKind;
    chr2.handsStatus.setStatusSet(StatusSet::make(k.hands, 0));
    chr2.hugStatus.setStatusSet(StatusSet::make(k.hug, 0));
    chr2.battleStatus.setStatusSet(StatusSet::make(k.battle ? 0 : off, 0));
    if (k.target)
      chr2.targetHandle = target.handle();
    EXPECT_EQ(chr2.getWaitMotionId(), k.wait) << k.name;
  }
}

TEST_F(MotionIds, WalkRunAndSwimIdsByStatusAndRecord) {
  param.walkId = 130;
  param.battleWalkId = 140;
  param.runId = 220;
  param.battleRunId = -1;
  EXPECT_EQ(chr->getWalkMotionId(), 130);
  EXPECT_EQ(chr->getRunMotionId(), 220);
  inBattle(true);
  chr->humanModel = true;
  EXPECT_EQ(chr->getWalkMotionId(), 140);
  EXPECT_EQ(chr->getRunMotionId(), 200);  // -1 in the record: the default
  chr->hugStatus.setStatusSet(StatusSet::make(4, 0));
  EXPECT_EQ(chr->getWalkMotionId(), 25130);
  chr->hugStatus.setStatusSet(StatusSet::make(2, 0));
  EXPECT_EQ(chr->getWalkMotionId(), 100);
  chr->hugStatus.setStatusSet(StatusSet::make(StatusSet::kNone, 0));
  chr->handsStatus.setStatusSet(StatusSet::make(1, 0));
  EXPECT_EQ(chr->getWalkMotionId(), 16010);
  EXPECT_EQ(chr->getRunMotionId(), 16020);

  chr->setMotionParams(nullptr, nullptr);
  chr->handsStatus.setStatusSet(StatusSet::make(StatusSet::kNone, 0));
  EXPECT_EQ(chr->getWaitMotionId(), 0);
  EXPECT_EQ(chr->getWalkMotionId(), 100);
  EXPECT_EQ(chr->getRunMotionId(), 200);
  EXPECT_EQ(chr->getSwimWaitMotionId(), 0);
  chr->swimming = 1;
  EXPECT_EQ(chr->getSwimWaitMotionId(), 350);
  chr->swimMode = 4;
  EXPECT_EQ(chr->getSwimWaitMotionId(), 381);

  EXPECT_EQ(chr->getRunStartMotionId(1), 202);
  EXPECT_EQ(chr->getRunStartMotionId(0), 203);
  CChrBase* c2 = nullptr;
  CTestChr two(&c2, 0x00020000u);
  EXPECT_EQ(two.getRunStartMotionId(1), 202);
  two.battleStatus.setStatusSet(StatusSet::make(1, 0));
  EXPECT_EQ(two.getRunStartMotionId(1), 204);
  EXPECT_EQ(two.getRunStartMotionId(0), 205);
}

TEST_F(MotionIds, MotionClassesAndTheStepOverParameter) {
  CChrModel* model = withModel();
  EXPECT_TRUE(chr->isIdleMotion(50));
  EXPECT_TRUE(chr->isIdleMotion(99));
  EXPECT_FALSE(chr->isIdleMotion(150));
  model->playMotion(60, 0, -1.0f, 0.0f, false);
  EXPECT_TRUE(chr->isIdleMotion(-1));
  for (int32_t id : {100, 110, 111, 120, 130})
    EXPECT_TRUE(chr->isWalkMotion(id)) << id;
  EXPECT_FALSE(chr->isWalkMotion(101));
  EXPECT_TRUE(chr->isRunVariantMotion(210));
  EXPECT_FALSE(chr->isRunVariantMotion(200));

  EXPECT_EQ(chr->getStepOverParam(), -1);
  chr->stepOverStatus.param = 12;
  chr->stepOverStatus.reserved = StatusSet::make(1, 0);
  EXPECT_EQ(chr->getStepOverParam(), 12);
}

TEST_F(MotionIds, StrideSpeedsOfCharactersWithoutPlayerControl) {
  EXPECT_FLOAT_EQ(chr->getWalkSpeed(), 1.5f / 30.0f * 1.2f);  // no model: the record's walk frames
  chr->resetLocomotionSpeedCache();
  withModel();
  struct Case {
    bool battle;
    float scale, strideScale;
    uint8_t alwaysBattle;
    float walk, run;
  };
  const Case cases[] = {
      {false, 1.0f, 1.0f, 0, 1.5f / 30.0f * 1.2f, 6.0f / 60.0f * 1.1f},
      {true, 1.0f, 1.0f, 0, 1.2f / 24.0f * 1.0f, 5.0f / 60.0f * 1.3f},  // battle bank walk of 24
      {false, 1.0f, 1.0f, 1, 1.2f / 24.0f * 1.0f, 5.0f / 60.0f * 1.3f},
      {false, 2.0f, 0.5f, 0, 1.5f / 30.0f * 1.2f, 6.0f / 60.0f * 1.1f},
      {false, 2.0f, 1.0f, 0, 3.0f / 30.0f * 1.2f, 12.0f / 60.0f * 1.1f},
  };
  for (const Case& k : cases) {
    param.alwaysBattle = k.alwaysBattle;
    param.strideScale = k.strideScale;
    chr->setMotionParams(&param, nullptr);
    chr->scale = k.scale;
    chr->humanModel = true;
    inBattle(k.battle);
    EXPECT_FLOAT_EQ(chr->getWalkSpeed(), k.walk) << k.battle << " " << k.scale;
    EXPECT_FLOAT_EQ(chr->getRunSpeed(), k.run) << k.battle << " " << k.scale;
  }
}

TEST_F(MotionIds, NoRecordGivesTheDefaults) {
  chr->setMotionParams(nullptr, nullptr);
  withModel();
  EXPECT_EQ(chr->getWalkSpeed(), 0.03f);
  EXPECT_EQ(chr->getRunSpeed(), 0.03f);
  EXPECT_EQ(chr->getDashSpeed(), 0.03f);
  EXPECT_EQ(chr->getSwimSpeed(), 0.03f);
  EXPECT_EQ(chr->getMoveAnimScale(-1), 1.0f);
  EXPECT_EQ(chr->getRunRate(-1), 1.0f);
  EXPECT_EQ(chr->getSwimRate(), 1.0f);
  EXPECT_EQ(chr->getDefaultRunRate(), 1.0f);
}

TEST_F(MotionIds, TheSpeedCacheHoldsUntilTheModelOrTheRecordChanges) {
  CChrModel* first = withModel();
  EXPECT_FLOAT_EQ(chr->getWalkSpeed(), 1.5f / 30.0f * 1.2f);
  // The cache answers while the same set is asked.
  first->motions[3].length = 60.0f;
  EXPECT_FLOAT_EQ(chr->getWalkSpeed(), 1.5f / 30.0f * 1.2f);
  // A model installed through the model set is measured again.
  CChrModel* second = makeMotionTestModel(skeleton);
  second->motions[3].length = 20.0f;
  chr->setPendingModel(second, 1, false);
  chr->applyModelSetRequests();
  chr->modelSet->current = 1;
  EXPECT_FLOAT_EQ(chr->getWalkSpeed(), 1.5f / 20.0f * 1.2f);
  // So is a new parameter record.
  CHR_MOTION_PARAM other = param;
  other.sets[0].walkStride = 3.0f;
  chr->setMotionParams(&other, nullptr);
  EXPECT_FLOAT_EQ(chr->getWalkSpeed(), 3.0f / 20.0f * 1.2f);
  // Chara 8's run speed is never cached.
  CChrBase* c8 = nullptr;
  CTestChr eight(&c8, 0x00080000u);
  eight.setMotionParams(&param, nullptr);
  CChrModel* m8 = useMotionModel(eight, makeMotionTestModel(skeleton));
  EXPECT_FLOAT_EQ(eight.getRunSpeed(), 6.0f / 60.0f * 1.1f);
  m8->motions[7].length = 30.0f;
  EXPECT_FLOAT_EQ(eight.getRunSpeed(), 6.0f / 30.0f * 1.1f);
}

TEST_F(MotionIds, ControlledHumanoidsMatchRatesToTheFixedStrides) {
  CChrModel* model = withModel();
  model->motions.erase(model->motions.begin() + 4);  // the walk is 30 frames in both sets
  InputController& c = playerController();
  inBattle(true);
  struct Case {
    float walk, run;
    float walkRate, runRate;
  };
  const Case cases[] = {
      {0.1f, 0.45f, 0.1f / (1.9f / 30.0f), 2.0f},  // a run rate of 2.6 is capped
      {0.2f, 0.1f, 0.2f / (1.9f / 30.0f), 0.1f / (10.388888f / 60.0f)},  // walk rates are not
  };
  for (const Case& k : cases) {
    c.locomotionTable[CChrControllerBase::kMoveWalk] = k.walk;
    c.locomotionTable[CChrControllerBase::kMoveRun] = k.run;
    EXPECT_FLOAT_EQ(chr->getWalkSpeed(), k.walk);
    EXPECT_FLOAT_EQ(chr->getMoveAnimScale(-1), k.walkRate);
    EXPECT_FLOAT_EQ(chr->getRunRate(-1), k.runRate);
  }
  EXPECT_NEAR(chr->getMoveAnimScale(-1), 3.158f, 0.001f);
  c.locomotionTable[CChrControllerBase::kMoveWalk] = 0.1f;
  EXPECT_NEAR(chr->getMoveAnimScale(1), 1.58f, 0.005f);
  EXPECT_FLOAT_EQ(chr->getMoveAnimScale(0), 0.1f / (2.0f / 30.0f));
  EXPECT_EQ(chr->getMoveAnimScale(2), 1.0f);  // sets above 1
  EXPECT_EQ(chr->getControlledMoveScale(), 1.15f);
  chr->controller = nullptr;
  EXPECT_EQ(chr->getControlledMoveScale(), 1.0f);
}

TEST_F(MotionIds, OtherCharactersTakeFactorsOrTheirOwnStrides) {
  withModel();
  chr->humanModel = true;
  // Walk members answer the walk factor: battle set in battle, else normal.
  EXPECT_FLOAT_EQ(chr->getMoveAnimScale(-1), 1.2f);
  EXPECT_FLOAT_EQ(chr->getWalkVariantRate101(), 1.2f);
  EXPECT_FLOAT_EQ(chr->getRunRate(-1), 1.1f);
  EXPECT_FLOAT_EQ(chr->getDefaultRunRate(), 1.1f);
  inBattle(true);
  EXPECT_FLOAT_EQ(chr->getMoveAnimScale(-1), 1.0f);
  EXPECT_FLOAT_EQ(chr->getDefaultRunRate(), 1.3f);
  inBattle(false);
  // Run start 203 is missing: the run frames (45) with the record's run strides.
  EXPECT_FLOAT_EQ(chr->getRunStartRate(-1), (6.0f / 60.0f * 1.1f) / (6.0f / 45.0f * 1.1f));
  // Dash: stride 12 with factor 1 for everybody, the record's run set by byte 21.
  const float battleDash = 5.0f * 1.3f / 60.0f;
  EXPECT_FLOAT_EQ(chr->getDashSpeed(), battleDash);
  EXPECT_FLOAT_EQ(chr->getDashRate(-1), battleDash / (12.0f / 45.0f));
  EXPECT_FLOAT_EQ(chr->getDashRateAuto(), battleDash / (12.0f / 45.0f));
  chr->withSettingByte(21, 1);
  EXPECT_FLOAT_EQ(chr->getDashSpeed(), 6.0f * 1.1f / 60.0f);
  EXPECT_EQ(chr->getDashRate(3), 1.0f);
  EXPECT_EQ(chr->getRunVariantRate210Auto(), chr->getDefaultRunRate());
  EXPECT_EQ(chr->getSpecialRunRateAuto(), chr->getDefaultRunRate());
}

TEST_F(MotionIds, SwimSpeedAndRateFromTheWalkStrides) {
  withModel();
  struct Case {
    uint8_t swimMode;
    float speed;
  };
  const Case cases[] = {{0, 1.5f / 60.0f * 1.2f}, {2, 1.5f / 90.0f * 1.2f}, {3, 1.5f / 60.0f * 1.2f},
                        {4, 1.5f / 90.0f * 1.2f}};
  for (const Case& k : cases) {
    chr->swimMode = k.swimMode;
    EXPECT_FLOAT_EQ(chr->getSwimSpeed(), k.speed) << int(k.swimMode);
    EXPECT_FLOAT_EQ(chr->getSwimRate(), 1.0f) << int(k.swimMode);
  }
  // Condition 159 revises the factor by revision 102.
  chr->swimMode = 0;
  chr->withRevision(102, CHR_PARAM_REVISE_ENTRY{{{0.0f, 50.0f}, {0.0f, 0.0f}}}).withCondition(159);
  EXPECT_FLOAT_EQ(chr->getSwimSpeed(), 1.5f / 60.0f * chr->getRevisedValue(1.2f, 102));
  EXPECT_NE(chr->getRevisedValue(1.2f, 102), 1.2f);
}

TEST_F(MotionIds, ControllerSpeedsPerKind) {
  CChrControllerBase c(CChrControllerBase::kKindPlayer);
  EXPECT_EQ(c.getLocomotionSpeed(CChrControllerBase::kMoveRun, false), c.locomotionTable[2]);  // no character
  EXPECT_EQ(c.getLocomotionSpeed(19, false), 0.0f);
  EXPECT_EQ(c.getLocomotionSpeed(-1, false), 0.0f);
  c.character = chr.get();
  c.baseSpeed = 2.0f;
  c.battleFactor = 1.5f;
  struct Case {
    int32_t kind;
    bool battle;
    float expected;
  };
  const Case cases[] = {
      {1, false, 2.0f * c.locomotionTable[1]},         {1, true, 3.0f * c.locomotionTable[1]},
      {2, false, 2.0f * c.locomotionTable[2]},         {3, true, 3.0f * c.locomotionTable[3]},
      {4, false, 2.0f * 0.94875f},                     {5, true, 3.0f * 0.94875f},
      {18, false, 2.0f * c.locomotionTable[18] * 2.8f},
  };
  for (const Case& k : cases)
    EXPECT_FLOAT_EQ(c.getLocomotionSpeed(k.kind, k.battle), k.expected) << k.kind << " " << k.battle;
  chr->withRevision(102, CHR_PARAM_REVISE_ENTRY{{{0.0f, 50.0f}, {0.0f, 0.0f}}}).withCondition(159);
  EXPECT_FLOAT_EQ(c.getLocomotionSpeed(18, false), chr->getRevisedValue(2.0f * c.locomotionTable[18] * 2.8f, 102));
}

TEST_F(MotionIds, JumpMotionsByPhaseColumnAndFootPhase) {
  CChrModel* model = withModel();
  InputController& c = playerController();
  struct Case {
    const char* name;
    bool run, action;
    uint8_t stepOver;  // 0xFF none
    uint8_t highStep;
    int32_t playing;
    float frame;
    int32_t phase;
    int32_t id;
  };
  const uint8_t none = StatusSet::kNone;
  const Case cases[] = {
      {"stand take-off", false, false, none, 0, 50, 0.0f, 0, 500},
      {"run, first half of a stride", true, false, none, 0, 200, 25.0f, 0, 701},  // 5 of 20
      {"run, second half", true, false, none, 0, 200, 35.0f, 1, 700},             // 15 of 20
      {"run input while walking", true, false, none, 0, 100, 5.0f, 0, 700},
      {"step over, high", false, false, 1, 1, 150, 5.0f, 0, 751},          // 5 of 30
      {"step over", false, false, 1, 0, 150, 20.0f, 0, 750},
      {"step over, fall", false, false, 1, 0, 150, 20.0f, 2, 763},
      {"high step, landing", false, false, 1, 1, 150, 20.0f, 4, 782},
      {"run, rise", true, false, none, 0, 200, 25.0f, 3, 720},
      {"landing without action input", true, false, none, 0, 200, 0.0f, 5, -540},
      {"landing, action without run", false, true, none, 0, 200, 0.0f, 5, 690},
      {"landing, action and run", true, true, none, 0, 200, 0.0f, 5, 740},
      {"negative phase", false, false, none, 0, 50, 0.0f, -1, 50},
      {"phase 6", false, false, none, 0, 50, 0.0f, 6, 50},
  };
  for (const Case& k : cases) {
    c.runInput = k.run;
    c.actionInput = k.action;
    chr->stepOverStatus.setStatusSet(StatusSet::make(k.stepOver, 0));
    chr->stepOverStatus.high = k.highStep;
    model->playMotion(k.playing, 0, -1.0f, k.frame, true);
    EXPECT_EQ(chr->getJumpMotionId(k.phase), k.id) << k.name;
  }
  chr->controller = nullptr;
  chr->stepOverStatus.setStatusSet(StatusSet::make(none, 0));
  EXPECT_EQ(chr->getJumpColumn(), 0);
  EXPECT_EQ(chr->getJumpMotionId(5), -540);
}

TEST_F(MotionIds, RandomPickSkipsMissingAndPlayingMotions) {
  CChrModel* model = withModel();
  model->playMotion(100, 0, -1.0f, 0.0f, true);
  struct Case {
    int32_t candidates[3];
    int32_t answer;  // -2: any of the listed alternatives
  };
  const Case cases[] = {
      {{7000, 7001, 7002}, 55},   // none exists: the fallback
      {{7000, 150, 7002}, 150},   // one remains
      {{100, 7000, 7001}, 100},   // one remains, even when it plays
      {{100, 100, 7000}, 100},    // all remaining play: the first one
  };
  for (const Case& k : cases)
    EXPECT_EQ(chr->pickRandomMotion(55, k.candidates), k.answer);
  EXPECT_EQ(chr->pickRandomMotion(55, nullptr), 55);
  // Two or more others: drawn from the shared generator like getInt would.
  CRandMT shared;
  CRandMT plain;
  shared.seed(7);
  plain.seed(7);
  ASSERT_EQ(shared.index(), 0);
  const int32_t three[3] = {100, 150, 210};
  for (int32_t i = 0; i < 12; ++i) {
    const int32_t expected = plain.getInt(0, 1) == 0 ? 150 : 210;
    EXPECT_EQ(chr->pickRandomMotion(55, three), expected) << i;
  }
}

TEST_F(MotionIds, SkillPosesComeFromTheHoldingStatusSkill) {
  SKILL_DATA skill{};
  const int32_t motions[5] = {1600, 1601, 1602, -1, 1604};
  for (int32_t i = 0; i < 5; ++i)
    std::memcpy(skill.bytes + 80 + 4 * i, &motions[i], 4);
  struct Case {
    const char* name;
    uint8_t kind;
    int32_t phase;
    int32_t id;
  };
  // The stance holds the pose.
  const Case stance[] = {{"phase 0", 0, 0, 1600}, {"phase 2", 0, 2, 1601}, {"phase 3", 0, 3, 50}};
  chr->stanceStatus.skill = &skill;
  chr->stanceStatus.setStatusSet(StatusSet::make(0, 2));
  for (const Case& k : stance) {
    skill.bytes[25] = k.kind;
    EXPECT_EQ(chr->getSkillPoseMotionId(k.phase), k.id) << k.name;
  }
  chr->stanceStatus.setStatusSet(StatusSet::make(StatusSet::kNone, 0));
  // Aiming in mode 2 uses index 2, which kind 3 does not have.
  chr->aimingStatus.skill = &skill;
  chr->aimingStatus.setStatusSet(StatusSet::make(0, 1));
  chr->aimingStatus.aimMode = 2;
  skill.bytes[25] = 0;
  EXPECT_EQ(chr->getSkillPoseMotionId(1), 1602);
  skill.bytes[25] = 3;
  EXPECT_EQ(chr->getSkillPoseMotionId(1), 50);
  chr->aimingStatus.setStatusSet(StatusSet::make(StatusSet::kNone, 0));
  // The knock-off tries its positions down from its count; empty entries are skipped.
  chr->bltKnockOff.skill = &skill;
  chr->bltKnockOff.setStatusSet(StatusSet::make(0, 0));
  skill.bytes[25] = 5;
  chr->bltKnockOff.count = 3;
  EXPECT_EQ(chr->getSkillPoseMotionId(0), 1604);
  chr->bltKnockOff.count = 2;
  EXPECT_EQ(chr->getSkillPoseMotionId(0), 1602);  // position 2 is index 3 (-1), then index 2
  EXPECT_EQ(chr->getSkillPoseMotionId(4), 1601);
}

} // namespace
