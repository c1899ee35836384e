// The synchronised enemy's action overrides: who may act in a session, and
// the state events and requests that tell the peers what happened.
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "game/battle/skill_data.h"
#include "game/character/chr_enemy_cm.h"
#include "game/character/chr_game_view.h"
#include "game/character/enemy_manager_cm.h"
#include "game/event/script_globals.h"
#include "game/online/cm_utils.h"
#include "game/online/coop_restrictions.h"
#include "game/online/net_matching.h"
#include "system/math/math_helpers.h"

bool (*CChrEnemyCm::matchingBusy)() = nullptr;

namespace {

constexpr uint8_t kRefused = 18;
constexpr uint8_t kNotNow = 1;
constexpr uint8_t kReplicaRefused = 7;
constexpr uint8_t kNoDownValue = 255;
constexpr uint32_t kRecordMax = 120;
constexpr float kEpsilon = 0.0001f;

// A request record: the four header bytes, then the data.
struct RequestRecord {
  uint8_t bytes[4 + kRecordMax] = {};
  uint32_t size = 0;
  // Command 62 {kind, length, u16 0}, 69 {kind, 0, u16 length}, 75 {1, kind, u16 length}.
  static RequestRecord make(uint8_t command, uint8_t kind, const void* data, uint32_t length) {
    RequestRecord r;
    if (length > kRecordMax)
      length = kRecordMax;
    const uint16_t total = static_cast<uint16_t>(4 + length);
    switch (command) {
    case 62:
      r.bytes[0] = kind;
      r.bytes[1] = static_cast<uint8_t>(total);
      break;
    case 75:
      r.bytes[0] = 1;
      r.bytes[1] = kind;
      std::memcpy(r.bytes + 2, &total, 2);
      break;
    default:
      r.bytes[0] = kind;
      std::memcpy(r.bytes + 2, &total, 2);
      break;
    }
    if (length != 0)
      std::memcpy(r.bytes + 4, data, length);
    r.size = total;
    return r;
  }
};

void putHalves(uint8_t* out, const float4& p) {
  const uint16_t h[3] = {floatToHalfBits(p.x), floatToHalfBits(p.y), floatToHalfBits(p.z)};
  std::memcpy(out, h, sizeof h);
}

void putFacing(uint8_t* out, float radians) {
  const int16_t degrees = cmFacingDegrees(radians);
  std::memcpy(out, &degrees, 2);
}

uint32_t keyOf(const CChrBase* chr) { return chr != nullptr ? chr->getKey() : 0; }

} // namespace

// ---- Gates

bool CChrEnemyCm::passesSourceGate(bool replay) const {
  return NetMatching::isInSession() && !replay && isSyncTarget() && isSyncParticipating() && isSyncSource();
}

bool CChrEnemyCm::passesReplicaGate(bool replay) const {
  return NetMatching::isInSession() && !replay && isSyncTarget() && isSyncParticipating() && !isSyncSource();
}

bool CChrEnemyCm::passesFlag26Gate() const { return isSyncTarget() || !getScriptFlag(26); }

// ---- Sends

uint8_t CChrEnemyCm::pushEnemyStateEvent(uint8_t kind, const uint8_t* data, uint32_t length) {
  if (length > kRecordMax || (length != 0 && data == nullptr))
    return kCmResultBadRequest;
  const RequestRecord record = RequestRecord::make(4, kind, data, length);
  CEnemyCmCmdObj command(*this);
  CmCmdRequest request;
  request.id = 4;
  request.mode = kCmModeFixedKept;
  request.payload = reinterpret_cast<const CmCmdPayload*>(record.bytes);
  // Built aside first: a build that fails leaves the queue untouched.
  CCmCmdFixed built;
  const uint8_t result = command.buildEnemyCommand(&built, request);
  if (result != kCmResultDone)
    return result;
  if (m_stateQueue.isFull()) {
    CCmCmdNode* oldest = m_stateQueue.front();
    oldest->state = kCmNodeDone;
    oldest->process();
    m_stateQueue.pop();
  }
  m_stateQueue.push(&built);
  return kCmResultDone;
}

