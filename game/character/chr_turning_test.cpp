#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "game/character/chr_base.h"
#include "game/character/chr_param.h"
#include "game/character/chr_static.h"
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
  EXPECT_EQ(startCurve(&result, curve, request, 0.0f), 10);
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

}  // namespace
