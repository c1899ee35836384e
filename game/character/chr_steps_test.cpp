// Turn and step requests, the step timer, the step command records (their
// payload read back by a reader written from the byte table) and the AI move
// code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/character/chr_step_cmd.h"
#include "game/character/status/chr_statuses.h"
#include "game/character/testsupport/cell_chr.h"

namespace {
constexpr float kPi = 3.14159265f;

// The step command payloads as the byte table gives them: little-endian
// 16-bit half floats, then the flags byte.
struct StepBytes {
  uint16_t halves[3] = {0, 0, 0};
  uint8_t flags = 0;
};
uint16_t readLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
StepBytes readStepPayload(const uint8_t* bytes) { return StepBytes{{readLe16(bytes), 0, 0}, bytes[2]}; }
StepBytes readStepTargetPayload(const uint8_t* bytes) {
  return StepBytes{{readLe16(bytes), readLe16(bytes + 2), readLe16(bytes + 4)}, bytes[6]};
}

// Records the step commands handed to the co-op hooks and the main-status requests.
class StepChr : public CCellChr {
public:
  StepChr() {
    setting = &record;
    record.bytes[152] = 1; // steps allowed
    setIntervals(30, 30);
  }
  void setIntervals(int16_t minimum, int16_t maximum) {
    std::memcpy(record.bytes + 168, &minimum, 2);
    std::memcpy(record.bytes + 170, &maximum, 2);
  }
  void sendCoopHookI(const CCmEnemyStepCmdTechStep& command) override {
    uint8_t bytes[CCmEnemyStepCmdTechStep::kPayloadSize];
    command.writePayload(bytes);
    steps.push_back(readStepPayload(bytes));
  }
  void sendCoopHookJ(const CCmEnemyStepCmdTechStepTarget& command) override {
    uint8_t bytes[CCmEnemyStepCmdTechStepTarget::kPayloadSize];
    command.writePayload(bytes);
    targetSteps.push_back(readStepTargetPayload(bytes));
  }
  bool requestMainStatus(uint8_t state, uint8_t subState) override {
    mainRequests.push_back(StatusSet::make(state, subState));
    return true;
  }

  CHR_PARAM_SETTING record{};
  std::vector<StepBytes> steps;
  std::vector<StepBytes> targetSteps;
  std::vector<StatusSet> mainRequests;
};

bool stepTimerOff(const CChrBase& chr) {
  return chr.mainTimers.stepPair.duration == -2.0f && chr.mainTimers.stepPair.remaining == -2.0f;
}
} // namespace

TEST(StepCmdFlags, MotionCodesAndKindBits) {
  struct Case {
    int32_t kind;
    int32_t motion;
    uint8_t flags;
  };
  const Case cases[] = {
      {1, 1000, 1 << 5 | 3 << 2}, {1, 1030, 2 << 5 | 3 << 2}, {1, 1020, 3 << 5 | 3 << 2},
      {1, 1010, 4 << 5 | 3 << 2}, {1, -1, 5 << 5 | 3 << 2},   {1, -2, 3 << 2},
      {1, 1040, 3 << 2},          {-2, 1000, 1 << 5},         {5, 1010, 4 << 5 | 7 << 2},
      {6, 1010, 4 << 5},          {-3, -1, 5 << 5},           {0, 1020, 3 << 5 | 2 << 2},
  };
  for (const Case& c : cases) {
    const uint8_t flags = makeStepCmdFlags(c.kind, c.motion);
    EXPECT_EQ(flags, c.flags) << c.kind << " " << c.motion;
    EXPECT_EQ(flags & 3, 0);
    // The receiving side's field readers see what was written.
    EXPECT_EQ(stepCmdKindCode(flags), c.flags >> 5);
    EXPECT_EQ(stepCmdVariantBits(flags), (c.flags >> 2) & 7);
  }
}

