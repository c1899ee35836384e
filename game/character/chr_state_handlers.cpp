// The main status's state handlers: the ready stance (3), the pose (2), the
// skill state (5) and the item use (11), their end queries, the clean-up when
// a main state ends, and the recovery and controller-flow operations that go
// with them.
#include <algorithm>
#include <cstring>

#include "game/battle/skill_data.h"
#include "game/character/chr_base.h"
#include "game/data/game_constants.h"
#include "game/data/info_message.h"
#include "game/data/item_data.h"
#include "game/data/item_registry.h"
#include "game/data/message_table.h"
#include "game/data/owned_items.h"
#include "game/event/script_contexts.h"
#include "game/online/game_server.h"
#include "game/techrec/tech_recorder.h"
#include "game/ui/game_option_flags.h"
#include "game/ui/main_msg_window.h"
#include "game/ui/sub_msg_window.h"
#include "system/text/utf_text.h"

namespace {
constexpr uint8_t kNone = StatusSet::kNone;
constexpr uint8_t kNoRes = StatusSet::kNoReservation;
constexpr int32_t kTurnId = 13;
constexpr int32_t kFallenNotice = 501, kItemUsedNotice = 11000;
constexpr int32_t kItemUseFailFrames = 120;
constexpr int32_t kItemNameChars = 55;
// The 16-bit skill an item's use runs, in its master record.
constexpr size_t kItemUseSkillOffset = 16;

bool isTurnStepping(const CChrStatus* turn) {
  return turn != nullptr && (turn->current.state == 2 || turn->current.state == 4 ||
                             (turn->reserved.state != kNoRes && (turn->reserved.state == 2 || turn->reserved.state == 4)));
}

// No reservation, or one of none or of state.
bool reservedNoneOr(const CChrStatusMain& main, uint8_t state) {
  return main.reserved.state == kNoRes || main.reserved.state == kNone || main.reserved.state == state;
}

uint16_t itemUseSkillId(const ITEM_FIX_DATA& record) {
  uint16_t id = 0;
  std::memcpy(&id, reinterpret_cast<const uint8_t*>(&record) + kItemUseSkillOffset, sizeof id);
  return id;
}

// Replaces the first "%s" of format with name; copies the rest. Never writes
// more than capacity units, the terminating 0 included.
void formatWithName(char16_t* out, int32_t capacity, const char16_t* format, const char16_t* name) {
  int32_t n = 0;
  bool placed = false;
  auto put = [&](char16_t c) {
    if (n < capacity - 1)
      out[n++] = c;
  };
  for (const char16_t* p = format; *p != 0; ++p) {
    if (!placed && p[0] == u'%' && p[1] == u's') {
      for (const char16_t* q = name; *q != 0; ++q)
        put(*q);
      placed = true;
      ++p;
      continue;
    }
    put(*p);
  }
  out[n] = 0;
}
} // namespace

// ---- the main status's step

bool CChrBase::runMainStateStep(uint8_t state, uint8_t) {
  bool done = false;
  switch (state) {
  case 2:
    updatePoseState();
    done = isPoseDone();
    break;
  case 3:
    updateReadyStance();
    done = isReadyStanceDone();
    break;
  case 5:
    updateSkillState();
    done = isSkillStateDone();
    break;
  case 11:
    updateItemUseState();
    done = isItemUseDone();
    break;
  default: break;
  }
  if (done) {
    const int32_t next = leaveMainState(state, 0);
    requestMainStatus(static_cast<uint8_t>(next), kNone);
  }
  return false;
}

void CChrBase::requestMainSub(uint8_t subState) {
  if (CChrStatusMain* main = getMainStatusObject(); main != nullptr)
    main->requestStatus(StatusSet::make(main->current.state, subState), *this);
}

float CChrBase::blendFramesFrom(int32_t motion, float window, float frames) const {
  if (getMotionId(0) != motion || window <= 0.0f)
    return 0.0f;
  const float frame = std::clamp(getCurrentMotionFrame(), 0.0f, window);
  return (1.0f - frame / window) * frames;
}

void CChrBase::playStateMotion(int32_t motionId, float blend, uint8_t flag) {
  buildMotionRequest(motionChannels[0], motionId, 1.0f, blend, 0.0f, flag, -1, 0);
}

// ---- ready stance (3)

