// Action gating, move-state groups and queries, status shortcuts, the
// player's pending order to a companion and the manager's priority key.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "game/character/chr_base.h"
#include "game/character/chr_conditions.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_records.h"
#include "game/character/model/chr_model.h"
#include "game/techrec/tr_playback.h"

namespace {
constexpr int32_t kMainStatusId = 0, kLadderStatusId = 1, kMoveStatusId = 2, kStepOverStatusId = 3,
                  kJumpStatusId = 4, kBattleStatusId = 5, kAttachStatusId = 8, kCmdMoveStatusId = 16, kSitStatusId = 23,
                  kCallingStatusId = 27, kMimicStatusId = 31;
constexpr uint32_t kRestrictActBit = 1u << 10;
constexpr size_t kRankByte = 22, kCollisionFlagByte = 150, kProtectKindByte = 14;
constexpr int32_t kProtectCondition = 55206;
constexpr int32_t kTracedCharaId = 1;
constexpr float kOrderTimeLimit = 600.0f;
constexpr float kBehindCameraAngle = 0.69813174f;  // 40 degrees
constexpr int32_t kKeyBase = 100, kKeyBehindCamera = 360000, kKeyDisplayMode5 = 1000100;
constexpr uint8_t kDisplayMode5 = 5;
constexpr int32_t kFarBand = 3;

// Move-status state groups as bit sets over states 0-63.
constexpr uint64_t bits(std::initializer_list<int32_t> states) {
  uint64_t m = 0;
  for (int32_t s : states)
    m |= uint64_t{1} << s;
  return m;
}
constexpr uint64_t range(int32_t lo, int32_t hi) {
  uint64_t m = 0;
  for (int32_t s = lo; s <= hi; ++s)
    m |= uint64_t{1} << s;
  return m;
}
constexpr uint64_t kMovingGroup = range(1, 20) | range(22, 27);
constexpr uint64_t kGroup1 = bits({2, 3, 9, 10, 16, 17, 23, 26});
constexpr uint64_t kGroup2 = bits({4, 11, 18, 24, 27});
constexpr uint64_t kGroup3 = bits({5, 13, 20, 29});
constexpr uint64_t kGroup4 = bits({0, 1, 7, 8, 15, 21, 22, 25});

bool inGroup(uint8_t state, uint64_t group) { return state < 64 && ((group >> state) & 1u) != 0; }

// The current state, or a reserved state, lies in the group.
bool statusInGroup(const CChrStatus* s, uint64_t group) {
  return s != nullptr && (inGroup(s->current.state, group) || (s->hasReservation() && inGroup(s->reserved.state, group)));
}


bool isLadderPair(StatusSet p) {
  const auto sub = static_cast<int8_t>(p.subState);
  switch (p.state) {
  case 0: return sub >= 3 && sub <= 10;
  case 1: return sub >= 0 && sub <= 3;
  case 2: case 3: return true;
  default: return false;
  }
}
} // namespace

bool CChrBase::canAct(bool allowDuringSkill) const {
  // 1. Event control.
  if (eventControlled != 0)
    return false;
  // 2. Attacked while the attacked machine runs, or down.
  const CChrStatus* main = getStatus(kMainStatusId);
  if (isStatusInState(main, 6) && attacked.idle == 0)
    return false;
  if (isStatusInState(main, 7))
    return false;
  // 3. An AI character standing attached or in battle stance (the status
  // tests first: they are the cheap ones and usually clear).
  if ((isStatusActiveOrReserved(getStatus(kAttachStatusId)) || !isFreeOfBattleStance()) && !isPlayerControlled() && !isMoveRequested())
    return false;
  // 4. Sitting.
  if (isStatusActiveOrReserved(getStatus(kSitStatusId)))
    return false;
  // 5. Restriction bit 10 in any layer.
  if (((restrictionLayers[0] | restrictionLayers[1] | restrictionLayers[2] | restrictionLayers[3]) &
       kRestrictActBit) != 0)
    return false;
  // 6. The game's action lock holds the player's character.
  if (chrGameView().actionLock && isPlayerControlled())
    return false;
  // 7. An open window 2 of the running play skips the play and event tests.
  const bool playing = isPlayingSkillAction();
  bool c = playing && isInSkillWindow2();
  if (c && playing && !allowDuringSkill)
    c = isSkillPlayInterruptible();
  if (!c) {
    // 8. Events and skill plays.
    if (eventRequestPending != 0 || eventRequestRunning != 0 || playing)
      return false;
    // 9. The ready stance may act when a skill could be used now.
    if (main != nullptr && main->current.state == 3) {
      const uint16_t noSkill = 0;
      c = checkSkillUse(2, &noSkill, false, nullptr, true);
      if (c && !allowDuringSkill)
        c = isMotionFinished();
    }
  }
  // 10. Turning, or a main state other than 0 outside an open window.
  const int32_t mainState = main != nullptr ? static_cast<int8_t>(main->current.state) : getMainState();
  if (!isNotTurning() || (mainState != 0 && !c))
    return false;
  // 11. The controller is busy.
  if (controller != nullptr && controller->isBusy())
    return false;
  // 12. Holy charge state 4.
  if (!allowDuringSkill && isStatusInState(&holyCharge, 4))
    return false;
  // 13. Calling.
  if (isStatusActiveOrReserved(getStatus(kCallingStatusId)))
    return false;
  // 14. The current event runs.
  if (currentEventRunCount != 0)
    return false;
  // 15. The co-op lock and the AI movement permission.
  if (coopActionLock != 0 || !isAiMovementPermitted())
    return false;
  // 16. Mimicking.
  return !isStatusActiveOrReserved(getStatus(kMimicStatusId));
}