TEST(StepCmdRecords, PayloadBytesFollowTheTable) {
  CCmEnemyStepCmdTechStep step;
  step.facing = 0x3C01;
  *step.flags() = 0x8C;
  uint8_t bytes[3] = {};
  step.writePayload(bytes);
  EXPECT_EQ(bytes[0], 0x01);
  EXPECT_EQ(bytes[1], 0x3C);
  EXPECT_EQ(bytes[2], 0x8C);

  CCmEnemyStepCmdTechStepTarget target;
  target.target[0] = 0x4000;
  target.target[1] = 0xB800;
  target.target[2] = 0x1234;
  *target.flags() = 0xA4;
  uint8_t targetBytes[7] = {};
  target.writePayload(targetBytes);
  const uint8_t expected[7] = {0x00, 0x40, 0x00, 0xB8, 0x34, 0x12, 0xA4};
  EXPECT_EQ(std::memcmp(targetBytes, expected, 7), 0);
}

TEST(Steps, AcceptedStepSendsItsRecordAndArmsTheTimer) {
  StepChr chr;
  chr.yaw = 1.0f;
  const int32_t param = 7;
  ASSERT_TRUE(chr.requestStep(1010, &param, 0, 0));
  const CChrStatusTurn& turn = chr.turnStatus;
  EXPECT_EQ(turn.current.state, CChrStatusTurn::kStep);
  EXPECT_EQ(turn.stepParam, 7);
  EXPECT_EQ(turn.motionId, 1010);
  EXPECT_EQ(turn.stepKind, 1);
  EXPECT_EQ(turn.hasTargetPosition, 0);
  ASSERT_EQ(chr.mainRequests.size(), 1u);
  EXPECT_EQ(chr.mainRequests[0], StatusSet::make(5, 9));
  ASSERT_EQ(chr.steps.size(), 1u);
  EXPECT_EQ(chr.steps[0].halves[0], 0x3C00); // 1.0
  EXPECT_EQ(chr.steps[0].flags, 0x8C);       // code 4, kind bits 3
  EXPECT_EQ(chr.mainTimers.stepPair.duration, 30.0f);
  EXPECT_EQ(chr.mainTimers.stepPair.remaining, 30.0f);
  EXPECT_TRUE(chr.isStepTimerArmed());
}

TEST(Steps, RefusedSteps) {
  struct Case {
    const char* name;
    void (*prepare)(StepChr&);
  };
  const Case cases[] = {
      {"timer armed", [](StepChr& c) { c.mainTimers.stepPair = CChrBase::TimerPair{12.0f, 5.0f}; }},
      {"timer counting with duration -1", [](StepChr& c) { c.mainTimers.stepPair = CChrBase::TimerPair{-1.0f, 3.0f}; }},
      {"no step flag", [](StepChr& c) { c.record.bytes[152] = 0; }},
      {"no parameter record", [](StepChr& c) { c.setting = nullptr; }},
      {"turn status busy", [](StepChr& c) { c.turnStatus.current = StatusSet::make(1, 0); }},
      {"turn status reserved", [](StepChr& c) { c.turnStatus.reserved = StatusSet::make(0, 0); }},
      {"no turn status", [](StepChr& c) { c.registerStatus(nullptr, 13, false, false); }},
  };
  for (const Case& c : cases) {
    StepChr chr;
    c.prepare(chr);
    const CChrBase::TimerPair before = chr.mainTimers.stepPair;
    EXPECT_FALSE(chr.requestStep(1000, nullptr, 0, 0)) << c.name;
    EXPECT_TRUE(chr.steps.empty()) << c.name;
    EXPECT_TRUE(chr.mainRequests.empty()) << c.name;
    EXPECT_EQ(chr.mainTimers.stepPair.duration, before.duration) << c.name;
    EXPECT_FALSE(chr.turnStatus.current.state == CChrStatusTurn::kStep) << c.name;
  }
}

