#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "game/character/chr_base.h"
#include "game/character/chr_param.h"
#include "game/character/chr_static.h"
#include "game/character/model/chr_model.h"
#include "game/character/model/chr_model_manager.h"
#include "game/character/testsupport/chr_model_fixture.h"
#include "game/character/testsupport/test_chr.h"
#include "system/math/vec_math.h"

namespace {

constexpr float kPi = 3.1415927f;

class ChrTurningTest : public ::testing::Test {
protected:
  void SetUp() override { chr = std::make_unique<CTestChr>(&cell, 0x00300001u); }
  // One turning step followed by what the commit and the late update do:
  // the proposed facing becomes the facing, a pending facing lasts one step.
  void step() {
    chr->updateTurning();
    chr->yaw = chr->resolvedAngle;
    chr->anglePending = 0;
  }

  CChrModelManager manager;
  CChrStatic table;
  CChrBase* cell = nullptr;
  std::unique_ptr<CTestChr> chr;
};

TEST_F(ChrTurningTest, SpeedZeroTurnsSevenAndAHalfPercentAndSnapsWithinOneDegree) {
  for (const float target : {1.0f, -2.0f, 0.5f}) {
    SCOPED_TRACE(target);
    chr->yaw = chr->resolvedAngle = 0.0f;
    uint8_t direction = CChrBase::kTurnDirectionNone;
    chr->setTurnTarget(target, 0.0f, true, direction);
    int32_t steps = 0;
    while (chr->turnRequested != 0 && steps < 1000) {
      const float before = chr->yaw;
      const float remaining = target - before;
      step();
      ++steps;
      if (chr->turnRequested != 0) {
        EXPECT_NEAR(chr->yaw - before, remaining * 0.075f, 1e-6f);
        EXPECT_EQ(chr->turnStep, CChrBase::kTurnSnapAngle);
        EXPECT_EQ(chr->turningHold, 1);
      } else {
        // The last step snaps from at most one degree away.
        EXPECT_LE(std::fabs(remaining), CChrBase::kTurnSnapAngle);
      }
    }
    EXPECT_LT(steps, 1000);
    EXPECT_EQ(chr->yaw, target);
  }
}

TEST_F(ChrTurningTest, DirectionsZeroAndOneNeverTakeTheShortWay) {
  struct Case {
    float from, to, speed;
    uint8_t direction;
    float total;  // signed angle turned in all
  };
  const Case cases[] = {
      {0.0f, 3.0f, 0.1f, 1, -(2.0f * kPi - 3.0f)},
      {0.0f, -3.0f, 0.1f, 0, 2.0f * kPi - 3.0f},
      {0.0f, 0.05f, 0.1f, 1, -(2.0f * kPi - 0.05f)},
      {0.0f, -1.0f, 0.0f, 0, 2.0f * kPi - 1.0f},
      {0.0f, 1.0f, 0.0f, 1, -(2.0f * kPi - 1.0f)},
      {0.0f, 3.0f, 0.1f, 2, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " dir " << int(c.direction));
    chr->yaw = chr->resolvedAngle = c.from;
    uint8_t direction = c.direction;
    chr->setTurnTarget(c.to, c.speed, true, direction);
    float total = 0.0f;
    int32_t steps = 0;
    while (chr->turnRequested != 0 && steps < 2000) {
      const float before = chr->yaw;
      step();
      const float turned = wrapAnglePi(chr->yaw - before);
      total += turned;
      if (chr->turnRequested != 0 && c.direction < 2) {
        EXPECT_TRUE(c.direction == 0 ? turned > 0.0f : turned < 0.0f) << "step " << steps;
      }
      ++steps;
    }
    EXPECT_NEAR(total, c.total, 1e-3f);
    EXPECT_NEAR(chr->yaw, c.to, 1e-6f);
  }
}

TEST_F(ChrTurningTest, AFastTurnFarAwayAsksForAModelReset) {
  struct Case {
    float speed, target;
    uint8_t reset;
  };
  const Case cases[] = {{2.1f, 2.2f, 1}, {-2.1f, -2.2f, 1}, {2.0f, 2.2f, 0}, {2.1f, 2.0f, 0}, {0.0f, 3.0f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speed << " " << c.target);
    chr->yaw = 0.0f;
    chr->modelResetRequest = 0;
    uint8_t direction = 2;
    chr->setTurnTarget(c.target, c.speed, false, direction);
    EXPECT_EQ(chr->modelResetRequest, c.reset);
    chr->modelResetRequest = 0;
    uint16_t foot = 1;
    chr->turnWithPivot(c.target, false, c.speed, foot, direction, 0);
    EXPECT_EQ(chr->modelResetRequest, c.reset);
  }
}

TEST_F(ChrTurningTest, SetDirectionSetsTheFacingOnTheNextStepAndClosesTurns) {
  uint8_t direction = 0;
  chr->setTurnTarget(1.0f, 0.1f, false, direction);
  chr->faceTarget.duration = 30;
  chr->mainTimers.turnTargetKind = 4;
  chr->mainTimers.turnTargetHold = 20.0f;
  chr->pivotMode = 1;
  chr->bodyYaw = 0.25f;
  EXPECT_NEAR(chr->setDirection(7.0f), 7.0f - 2.0f * kPi, 1e-6f);
  EXPECT_EQ(chr->turnRequested, 0);
  EXPECT_EQ(chr->anglePending, 1);
  EXPECT_EQ(chr->modelResetRequest, 1);
  EXPECT_EQ(chr->faceTarget.duration, 0);
  EXPECT_EQ(chr->faceTarget.options[0], CChrBase::kTurnDirectionNone);
  EXPECT_EQ(chr->mainTimers.turnTargetKind, -2);
  EXPECT_EQ(chr->mainTimers.turnTargetHold, 0.0f);
  EXPECT_EQ(chr->pivotMode, 0);
  chr->updateTurning();
  EXPECT_NEAR(chr->resolvedAngle, 7.0f - 2.0f * kPi, 1e-6f);
  EXPECT_NEAR(chr->bodyYaw, 0.25f + 7.0f - 2.0f * kPi, 1e-6f);
  // Without a request the target follows the facing.
  EXPECT_EQ(chr->turnTargetAngle, chr->yaw);
  EXPECT_EQ(chr->turnDirection, CChrBase::kTurnDirectionNone);
}

TEST_F(ChrTurningTest, FootChoiceFollowsTheTurnAngleAndDirection) {
  struct Case {
    float degrees;
    uint8_t direction;
    uint16_t foot;
    uint8_t chosenDirection;
  };
  const Case cases[] = {
      {100.0f, 0, 1, 0}, {80.0f, 0, 2, 0}, {100.0f, 1, 2, 1}, {80.0f, 1, 1, 1},
      {-30.0f, CChrBase::kTurnDirectionNone, 1, 1}, {30.0f, CChrBase::kTurnDirectionNone, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.degrees << " dir " << int(c.direction));
    chr->yaw = 0.0f;
    uint16_t foot = 0xFFFE;
    uint8_t direction = c.direction;
    EXPECT_TRUE(chr->chooseTurnFoot(c.degrees * kPi / 180.0f, foot, direction, false));
    EXPECT_EQ(foot, c.foot);
    EXPECT_EQ(direction, c.chosenDirection);
  }
  // A given foot stays; a foot of 35 or more or an undecided direction refuses.
  uint16_t foot = 40;
  uint8_t direction = 0;
  EXPECT_FALSE(chr->chooseTurnFoot(1.0f, foot, direction, false));
  EXPECT_EQ(foot, 40);
  foot = 1;
  direction = 253;
  EXPECT_FALSE(chr->chooseTurnFoot(1.0f, foot, direction, false));
  EXPECT_TRUE(chr->chooseTurnFoot(1.0f, foot, direction, true));
}

TEST_F(ChrTurningTest, TurnWithPivotOpensARequestAndPivotsOnTheFoot) {
  chr->position = float4{2.0f, 0.5f, 3.0f, 1.0f};
  chr->yaw = 0.4f;
  uint16_t foot = 0xFFFE;
  uint8_t direction = CChrBase::kTurnDirectionNone;
  chr->turnWithPivot(2.0f, false, 0.2f, foot, direction, 7);
  EXPECT_EQ(chr->turnRequested, 1);
  EXPECT_EQ(chr->turnTargetAngle, 2.0f);
  EXPECT_EQ(chr->turnSpeed, 0.2f);
  EXPECT_EQ(chr->turnDirection, 0);
  EXPECT_EQ(foot, 1);  // 1.6 rad is past a quarter turn
  EXPECT_EQ(chr->pivotPoint, (float4{2.0f, 0.4f, 3.0f, 1.0f}));
  EXPECT_EQ(chr->pivotMode, 0);
  EXPECT_EQ(chr->pivotActive, 1);
  EXPECT_EQ(chr->pivotParam, 7);
}

TEST_F(ChrTurningTest, TurnToCharacterChecksRangeAndAngle) {
  CChrBase* otherCell = nullptr;
  CTestChr other(&otherCell, 0x00310001u);
  int32_t result = -1;
  uint8_t direction = 2;
  chr->turnToCharacter(&result, nullptr, 30, 0.1f, 0.2f, kPi, 5.0f, direction, 0.0f, 0);
  EXPECT_EQ(result, 10);

  struct Case {
    float4 at;
    float maxAngle, maxDistance;
    uint8_t direction;
    int32_t result;
  };
  const Case cases[] = {
      {{0.0f, 0.0f, 5.0f, 0.0f}, kPi, 5.0f, 2, 18},          // exactly at maxDistance
      {{0.0f, 0.0f, 4.9f, 0.0f}, kPi, 5.0f, 2, 0},
      {{4.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 18.0f, 2, 18},        // 90 degrees beyond 1 rad
      {{4.0f, 0.0f, 0.0f, 0.0f}, 2.0f, 18.0f, 0, 0},
      {{4.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 18.0f, 0, 18},
      {{4.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 18.0f, 1, 0},         // only the negative side is limited
      {{-4.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 18.0f, 1, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.z << " dir " << int(c.direction));
    chr->clearTurnRequest();
    chr->position = float4{};
    chr->yaw = 0.0f;
    other.position = c.at;
    direction = c.direction;
    chr->turnToCharacter(&result, &other, 30, 0.1f, 0.3f, c.maxAngle, c.maxDistance, direction, 2.0f, 9);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(chr->turnRequested, c.result == 0 ? 1 : 0);
    if (c.result == 0) {
      EXPECT_NEAR(chr->turnTargetAngle, std::atan2(c.at.x, c.at.z), 1e-6f);
      EXPECT_EQ(chr->faceTarget.duration, 30);
      EXPECT_EQ(chr->faceTarget.startValue, 0.1f);
      EXPECT_EQ(chr->faceTarget.endValue, 0.3f);
      EXPECT_EQ(chr->faceTarget.elapsed, 2.0f);
      EXPECT_EQ(chr->faceTarget.options[1], 9);
      EXPECT_EQ(chr->faceTarget.positionA[2], c.at.z);
      EXPECT_EQ(chr->faceTarget.useA, 0);
    }
  }
  // An undecided direction is stored as 0xFD.
  other.position = float4{0.0f, 0.0f, 3.0f, 0.0f};
  direction = CChrBase::kTurnDirectionNone;
  chr->turnToCharacter(&result, &other, 30, 0.1f, 0.3f, kPi, 5.0f, direction, 0.0f, 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(direction, 0xFD);
  EXPECT_EQ(chr->faceTarget.options[0], 0xFD);
  EXPECT_EQ(chr->turnDirection, 0xFD);
}

TEST_F(ChrTurningTest, AMoveHeadingAwayTurnsBackAlongIt) {
  CChrBase* otherCell = nullptr;
  CTestChr other(&otherCell, 0x00310001u);
  other.setSelfHandle(other.handle());
  other.position = float4{0.0f, 0.0f, 3.0f, 0.0f};
  ASSERT_NE(chr->cmdMoveStatus, nullptr);
  ASSERT_NE(chr->trMoveStatus, nullptr);
  struct Case {
    bool traced;
    float4 direction;
    float yaw;
    float expected;  // yaw of the turn
  };
  const Case cases[] = {
      {false, {1.0f, 0.0f, 0.0f, 0.0f}, 0.0f, -kPi / 2.0f},
      {true, {0.0f, 0.0f, -1.0f, 0.0f}, 0.0f, 0.0f},
      {false, {0.0f, 1.0f, 0.00001f, 0.0f}, 1.0f, 1.0f},  // no horizontal heading: the facing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "traced " << c.traced << " yaw " << c.yaw);
    chr->clearTurnRequest();
    chr->cmdMoveStatus->current = StatusSet::make(c.traced ? 0xFF : 2, c.traced ? 0xFF : 3);
    chr->trMoveStatus->current = StatusSet::make(c.traced ? 1 : 0xFF, c.traced ? 1 : 0xFF);
    chr->trMoveStatus->mode = 3;
    chr->cmdMoveStatus->moveDirection = chr->trMoveStatus->moveDirection = c.direction;
    chr->position = float4{1.0f, 0.0f, 1.0f, 0.0f};
    chr->yaw = c.yaw;
    int32_t result = -1;
    uint8_t direction = 2;
    chr->turnToCharacter(&result, &other, 20, 0.1f, 0.1f, 4.0f, 18.0f, direction, 0.0f, 0);
    EXPECT_EQ(result, 0);
    EXPECT_NEAR(chr->turnTargetAngle, c.expected, 1e-5f);
    // The point moves with the character while the target lives.
    EXPECT_EQ(chr->faceTarget.useB, 1);
    EXPECT_EQ(chr->faceTarget.useA, 0);
  }
  // The traced move turns back only in its mode 3.
  chr->cmdMoveStatus->current = StatusSet::make(0xFF, 0xFF);
  chr->trMoveStatus->mode = 2;
  chr->position = float4{};
  chr->yaw = 0.0f;
  int32_t result = -1;
  uint8_t direction = 2;
  chr->turnToCharacter(&result, &other, 20, 0.1f, 0.1f, 4.0f, 18.0f, direction, 0.0f, 0);
  EXPECT_NEAR(chr->turnTargetAngle, 0.0f, 1e-6f);
  EXPECT_EQ(chr->faceTarget.useB, 0);
}

TEST_F(ChrTurningTest, TurnToCharacterWithPivotChoosesTheFoot) {
  CChrBase* otherCell = nullptr;
  CTestChr other(&otherCell, 0x00310001u);
  other.position = float4{-3.0f, 0.0f, -3.0f, 0.0f};  // 135 degrees to the negative side
  int32_t result = -1;
  uint16_t foot = 0xFFFE;
  uint8_t direction = CChrBase::kTurnDirectionNone;
  chr->pivotMode = 2;
  // Without a model the foot has no attach point: nothing pivots.
  chr->turnToCharacterWithPivot(&result, &other, 20, 0.2f, 0.2f, kPi, 18.0f, foot, direction, 0.0f, 0, 3);
  EXPECT_EQ(result, 10);
  EXPECT_EQ(chr->pivotActive, 0);
  // With a model the point is placed by the model.
  CTestSkeleton skeleton = oneJointSkeleton();
  chr->setPendingModel(makeTestChrModel(skeleton), 0, true);
  chr->applyModelSetRequests();
  ASSERT_NE(chr->getModel(), nullptr);
  foot = 0xFFFE;
  direction = CChrBase::kTurnDirectionNone;
  chr->turnToCharacterWithPivot(&result, &other, 20, 0.2f, 0.2f, kPi, 18.0f, foot, direction, 0.0f, 0, 3);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(direction, 1);
  EXPECT_EQ(foot, 2);
  EXPECT_EQ(chr->pivotMode, 1);
  EXPECT_EQ(chr->pivotActive, 1);
  EXPECT_EQ(chr->pivotParam, 3);
  // Out of range: the turn's refusal is passed on and nothing pivots.
  chr->pivotActive = 0;
  foot = 0xFFFE;
  chr->turnToCharacterWithPivot(&result, &other, 20, 0.2f, 0.2f, kPi, 2.0f, foot, direction, 0.0f, 0, 3);
  EXPECT_EQ(result, 18);
  EXPECT_EQ(chr->pivotActive, 0);
}

TEST_F(ChrTurningTest, TheTimedTurnKeepsTurningTowardTheTarget) {
  CChrBase* otherCell = nullptr;
  CTestChr other(&otherCell, 0x00310001u);
  other.setSelfHandle(other.handle());
  other.position = float4{0.0f, 0.0f, -4.0f, 0.0f};
  int32_t result = -1;
  uint8_t direction = 2;
  chr->turnToCharacter(&result, &other, 10, 0.5f, 0.5f, 4.0f, 18.0f, direction, 0.0f, 0);
  ASSERT_EQ(result, 0);
  int32_t frames = 0;
  while (chr->stepTimedTurn(chr->faceTarget) == 1 && frames < 50) {
    step();
    ++frames;
  }
  EXPECT_EQ(frames, 9);
  // The timed turn's end closed the request.
  EXPECT_EQ(chr->turnRequested, 0);
  EXPECT_EQ(chr->faceTarget.duration, 0);
  EXPECT_NEAR(std::fabs(chr->yaw), kPi, 1e-5f);
}

TEST_F(ChrTurningTest, AnEasedCurveTurnsTheChosenWay) {
  struct Case {
    float to;
    uint8_t direction;
    float half;  // facing halfway
  };
  const Case cases[] = {{1.0f, 2, 0.5f}, {-1.0f, 0, wrapAnglePi((2.0f * kPi - 1.0f) / 2.0f)}, {1.0f, 1, wrapAnglePi(-(2.0f * kPi - 1.0f) / 2.0f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.to << " dir " << int(c.direction));
    chr->yaw = chr->resolvedAngle = 0.0f;
    chr->bodyYaw = 0.0f;
    uint8_t direction = 7;
    chr->setTurnTarget(2.0f, 0.1f, false, direction);
    int32_t result = -1;
    direction = c.direction;
    chr->startTurnCurve(&result, c.to, 10.0f, 0, direction);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(chr->turnRequested, 0);
    EXPECT_EQ(chr->turnCurve.kind, 11);
    for (int32_t i = 0; i < 5; ++i)
      step();
    EXPECT_NEAR(chr->yaw, c.half, 1e-5f);
    EXPECT_NEAR(chr->bodyYaw, c.half, 1e-5f);
    for (int32_t i = 0; i < 5; ++i)
      step();
    EXPECT_EQ(chr->yaw, c.to);
    EXPECT_EQ(chr->turnCurve.kind, 0);
  }
  // Only eased turn requests start a curve.
  CChrTurnCurve curve;
  CChrCurveRequest request;
  request.variant = 9;
  request.kind = 11;
  int32_t result = -1;
  EXPECT_EQ(setupTurn(&result, curve, request, 0.0f), 10);
  EXPECT_EQ(result, 10);
  EXPECT_EQ(curve.kind, 0);
}

TEST_F(ChrTurningTest, ToleranceAndSightComeFromTheSettingRecord) {
  const CHR_PARAM_SETTING* own = chr->setting;
  chr->setting = nullptr;
  EXPECT_FLOAT_EQ(chr->getAngleTolerance(), 0.08726647f);
  EXPECT_FLOAT_EQ(chr->getSightHalfAngle(), kPi);
  auto record = std::make_unique<CHR_PARAM_SETTING>();
  std::memset(record->bytes, 0, sizeof record->bytes);
  record->bytes[142] = 30;
  record->bytes[144] = 0;
  record->bytes[145] = 60;
  chr->setting = record.get();
  EXPECT_FLOAT_EQ(chr->getAngleTolerance(), 30.0f * kPi / 180.0f);
  EXPECT_FLOAT_EQ(chr->getSightHalfAngle(), kPi);  // sight kind 0 sees all round
  record->bytes[144] = 1;
  EXPECT_FLOAT_EQ(chr->getSightHalfAngle(), 60.0f * kPi / 180.0f);
  chr->setting = own;
}

TEST_F(ChrTurningTest, LookAndGazeTargetsAreKeptAndCleared) {
  const float extra[4] = {};
  chr->lookAtXyz(1.0f, 2.0f, 3.0f, 30.0f, 5.0f, extra);
  EXPECT_TRUE(chr->lookHandle.isEmpty());
  EXPECT_EQ(chr->lookWeight, 30.0f);
  EXPECT_EQ(chr->lookParam, 0.0f);
  chr->lookMarker = 2.0f;
  chr->clearLookTarget(10.0f);
  EXPECT_EQ(chr->lookMarker, -10000.0f);
  EXPECT_EQ(chr->lookWeight, 0.0f);

  // A target without a model is not looked or gazed at.
  CChrBase* otherCell = nullptr;
  CTestChr other(&otherCell, 0x00310001u);
  chr->lookAtCharacter(&other, 30.0f, 2.0f, 1.0f);
  EXPECT_TRUE(chr->lookHandle.isEmpty());
  chr->gazeAtCharacter(&other, 1.0f, 2.0f, 3.0f, true);
  EXPECT_TRUE(chr->gazeHandle.isEmpty());

  chr->gazeAtPoint(float4{1.0f, 2.0f, 3.0f, 0.0f}, 20.0f);
  EXPECT_EQ(chr->gazePoint, (float4{1.0f, 2.0f, 3.0f, 0.0f}));
  EXPECT_EQ(chr->gazeWeight, -1.0f);
  EXPECT_FALSE(chr->isGazeActive());
  chr->gazeResetPending = 1;
  chr->clearGazeTarget(60.0f);
  EXPECT_EQ(chr->gazeResetPending, 0);
  EXPECT_EQ(chr->gazePoint, float4{});
  EXPECT_EQ(chr->gazeWeight, 0.0f);
}

// A controller whose lock-on record the test sets.
class LockOnController final : public CChrControllerBase {
public:
  const CChrLockOnRecord* getLockOnRecord() const override { return &record; }
  CChrLockOnRecord record;
};

TEST_F(ChrTurningTest, ALockedOnControllerAimsTheTurnAtItsPoint) {
  CChrBase* otherCell = nullptr;
  CTestChr other(&otherCell, 0x00310001u);
  other.setSelfHandle(other.handle());
  other.position = float4{0.0f, 0.0f, 4.0f, 0.0f};  // straight ahead
  LockOnController controller;
  controller.record.point = float4{4.0f, 1.0f, 0.0f, 0.0f};  // to the positive side
  chr->controller = &controller;
  struct Case {
    int32_t state;
    uint8_t valid;
    bool lockOn;
  };
  const Case cases[] = {{2, 1, true}, {2, 0, false}, {1, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " valid " << int(c.valid));
    controller.record.state = c.state;
    controller.record.valid = c.valid;
    chr->clearTurnRequest();
    chr->position = float4{};
    chr->yaw = 0.0f;
    int32_t result = -1;
    uint8_t direction = 2;
    chr->turnToCharacter(&result, &other, 20, 0.1f, 0.1f, kPi, 18.0f, direction, 0.0f, 0);
    ASSERT_EQ(result, 0);
    EXPECT_NEAR(chr->turnTargetAngle, c.lockOn ? kPi / 2.0f : 0.0f, 1e-6f);
    EXPECT_EQ(chr->faceTarget.useA, c.lockOn ? 1 : 0);
    EXPECT_EQ(chr->faceTarget.positionA[0], c.lockOn ? 4.0f : 0.0f);
    EXPECT_EQ(chr->faceTarget.positionA[1], c.lockOn ? 1.0f : 0.0f);
  }

  // The range is measured to the lock-on point.
  controller.record.state = 2;
  controller.record.valid = 1;
  controller.record.point = float4{0.0f, 0.0f, 6.0f, 0.0f};
  int32_t result = -1;
  uint8_t direction = 2;
  chr->turnToCharacter(&result, &other, 20, 0.1f, 0.1f, kPi, 5.0f, direction, 0.0f, 0);
  EXPECT_EQ(result, 18);

  // A pivot turn chooses its foot and direction toward the lock-on point
  // (the foot's attach point comes from a model).
  CTestSkeleton skeleton = oneJointSkeleton();
  chr->setPendingModel(makeTestChrModel(skeleton), 0, true);
  chr->applyModelSetRequests();
  ASSERT_NE(chr->getModel(), nullptr);
  controller.record.point = float4{-3.0f, 0.0f, -3.0f, 0.0f};  // 135 degrees to the negative side
  chr->clearTurnRequest();
  uint16_t foot = CChrBase::kTurnFootChoose;
  direction = CChrBase::kTurnDirectionNone;
  chr->turnToCharacterWithPivot(&result, &other, 20, 0.2f, 0.2f, kPi, 18.0f, foot, direction, 0.0f, 0, 3);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(direction, 1);
  EXPECT_EQ(foot, 2);
  EXPECT_NEAR(chr->turnTargetAngle, std::atan2(-3.0f, -3.0f), 1e-6f);
  chr->controller = nullptr;
}

TEST_F(ChrTurningTest, RootRotationTurnsTheProposedFacing) {
  CTestSkeleton skeleton = oneJointSkeleton();
  struct Case {
    const char* name;
    uint8_t flags;
    bool model;
    uint8_t pending;
    float4 first, second;
    float resolved, body;  // after one step from facing 0.5 and body yaw 0.2
  };
  const Case cases[] = {
      {"first channel", 4, true, 0, {0.0f, 0.3f, 0.0f, 0.0f}, {0.0f, 0.7f, 0.0f, 0.0f}, 0.2f, 0.2f},
      {"first channel with no yaw", 4, true, 0, {0.1f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.7f, 0.0f, 0.0f}, 0.5f, 0.2f},
      {"second channel", 4, true, 0, {}, {0.0f, 0.7f, 0.0f, 0.0f}, -0.2f, -0.5f},
      {"wraps", 4, true, 0, {0.0f, 3.5f, 0.0f, 0.0f}, {}, wrapAnglePi(0.5f - 3.5f), 0.2f},
      {"rotation off", 3, true, 0, {0.0f, 0.3f, 0.0f, 0.0f}, {}, 0.5f, 0.2f},
      {"no model", 4, false, 0, {0.0f, 0.3f, 0.0f, 0.0f}, {}, 0.5f, 0.2f},
      {"facing pending", 4, true, 1, {0.0f, 0.3f, 0.0f, 0.0f}, {}, 0.5f, 0.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CChrBase* cell = nullptr;
    CTestChr subject(&cell, 0x00320001u);
    if (c.model) {
      CChrModel* model = makeTestChrModel(skeleton);
      model->rootRotation[0] = c.first;
      model->rootRotation[1] = c.second;
      subject.modelSet->models[0] = model;
      subject.modelSet->current = 0;
    }
    subject.rootMotionFlags = c.flags;
    subject.yaw = subject.resolvedAngle = 0.5f;
    subject.bodyYaw = 0.2f;
    subject.anglePending = c.pending;
    subject.pendingAngle = 0.5f;
    subject.updateTurning();
    EXPECT_NEAR(subject.resolvedAngle, c.resolved, 1e-6f);
    EXPECT_NEAR(subject.bodyYaw, c.body, 1e-6f);
  }
}

TEST_F(ChrTurningTest, RootRotationFollowsAnOpenTurnRequest) {
  CTestSkeleton skeleton = oneJointSkeleton();
  CChrModel* model = makeTestChrModel(skeleton);
  model->rootRotation[0] = float4{0.0f, 0.05f, 0.0f, 0.0f};
  chr->modelSet->models[0] = model;
  chr->modelSet->current = 0;
  chr->rootMotionFlags = CChrBase::kRootMotionRotation;
  uint8_t direction = 2;
  chr->setTurnTarget(1.0f, 0.1f, true, direction);
  chr->updateTurning();
  // The request turns by 0.1, the motion's root takes 0.05 back.
  EXPECT_NEAR(chr->resolvedAngle, 0.05f, 1e-6f);
  EXPECT_NEAR(chr->bodyYaw, 0.1f, 1e-6f);
}

// A character with one model per given slot (slot 0 current).
class LookChrTest : public ChrTurningTest {
protected:
  void SetUp() override {
    ChrTurningTest::SetUp();
    skeleton = oneJointSkeleton();
    other = std::make_unique<CTestChr>(&otherCell, 0x00310001u);
    other->setSelfHandle(other->handle());
    for (int32_t s = 0; s < 3; ++s)
      chr->modelSet->models[s] = makeTestChrModel(skeleton);
    chr->modelSet->current = 0;
    other->modelSet->models[0] = makeTestChrModel(skeleton);
    other->modelSet->current = 0;
  }
  CChrModel& model(int32_t s) { return *chr->modelSet->models[s]; }

  CTestSkeleton skeleton;
  CChrBase* otherCell = nullptr;
  std::unique_ptr<CTestChr> other;
};

TEST_F(LookChrTest, LooksAimEveryModelAndFadeOut) {
  const float extra[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  chr->lookAtPoint(float4{1.0f, 2.0f, 3.0f, 0.0f}, 30.0f, 5.0f, extra);
  for (int32_t s = 0; s < 3; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(model(s).look.active, 1);
    EXPECT_EQ(model(s).look.point, (float4{1.0f, 2.0f, 3.0f, 0.0f}));
    EXPECT_EQ(model(s).look.frames, 30.0f);
    EXPECT_EQ(model(s).look.target, -1);
    EXPECT_EQ(model(s).look.weights[3], 0.4f);
  }

  other->headPoint = float4{0.0f, 1.7f, 4.0f, 0.0f};
  chr->lookAtCharacter(other.get(), 40.0f, 6.0f, 0.5f);
  EXPECT_EQ(chr->lookHandle.get(), other.get());
  EXPECT_EQ(chr->lookParam, 6.0f);
  EXPECT_EQ(model(1).look.point, other->headPoint);
  EXPECT_EQ(model(1).look.weights[0], 1.0f);
  EXPECT_EQ(model(1).look.weights[2], 1.0f);
  EXPECT_EQ(model(1).look.weights[3], 0.0f);

  // Negative frames fade out at once.
  for (const float frames : {12.0f, -5.0f}) {
    chr->clearLookTarget(frames);
    EXPECT_EQ(model(2).look.active, 0);
    EXPECT_EQ(model(2).look.fadeFrames, std::max(frames, 0.0f));
  }

  const float limits[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  chr->setLookLimits(limits, 0.5f, 0.25f);
  EXPECT_EQ(model(0).look.limits[2], 3.0f);
  EXPECT_EQ(model(2).look.limitB, 0.25f);
}

TEST_F(LookChrTest, GazesAimTheEyesAndClearingHonoursAPendingReset) {
  other->eyePoints[0] = float4{-0.1f, 1.6f, 4.0f, 0.0f};
  other->eyePoints[1] = float4{0.1f, 1.8f, 4.0f, 0.0f};
  chr->gazeAtCharacter(other.get(), 90.0f, 30.0f, 2.0f, true);
  EXPECT_EQ(chr->gazeHandle.get(), other.get());
  EXPECT_EQ(chr->gazeWeight, 90.0f);
  for (int32_t s = 0; s < 3; ++s) {
    SCOPED_TRACE(s);
    EXPECT_NEAR(model(s).eyes.point.x, 0.0f, 1e-6f);
    EXPECT_NEAR(model(s).eyes.point.y, 1.7f, 1e-6f);
    EXPECT_EQ(model(s).eyes.frames, 30.0f);
    EXPECT_EQ(model(s).eyes.speed, 2.0f);
  }

  // The gaze counts as active only while the model plays a gaze track.
  EXPECT_FALSE(chr->isGazeActive());
  model(0).gazeTracks[1] = 0.5f;
  EXPECT_TRUE(chr->isGazeActive());

  // A pending reset makes the clear immediate; the hold flags go.
  model(1).eyes.hold = 1;
  chr->clearGazeTarget(60.0f);
  EXPECT_EQ(model(0).eyes.fadeFrames, 0.0f);
  EXPECT_EQ(model(1).eyes.hold, 0);
  EXPECT_FALSE(chr->isGazeActive());
  chr->gazeAtPoint(float4{5.0f, 0.0f, 0.0f, 0.0f}, 20.0f);
  EXPECT_EQ(model(2).eyes.point, (float4{5.0f, 0.0f, 0.0f, 0.0f}));
  chr->clearGazeTarget(60.0f);
  EXPECT_EQ(model(0).eyes.fadeFrames, 60.0f);
}

TEST_F(LookChrTest, GazeInADirectionLooksTenUnitsAheadOfTheEye) {
  struct Case {
    float modelYaw, yaw, pitch;
    float4 expected;  // from an eye at (1, 2, 3)
  };
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f, {1.0f, 2.0f, 13.0f, 0.0f}},
      {0.0f, kPi / 2.0f, 0.0f, {11.0f, 2.0f, 3.0f, 0.0f}},
      {kPi / 2.0f, kPi / 2.0f, 0.0f, {1.0f, 2.0f, -7.0f, 0.0f}},  // turned with the model
      {0.0f, 0.0f, kPi / 2.0f, {1.0f, 12.0f, 3.0f, 0.0f}},        // straight up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.modelYaw << " " << c.yaw << " " << c.pitch);
    model(0).eyePoint = float4{1.0f, 2.0f, 3.0f, 0.0f};
    model(0).frameYaw = c.modelYaw;
    chr->gazeHandle = other->handle();
    chr->gazeInDirection(c.yaw, c.pitch, 15.0f);
    EXPECT_TRUE(chr->gazeHandle.isEmpty());
    EXPECT_EQ(chr->gazePoint, float4{});
    for (int32_t s = 0; s < 3; ++s) {
      EXPECT_NEAR(model(s).eyes.point.x, c.expected.x, 1e-5f);
      EXPECT_NEAR(model(s).eyes.point.y, c.expected.y, 1e-5f);
      EXPECT_NEAR(model(s).eyes.point.z, c.expected.z, 1e-5f);
      EXPECT_EQ(model(s).eyes.frames, 15.0f);
      EXPECT_EQ(model(s).eyes.speed, 60.0f);
    }
  }
}

TEST_F(LookChrTest, FaceControllersRestart) {
  struct Case {
    float frames;
    float timer;  // the third model's face timer before the reset
    float restart;  // frames of the first two models
    float timerAfter;
  };
  const Case cases[] = {
      {20.0f, 5.0f, 20.0f, -20.0f},
      {20.0f, -5.0f, 20.0f, -5.0f},  // running back: only an instant reset restarts it
      {0.0f, -5.0f, 1.0f, -1.0f},
      {-3.0f, 0.0f, 1.0f, 0.0f},     // not running
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " " << c.timer);
    model(2).hasFaceTrack = 1;
    model(2).faceHold = 1;
    model(2).faceTimer = c.timer;
    const int32_t before = model(0).faceRestarts;
    chr->resetFaceControllers(c.frames);
    EXPECT_EQ(model(0).faceRestarts, before + 1);
    EXPECT_EQ(model(1).faceRestartFrames, c.restart);
    EXPECT_EQ(model(2).faceHold, 0);
    EXPECT_EQ(model(2).faceTimer, c.timerAfter);
  }
  // The third model restarts only its face track.
  EXPECT_EQ(model(2).faceRestarts, 0);
}

TEST_F(LookChrTest, LookOffsetsMoveTheModelsWithAMotionState) {
  model(0).hasMotionState = 1;
  model(0).lookBaseOrigin = float4{0.0f, 1.5f, 0.0f, 0.0f};
  model(0).lookBaseOffset = float4{0.0f, 0.0f, 1.0f, 0.0f};
  chr->setLookOffsets(float4{0.0f, 0.5f, 0.0f, 0.0f}, float4{0.0f, 0.0f, 2.0f, 0.0f});
  EXPECT_EQ(model(0).lookOrigin, (float4{0.0f, 1.0f, 0.0f, 0.0f}));
  EXPECT_EQ(model(0).lookTargetOffset, (float4{0.0f, 0.0f, 3.0f, 0.0f}));
  EXPECT_EQ(model(0).lookRefreshes, 1);
  EXPECT_EQ(model(1).lookRefreshes, 0);
}

TEST_F(LookChrTest, NothingReachesTheModelsWithoutACurrentModel) {
  chr->modelSet->current = -1;
  chr->modelSet->fallback = -1;
  const float extra[4] = {};
  chr->lookAtPoint(float4{1.0f, 0.0f, 0.0f, 0.0f}, 10.0f, 0.0f, extra);
  chr->gazeAtPoint(float4{1.0f, 0.0f, 0.0f, 0.0f}, 10.0f);
  chr->resetFaceControllers(10.0f);
  EXPECT_EQ(chr->lookWeight, 10.0f);
  EXPECT_EQ(chr->gazeWeight, -1.0f);
  for (int32_t s = 0; s < 3; ++s) {
    EXPECT_EQ(model(s).look.active, 0);
    EXPECT_EQ(model(s).eyes.active, 0);
    EXPECT_EQ(model(s).faceRestarts, 0);
  }
}

}  // namespace
