// Turn and step requests on the turn status, the step timer, the step command
// records handed to the networked subclasses, and the two-byte code of the
// enabled AI move status that networked enemies exchange.
#include <cmath>

#include "game/battle/battle_param.h"
#include "game/character/chr_base.h"
#include "game/character/chr_param.h"
#include "game/character/chr_step_cmd.h"
#include "game/character/status/chr_statuses.h"
#include "system/math/math_helpers.h"
#include "system/math/vec_math.h"

namespace {
constexpr int32_t kTurnStatusId = 13;
// CHR_PARAM_SETTING bytes: quarter turns allowed, steps allowed, and the
// 16-bit minimum and maximum step intervals.
constexpr size_t kQuarterTurnByte = 147;
constexpr size_t kStepFlagByte = 152;
constexpr size_t kStepIntervalMin = 168;
constexpr size_t kStepIntervalMax = 170;
constexpr float kQuarterTurnAngle = 1.5707964f;
constexpr int32_t kQuarterLeftMotion = 400;
constexpr int32_t kQuarterRightMotion = 410;
constexpr uint8_t kNoTurnStatus = 66;
constexpr uint8_t kTurnBusy = 26;

StatusSet turnState(uint8_t state) { return StatusSet::make(state, 0); }

void putStepInterval(const CHR_PARAM_SETTING* setting, int32_t* minimum, int32_t* maximum) {
  *minimum = setting != nullptr ? static_cast<int16_t>(setting->u16At(kStepIntervalMin)) : 0;
  *maximum = setting != nullptr ? static_cast<int16_t>(setting->u16At(kStepIntervalMax)) : 0;
}
} // namespace

// ---- Turns and steps ---------------------------------------------------------------

CChrStatusTurn* CChrBase::getTurnStatus() const {
  return getStatus(kTurnStatusId) == &turnStatus ? const_cast<CChrStatusTurn*>(&turnStatus) : nullptr;
}

bool CChrBase::requestWalkTurn(float angle) {
  CChrStatusTurn* turn = getTurnStatus();
  if (turn == nullptr)
    return false;
  if (!turn->isBusy(-1, 0)) {
    turn->targetAngle = angle;
    turn->motionId = getWalkMotionId();
    turn->hasTargetPosition = 0;
    turn->requestStatus(turnState(CChrStatusTurn::kWalkTurn), *this);
  }
  return turn->isBusy(-1, 0);
}

bool CChrBase::requestTurn(int32_t motionId, const float4* targetPosition) {
  CChrStatusTurn* turn = getTurnStatus();
  if (turn == nullptr)
    return false;
  const bool quarterMotion = motionId == kQuarterLeftMotion || motionId == kQuarterRightMotion;
  if (quarterMotion && setting != nullptr && setting->byteAt(kQuarterTurnByte) != 0) {
    float angle = motionId == kQuarterLeftMotion ? -kQuarterTurnAngle : kQuarterTurnAngle;
    if (targetPosition != nullptr)
      angle = wrapAnglePi(std::atan2(targetPosition->x - position.x, targetPosition->z - position.z) - yaw);
    if (!turn->isBusy(motionId, 0)) {
      turn->counters[0] = 0;
      turn->counters[1] = 0;
      turn->quarterWord = CChrStatusTurn::kQuarterWordUnused;
      turn->targetAngle = angle;
      turn->motionId = motionId;
      turn->hasTargetPosition = 0;
      turn->quarterByte = CChrStatusTurn::kQuarterByteUnused;
      turn->requestStatus(turnState(CChrStatusTurn::kQuarterTurn), *this);
    }
  } else if (!turn->isBusy(motionId, 0)) {
    turn->motionId = motionId;
    turn->counters[1] = 0;
    turn->hasTargetPosition = targetPosition != nullptr ? 1 : 0;
    turn->targetPosition = targetPosition != nullptr ? *targetPosition : float4{};
    turn->requestStatus(turnState(CChrStatusTurn::kTurnOnSpot), *this);
  }
  return turn->isBusy(motionId, 0);
}