TEST(Steps, StepTimerDrawsWithinTheIntervalAndStaysUnarmedWhenNotPositive) {
  struct Case {
    int16_t minimum;
    int16_t maximum;
    float low;
    float high; // -2: unarmed
  };
  const Case cases[] = {
      {30, 30, 30.0f, 30.0f}, {10, 20, 10.0f, 20.0f}, {0, 0, -2.0f, -2.0f},
      {-40, -10, -2.0f, -2.0f}, {20, 10, 10.0f, 20.0f},
  };
  for (const Case& c : cases) {
    for (int32_t draw = 0; draw < 8; ++draw) {
      StepChr chr;
      chr.setIntervals(c.minimum, c.maximum);
      for (int32_t i = 0; i < draw; ++i)
        chr.drawRandomCounter();
      const uint32_t counter = chr.randomCounter();
      ASSERT_TRUE(chr.requestStep(1000, nullptr, 0, 0)) << c.minimum << ".." << c.maximum;
      // One draw of the character's random source.
      EXPECT_EQ(chr.randomCounter(), counter + 1);
      const CChrBase::TimerPair& t = chr.mainTimers.stepPair;
      EXPECT_EQ(t.duration, t.remaining);
      EXPECT_GE(t.duration, c.low) << c.minimum << ".." << c.maximum;
      EXPECT_LE(t.duration, c.high) << c.minimum << ".." << c.maximum;
      EXPECT_EQ(chr.isStepTimerArmed(), c.high > 0.0f);
    }
  }
  // A step with a non-positive interval leaves the next one free.
  StepChr chr;
  chr.setIntervals(-5, 0);
  ASSERT_TRUE(chr.requestStep(1000, nullptr, 0, 0));
  EXPECT_TRUE(stepTimerOff(chr));
  chr.turnStatus.current.word = StatusSet::kNoneWord;
  EXPECT_TRUE(chr.requestStep(1020, nullptr, 0, 0));
  EXPECT_EQ(chr.steps.size(), 2u);
}

TEST(Steps, StepTowardATargetReservesState4AndSendsThePosition) {
  struct Case {
    int32_t kind;
    int32_t motion;
    uint8_t flags;
  };
  const Case cases[] = {{-2, 1000, 1 << 5}, {3, 1030, 2 << 5 | 5 << 2}, {9, 1234, 0}};
  for (const Case& c : cases) {
    StepChr chr;
    CCellChr other(5);
    const float4 at{2.0f, -0.5f, 1.5f, 0.0f};
    ASSERT_TRUE(chr.requestStepToTarget(at, other.handle(), c.kind, c.motion, 9, 0.25f)) << c.kind;
    const CChrStatusTurn& turn = chr.turnStatus;
    EXPECT_EQ(turn.reserved.state, CChrStatusTurn::kStepToTarget);
    EXPECT_EQ(turn.targetRecord.get(), &other);
    EXPECT_EQ(turn.stepKind, static_cast<int8_t>(c.kind));
    EXPECT_EQ(turn.stepExtra, 9);
    EXPECT_EQ(turn.stepValue, 0.25f);
    EXPECT_EQ(turn.targetPosition.x, 2.0f);
    ASSERT_EQ(chr.targetSteps.size(), 1u);
    const StepBytes& sent = chr.targetSteps[0];
    EXPECT_EQ(sent.halves[0], 0x4000);
    EXPECT_EQ(sent.halves[1], 0xB800);
    EXPECT_EQ(sent.halves[2], 0x3E00);
    EXPECT_EQ(sent.flags, c.flags) << c.kind;
    EXPECT_EQ(chr.mainRequests.size(), 1u);
    // Not timed: the step timer stays as it was.
    EXPECT_TRUE(stepTimerOff(chr));
  }
}