void CChrBase::updateReadyStance() {
  CChrStatusMain* main = getMainStatusObject();
  if (main == nullptr)
    return;
  switch (main->current.subState) {
  case kNone:
    if (isPlayerControlled())
      playStateMotion(kMotionReadyEnter, 19.0f, 1);
    requestMainSub(1);
    return;
  case 0: {
    cancelEventRequest(0);
    stopMove();
    playStateMotion(kMotionReadyEnter, blendFramesFrom(kMotionReadyLeave, 42.0f, 29.0f), 0);
    if (stanceExitTimers[0] <= 0.0f) {
      const bool assist = (gameOptionFlags() & kGameOptionWeaponSkillAssist) != 0;
      stanceLockValue = gameConstants().readyStanceLock[assist ? 1 : 0];
    }
    stanceExitTimers[0] = stanceExitTimers[1] = 0.0f;
    requestMainSub(1);
    [[fallthrough]];
  }
  case 1: {
    if (leaveState3 == 0 &&
        (isPlayerOrRemote() || stanceHoldValue != -1.0f || (controller != nullptr && controller->keepsStance(*this))))
      return;
    if (reservedNoneOr(*main, 3)) {
      playStateMotion(isMainHandCategory45() ? kMotionReadyLeaveKind45 : kMotionReadyLeave,
                      blendFramesFrom(kMotionReadyEnter, 29.0f, 42.0f), 0);
      stanceExitTimers[0] = gameConstants().readyStanceExitFrames[0];
      stanceExitTimers[1] = gameConstants().readyStanceExitFrames[1];
      requestMainSub(3);
    }
    leaveState3 = 0;
    return;
  }
  case 2:
    if (leaveState3 != 0) {
      leaveState3 = 0;
      requestMainSub(4);
    }
    return;
  case 3:
    if (isMotionFinished(false))
      requestMainSub(4);
    return;
  default: return;
  }
}

bool CChrBase::isReadyStanceDone() const {
  const CChrStatusMain* main = getMainStatusObject();
  return main != nullptr && main->current == StatusSet::make(3, 4);
}

// ---- pose (2)

void CChrBase::updatePoseState() {
  CChrStatusMain* main = getMainStatusObject();
  if (main == nullptr)
    return;
  uint8_t next = 0;
  switch (main->current.subState) {
  case kNone:
    playStateMotion(getSkillPoseMotionId(2), getCurrentMotionLength(), 1);
    next = 2;
    break;
  case 0: {
    cancelEventRequest(0);
    stopMove();
    const int32_t playing = getMotionId(0);
    const float blend = playing == kMotionPoseBlendA || playing == kMotionPoseBlendB
                            ? blendFramesFrom(playing, 42.0f, 29.0f)
                            : 0.0f;
    if (const int32_t pose0 = getSkillPoseMotionId(0); !isMotionPlaying(pose0))
      playStateMotion(pose0, blend, 0);
    requestMainSub(1);
    return;
  }
  case 1:
    if (const int32_t pose1 = getSkillPoseMotionId(1); !isMotionPlaying(pose1)) {
      if (poseChange == 0 && !isMotionFinished(false))
        return;
      playStateMotion(pose1, -2.0f, 0);
    }
    next = 2;
    break;
  case 2: {
    const int32_t pose2 = getSkillPoseMotionId(2);
    if (poseChange != 0) {
      if (reservedNoneOr(*main, 2)) {
        const int32_t c = getMotionId(0);
        const int32_t pose4 = getSkillPoseMotionId(4);
        next = 5;
        if ((c == pose2 || pose2 == getWaitMotionId()) && c != pose4) {
          playStateMotion(pose4, -2.0f, 0);
          next = 4;
        }
        requestMainSub(next);
        poseChange = 0;
        poseRefresh = 0;
      } else {
        poseChange = 0;
        if (main->reserved.state == 0 && getMotionId(0) != getWaitMotionId())
          playStateMotion(getWaitMotionId(), -2.0f, 0);
      }
    } else if (poseRefresh != 0) {
      if (!isMotionPlaying(pose2))
        playStateMotion(pose2, -2.0f, 0);
      poseRefresh = 0;
    }
    return;
  }
  case 3:
    if (poseChange == 0)
      return;
    poseChange = 0;
    next = 5;
    break;
  case 4:
    if (!isMotionFinished(false) && getMotionId(0) != getWaitMotionId())
      return;
    next = 5;
    break;
  default: return;
  }
  requestMainSub(next);
}