bool CChrEnemyCm::sendEnemyRequest(uint8_t id, uint8_t mode, const uint8_t* record, const CmCmdArgTag& args) {
  CEnemyCmCmdObj command(*this, args);
  CmCmdRequest request;
  request.id = id;
  request.mode = mode;
  request.payload = reinterpret_cast<const CmCmdPayload*>(record);
  ++sendsTried;
  return runCmCmdRequest(nullptr, command, request, kCmSendNow);
}

uint8_t CChrEnemyCm::sendEnemyStateEvent13(uint32_t eventWord, const CChrBase* partner) {
  uint8_t data[20] = {};
  std::memcpy(data, &eventWord, 4);
  if (partner != nullptr) {
    const CChrBase* owner = partner->ownerHandle.get();
    const CChrBase& named = owner != nullptr ? *owner : *partner;
    const uint32_t key = partner->getKey();
    const uint32_t placement = named.getPlacementId();
    std::memcpy(data + 4, &key, 4);
    std::memcpy(data + 8, &placement, 4);
  }
  putHalves(data + 12, position);
  putFacing(data + 18, yaw);
  return pushEnemyStateEvent(13, data, sizeof data);
}

bool CChrEnemyCm::buildEnemyHitEvent(uint64_t hitWord, const CChrBase* attacker, const CChrBase* objectOwner,
                                     uint16_t skillId, bool flag) {
  const CChrBase* named = objectOwner != nullptr ? objectOwner : attacker;
  if (named == nullptr)
    return false;
  // {kind 1, flag byte 0, hit word, key, placement, skill id, flag}: the
  // hit queue's node form that flushEnemyCmQueue sends as command 51.
  uint8_t node[2 + kHitEventSize] = {1, 0};
  const uint32_t key = named->getKey();
  const uint32_t placement = named->getPlacementId();
  std::memcpy(node + 2, &hitWord, 8);
  std::memcpy(node + 10, &key, 4);
  std::memcpy(node + 14, &placement, 4);
  std::memcpy(node + 18, &skillId, 2);
  node[20] = flag ? 1 : 0;
  if (m_hitQueue.isFull()) {
    CCmCmdNode* oldest = m_hitQueue.front();
    oldest->state = kCmNodeDone;
    oldest->process();
    m_hitQueue.pop();
  }
  return m_hitQueue.pushSlot()->allocPayload(node, sizeof node, kCmTargetNone) != nullptr;
}

// ---- Holy charge

int32_t CChrEnemyCm::canHolyCharge(int32_t index, int32_t origin) {
  const bool replay = origin != 0;
  if (passesReplicaGate(replay) || !CChrBase::canHolyCharge(index))
    return 1;
  if (passesSourceGate(replay)) {
    const uint8_t data[2] = {static_cast<uint8_t>(index), static_cast<uint8_t>(getHolyChargeLevel(index, false))};
    pushEnemyStateEvent(8, data, sizeof data);
  }
  return 0;
}

bool CChrEnemyCm::startHolyChargeSynced(int32_t index, int32_t value1, int32_t value2, bool replay) {
  if (passesReplicaGate(replay))
    return false;
  if (!CChrBase::startHolyCharge(index, value1, value2 != 0))
    return false;
  if (passesSourceGate(replay)) {
    const uint8_t data[2] = {static_cast<uint8_t>(index), static_cast<uint8_t>(value1)};
    pushEnemyStateEvent(9, data, sizeof data);
  }
  return true;
}

int32_t CChrEnemyCm::getHolyChargeState(int32_t origin) {
  if (passesReplicaGate(origin != 0))
    return 2;
  return CChrBaseCm_::getHolyChargeState(origin);
}

void CChrEnemyCm::notifyHolyCharge() {
  if (!isSyncSource())
    return;
  const uint8_t data[2] = {static_cast<uint8_t>(holyChargeByte & 0x0Fu), holyCharge.startFlag};
  pushEnemyStateEvent(10, data, sizeof data);
}

// ---- Attacked state and defeat