TEST(Steps, TimedStepTowardATarget) {
  StepChr chr;
  CCellChr other(5);
  chr.mainTimers.stepPair = CChrBase::TimerPair{10.0f, 4.0f};
  EXPECT_FALSE(chr.requestTimedStepToTarget(float4{}, other.handle(), 1, 0, 0));
  EXPECT_TRUE(chr.targetSteps.empty());

  chr.mainTimers.stepPair = CChrBase::TimerPair{};
  ASSERT_TRUE(chr.requestTimedStepToTarget(float4{1.0f, 0.0f, 0.0f, 0.0f}, other.handle(), 1, 0, 3));
  EXPECT_EQ(chr.turnStatus.motionId, -1);
  EXPECT_EQ(chr.turnStatus.stepValue, -1.0f);
  ASSERT_EQ(chr.targetSteps.size(), 1u);
  EXPECT_EQ(chr.targetSteps[0].flags, 5 << 5 | 3 << 2);
  EXPECT_EQ(chr.mainTimers.stepPair.duration, 30.0f);

  // A refused step arms nothing.
  StepChr busy;
  busy.turnStatus.current = StatusSet::make(2, 0);
  EXPECT_FALSE(busy.requestTimedStepToTarget(float4{}, other.handle(), 1, 0, 0));
  EXPECT_TRUE(stepTimerOff(busy));
}

TEST(Turns, TurnRequests) {
  struct Case {
    const char* name;
    int32_t motion;
    bool quarterByte;
    bool withTarget;
    uint8_t state;
    float angle; // for quarter turns
  };
  const Case cases[] = {
      {"400 quarter left", 400, true, false, CChrStatusTurn::kQuarterTurn, -1.5707964f},
      {"410 quarter right", 410, true, false, CChrStatusTurn::kQuarterTurn, 1.5707964f},
      {"410 toward a point behind", 410, true, true, CChrStatusTurn::kQuarterTurn, kPi},
      {"400 without the byte", 400, false, false, CChrStatusTurn::kTurnOnSpot, 0.0f},
      {"other motion", 420, true, true, CChrStatusTurn::kTurnOnSpot, 0.0f},
  };
  for (const Case& c : cases) {
    StepChr chr;
    chr.record.bytes[147] = c.quarterByte ? 1 : 0;
    chr.turnStatus.quarterWord = 5;
    chr.turnStatus.quarterByte = 7;
    const float4 behind{0.0f, 0.0f, -4.0f, 0.0f};
    EXPECT_TRUE(chr.requestTurn(c.motion, c.withTarget ? &behind : nullptr)) << c.name;
    const CChrStatusTurn& turn = chr.turnStatus;
    EXPECT_EQ(turn.current.state, c.state) << c.name;
    EXPECT_EQ(turn.motionId, c.motion) << c.name;
    if (c.state == CChrStatusTurn::kQuarterTurn) {
      EXPECT_NEAR(std::fabs(turn.targetAngle), std::fabs(c.angle), 1e-6f) << c.name;
      if (!c.withTarget) {
        EXPECT_EQ(turn.targetAngle, c.angle) << c.name;
      }
      EXPECT_EQ(turn.quarterWord, CChrStatusTurn::kQuarterWordUnused);
      EXPECT_EQ(turn.quarterByte, CChrStatusTurn::kQuarterByteUnused);
      EXPECT_EQ(turn.hasTargetPosition, 0);
    } else {
      EXPECT_EQ(turn.hasTargetPosition, c.withTarget ? 1 : 0) << c.name;
      EXPECT_EQ(turn.quarterWord, 5) << c.name;
    }
  }
  // A busy turn status keeps its fields and answers busy.
  StepChr chr;
  chr.turnStatus.current = StatusSet::make(2, 0);
  chr.turnStatus.motionId = 77;
  EXPECT_TRUE(chr.requestTurn(420, nullptr));
  EXPECT_EQ(chr.turnStatus.motionId, 77);
  EXPECT_TRUE(chr.requestWalkTurn(0.5f));
  EXPECT_EQ(chr.turnStatus.current.state, 2);
}