bool CChrBase::isPoseDone() const {
  const CChrStatusMain* main = getMainStatusObject();
  return main != nullptr && main->current == StatusSet::make(2, 5);
}

// ---- skill state (5)

void CChrBase::updateSkillState() {
  CChrStatusMain* main = getMainStatusObject();
  if (main == nullptr)
    return;
  const uint8_t sub = main->current.subState;
  if (sub <= 3) {
    const uint16_t skillId =
        checkSkillLevelCap(nullptr, main->skillRecord, CChrStatusMain::levelSlotOfSubState(sub), true);
    if (skillId != 0) {
      uint8_t flags = static_cast<uint8_t>(actionFlags & kUseCostBits);
      const bool used = useSkill(skillId, &flags, 0, -1, static_cast<uint8_t>(sub + 4), 0, 0);
      actionFlags = static_cast<uint8_t>(actionFlags | kUseCostBits);
      if (used)
        return;
    } else {
      actionFlags = static_cast<uint8_t>(actionFlags | kUseCostBits);
    }
  }
  if (sub <= 7) {
    if (!isPlayingSkillAction())
      requestMainSub(8);
    return;
  }
  if (sub == 9 && isTurnStepping(getStatus(kTurnId)))
    return;
  if (sub == 8 || sub == 9) {
    requestMoveState(0);
    requestMainStatus(0, kNone);
  }
}

bool CChrBase::isSkillStateDone() const {
  if (isPlayingSkillAction())
    return false;
  const CChrStatus* turn = getStatus(kTurnId);
  return !(turn != nullptr && turn->isEnabled() && isTurnStepping(turn));
}

// ---- item use (11)

void CChrBase::updateItemUseState() {
  const CChrStatusMain* main = getMainStatusObject();
  if (main == nullptr || main->current.subState != 1 || !isMotionFinished(false))
    return;
  const GameServer::PendingItemUse pending = GameServer::pendingItemUse();
  if (pending.state == GameServer::PendingItemUse::kNone) {
    requestMainStatus(0, kNone);
    return;
  }
  if (pending.state != GameServer::PendingItemUse::kReady)
    return;
  if (pending.failed != 0) {
    showItemUseFailure(pending.category, pending.number);
    requestMainStatus(0, kNone);
    return;
  }
  GameServer::resetPendingItemUse();
  postInfoMessage(nullptr, kItemUsedNotice, this, static_cast<int32_t>(getKey()), pending.category, pending.number,
                  -1, -1, -1);
  const ITEM_FIX_DATA* record = getItemFixDataById(pending.category, pending.number);
  if (record == nullptr) {
    requestMainStatus(0, kNone);
    return;
  }
  uint8_t flags = kUseCostBits;
  useSkill(itemUseSkillId(*record), &flags, 0, -1, 255, 0, 0);
}

void CChrBase::showItemUseFailure(int32_t category, int32_t number) {
  ITEM_DATA item;
  // The number is kept within 10000 by the item's own store.
  initItemDataAs(&item, category, number, 1, false);
  char nameUtf8[kItemNameChars * 3 + 1];
  getItemDisplayName(nameUtf8, static_cast<int32_t>(sizeof nameUtf8), &item);
  char16_t name[kItemNameChars + 1];
  utf8ToUtf16(name, nameUtf8, kItemNameChars + 1);
  char16_t format[kItemUseFailChars];
  utf8ToUtf16(format, getMessageText(kItemUseFailMessage), kItemUseFailChars);
  char16_t text[kItemUseFailChars];
  formatWithName(text, kItemUseFailChars, format, name);
  showMainMessageTimedText(text, kItemUseFailFrames);
}

bool CChrBase::isItemUseDone() const {
  const CChrStatusMain* main = getMainStatusObject();
  return main != nullptr && main->current.subState != 1 && !isPlayingSkillAction();
}

// ---- leaving a state