bool CChrBase::isMoving() const { return statusInGroup(getStatus(kMoveStatusId), kMovingGroup); }

bool CChrBase::isMoveStatusIdle(bool includeReserved) const {
  const CChrStatus* move = getStatus(kMoveStatusId);
  return move != nullptr && (move->current.state == 0 || (includeReserved && move->reserved.state == 0));
}

bool CChrBase::isMoveStateGroup1() const { return statusInGroup(getStatus(kMoveStatusId), kGroup1); }
bool CChrBase::isMoveStateGroup2() const { return statusInGroup(getStatus(kMoveStatusId), kGroup2); }
bool CChrBase::isMoveStateGroup3() const { return statusInGroup(getStatus(kMoveStatusId), kGroup3); }

bool CChrBase::isMoveStateGroup4() const {
  const CChrStatus* move = getStatus(kMoveStatusId);
  return move != nullptr && (!move->isActive() || statusInGroup(move, kGroup4));
}

bool CChrBase::isOnLadder() const {
  const CChrStatus* ladder = getStatus(kLadderStatusId);
  return ladder != nullptr && (isLadderPair(ladder->current) || (ladder->hasReservation() && isLadderPair(ladder->reserved)));
}

bool CChrBase::isSteppingOver() const {
  const CChrStatus* step = getStatus(kStepOverStatusId);
  return step != nullptr && step->isActive() && isStatusInState(step, 1);
}

bool CChrBase::isSteppingOverHigh() const { return isSteppingOver() && stepOverStatus.high != 0; }

bool CChrBase::isFreeOfBattleStance() const {
  const CChrStatus* battle = getStatus(kBattleStatusId);
  return !(isStatusActiveOrReserved(battle) && battle->current.state != 1 && isHumanModel());
}

bool CChrBase::canStartLocomotion() const {
  if (isInMainState12())
    return false;
  if (const CChrStatus* calling = getStatus(kCallingStatusId); calling != nullptr && calling->isActive())
    return false;
  if (controller != nullptr && controller->isBusy())
    return false;
  const CChrStatus* ladder = getStatus(kLadderStatusId);
  return ladder == nullptr || !ladder->isActiveOrReserved(true);
}

bool CChrBase::isJumpState5Sub2() const {
  const CChrStatus* jump = getStatus(kJumpStatusId);
  const StatusSet pair = StatusSet::make(5, 2);
  return jump != nullptr && (jump->current == pair || jump->reserved == pair);
}

bool CChrBase::isPlayingMotion400Set() const {
  // The motion playing on channel 0.
  const int32_t id = getMotionId();
  return id == 400 || id == 401 || id == 410;
}

bool CChrBase::areModelClothValuesValid() const {
  const CChrModel* model = getModel();
  return model != nullptr && model->areClothValuesValid();
}

void CChrBase::finishMimicPhase() {
  CChrStatus* mimic = getStatus(kMimicStatusId);
  if (mimic == nullptr || !mimic->isActive())
    return;
  const uint8_t s = mimic->current.state;
  const uint8_t t = s <= 1 ? 3 : (s <= 3 ? 4 : 255);
  if (mimic->current.subState != t)
    mimic->requestStatus(StatusSet::make(s, t), *this);
}

bool CChrBase::isMimicking() const {
  const CChrStatus* mimic = getStatus(kMimicStatusId);
  if (mimic == nullptr || !mimic->isActiveOrReserved(true))
    return false;
  const uint8_t rank = setting != nullptr ? setting->byteAt(kRankByte) : 0;
  return rank != 0 && rank != 5;
}

bool CChrBase::getParamCollisionFlag() const { return setting != nullptr && setting->byteAt(kCollisionFlagByte) != 0; }

int32_t CChrBase::getSkillActionPlayIdChecked() const {
  return isPlayingSkillAction() ? static_cast<int32_t>(skillActionPlayId) : 0;
}

int32_t CChrBase::countLivingTeamMates() const {
  CChrBase* members[CTeamBase::kMaxMembers];
  const int32_t n = collectTeamMembers(members, CTeamBase::kMaxMembers, false);
  int32_t living = 0;
  for (int32_t i = 0; i < n; ++i)
    if (members[i] != nullptr && !members[i]->isMainState7())
      ++living;
  return living;
}