uint8_t* CChrBase::requestQuarterTurn(uint8_t* out, float angle, int32_t motionId, const void* /*unused*/,
                                      const int16_t* quarterWord, const uint8_t* quarterByte) {
  CChrStatusTurn* turn = getTurnStatus();
  if (turn == nullptr) {
    *out = kNoTurnStatus;
    return out;
  }
  if (turn->isBusy(motionId, 0)) {
    *out = kTurnBusy;
    return out;
  }
  turn->counters[0] = 0;
  turn->counters[1] = 0;
  turn->quarterWord = quarterWord != nullptr ? *quarterWord : CChrStatusTurn::kQuarterWordUnused;
  turn->targetAngle = angle;
  turn->motionId = motionId;
  turn->hasTargetPosition = 0;
  turn->quarterByte = quarterByte != nullptr ? *quarterByte : CChrStatusTurn::kQuarterByteUnused;
  *out = turn->requestStatus(turnState(CChrStatusTurn::kQuarterTurn), *this);
  return out;
}

bool CChrBase::requestStep(int32_t motionId, const int32_t* stepParam, uint8_t /*unused*/, int32_t /*argument*/) {
  if (isStepTimerArmed())
    return false;
  CChrStatusTurn* turn = getTurnStatus();
  const int32_t param = stepParam != nullptr ? *stepParam : 0;
  if (turn == nullptr || turn->isBusy(motionId, param) || setting == nullptr ||
      setting->byteAt(kStepFlagByte) == 0)
    return false;
  turn->stepParam = param;
  turn->motionId = motionId;
  turn->hasTargetPosition = 0;
  turn->targetPosition = float4{};
  turn->stepKind = 1;
  turn->counters[0] = 0;
  turn->counters[1] = 0;
  if (isStatusRefused(turn->requestStatus(turnState(CChrStatusTurn::kStep), *this)))
    return false;
  requestMainStatus(5, 9);
  CCmEnemyStepCmdTechStep command;
  *command.flags() = makeStepCmdFlags(1, motionId);
  command.facing = floatToHalfBits(yaw);
  sendCoopHookI(command);
  int32_t minimum = 0, maximum = 0;
  putStepInterval(setting, &minimum, &maximum);
  armStepTimer(&mainTimers.stepPair, minimum, maximum);
  return true;
}

bool CChrBase::requestStepToTarget(const float4& target, const ChrHandle& targetRecord, int32_t stepKind,
                                   int32_t motionId, uint8_t extra, float value) {
  CChrStatusTurn* turn = getTurnStatus();
  if (turn == nullptr || turn->isBusy(motionId, 0) || setting == nullptr || setting->byteAt(kStepFlagByte) == 0)
    return false;
  turn->targetRecord = targetRecord;
  turn->motionId = motionId;
  turn->targetPosition = target;
  turn->stepKind = static_cast<int8_t>(stepKind);
  turn->stepValue = value;
  turn->stepExtra = extra;
  turn->counters[0] = 0;
  if (isStatusRefused(turn->reserveStatus(turnState(CChrStatusTurn::kStepToTarget), *this)))
    return false;
  requestMainStatus(5, 9);
  CCmEnemyStepCmdTechStepTarget command;
  floatToHalf3(command.target, target.x, target.y, target.z);
  *command.flags() = makeStepCmdFlags(stepKind, motionId);
  sendCoopHookJ(command);
  return true;
}

bool CChrBase::requestTimedStepToTarget(const float4& target, const ChrHandle& targetRecord, int32_t stepKind,
                                        int32_t /*unused*/, uint8_t extra) {
  if (isStepTimerArmed() || !requestStepToTarget(target, targetRecord, stepKind, -1, extra, -1.0f))
    return false;
  int32_t minimum = 0, maximum = 0;
  putStepInterval(setting, &minimum, &maximum);
  armStepTimer(&mainTimers.stepPair, minimum, maximum);
  return true;
}