int32_t CChrBase::leaveMainState(int32_t oldState, int32_t newState) {
  switch (oldState) {
  case 1: case 4: case 5: case 11:
    resetActionLeave(oldState, newState);
    return 0;
  case 2:
    poseChange = 0;
    if (newState == 0)
      requestMoveState(0, 0);
    return 0;
  case 3:
    if (CChrStatusStance* stance = static_cast<CChrStatusStance*>(getStatus(18));
        stance != nullptr && stance->modelState != 0) {
      resetModelStates();
      stance->modelState = 0;
    }
    leaveState3 = 0;
    stanceExitTimers[0] = stanceExitTimers[1] = 0.0f;
    if (newState == 0)
      requestMoveState(0, 0);
    trNoticeStanceLeave(selfHandle.slot, static_cast<uint32_t>(selfHandle.serial.value));
    return 0;
  case 6: {
    if (attacked.hasAttacker()) {
      if (attacked.reactionKind == 48 || attacked.reactionKind == 35)
        std::memset(reactionRecord, 0, sizeof reactionRecord);
      attacked.reset();
    }
    const bool counter = counterReady != 0;
    counterReady = 0;
    reactionLock = 0;
    if ((attacked.prevReactionKind == 6 || attacked.prevReactionKind == 21) && counter)
      return 3;
    if (newState != 0)
      return 0;
    if (CChrBase* attacker = attacked.attackerHandle.get(); attacker != nullptr) {
      attacker->resetModelParamSets();
      attacker->reactionLock = 0;
    }
    return 0;
  }
  case 7:
    return filterValue(newState, newState);
  case 8:
    if (timedStateCountdown > 0.0f || (timedStateCountdown < 0.0f && isPlayingSkillAction())) {
      cancelSkillRequest();
      timedStateCountdown = 0.0f;
    }
    return 0;
  default: return 0;
  }
}

void CChrBase::resetActionLeave(int32_t oldState, int32_t newState) {
  if (isPlayingSkillAction())
    cancelSkillRequest();
  else if (oldState == 5) {
    const CChrStatus* turn = getStatus(kTurnId);
    if (turn != nullptr && turn->isEnabled() && isTurnStepping(turn))
      cancelSkillRequest();
  }
  const bool toAction = newState == 1 || newState == 4 || newState == 5 || newState == 11;
  if (!toAction) {
    buff.clearByFlagMask(32);
    if ((oldState == 4 || oldState == 11) && isCategory6To11())
      playStateMotion(getWaitMotionId(), 0.0f, 0);
    if (oldState == 4 && newState != 3 && newState != 8 && controller != nullptr &&
        (isSkillKind18Or19Active() || controller->followsStance()))
      controller->onStanceFollow(*this);
  }
  for (HitParamRecord& r : hitParams)
    r = HitParamRecord{};
  for (ActionParams3& p : actionParams3)
    p = ActionParams3{};
  for (ActionParams2& p : actionParams2)
    p = ActionParams2{};
  if (oldState == 1 && newState == 0 && airborne != 0)
    startFall(3);
}

// ---- recovery and notices

void CChrBase::recoverFully() {
  for (const ChrHandle& h : children)
    if (CChrBase* child = h.get(); child != nullptr && child != this)
      child->recoverFully();
  displayFlagBits = static_cast<uint8_t>(displayFlagBits & ~0x0Fu);
  forcedDown = 0;
  recoveryByte = 0;
  downStateFlags = static_cast<uint8_t>(downStateFlags & ~0x02u);
  restoreFull(1);
  requestMainStatus(0, kNone);
  attacked.resetRecord();
  attackedNotice = 0;
}

int32_t CChrBase::postFallenNotice() {
  InfoMsgValues values;
  values.values[0] = static_cast<int32_t>(getKey());
  return postInfoMessageRecord(nullptr, kFallenNotice, &values, this, -1, -1);
}

void CChrBase::onControllerFlow() {
  if (controller != nullptr)
    controller->onFlow(*this);
  const CChrStatusMain* main = getMainStatusObject();
  const bool inStance = main != nullptr && main->isInState3(true);
  const int32_t kind = attacked.reactionKind;
  if ((inStance || (controller != nullptr && controller->isStanceHeld())) && kind != 6 && kind != 21 && kind != 37)
    requestLeaveStance();
  attackedNotice = 0;
  if (CSubMsgWindow* window = CSubMsgWindow::get(); window != nullptr)
    if (CSubMsgWindow* own = CSubMsgWindow::findByCharacter(window, this); own != nullptr)
      own->close(this);
}