bool CChrBase::isDeathProtected(bool extra) const {
  if (setting == nullptr || setting->byteAt(kProtectKindByte) != 3)
    return false;
  if (getChrPersonalExData(getCharaId(), extra) == nullptr)
    return false;
  const int32_t group = getPersonalGroupIndex();
  if (group != -1) {
    const CChrBase* player = m_manager != nullptr ? m_manager->getPlayerChr() : nullptr;
    if (player != nullptr && player->getPersonalGroupIndex() == group)
      return false;
  }
  // Byte 59 of the current map's info record: nobody is kept from dying there.
  const uint8_t* mapInfo = chrGameView().currentMapInfo();
  if (mapInfo != nullptr && mapInfo[59] != 0)
    return false;
  return m_manager != nullptr && m_manager->matchChrCondition(this, kProtectCondition, nullptr, this);
}

void CChrBase::applyPendingOrder() {
  if (pendingOrder == kNoOrder)
    return;
  const uint8_t order = pendingOrder;
  pendingOrder = kNoOrder;
  if (order == kOrderFollow) {
    CChrBase* ordered = orderTarget.chr.get();
    CAiTracer* tracer = ordered != nullptr ? ordered->aiUnit : nullptr;
    if (tracer == nullptr)
      return;
    // The character the ordered one's tracer traces.
    const CChrBase* traced = nullptr;
    switch (tracer->mode) {
    case 0: traced = m_manager != nullptr ? m_manager->resolveChrId(kTracedCharaId, 0xFF) : nullptr; break;
    case 1: traced = m_manager != nullptr ? m_manager->getPlayerChr() : nullptr; break;
    case 2:
    case 3: traced = tracer->targetHandle.get(); break;
    default: break;
    }
    if (traced == this)
      return;
    AI_TRACE_POINT point;
    point.position[0] = orderPoint.x;
    point.position[1] = orderPoint.y;
    point.position[2] = orderPoint.z;
    point.position[3] = orderPoint.w;
    const int32_t index = tracer->pushTracePoint(point);
    if (index < 0 || !tracer->linkFollower(index, selfHandle))
      return;
    setTargetHandle(orderTarget.chr);
    targetPointIndex = index;
    if (controller != nullptr)
      controller->onOrder(1, 0);
    if (cmdMoveStatus != nullptr)
      cmdMoveStatus->ordered = 1;
    return;
  }
  if (order != kOrderGoTo || cmdMoveStatus == nullptr)
    return;
  CChrStatusCmdMove& move = *cmdMoveStatus;
  const float4& p = orderTarget.point;
  const float4& t = move.targetPoint;
  if (move.isActive() && isStatusInState(&move, 5) && t.x == p.x && t.y == p.y && t.z == p.z && t.w == p.w)
    return;
  move.routePointCount = 0;
  move.targetPoint = p;
  move.timeLimit = kOrderTimeLimit;
  move.moveFlags |= 3u;
  move.speedLimits[0] = -2.0f;
  move.speedLimits[1] = -2.0f;
  if (isStatusRefused(move.requestStatus(StatusSet::make(5, 0), *this)))
    return;
  selectAiMoveStatus(kCmdMoveStatusId);
  if (controller != nullptr)
    controller->onOrder(15, 0);
  if (trPlaybackState(selfHandle) != 0)
    trAssignPlayback(selfHandle, 0);
  // The technical recorder's interruption of this character's recording
  // belongs to the recorder, which keeps no recordings yet.
}

void CChrBase::updatePriorityKey() {
  const float d = std::clamp(std::sqrt(std::max(cameraDistanceSq, 0.0f)), 0.0f, 10000.0f);
  const int32_t nearKey = kKeyBase + static_cast<int32_t>(d * 100.0f);
  const uint8_t rank = setting != nullptr ? setting->byteAt(kRankByte) : 0;
  const bool important =
      hasModel() && (isKeyFlagSet() || (rank >= 2 && rank <= 4 && getSideRelation(0) != 1) || isPlayerControlled() ||
                     isPlayerChara() || (isRank1Enemy() && isImportantEnemyClass()));
  if (important) {
    isImportant = 1;
    priorityKey = nearKey;
    return;
  }
  isImportant = 0;
  if (displayModeBits == kDisplayMode5) {
    isImportant = 1;
    priorityKey = kKeyDisplayMode5;
    return;
  }
  if (displayLevel >= kFarBand) {
    priorityKey = -1;
    return;
  }
  priorityKey = nearKey;
  if (const CChrFindCamera* camera = chrFindContext().camera; camera != nullptr) {
    const float yaw = std::atan2(position.x - camera->eye.x, position.z - camera->eye.z);
    if (std::fabs(wrapAngleClosed(yaw - camera->viewYaw)) > kBehindCameraAngle)
      priorityKey += kKeyBehindCamera;
  }
}