bool CChrEnemyCm::requestAttackedState(const CAttackedStateMachine::Request& request) {
  if (NetMatching::isInSession()) {
    const bool participating = isSyncTarget() && isSyncParticipating();
    if (participating && !isSyncSource()) {
      const RequestRecord record = RequestRecord::make(62, 1, request.values, sizeof request.values);
      sendEnemyRequest(62, kCmModeFixedKept, record.bytes, CmCmdArgTag{});
      return false;
    }
    if (!participating && !getScriptFlag(26)) {
      const RequestRecord record = RequestRecord::make(62, 0, request.values, sizeof request.values);
      sendEnemyRequest(62, kCmModeFixedOnce, record.bytes, CmCmdArgTag{});
    }
  }
  return CChrBaseCm_::requestAttackedState(request);
}

void CChrEnemyCm::resetBattleState() {
  // The matching layer is busy for at most one of its passes; the wait is
  // bounded so a pool job never hangs on it.
  if (matchingBusy != nullptr)
    for (int32_t i = 0; i < kMatchingWaitLimit && matchingBusy(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (NetMatching::isInSession() && isSyncTarget() && !isSyncSource()) {
    if (receivedSubState == kNoDownValue)
      return;
    receivedSubState = kNoDownValue;
    CChrBaseCm_::resetBattleState();
    return;
  }
  if (NetMatching::isInSession() && static_cast<int8_t>(downByte) >= 0 && !getScriptFlag(26) && stateChangeSent == 0) {
    CmCmdArgTag args;
    args.value = keyOf(lastAttackerHandle.get());
    args.value2 = keyOf(secondHitSourceHandle.get());
    args.byteValue = downByte;
    args.optionA = true;
    sendEnemyRequest(30, kCmModeFixedKept, nullptr, args);
    stateChangeSent = 1;
  }
  CChrBaseCm_::resetBattleState();
}

int32_t CChrEnemyCm::onStateChangeNotice(int32_t value) {
  if (value != 7)
    stateChangeSent = 0;
  return value;
}

void CChrEnemyCm::endAttackedStateSynced() {
  if (passesSourceGate(false)) {
    // The end record: entry id, reaction, reaction kind, second value and second entry id.
    const int32_t end[5] = {attacked.entryId, attacked.reaction, attacked.reactionKind, attacked.value2,
                            attacked.entryId2};
    if (attacked.entryId != 1) {
      const RequestRecord record = RequestRecord::make(62, 2, end, sizeof end);
      sendEnemyRequest(62, kCmModeFixedKept, record.bytes, CmCmdArgTag{});
    } else if (attackedEndPending != 0) {
      const uint8_t one = 0;
      const RequestRecord record = RequestRecord::make(62, 3, &one, 1);
      sendEnemyRequest(62, kCmModeFixedKept, record.bytes, CmCmdArgTag{});
    }
  }
  attacked.reset();
}

void CChrEnemyCm::sendAttackedEndPending() {
  if (!passesSourceGate(false))
    return;
  const uint8_t one = 0;
  const RequestRecord record = RequestRecord::make(62, 3, &one, 1);
  sendEnemyRequest(62, kCmModeFixedKept, record.bytes, CmCmdArgTag{});
  attackedEndPending = 0;
}

// ---- Skills

void CChrEnemyCm::setSkillActionValue(uint16_t skillId) {
  CChrBaseCm_::setSkillActionValue(skillId);
  if (!NetMatching::isInSession() || !isSyncTarget() || !isSyncReplica() || skillId == 0)
    return;
  const int32_t type = skillTypeOf != nullptr ? skillTypeOf(skillId) : -1;
  const auto entry = [&](int32_t index) { return skillSetEntry != nullptr ? skillSetEntry(*this, skillId, index) : 0; };
  const bool groupA = entry(73) != 0 && type >= 0 && isSkillTypeGroupA(type);
  const bool shot = entry(74) != 0 && (type == 11 || (type >= 38 && type <= 45));
  if (!groupA && !shot)
    return;
  // {kind 3, flag byte, u16 skill id}: sent as command 51 by flushEnemyCmQueue.
  uint8_t node[4] = {3, 0};
  std::memcpy(node + 2, &skillId, 2);
  if (m_skillQueue.isFull()) {
    CCmCmdNode* oldest = m_skillQueue.front();
    oldest->state = kCmNodeDone;
    oldest->process();
    m_skillQueue.pop();
  }
  m_skillQueue.pushSlot()->allocPayload(node, sizeof node, kCmTargetNone);
}

bool CChrEnemyCm::useSkillSynced(uint16_t skillId, uint8_t targetSlot, bool replay) {
  const bool inSession = NetMatching::isInSession();
  const bool participating = isSyncTarget() && isSyncParticipating();
  if (inSession && !replay && participating && !isSyncSource())
    return false;
  const bool sends = inSession && !replay && (participating ? isSyncSource() : !getScriptFlag(26));
  uint8_t playFlags = 0;
  if (!useSkill(skillId, &playFlags, 0, 0, static_cast<uint8_t>(targetSlot & 0x3Fu), 0, 0))
    return false;
  if (sends) {
    uint8_t data[24] = {};
    std::memcpy(data, &skillId, 2);
    data[2] = isInBattle() ? 4 : 0;
    const uint32_t target = getTargetKey();
    std::memcpy(data + 4, &target, 4);
    putHalves(data + 12, position);
    putFacing(data + 18, yaw);
    // The event character's chara id in key form (0 without one).
    const uint32_t partner = keyOf(eventPartner);
    std::memcpy(data + 20, &partner, 4);
    pushEnemyStateEvent(5, data, sizeof data);
  }
  return true;
}

// ---- Attack and buff events

uint8_t CChrEnemyCm::sendAttackEffectEvent(const uint8_t* record, uint32_t length) {
  if (!NetMatching::isInSession() || !passesFlag26Gate())
    return 0;
  const RequestRecord sub = RequestRecord::make(75, 1, record, record != nullptr ? length : 0);
  return sendEnemyRequest(75, kCmModeFluidOnce, sub.bytes, CmCmdArgTag{}) ? 0 : kRefused;
}

uint8_t CChrEnemyCm::sendPostureEvent(uint8_t index, bool b, bool c) {
  if (!NetMatching::isInSession() || !passesFlag26Gate())
    return 0;
  const uint8_t posture = static_cast<uint8_t>((index & 0x3Fu) | (b ? 0x40u : 0u) | (c ? 0x80u : 0u));
  const bool withPayload = index != 0 && (b || c);
  const RequestRecord sub = RequestRecord::make(75, 2, &posture, withPayload ? 1 : 0);
  return sendEnemyRequest(75, kCmModeFluidOnce, sub.bytes, CmCmdArgTag{}) ? 0 : kRefused;
}

uint8_t CChrEnemyCm::sendMoveEvent(uint8_t index, const float4& target, const float* objectAngle) {
  if (!NetMatching::isInSession() || !passesFlag26Gate())
    return 0;
  uint8_t data[8] = {};
  uint32_t length = 0;
  if (index != 0) {
    uint16_t word = static_cast<uint16_t>(index & 0x3Fu);
    if (objectAngle != nullptr)
      word = static_cast<uint16_t>(word | static_cast<uint16_t>(cmFacingDegrees(*objectAngle)) << 6);
    std::memcpy(data, &word, 2);
    putHalves(data + 2, float4{target.x - position.x, target.y - position.y, target.z - position.z, 0.0f});
    length = sizeof data;
  }
  const RequestRecord sub = RequestRecord::make(75, 3, data, length);
  return sendEnemyRequest(75, kCmModeFluidOnce, sub.bytes, CmCmdArgTag{}) ? 0 : kRefused;
}

uint8_t CChrEnemyCm::sendWaitEndEvent(uint8_t index) {
  if (!NetMatching::isInSession() || !isSyncTarget())
    return 0;
  const RequestRecord sub = RequestRecord::make(75, 4, &index, index != 0 ? 1 : 0);
  return sendEnemyRequest(75, kCmModeFluidKept, sub.bytes, CmCmdArgTag{}) ? 0 : kRefused;
}

bool CChrEnemyCm::sendBuffListEvent(const uint8_t* event, uint32_t length) {
  if (!NetMatching::isInSession() || !isSyncSource() || event == nullptr || length == 0)
    return false;
  const RequestRecord sub = RequestRecord::make(69, 7, event, length);
  return sendEnemyRequest(69, kCmModeFluidOnce, sub.bytes, CmCmdArgTag{});
}

bool CChrEnemyCm::sendBuffSourceEvent(const CChrBase* chr, const uint8_t* event, uint32_t length) {
  if (!NetMatching::isInSession() || !isSyncTarget() || event == nullptr || length == 0)
    return false;
  const bool localSide = chr != nullptr && chr->getSideRelation(0) == 1;
  const RequestRecord sub = RequestRecord::make(69, localSide ? 5 : 4, event, length);
  return sendEnemyRequest(69, kCmModeFluidOnce, sub.bytes, CmCmdArgTag{});
}

// ---- Events

bool CChrEnemyCm::requestEventSynced(int32_t chapter, int32_t number, int32_t slotIndex, bool replay) {
  if (passesReplicaGate(replay) || eventRequestArmed)
    return false;
  eventRequestArmed = true;
  if (passesSourceGate(replay)) {
    const uint8_t kind = slotIndex == 1 ? 5 : slotIndex == 2 ? 6 : 1;
    const uint32_t word = (static_cast<uint32_t>(number) & 0xFFFFu) | (static_cast<uint32_t>(chapter) & 0xFFu) << 16 |
                          static_cast<uint32_t>(kind) << 24;
    sendEnemyStateEvent13(word, eventPartner);
  }
  return true;
}

uint8_t CChrEnemyCm::startEventScene(int32_t chapter, int32_t number, bool replay) {
  if (passesReplicaGate(replay))
    return kReplicaRefused;
  if (isCoopBlockingEvent())
    return kNotNow;
  const CChrGameView& view = chrGameView();
  if (view.isFieldUiIdle != nullptr && !view.isFieldUiIdle())
    return kNotNow;
  if (view.startEvent == nullptr || !view.startEvent(chapter, number, 2, 0, nullptr, 0))
    return kRefused;
  eventCharaId = static_cast<uint16_t>(getCharaId());
  if (passesSourceGate(replay)) {
    const uint32_t word =
        (static_cast<uint32_t>(number) & 0xFFFFu) | (static_cast<uint32_t>(chapter) & 0xFFu) << 16 | 7u << 24;
    sendEnemyStateEvent13(word, nullptr);
  }
  return 0;
}

// ---- Hate and targets

void CChrEnemyCm::refreshHateLinksSynced(bool second, const float4& at, float angle, int32_t value, bool replay) {
  const bool synced = NetMatching::isInSession() && isSyncTarget() && !replay;
  if (synced && !isSyncSource())
    return;
  if (hateLinkRefresh != nullptr)
    hateLinkRefresh(*this, second, at, angle, value);
  if (!synced)
    return;
  uint8_t data[8] = {};
  putHalves(data, at);
  putFacing(data + 6, angle);
  pushEnemyStateEvent(second ? 15 : 14, data, sizeof data);
}

void CChrEnemyCm::sendHateValueEvent(float value, uint8_t slotAnswer) {
  if (!NetMatching::isInSession() || !isSyncTarget() || !isSyncParticipating() || !isSyncSource())
    return;
  uint8_t data[4] = {};
  const uint16_t half = floatToHalfBits(value);
  std::memcpy(data, &half, 2);
  data[2] = slotAnswer;
  pushEnemyStateEvent(11, data, sizeof data);
}

void CChrEnemyCm::sendHatePositionEvent(const float4& at, uint8_t slotAnswer) {
  if (!NetMatching::isInSession() || !isSyncTarget() || !isSyncParticipating() || !isSyncSource())
    return;
  uint8_t data[8] = {};
  putHalves(data, at);
  data[6] = slotAnswer;
  pushEnemyStateEvent(12, data, sizeof data);
}

void CChrEnemyCm::notifyAiKind(uint8_t a, uint8_t kind) {
  if (NetMatching::isInSession() && isSyncTarget() && isSyncSource()) {
    CmCmdArgTag args;
    args.byteValue = kind;
    sendEnemyRequest(84, kCmModeFixedKept, nullptr, args);
  }
  if (controller != nullptr)
    controller->resetPlan(*this, a, kind);
}

bool CChrEnemyCm::sendTargetEvent(uint32_t targetKey, uint32_t targetPlacement) {
  if (!NetMatching::isInSession() || !isSyncTarget() || !isSyncSource())
    return false;
  CmCmdArgTag args;
  args.targetKey = targetKey;
  args.targetPlacement = targetPlacement;
  return sendEnemyRequest(23, kCmModeFixedKept, nullptr, args);
}

bool CChrEnemyCm::sendTargetReleaseEvent() {
  if (!NetMatching::isInSession() || !isSyncTarget() || !isSyncSource())
    return false;
  return sendEnemyRequest(24, kCmModeFixedKept, nullptr, CmCmdArgTag{});
}

// ---- Hits and gains

uint32_t CChrEnemyCm::reportHitSynced(uint64_t hitWord, CChrBase* attacker, const CChrBase* objectOwner,
                                      uint16_t skillId, bool flag, bool replay) {
  const uint32_t result = hitReportBase != nullptr ? hitReportBase(*this, hitWord, attacker, true) : 0u;
  if ((result & 2u) == 0 || replay || !NetMatching::isInSession())
    return result;
  const bool attackerSends = attacker != nullptr && (attacker->isSyncSource() || attacker->isPlayerLeaderChara());
  if (isSyncTarget() || attackerSends)
    buildEnemyHitEvent(hitWord, attacker, objectOwner, skillId, flag);
  return result;
}

int32_t CChrEnemyCm::addPendingGainSynced(int32_t amount, bool show, int32_t mode) {
  if (NetMatching::isInSession()) {
    if (mode == 2 && getAttackedState() > 5)
      return getAttackedState();
    if (mode == 0 && isSyncTarget() && isSyncReplica()) {
      (void)show; // a replica shows nothing: the source's gain is shown there
      addPendingGain(amount);
      keepGainForSource(amount);
      return 0;
    }
  }
  addPendingGain(amount);
  return 0;
}

void CChrEnemyCm::reportPendingGainSynced(bool force) {
  if (NetMatching::isInSession() && isSyncTarget()) {
    const bool replica = !isSyncSource();
    if (!(replica && force)) {
      const bool sent = sendEnemyRequest(17, kCmModeFixedKept, nullptr, CmCmdArgTag{});
      if (replica && sent)
        return;
    }
  }
  reportPendingGain(force ? 1 : 0);
}

// ---- Position and bullets

int32_t CChrEnemyCm::stagePositionSync() {
  if (getScriptFlag(26))
    return kCmResultDone;
  uint8_t data[8] = {};
  putHalves(data, warpPending != 0 ? warpPosition : position);
  putFacing(data + 6, isNotTurning() ? yaw : turnTargetAngle);
  return pushEnemyStateEvent(21, data, sizeof data);
}

void CChrEnemyCm::onBulletEnded(int32_t index, int32_t value, int32_t origin) {
  if (NetMatching::isInSession() && isSyncTarget() && origin == 0) {
    CmCmdArgTag args;
    args.value = static_cast<uint32_t>(value) & 0xFFFFu;
    args.byteValue = static_cast<uint8_t>(index & 0x3F);
    sendEnemyRequest(83, kCmModeFixedOnce, nullptr, args);
    origin = 1;
  }
  CChrBaseCm_::onBulletEnded(index, value, origin);
}

// ---- Finishing arts and interaction

bool CChrEnemyCm::isFinishArtsAgreed() { return isFinishArtsAgreedWaiting(false); }

bool CChrEnemyCm::isFinishArtsAgreedWaiting(bool wait) {
  if (!NetMatching::isInSession() || !isSyncTarget())
    return true;
  if (NetMatching::getSessionMemberMask() == getEnemyTargetMaskA(this, true))
    return true;
  if (!wait)
    return std::fabs(m_finishArtsWaitCountdown) <= kEpsilon;
  if (m_finishArtsWaitCountdown < 0.0f)
    m_finishArtsWaitCountdown = kCountdownStart;
  m_finishArtsWaitCountdown -= battleFrameStepOf();
  if (m_finishArtsWaitCountdown > 0.0f)
    return false;
  m_finishArtsWaitCountdown = kCountdownStopped;
  return true;
}

bool CChrEnemyCm::isFinishArtsFree() const {
  if (!NetMatching::isInSession() || !isSyncTarget())
    return true;
  return (m_received.bytes[EnemySyncRecord::kStateC] & kRecMarkA) == 0;
}

bool CChrEnemyCm::canInteractSynced(bool base) const { return base && !(isSyncReplica() && isSyncParticipating()); }