bool CChrBase::isStepTimerArmed() const {
  return mainTimers.stepPair.duration != -2.0f || mainTimers.stepPair.remaining != -2.0f;
}

void CChrBase::armStepTimer(TimerPair* out, int32_t minimum, int32_t maximum) {
  const double span = static_cast<double>(maximum) - static_cast<double>(minimum);
  float value = static_cast<float>(drawChrRandomClosed() * span + static_cast<double>(minimum));
  if (!(value > 0.0f))
    value = -2.0f;
  out->duration = value;
  out->remaining = value;
}

// ---- AI move statuses and their code ------------------------------------------------

void CChrBase::selectAiMoveStatus(int32_t id) {
  for (const int32_t moveId : kAiMoveStatusIds)
    if (CChrStatus* status = getStatus(moveId))
      status->setEnabled(moveId == id, *this);
}

int32_t CChrBase::getEnabledAiMoveStatus() const {
  for (const int32_t id : kAiMoveStatusIds)
    if (const CChrStatus* status = getStatus(id); status != nullptr && status->isEnabled())
      return id;
  return -1;
}

IChrStatusAiMove<CChrBase>* CChrBase::getAiMoveInterface(int32_t id) const {
  for (const int32_t moveId : kAiMoveStatusIds)
    if (moveId == id)
      return dynamic_cast<IChrStatusAiMove<CChrBase>*>(getStatus(id));
  return nullptr;
}

bool CChrBase::encodeAiMoveCode(uint8_t out[2]) const {
  const int32_t id = getEnabledAiMoveStatus();
  if (id < 0)
    return false;
  uint8_t kind = 0;
  for (int32_t i = 0; i < 5; ++i)
    if (kAiMoveStatusIds[i] == id)
      kind = static_cast<uint8_t>(i + 1);
  const CChrStatus* status = getStatus(id);
  // Byte arithmetic: state 0xFF (none) encodes as 0.
  const uint8_t state = static_cast<uint8_t>(status->current.state + 1);
  const uint8_t subState = static_cast<uint8_t>(status->current.subState + 1);
  out[0] = static_cast<uint8_t>(kind << 4);
  out[1] = 0;
  if (state < 32) {
    out[0] = static_cast<uint8_t>(out[0] | (state >> 1));
    out[1] = static_cast<uint8_t>(out[1] | (state & 1u) << 7);
  }
  if (subState < 32)
    out[1] = static_cast<uint8_t>(out[1] | subState << 2);
  if (const IChrStatusAiMove<CChrBase>* move = getAiMoveInterface(id)) {
    const uint8_t flag = move->getAiMoveFlag();
    if (flag < 4)
      out[1] = static_cast<uint8_t>(out[1] | flag);
  }
  return true;
}

bool CChrBase::applyAiMoveCode(const uint8_t code[2], const float4* at, int32_t* outMotion, int32_t* outSecond,
                               int32_t* outThird) {
  const int32_t kind = code[0] >> 4;
  if (kind < 1 || kind > 5)
    return false;
  IChrStatusAiMove<CChrBase>* move = getAiMoveInterface(kAiMoveStatusIds[kind - 1]);
  if (move == nullptr)
    return false;
  const uint8_t state = static_cast<uint8_t>(((code[0] & 0x0Fu) << 1 | code[1] >> 7) - 1u);
  const uint8_t subState = static_cast<uint8_t>(((code[1] >> 2) & 0x1Fu) - 1u);
  const int32_t flag = code[1] & 3;
  const float4 where = at != nullptr ? *at : position;
  bool produced = true;
  if (outMotion != nullptr)
    produced = move->getMoveMotionA(*this, &where, state, subState, flag, outMotion) && produced;
  if (outSecond != nullptr)
    produced = move->getMoveMotionB(*this, &where, state, subState, flag, outSecond) && produced;
  if (outThird != nullptr)
    produced = move->getMoveMotionC(*this, &where, state, subState, flag, outThird) && produced;
  return produced;
}