TEST(Turns, WalkTurnAndQuarterTurnResults) {
  StepChr chr;
  EXPECT_TRUE(chr.requestWalkTurn(0.75f));
  EXPECT_EQ(chr.turnStatus.current.state, CChrStatusTurn::kWalkTurn);
  EXPECT_EQ(chr.turnStatus.targetAngle, 0.75f);
  EXPECT_EQ(chr.turnStatus.motionId, chr.getWalkMotionId());

  uint8_t out = 0xEE;
  // Busy: 26, fields untouched.
  EXPECT_EQ(chr.requestQuarterTurn(&out, 1.0f, 400, nullptr, nullptr, nullptr), &out);
  EXPECT_EQ(out, 26);
  EXPECT_EQ(chr.turnStatus.targetAngle, 0.75f);

  StepChr idle;
  const int16_t word = 12;
  const uint8_t byte = 3;
  idle.requestQuarterTurn(&out, -0.5f, 410, nullptr, &word, &byte);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(idle.turnStatus.current.state, CChrStatusTurn::kQuarterTurn);
  EXPECT_EQ(idle.turnStatus.quarterWord, 12);
  EXPECT_EQ(idle.turnStatus.quarterByte, 3);
  EXPECT_EQ(idle.turnStatus.targetAngle, -0.5f);

  StepChr none;
  none.registerStatus(nullptr, 13, false, false);
  none.requestQuarterTurn(&out, 0.0f, 400, nullptr, nullptr, nullptr);
  EXPECT_EQ(out, 66);
  EXPECT_FALSE(none.requestTurn(400, nullptr));
  EXPECT_FALSE(none.requestWalkTurn(0.0f));
}

namespace {
// An AI move status whose flag is set by the test and that records what it is asked.
class TestAiMoveStatus final : public TChrStatusCounted<8>, public IChrStatusAiMove<CChrBase> {
public:
  bool getMoveMotion(CChrBase&, const void* position, uint8_t state, uint8_t subState, int32_t flagValue,
                     int32_t* outA, int32_t* outB, int32_t* outC) override {
    asked = *static_cast<const float4*>(position);
    askedState = state;
    askedSubState = subState;
    askedFlag = flagValue;
    if (outA != nullptr) {
      *outA = 100;
      return answers[0];
    }
    if (outB != nullptr) {
      *outB = 200;
      return answers[1];
    }
    *outC = 300;
    return answers[2];
  }
  bool getMovePosition(CChrBase&, void*) override { return false; }
  uint8_t getAiMoveFlag() const override { return flag; }

  uint8_t flag = 0;
  bool answers[3] = {true, true, true};
  float4 asked{};
  uint8_t askedState = 0;
  uint8_t askedSubState = 0;
  int32_t askedFlag = -1;
};
} // namespace

TEST(AiMoveCode, EncodesTheEnabledStatus) {
  struct Case {
    int32_t id;
    uint8_t state;
    uint8_t subState;
    uint8_t flag;
    uint8_t bytes[2];
  };
  const Case cases[] = {
      {10, 0, 0, 0, {0x10, 0x84}},      // state+1 = 1: bit 0 into byte 1 bit 7; sub-state+1 = 1
      {14, 3, 5, 2, {0x22, 0x1A}},      // state+1 = 4 -> 2 in byte 0; sub 6 << 2; flag 2
      {16, 30, 30, 3, {0x3F, 0xFF}},    // 31 and 31 fit
      {20, 31, 31, 1, {0x40, 0x01}},    // 32 does not fit in 5 bits: left 0
      {22, 0xFF, 0xFF, 0, {0x50, 0x00}}, // none: 0xFF + 1 = 0
      {10, 2, 0xFF, 4, {0x11, 0x80}},   // flag 4 does not fit in 2 bits
  };
  for (const Case& c : cases) {
    TestAiMoveStatus status;
    StepChr chr;
    chr.registerStatus(&status, c.id, false, true);
    chr.selectAiMoveStatus(c.id);
    status.current = StatusSet::make(c.state, c.subState);
    status.flag = c.flag;
    uint8_t out[2] = {0xAA, 0xAA};
    ASSERT_TRUE(chr.encodeAiMoveCode(out)) << c.id;
    EXPECT_EQ(out[0], c.bytes[0]) << c.id << " " << int{c.state};
    EXPECT_EQ(out[1], c.bytes[1]) << c.id << " " << int{c.state};
    chr.registerStatus(nullptr, c.id, false, false);
  }
}

TEST(AiMoveCode, SelectionEnablesOneStatusAndNoneGivesNoCode) {
  StepChr chr;
  for (const int32_t id : CChrBase::kAiMoveStatusIds) {
    chr.selectAiMoveStatus(id);
    EXPECT_EQ(chr.getEnabledAiMoveStatus(), id);
    for (const int32_t other : CChrBase::kAiMoveStatusIds)
      if (CChrStatus* s = chr.getStatus(other)) {
        EXPECT_EQ(s->isEnabled(), other == id) << id << " " << other;
      }
  }
  chr.selectAiMoveStatus(33);
  EXPECT_EQ(chr.getEnabledAiMoveStatus(), -1);
  uint8_t out[2] = {0xAA, 0xAA};
  EXPECT_FALSE(chr.encodeAiMoveCode(out));
  EXPECT_EQ(out[0], 0xAA);
  EXPECT_EQ(chr.getAiMoveInterface(13), nullptr);
  EXPECT_EQ(chr.getAiMoveInterface(33), nullptr);
  EXPECT_NE(chr.getAiMoveInterface(16), nullptr);
}

TEST(AiMoveCode, DecodesAndAsksTheMatchingStatus) {
  TestAiMoveStatus status;
  StepChr chr;
  chr.position = float4{1.0f, 2.0f, 3.0f, 0.0f};
  chr.registerStatus(&status, 16, false, true);
  chr.selectAiMoveStatus(16);
  status.current = StatusSet::make(3, 5);
  status.flag = 2;
  uint8_t code[2] = {};
  ASSERT_TRUE(chr.encodeAiMoveCode(code));

  StepChr receiver;
  TestAiMoveStatus remote;
  receiver.registerStatus(&remote, 16, false, true);
  int32_t motion = 0, second = 0, third = 0;
  EXPECT_TRUE(receiver.applyAiMoveCode(code, nullptr, &motion, &second, &third));
  EXPECT_EQ(motion, 100);
  EXPECT_EQ(second, 200);
  EXPECT_EQ(third, 300);
  EXPECT_EQ(remote.askedState, 3);
  EXPECT_EQ(remote.askedSubState, 5);
  EXPECT_EQ(remote.askedFlag, 2);
  EXPECT_EQ(remote.asked.x, receiver.position.x);

  const float4 at{9.0f, 0.0f, -1.0f, 0.0f};
  remote.answers[1] = false;
  EXPECT_FALSE(receiver.applyAiMoveCode(code, &at, &motion, &second, nullptr));
  EXPECT_EQ(remote.asked.x, 9.0f);
  EXPECT_TRUE(receiver.applyAiMoveCode(code, &at, &motion, nullptr, nullptr));
  // A field of 0 decodes to 0xFF (none).
  const uint8_t none[2] = {0x30, 0x00};
  EXPECT_TRUE(receiver.applyAiMoveCode(none, nullptr, &motion, nullptr, nullptr));
  EXPECT_EQ(remote.askedState, 0xFF);
  EXPECT_EQ(remote.askedSubState, 0xFF);

  // No kind, a kind without a status, or a kind out of range: no request.
  const uint8_t noKind[2] = {0x02, 0x1A};
  const uint8_t badKind[2] = {0x62, 0x1A};
  remote.askedFlag = -1;
  EXPECT_FALSE(receiver.applyAiMoveCode(noKind, nullptr, &motion, nullptr, nullptr));
  EXPECT_FALSE(receiver.applyAiMoveCode(badKind, nullptr, &motion, nullptr, nullptr));
  EXPECT_EQ(remote.askedFlag, -1);
  receiver.registerStatus(nullptr, 22, false, false);
  const uint8_t schedule[2] = {0x52, 0x1A};
  EXPECT_FALSE(receiver.applyAiMoveCode(schedule, nullptr, &motion, nullptr, nullptr));
  receiver.registerStatus(nullptr, 16, false, false);
  chr.registerStatus(nullptr, 16, false, false);
}
