#include "game/character/chr_cm_cmd_obj.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "game/battle/battle_clock.h"
#include "game/battle/util_handle.h"
#include "game/character/chr_base_cm.h"
#include "game/character/chr_cm_apply.h"
#include "game/character/chr_coop_identity.h"
#include "game/character/chr_enemy_cm.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_obase_cm.h"
#include "game/character/chr_step_cmd.h"
#include "game/character/seat_service.h"
#include "game/data/message_table.h"
#include "game/event/script_contexts.h"
#include "game/online/cm_cmd_manager.h"
#include "game/online/cm_cmd_node.h"
#include "game/online/cm_utils.h"
#include "game/online/coop_restrictions.h"
#include "game/online/net_matching.h"
#include "game/ui/online_chat_win.h"
#include "system/math/math_helpers.h"

namespace {

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;
constexpr uint32_t kHead = sizeof(CmCmdChrHead);
constexpr uint32_t kRecord = kHead + 4; // data of a record at 16
constexpr int32_t kOriginReplay = 2;
constexpr uint8_t kRouteShift = kCmCategoryShift;
// The wait value a peer's order gives enemies (the game's default).
constexpr float kEnemyWaitDefault = 1.0f;

// ---- Reading received bytes (every read checked against the node's size)

template <class T>
T rd(const uint8_t* p, uint32_t offset) {
  T value;
  std::memcpy(&value, p + offset, sizeof value);
  return value;
}

float halfAt(const uint8_t* p, uint32_t offset) { return std::bit_cast<float>(halfToFloatBits(rd<uint16_t>(p, offset))); }
float4 positionAt(const uint8_t* p, uint32_t offset) {
  return float4{halfAt(p, offset), halfAt(p, offset + 2), halfAt(p, offset + 4), 0.0f};
}
float facingAt(const uint8_t* p, uint32_t offset) { return static_cast<float>(rd<int16_t>(p, offset)) * kDegToRad; }

// A record {sub-kind, param, u16 length, data} at 16 whose length is at
// least 4 and lies inside the node. Commands 51 and 62 carry the length in
// the parameter byte; a parameter byte of 0 leaves it to the length word.
struct Record {
  uint8_t subKind = 0;
  uint8_t param = 0;
  const uint8_t* data = nullptr; // at 20
  uint32_t length = 0;           // data bytes (the record's length less 4)
};
bool readRecord(const uint8_t* p, uint32_t size, bool lengthInParam, Record* out) {
  if (size < kRecord)
    return false;
  const uint32_t length = lengthInParam && p[kHead + 1] != 0 ? p[kHead + 1] : rd<uint16_t>(p, kHead + 2);
  if (length < 4 || kHead + length > size)
    return false;
  out->subKind = p[kHead];
  out->param = p[kHead + 1];
  out->data = p + kRecord;
  out->length = length - 4;
  return true;
}

// ---- Writing

uint16_t toHalf(float value) { return floatToHalfBits(value); }
int16_t toDegrees(float radians) {
  const float degrees = radians * kRadToDeg;
  // Whole degrees, truncated; a facing that is not a finite angle sends 0.
  if (!(degrees > -32768.0f && degrees < 32768.0f))
    return 0;
  return static_cast<int16_t>(degrees);
}

class PacketWriter {
public:
  explicit PacketWriter(uint32_t size) : m_size(size) { std::memset(m_bytes, 0, sizeof m_bytes); }
  template <class T>
  void put(uint32_t offset, T value) {
    std::memcpy(m_bytes + offset, &value, sizeof value);
  }
  void copy(uint32_t offset, const void* data, uint32_t length) {
    if (length != 0)
      std::memcpy(m_bytes + offset, data, length);
  }
  uint8_t* bytes() { return m_bytes; }
  uint32_t size() const { return m_size; }
  void head(uint8_t id, uint8_t flags, int32_t sender, uint32_t key, uint32_t placement) {
    writeCmCmdHeader(m_bytes, id, flags, static_cast<int16_t>(sender));
    put<uint32_t>(8, key);
    put<uint32_t>(12, placement);
  }

private:
  uint8_t m_bytes[kCmFluidPayloadMax];
  uint32_t m_size;
};

uint8_t routeFlag(uint8_t routeClass) { return static_cast<uint8_t>(routeClass << kRouteShift); }
bool isKeptMode(uint8_t mode) { return mode == kCmModeFixedKept || mode == kCmModeQueued || mode == kCmModeFluidKept; }

// The length of a request's payload record, 0 when it has none or its length is below 4.
uint32_t payloadLength(const CmCmdPayload* payload, bool lengthInParam) {
  if (payload == nullptr)
    return 0;
  const uint32_t length = lengthInParam && payload->param != 0 ? payload->param : payload->length;
  return length >= 4 ? length : 0;
}

uint8_t storeBuilt(CCmCmdNode* node, PacketWriter& packet, int32_t target) {
  if (packet.size() > kCmFluidPayloadMax)
    return kCmResultBadRequest;
  return node->allocPayload(packet.bytes(), packet.size(), target) != nullptr ? kCmResultDone : kCmResultNoMemory;
}

// ---- Character helpers

// The main status is not idle: a current state, or a reservation other than none.
bool isActive(const CChrBase& chr) {
  const uint8_t current = chr.mainStatus.current.state;
  const uint8_t reserved = chr.mainStatus.reserved.state;
  return current != StatusSet::kNone || (reserved != StatusSet::kNoReservation && reserved != StatusSet::kNone);
}
bool hasReservation(const CChrBase& chr) {
  const uint8_t reserved = chr.mainStatus.reserved.state;
  return reserved != StatusSet::kNoReservation && reserved != StatusSet::kNone;
}

void placeAt(CChrBase& chr, const float4& position, float facing) {
  chr.requestWarp(position, false, 0);
  if (std::isfinite(facing))
    chr.setDirection(facing);
}

ChrHandle handleOf(CChrBase* chr) { return chr != nullptr ? chr->selfHandle : ChrHandle{}; }

CChrBase* findByKey(const CChrBase& owner, uint32_t key) {
  const CChrManagerCm* manager = owner.manager();
  return manager != nullptr ? manager->findChrByKey(key).get() : nullptr;
}

// The front node of a queue when it holds one.
CCmCmdNode* frontOf(ICmdQueue<CCmCmdNode>& queue) { return queue.isEmpty() ? nullptr : queue.front(); }

// This machine's looped-back copy of its own command: completes the front
// node of the owner's queue when it waits for that command.
void matchEcho(CCmCmdNode* front, uint8_t id) {
  if (front == nullptr || front->commandId() != id)
    return;
  if (front->state == kCmNodeQueued || front->state == kCmNodeSent)
    front->state = kCmNodeDone;
}

bool isOwnEcho(const uint8_t* p, bool fromReceivedList) {
  return fromReceivedList && NetMatching::isInSession() && rd<int16_t>(p, 2) == NetMatching::getLocalIndex();
}

CCmCmdNode* acquirePoolNode(uint8_t mode) {
  CCmCmdManager* manager = CCmCmdManager::getInstance();
  if (manager == nullptr)
    return nullptr;
  if (mode == kCmModeFluidOnce || mode == kCmModeFluidKept)
    return manager->allocFluid();
  return manager->allocFixed();
}

// Command 69: the data bytes that arrived, zero-filled to the size the buff
// holder reads (120, or 90 for sub-kinds 3 and 7).
uint8_t applyBuffRecord(CChrBase& chr, const Record& record) {
  switch (record.subKind) {
  case 1:
  case 2:
  case 3:
  case 4:
  case 5:
  case 7: {
    const int32_t size = record.subKind == 3 || record.subKind == 7 ? kBuffEventShortSize : kBuffEventSize;
    uint8_t buffer[kBuffEventSize] = {};
    std::memcpy(buffer, record.data, std::min<uint32_t>(record.length, static_cast<uint32_t>(size)));
    CChrObaseCm::applyBuffEvent(chr, buffer, record.subKind, size);
    return kCmResultDone;
  }
  case 8: applyEffectIdRecord(chr, record.data, static_cast<int32_t>(record.length)); return kCmResultDone;
  case 9: applyEffectIdMessage(chr, record.data, static_cast<int32_t>(record.length)); return kCmResultDone;
  default: return kCmResultBadRequest;
  }
}

// Command 51 sub-kind 1: floats at 20 and 24, attacker key and placement at
// 28 and 32, value at 36, flag bit 0 of byte 38.
constexpr uint32_t kHitEventEnd = 39;
uint8_t applyHitEvent(CChrBase& chr, const uint8_t* p, uint32_t size, const Record& record) {
  if (size < kHitEventEnd || kHead + 4 + record.length < kHitEventEnd)
    return kCmResultBadRequest;
  CChrBase* attacker = resolveChrKey(rd<uint32_t>(p, 28), rd<uint32_t>(p, 32));
  chr.takeRemoteHit(rd<float>(p, 20), rd<float>(p, 24), attacker, rd<uint16_t>(p, 36), (p[38] & 1u) != 0,
                    kOriginReplay);
  return kCmResultDone;
}

// Command 62 sub-kinds 1 and 2 (characters and enemies alike).
uint8_t applyOrder(CChrBase& chr, const Record& record) {
  if (record.subKind == 1) {
    if (record.length < 8)
      return kCmResultBadRequest;
    CChrBase* target = resolveChrKey(rd<uint32_t>(record.data, 0), rd<uint32_t>(record.data, 4));
    chr.applyOrderRecord(target, record.data, static_cast<int32_t>(record.length));
    return kCmResultDone;
  }
  const int32_t code = applyMoveOrder(chr, record.data, static_cast<int32_t>(record.length));
  if (code != 0)
    return static_cast<uint8_t>(code);
  if (CChrBase* named = resolveChrKey(rd<uint32_t>(record.data, 0), rd<uint32_t>(record.data, 4)))
    named->moveOrderWord = 0;
  return kCmResultDone;
}

// The action steps characters and enemies take alike (kinds 8-12 and 21),
// s the step record: true when kind is one of them, its code in *code.
bool runCommonStep(CChrBaseCm_& chr, uint8_t kind, const uint8_t* s, uint32_t stepLength, uint8_t* code) {
  *code = kCmResultBadRequest;
  switch (kind) {
  case 8:
  case 9:
  case 10:
    if (stepLength < 6)
      return true;
    if (kind == 8) {
      if (chr.canHolyCharge(s[4], kOriginReplay) != 0) {
        *code = kCmResultWaiting;
        return true;
      }
      chr.remoteHolyBytes[1] = s[5];
    } else if (kind == 9) {
      chr.startHolyCharge(s[4], s[5], 1, kOriginReplay);
    } else {
      const int32_t state = chr.getHolyChargeState(kOriginReplay);
      if (state != 0) {
        *code = static_cast<uint8_t>(state);
        return true;
      }
      chr.remoteHolyBytes[0] = s[4];
      chr.remoteHolyBytes[1] = s[5];
    }
    break;
  case 11: {
    if (stepLength < 7)
      return true;
    CCmEnemyStepCmdTechStep step;
    step.facing = rd<uint16_t>(s, 4);
    step.flagByte = s[6];
    applyRemoteStep(chr, step);
    break;
  }
  case 12: {
    if (stepLength < 11)
      return true;
    CCmEnemyStepCmdTechStepTarget step;
    for (uint32_t i = 0; i < 3; ++i)
      step.target[i] = rd<uint16_t>(s, 4 + 2 * i);
    step.flagByte = s[10];
    applyRemoteStepTo(chr, step);
    break;
  }
  case 21: {
    if (stepLength < 12)
      return true;
    const float4 position = positionAt(s, 4);
    const float facing = facingAt(s, 10);
    placeAt(chr, position, facing);
    chr.onSyncHook290(position, facing, true);
    break;
  }
  default: return false;
  }
  *code = kCmResultDone;
  return true;
}

} // namespace

// ---- Packet pieces

uint8_t cmFlagR(uint8_t mode) { return mode == kCmModeQueued ? 0x21 : 0x81; }
uint8_t cmFlagRB(uint8_t mode) {
  const uint8_t route = routeFlag(mode == kCmModeQueued ? 1 : 4);
  return static_cast<uint8_t>(route | (isKeptMode(mode) ? kCmFlagReliable : 0));
}
uint8_t cmFlagRB3(uint8_t mode) {
  const uint8_t rb = cmFlagRB(mode);
  return static_cast<uint8_t>(rb | ((rb & kCmFlagReliable) != 0 ? kCmFlagLarge : 0));
}
uint32_t cmKeyWithValue(uint32_t key, uint8_t value) {
  return (key & ~0x3F00u) | (uint32_t{value} & 0x3Fu) << 8;
}

// ---- The shared accessor operations

template <>
CCmCmdNode* TCmCmdSendObjBase<CChrBaseCm_>::currentNode() const {
  return m_owner->hasQueuedCmd() ? m_owner->getCmdQueueFront() : nullptr;
}
template <>
void TCmCmdSendObjBase<CChrBaseCm_>::popCurrent() {
  m_owner->popCmdQueue();
}
template <>
CCmCmdNode* TCmCmdSendObjBase<CChrEnemyCm>::currentNode() const {
  return frontOf(m_owner->cmdQueue());
}
template <>
void TCmCmdSendObjBase<CChrEnemyCm>::popCurrent() {
  m_owner->cmdQueue().pop();
}

template <class Owner>
uint8_t TCmCmdSendObjBase<Owner>::submitNode(CCmCmdNode* node, uint8_t option) {
  CCmCmdManager* manager = CCmCmdManager::instance();
  if (node != nullptr) {
    if (manager == nullptr)
      return kCmResultNoSession;
    const CmCmdHeader* header = node->header();
    const bool reliable = (option & 7u) == 2 || (header != nullptr && (header->flags & kCmFlagReliable) != 0);
    return manager->send(node, reliable) ? kCmResultDone : kCmResultRefused;
  }
  CCmCmdNode* current = currentNode();
  if (current == nullptr)
    return kCmResultNoNode;
  if (manager == nullptr)
    return kCmResultNoSession;
  const CmCmdHeader* header = current->header();
  const bool reliable = header != nullptr && (header->flags & kCmFlagReliable) != 0;
  if (manager->send(current, reliable))
    return kCmResultDone;
  return current->state == kCmNodeQueued ? kCmResultWaiting : kCmResultRefused;
}

template <class Owner>
uint8_t TCmCmdSendObjBase<Owner>::checkWait() {
  CCmCmdNode* node = currentNode();
  if (node == nullptr)
    return kCmResultNoNode;
  if (NetMatching::isInSession()) {
    const int32_t step = std::max(0, static_cast<int32_t>(battleFrameStep()));
    const int32_t age = std::min<int32_t>(std::max<int32_t>(node->waitCounter, 0) + step, 32767);
    node->waitCounter = static_cast<int16_t>(age);
    if (age <= kCmNodeAgeLimit)
      return kCmResultAgeWaiting;
  }
  node->state = kCmNodeReplyB;
  return kCmResultTimedOut;
}

template <class Owner>
uint8_t TCmCmdSendObjBase<Owner>::getNodeResult() {
  const CCmCmdNode* node = currentNode();
  if (node == nullptr)
    return kCmResultNoNode;
  switch (node->state) {
  case kCmNodeDone:
  case kCmNodeWaitEnded: return kCmResultDone;
  case kCmNodeReplyA: return kCmResultBusy;
  case kCmNodeReplyB: return kCmResultTimedOut;
  default: return kCmResultWaiting;
  }
}

template <class Owner>
uint8_t TCmCmdSendObjBase<Owner>::checkNode() {
  CCmCmdNode* node = currentNode();
  return node != nullptr ? execute(*node, false) : uint8_t{kCmResultNoNode};
}

template <class Owner>
void TCmCmdSendObjBase<Owner>::releaseNode() {
  if (CCmCmdNode* node = currentNode()) {
    node->process();
    popCurrent();
  }
}

template class TCmCmdSendObjBase<CChrBaseCm_>;
template class TCmCmdSendObjBase<CChrEnemyCm>;

// ---- CChrCmCmdObj: building

CCmCmdNode* CChrCmCmdObj::acquireNode(const CmCmdRequest& request) {
  if (request.mode == kCmModeQueued)
    return CCmCmdManager::getInstance() != nullptr ? m_owner->getCmdQueueSlot() : nullptr;
  return acquirePoolNode(request.mode);
}

uint8_t CChrCmCmdObj::buildChrCommand(CCmCmdNode* node, const CmCmdRequest& request) {
  if (!NetMatching::isInSession())
    return kCmResultNoSession;
  if (node == nullptr)
    return kCmResultBadRequest;
  const uint8_t mode = request.mode;
  const uint32_t key = m_owner->getKey();
  const int32_t sender = m_owner->getOwnerIndex();
  const uint32_t placement = m_owner->getPlacementId();
  int32_t target = kCmTargetOthers;
  auto withRecord = [&](uint8_t flags, PacketWriter& packet, uint32_t length) {
    packet.head(request.id, flags, sender, key, placement);
    packet.copy(kHead, request.payload, length);
  };

  switch (request.id) {
  case 4: {
    const uint32_t length = payloadLength(request.payload, false);
    if (length == 0 || kHead + length > kCmFluidPayloadMax)
      return kCmResultBadRequest;
    uint8_t flags = static_cast<uint8_t>(kCmFlagReliable | routeFlag(mode == kCmModeQueued ? 1 : 4));
    if (request.extraFlag != 0)
      flags |= kCmFlagLarge;
    if (request.payload->subKind == 19) {
      flags = static_cast<uint8_t>((flags & ~kCmCategoryMask) | routeFlag(NetMatching::isHost() ? 0 : 5));
      target = kCmTargetAll;
    }
    PacketWriter packet(kHead + length);
    withRecord(flags, packet, length);
    packet.put<uint32_t>(8, cmKeyWithValue(key, m_owner->cmStepValue));
    return storeBuilt(node, packet, target);
  }
  case 25: {
    PacketWriter packet(24);
    packet.head(25, cmFlagR(mode), sender, key, placement);
    packet.put<uint16_t>(16, toHalf(m_owner->position.y));
    packet.put<uint16_t>(18, toHalf(args.fvalue));
    packet.put<uint8_t>(20, static_cast<uint8_t>((args.options[0] != 0 ? 2 : 0) | (args.options[1] != 0 ? 4 : 0) |
                                                 (args.options[2] != 0 ? 8 : 0)));
    return storeBuilt(node, packet, target);
  }
  case 26: {
    PacketWriter packet(24);
    packet.head(26, 0x81, sender, key, placement);
    packet.put<uint32_t>(16, args.targetKey);
    packet.put<uint32_t>(20, args.value);
    return storeBuilt(node, packet, target);
  }
  case 27: {
    const uint32_t length = payloadLength(request.payload, false);
    if (length == 0 || kHead + length > kCmFluidPayloadMax)
      return kCmResultBadRequest;
    PacketWriter packet(kHead + length);
    withRecord(mode == kCmModeQueued ? 0x29 : 0x89, packet, length);
    return storeBuilt(node, packet, target);
  }
  case 30: {
    PacketWriter packet(28);
    packet.head(30, 0x81, sender, key, placement);
    packet.put<uint32_t>(16, args.value);
    packet.put<uint32_t>(20, args.value2);
    packet.put<uint8_t>(24, args.byteValue);
    packet.put<uint8_t>(25, args.optionB ? (args.optionA ? 3 : 2) : (args.optionA ? 1 : 0));
    return storeBuilt(node, packet, target);
  }
  case 42: {
    PacketWriter packet(20);
    packet.head(42, 0x81, sender, key, placement);
    packet.put<uint32_t>(16, args.value);
    return storeBuilt(node, packet, target);
  }
  case 51:
  case 62:
  case 69: {
    const bool lengthInParam = request.id != 69;
    const uint32_t length = payloadLength(request.payload, lengthInParam);
    if (length == 0)
      return kCmResultBadRequest;
    const uint8_t flags = request.id == 51 ? cmFlagRB3(mode) : cmFlagRB(mode);
    PacketWriter packet(kHead + length);
    withRecord(flags, packet, length);
    return storeBuilt(node, packet, target);
  }
  case 56: {
    const uint32_t textLength = args.text != nullptr ? std::min(args.textLength, kChatTextMax) : 0;
    const uint32_t padded = std::max<uint32_t>(4, (textLength + 3) / 4 * 4);
    const bool addressed = args.addressee != -1;
    const uint8_t flags =
        static_cast<uint8_t>(kCmFlagReliable | routeFlag(addressed ? (NetMatching::isHost() ? 0 : 5) : 4));
    if (addressed)
      target = args.addressee;
    PacketWriter packet(24 + padded);
    packet.head(56, flags, sender, key, placement);
    packet.put<uint32_t>(16, args.value);
    packet.put<int32_t>(20, args.addressee);
    packet.copy(24, args.text, textLength);
    return storeBuilt(node, packet, target);
  }
  case 75: {
    const uint32_t length = payloadLength(request.payload, false);
    if (length == 0)
      return kCmResultBadRequest;
    const bool kept = isKeptMode(mode);
    const uint8_t flags = static_cast<uint8_t>(routeFlag(mode == kCmModeQueued ? 1 : 4) |
                                               (kept ? kCmFlagReliable : kCmFlagLarge));
    if (mode == kCmModeQueued)
      target = static_cast<int32_t>(kCmTargetMaskForm | (args.memberMask & 0x0FFFFFFFu));
    PacketWriter packet(kHead + length);
    withRecord(flags, packet, length);
    return storeBuilt(node, packet, target);
  }
  case 81:
  case 82: {
    PacketWriter packet(28);
    packet.head(request.id, request.id == 81 ? 0x81 : cmFlagR(mode), sender, key, placement);
    packet.put<uint16_t>(16, toHalf(m_owner->position.x));
    packet.put<uint16_t>(18, toHalf(m_owner->position.y));
    packet.put<uint16_t>(20, toHalf(m_owner->position.z));
    packet.put<int16_t>(22, toDegrees(m_owner->yaw));
    packet.put<uint16_t>(24, static_cast<uint16_t>(args.value));
    return storeBuilt(node, packet, target);
  }
  case 83: {
    PacketWriter packet(20);
    packet.head(83, 0x80, sender, cmKeyWithValue(key, args.byteValue), placement);
    packet.put<uint16_t>(16, static_cast<uint16_t>(args.value));
    return storeBuilt(node, packet, target);
  }
  default: return kCmResultBadRequest;
  }
}

// ---- CChrCmCmdObj: receipt

uint8_t CChrCmCmdObj::execute(CCmCmdNode& node, bool fromReceivedList) {
  const uint8_t* p = node.payload;
  const uint32_t size = node.size;
  if (p == nullptr || size < kHead)
    return kCmResultBadRequest;
  CChrBaseCm_& chr = *m_owner;
  const uint8_t id = p[0];
  const bool sourceStep19 = id == 4 && size > kHead && p[kHead] == 19;
  if (isOwnEcho(p, fromReceivedList) && !sourceStep19) {
    matchEcho(chr.hasQueuedCmd() ? chr.getCmdQueueFront() : nullptr, id);
    return kCmResultDone;
  }
  Record record;
  switch (id) {
  case 4: return executeStep(p, size);
  case 25: {
    if (size < 21)
      return kCmResultBadRequest;
    if (isActive(chr) && chr.acceptsHeightSync()) {
      const float4 at{chr.position.x, halfAt(p, 16), chr.position.z, 0.0f};
      chr.requestWarp(at, false, 0);
    }
    return kCmResultDone;
  }
  case 26: {
    if (size < 24)
      return kCmResultBadRequest;
    const uint32_t target = rd<uint32_t>(p, 16);
    const CChrManagerCm* manager = chr.manager();
    CChrBase* resolved = manager != nullptr ? manager->resolveChrId(target >> 16, target & 0xFFu) : nullptr;
    chr.onPeerTargetChosen(resolved, 1);
    return kCmResultDone;
  }
  case 27: {
    if (!readRecord(p, size, false, &record))
      return kCmResultBadRequest;
    const int32_t length = static_cast<int32_t>(record.length);
    switch (record.subKind) {
    case 1: applyEquipmentList(chr, record.data, length); return kCmResultDone;
    case 2: chr.applyAppearanceValues(record.data, length); return kCmResultDone;
    case 3: chr.applyEquipmentRecord(record.data, length); return kCmResultDone;
    case 4: chr.applyAppearanceByte(record.data, length); return kCmResultDone;
    case 5: chr.applyAppearanceRecord(record.data, length); return kCmResultDone;
    default: return kCmResultBadRequest;
    }
  }
  case 30:
    if (size < 26)
      return kCmResultBadRequest;
    chr.applyBattleStateReset();
    return kCmResultDone;
  case 42: {
    if (size < 20)
      return kCmResultBadRequest;
    if (!isActive(chr) || chr.getHp() <= 0)
      return kCmResultDone;
    const int32_t value = rd<int32_t>(p, 16);
    if (value < 0)
      return kCmResultBadRequest;
    return chr.startActionRecordValue(value) == 0 ? kCmResultDone : kCmResultRefused;
  }
  case 51:
    if (!readRecord(p, size, true, &record))
      return kCmResultBadRequest;
    if (record.subKind == 1)
      return applyHitEvent(chr, p, size, record);
    return record.subKind == 2 ? kCmResultDone : kCmResultBadRequest;
  case 56: {
    if (size < 24)
      return kCmResultBadRequest;
    const int16_t sender = rd<int16_t>(p, 2);
    if (sender < 0 || sender > 3)
      return kCmResultBadRequest;
    const uint32_t number = rd<uint32_t>(p, 16);
    const int32_t addressee = rd<int32_t>(p, 20);
    char own[kChatTextMax + 1] = {};
    const char* text = own;
    if (number >= kChatPhraseFirst && number <= kChatPhraseLast) {
      text = getMessageText(kChatPhraseMessageBase + static_cast<int32_t>(number));
    } else {
      // The sent text, bounded by the node and by 99 bytes, terminated.
      std::memcpy(own, p + 24, std::min(size - 24, kChatTextMax));
    }
    if (NetMatching::isChatRestricted())
      return kCmResultSkipped;
    if (CUiOnlineChatWin* panel = CUiOnlineChatWin::instance())
      panel->addLine(sender, text);
    if (!isEventScriptRunning())
      chr.onChatMessage(text, number, addressee, kOriginReplay);
    return kCmResultDone;
  }
  case 62:
    if (!readRecord(p, size, true, &record))
      return kCmResultBadRequest;
    if (record.subKind != 1 && record.subKind != 2)
      return kCmResultBadRequest;
    return isActive(chr) ? applyOrder(chr, record) : uint8_t{kCmResultDone};
  case 69:
    if (!readRecord(p, size, false, &record))
      return kCmResultBadRequest;
    return applyBuffRecord(chr, record);
  case 75: {
    if (!readRecord(p, size, false, &record) || record.subKind != 1 || record.param > 11)
      return kCmResultBadRequest;
    const uint8_t kind = record.param;
    if (kind >= 6 && kind <= 9) {
      if (record.length < 8)
        return kCmResultBadRequest;
      chr.applyRemoteKindValue(kind, rd<uint64_t>(record.data, 0), kOriginReplay);
    } else if (kind == 10 || kind == 11) {
      chr.applyRemoteKindFlag(kind == 11);
    }
    return kCmResultDone;
  }
  case 81: {
    if (size < 26)
      return kCmResultBadRequest;
    if (isActive(chr) && chr.requestSeatValue(rd<uint16_t>(p, 24)) == 0)
      placeAt(chr, positionAt(p, 16), facingAt(p, 22));
    return kCmResultDone;
  }
  case 82: {
    if (size < 26)
      return kCmResultBadRequest;
    const int32_t seat = rd<uint16_t>(p, 24);
    if (NetMatching::isInSession() && !NetMatching::isHost()) {
      CSeatService* seats = CSeatService::instance();
      if (seats != nullptr && !seats->acceptSeat(seat, chr, true))
        return kCmResultRefused;
    }
    if (!isActive(chr))
      return kCmResultDone;
    const int32_t result = chr.requestSitState(seat);
    if ((result & 7) == 0) {
      placeAt(chr, positionAt(p, 16), facingAt(p, 22));
      return kCmResultDone;
    }
    return result == kCmResultBusy ? kCmResultBusy : kCmResultRefused;
  }
  case 83:
    if (size < 18)
      return kCmResultBadRequest;
    chr.onBulletEnded(p[9] & 0x3F, rd<uint16_t>(p, 16), kOriginReplay);
    return kCmResultDone;
  default: return kCmResultBadRequest;
  }
}

uint8_t CChrCmCmdObj::executeStep(const uint8_t* p, uint32_t size) {
  Record record;
  if (!readRecord(p, size, false, &record))
    return kCmResultBadRequest;
  CChrBaseCm_& chr = *m_owner;
  const uint8_t kind = record.subKind;
  if (kind != 20 && !isActive(chr))
    return kCmResultDone;
  // Offsets below count from the start of the step record, at 16.
  const uint8_t* s = p + kHead;
  const uint32_t stepLength = record.length + 4;
  uint8_t common = 0;
  if (runCommonStep(chr, kind, s, stepLength, &common))
    return common;
  switch (kind) {
  case 2:
  case 17:
  case 18: {
    if (stepLength < (kind == 17 ? 31u : 30u))
      return kCmResultBadRequest;
    const uint16_t actionId = rd<uint16_t>(s, 4);
    const uint8_t option = s[6];
    const uint32_t targetKey = rd<uint32_t>(s, 8);
    CChrBase* target = resolveChrKey(targetKey, rd<uint32_t>(s, 12));
    const int32_t code = applyRemoteSkillUse(chr, nullptr, actionId, static_cast<int32_t>(targetKey >> 16),
                                             handleOf(target), (option & 0x04) != 0, (option & 0x40) != 0, true);
    if (code != 0) {
      if (code == kCmResultRefused && hasReservation(chr))
        return kCmResultWaiting;
      return static_cast<uint8_t>(code);
    }
    if (actionId == 30 || actionId == 33 || actionId == 34)
      chr.replayActionStep(kOriginReplay);
    if (kind == 17)
      chr.remoteStepByte = s[30];
    if (kind == 18) {
      if (isActive(chr))
        chr.remoteAimAngle = rd<float>(s, 24);
    } else {
      chr.remoteAim[0] = halfAt(s, 24);
      chr.remoteAim[1] = halfAt(s, 26);
    }
    placeAt(chr, positionAt(s, 16), facingAt(s, 22));
    const uint8_t flags = s[28];
    chr.remoteActionStepFlag = flags & 1u;
    const uint8_t mode = (flags >> 4) & 7u;
    if (mode != 6)
      chr.requestRemoteStatus4(mode, (flags & 2u) != 0 && isActive(chr));
    return kCmResultDone;
  }
  case 7: return static_cast<uint8_t>(chr.applyHolySelect(record.data, static_cast<int32_t>(record.length)));
  case 16: return chr.resetCallingStatus() ? kCmResultDone : kCmResultWaiting;
  case 19:
    if (stepLength < 24)
      return kCmResultBadRequest;
    resolveChrKey(rd<uint32_t>(s, 8), rd<uint32_t>(s, 12));
    resolveChrKey(rd<uint32_t>(s, 16), rd<uint32_t>(s, 20));
    return kCmResultNoSession;
  case 20: return static_cast<uint8_t>(chr.replayActionStep(kOriginReplay));
  default: return kCmResultBadRequest;
  }
}

// ---- CEnemyCmCmdObj: building

CCmCmdNode* CEnemyCmCmdObj::acquireNode(const CmCmdRequest& request) {
  if (request.mode == kCmModeQueued) {
    auto& queue = m_owner->cmdQueue();
    return CCmCmdManager::getInstance() != nullptr && !queue.isFull() ? queue.pushSlot() : nullptr;
  }
  return acquirePoolNode(request.mode);
}

uint8_t CEnemyCmCmdObj::buildEnemyCommand(CCmCmdNode* node, const CmCmdRequest& request) {
  if (!NetMatching::isInSession() || request.id == 19 || request.id == 38)
    return kCmResultNoSession;
  if (node == nullptr)
    return kCmResultBadRequest;
  CChrEnemyCm& enemy = *m_owner;
  const uint8_t mode = request.mode;
  const uint32_t key = enemy.getKey();
  const int32_t sender = enemy.getOwnerIndex();
  const uint32_t placement = enemy.getPlacementId();
  const int32_t target = kCmTargetOthers;
  auto headOnly = [&](uint8_t flags, uint32_t size) {
    PacketWriter packet(size);
    packet.head(request.id, flags, sender, key, placement);
    return packet;
  };

  switch (request.id) {
  case 3: {
    if (args.data == nullptr || args.dataLength != sizeof(DamageReport))
      return kCmResultBadRequest;
    PacketWriter packet = headOnly(cmFlagR(mode), 28);
    packet.copy(16, args.data, args.dataLength);
    return storeBuilt(node, packet, target);
  }
  case 4:
  case 51:
  case 62:
  case 69:
  case 75: {
    const bool lengthInParam = request.id == 51 || request.id == 62;
    const uint32_t length = payloadLength(request.payload, lengthInParam);
    if (length == 0 || kHead + length > kCmFluidPayloadMax)
      return kCmResultBadRequest;
    uint8_t flags = cmFlagRB(mode);
    if (request.id == 4) {
      flags = static_cast<uint8_t>(kCmFlagReliable | routeFlag(mode == kCmModeQueued ? 1 : 4) |
                                   (request.extraFlag != 0 ? kCmFlagLarge : 0));
    } else if (request.id == 51) {
      flags = cmFlagRB3(mode);
    } else if (request.id == 62 && enemy.isSyncReplica()) {
      flags = static_cast<uint8_t>(flags & ~kCmCategoryMask);
    } else if (request.id == 75) {
      flags = static_cast<uint8_t>(routeFlag(mode == kCmModeQueued ? 1 : 4) |
                                   (isKeptMode(mode) ? kCmFlagReliable : kCmFlagLarge));
    }
    PacketWriter packet = headOnly(flags, kHead + length);
    packet.copy(kHead, request.payload, length);
    if (request.id == 4)
      packet.put<uint32_t>(8, cmKeyWithValue(key, enemy.cmStepValue));
    int32_t to = target;
    if (request.id == 75 && mode == kCmModeQueued)
      to = static_cast<int32_t>(kCmTargetMaskForm | (args.memberMask & 0x0FFFFFFFu));
    return storeBuilt(node, packet, to);
  }
  case 17: {
    uint8_t route = 4;
    if (mode == kCmModeQueued)
      route = 1;
    else if (mode == kCmModeFixedKept || mode == kCmModeFluidKept)
      route = enemy.isSyncTarget() && enemy.isSyncSource() ? 4 : 0;
    const uint8_t bits = isKeptMode(mode) ? (kCmFlagReliable | kCmFlagLarge) : 0;
    PacketWriter packet = headOnly(static_cast<uint8_t>(routeFlag(route) | bits), 16);
    return storeBuilt(node, packet, target);
  }
  case 22: {
    const uint32_t count = args.dataLength / sizeof(HateTransferEntry);
    if (args.data == nullptr || count == 0 || count > 255 || args.dataLength % sizeof(HateTransferEntry) != 0 ||
        20 + args.dataLength > kCmFluidPayloadMax)
      return kCmResultBadRequest;
    PacketWriter packet = headOnly(cmFlagRB(mode), 20 + args.dataLength);
    packet.put<uint8_t>(16, static_cast<uint8_t>(count));
    packet.copy(20, args.data, args.dataLength);
    return storeBuilt(node, packet, target);
  }
  case 23: {
    PacketWriter packet = headOnly(cmFlagRB(mode), 24);
    packet.put<uint32_t>(16, args.targetKey);
    packet.put<uint32_t>(20, args.targetPlacement);
    return storeBuilt(node, packet, target);
  }
  case 24: {
    PacketWriter packet = headOnly(cmFlagRB(mode), 16);
    return storeBuilt(node, packet, target);
  }
  case 30: {
    PacketWriter packet = headOnly(0x81, 28);
    packet.put<uint32_t>(16, args.value);
    packet.put<uint32_t>(20, args.value2);
    packet.put<uint8_t>(24, args.byteValue);
    packet.put<uint8_t>(25, args.optionB ? (args.optionA ? 3 : 2) : (args.optionA ? 1 : 0));
    return storeBuilt(node, packet, target);
  }
  case 83: {
    PacketWriter packet = headOnly(0x80, 20);
    packet.put<uint32_t>(8, cmKeyWithValue(key, args.byteValue));
    packet.put<uint16_t>(16, static_cast<uint16_t>(args.value));
    return storeBuilt(node, packet, target);
  }
  case 84: {
    PacketWriter packet = headOnly(0x81, 20);
    packet.put<uint8_t>(16, args.byteValue);
    return storeBuilt(node, packet, target);
  }
  default: return kCmResultBadRequest;
  }
}

// ---- CEnemyCmCmdObj: receipt

uint8_t CEnemyCmCmdObj::execute(CCmCmdNode& node, bool fromReceivedList) {
  const uint8_t* p = node.payload;
  const uint32_t size = node.size;
  if (p == nullptr || size < kHead)
    return kCmResultBadRequest;
  CChrEnemyCm& enemy = *m_owner;
  const uint8_t id = p[0];
  if (isOwnEcho(p, fromReceivedList)) {
    matchEcho(frontOf(enemy.cmdQueue()), id);
    return kCmResultDone;
  }
  Record record;
  switch (id) {
  case 3: {
    if (size < kHead + sizeof(DamageReport))
      return kCmResultBadRequest;
    if (!isCoopBlockingEvent()) {
      DamageReport report;
      std::memcpy(&report, p + kHead, sizeof report);
      enemy.applyRemoteDamage(report);
    }
    return kCmResultDone;
  }
  case 4: return executeStep(p, size);
  case 17: enemy.reportPendingGain(2); return kCmResultDone;
  case 22: {
    if (size < 20)
      return kCmResultBadRequest;
    const uint32_t count = p[16];
    if (count == 0 || 20 + count * sizeof(HateTransferEntry) > size)
      return kCmResultBadRequest;
    HateTransferEntry entries[255];
    std::memcpy(entries, p + 20, count * sizeof(HateTransferEntry));
    applyHateEntries(&enemy, entries, static_cast<int32_t>(count));
    return kCmResultDone;
  }
  case 23: {
    if (size < 24)
      return kCmResultBadRequest;
    const bool hadTarget = enemy.getTargetChr() != nullptr;
    enemy.setTargetHandle(handleOf(resolveChrKey(rd<uint32_t>(p, 16), rd<uint32_t>(p, 20))));
    if (!hadTarget && enemy.isCategory6To11())
      enemy.onTargetChanged(-1.0f);
    return kCmResultDone;
  }
  case 24: {
    const bool hadTarget = enemy.getTargetChr() != nullptr;
    enemy.setTargetHandle(ChrHandle{});
    if (hadTarget && enemy.isCategory6To11())
      enemy.onTargetChanged(-1.0f);
    return kCmResultDone;
  }
  case 30: return size >= 26 ? defeat(p) : uint8_t{kCmResultBadRequest};
  case 51:
    if (!readRecord(p, size, true, &record))
      return kCmResultBadRequest;
    switch (record.subKind) {
    case 1: return applyHitEvent(enemy, p, size, record);
    case 2: return kCmResultDone;
    case 3:
      if (record.length < 2)
        return kCmResultBadRequest;
      enemy.setSkillActionValue(rd<uint16_t>(record.data, 0));
      return kCmResultDone;
    default: return kCmResultBadRequest;
    }
  case 62:
    if (!readRecord(p, size, true, &record))
      return kCmResultBadRequest;
    switch (record.subKind) {
    case 1: return enemy.isSyncParticipating() ? applyOrder(enemy, record) : uint8_t{kCmResultSkipped};
    case 2: return applyOrder(enemy, record);
    case 3:
      enemy.waitValue = kEnemyWaitDefault;
      enemy.waitByte = 0;
      return kCmResultDone;
    default: return kCmResultBadRequest;
    }
  case 69:
    if (!readRecord(p, size, false, &record))
      return kCmResultBadRequest;
    return applyBuffRecord(enemy, record);
  case 75: {
    if (!readRecord(p, size, false, &record) || record.subKind != 1 || record.param > 11)
      return kCmResultBadRequest;
    const int32_t length = static_cast<int32_t>(record.length);
    switch (record.param) {
    case 1: playAttackEffects(enemy, record.data, length); break;
    case 2:
      if (length < 1)
        return kCmResultBadRequest;
      enemy.applyRemotePosture(record.data[0] & 0x3F, (record.data[0] & 0x40) != 0, (record.data[0] & 0x80) != 0);
      break;
    case 3: applyRemoteMoveTo(enemy, record.data, length); break;
    case 4:
      if (length == 1 && record.data[0] != 0 && enemy.waitByte == record.data[0])
        enemy.waitByte = 0;
      break;
    case 5:
      if (length < 4)
        return kCmResultBadRequest;
      enemy.addPendingGain(rd<int32_t>(record.data, 0));
      break;
    default: break;
    }
    return kCmResultDone;
  }
  case 83:
    if (size < 18)
      return kCmResultBadRequest;
    enemy.onBulletEnded(p[9] & 0x3F, rd<uint16_t>(p, 16), kOriginReplay);
    return kCmResultDone;
  case 84:
    if (size < 17)
      return kCmResultBadRequest;
    if (enemy.isSyncParticipating())
      enemy.applyRemoteAiKind(p[16]);
    return kCmResultDone;
  default: return kCmResultBadRequest;
  }
}

uint8_t CEnemyCmCmdObj::defeat(const uint8_t* p) {
  // Callers checked the 26 bytes; the sender indexes the member order.
  const int16_t sender = rd<int16_t>(p, 2);
  if (sender < 0 || sender > 3)
    return kCmResultBadRequest;
  if (isCoopBlockingEvent())
    return kCmResultDone;
  CChrEnemyCm& enemy = *m_owner;
  const uint8_t flags = p[24];
  if ((flags & 1u) != 0) {
    enemy.defeatFlags = flags;
    return kCmResultDone;
  }
  if ((p[25] & 2u) == 0) {
    enemy.setLastAttacker(findByKey(enemy, rd<uint32_t>(p, 16)));
    enemy.setSecondHitSource(findByKey(enemy, rd<uint32_t>(p, 20)));
  }
  enemy.setHp(0);
  enemy.runDefeat();
  enemy.removalByte = 0;
  if (enemy.defeatState == 0 || sender < NetMatching::getLocalIndex())
    enemy.defeatState = 2;
  return kCmResultDone;
}

uint8_t CEnemyCmCmdObj::executeStep(const uint8_t* p, uint32_t size) {
  Record record;
  if (!readRecord(p, size, false, &record))
    return kCmResultBadRequest;
  CChrEnemyCm& enemy = *m_owner;
  const uint8_t state = enemy.mainStatus.current.state;
  if (state == StatusSet::kNone || state == 7 || enemy.getHp() <= 0)
    return kCmResultDone;
  const uint8_t* s = p + kHead;
  const uint32_t stepLength = record.length + 4;
  const uint8_t kind = record.subKind;
  // The warp of a sync target another machine simulates, with the aim of kind 6.
  auto followSource = [&](bool withAim) {
    if (stepLength < 24 || !enemy.isSyncTarget() || enemy.isSyncSource())
      return;
    placeAt(enemy, positionAt(s, 16), facingAt(s, 22));
    if (withAim && stepLength >= 36) {
      if (CChrBase* actionTarget = findByKey(enemy, rd<uint32_t>(s, 32)))
        enemy.setTargetHandle(handleOf(actionTarget));
    }
    if (withAim && stepLength >= 29 && enemy.isCategory6To11()) {
      enemy.remoteAim[0] = halfAt(s, 24);
      enemy.remoteAim[1] = halfAt(s, 26);
      enemy.remoteActionStepFlag = s[28] & 1u;
    }
  };
  uint8_t common = 0;
  if (runCommonStep(enemy, kind, s, stepLength, &common))
    return common;
  switch (kind) {
  case 6: {
    if (stepLength < 16)
      return kCmResultBadRequest;
    CChrBase* target = findByKey(enemy, rd<uint32_t>(s, 8));
    const uint32_t targetKey = rd<uint32_t>(s, 8);
    const int32_t code = applyRemoteSkillUse(enemy, nullptr, rd<uint16_t>(s, 4), static_cast<int32_t>(targetKey >> 16),
                                             handleOf(target), (s[6] & 0x04) != 0, (s[6] & 0x40) != 0, false);
    followSource(true);
    return static_cast<uint8_t>(code);
  }
  case 13: {
    if (stepLength < 8)
      return kCmResultBadRequest;
    const int32_t code = applyRemoteEventRequest(enemy, nullptr, rd<uint32_t>(s, 4), nullptr);
    followSource(false);
    return static_cast<uint8_t>(code);
  }
  case 14:
  case 15: {
    if (stepLength < 12)
      return kCmResultBadRequest;
    const float4 position = positionAt(s, 4);
    const float facing = facingAt(s, 10);
    enemy.onRemoteStepPlace(kind, position, facing);
    return kCmResultDone;
  }
  default: return kCmResultBadRequest;
  }
}

// ---- Entry points

uint8_t runEnemyCmCmd(CChrEnemyCm& enemy, CCmCmdNode* node) {
  return node != nullptr ? CEnemyCmCmdObj(enemy).execute(*node, true) : uint8_t{kCmResultBadRequest};
}

uint8_t runChrCmCmd(CChrBase& chr, CCmCmdNode& node) {
  if (auto* enemy = dynamic_cast<CChrEnemyCm*>(&chr))
    return CEnemyCmCmdObj(*enemy).execute(node, true);
  if (auto* synced = dynamic_cast<CChrBaseCm_*>(&chr))
    return CChrCmCmdObj(*synced).execute(node, true);
  return kCmResultBadRequest;
}

uint8_t runObaseCmCmd(CChrObaseCm& chr, CCmCmdNode& node) { return CChrCmCmdObj(chr).execute(node, true); }

// ---- Dispatch-stage checks

int32_t checkChrDispatch(CChrBase& chr, CCmCmdNode& node) {
  const uint8_t* p = node.payload;
  if (p == nullptr || node.size < kHead)
    return 1;
  if (p[0] == 82)
    return checkSeatDispatch(chr, node);
  if (p[0] != 26)
    return 1;
  if (node.size < 24)
    return 0;
  const uint32_t targetKey = rd<uint32_t>(p, 16);
  const CChrManagerCm* manager = chr.manager();
  CChrBase* target = manager != nullptr ? manager->resolveChrId(targetKey >> 16, targetKey & 0xFFu) : nullptr;
  auto* synced = dynamic_cast<CChrBaseCm_*>(target);
  if (synced == nullptr || !synced->isSynchronised() || synced->isSyncPending(1u << (chr.getOwnerIndex() & 3)) != 1)
    return 0;
  synced->onSyncHook282();
  return 1;
}

int32_t checkSeatDispatch(CChrBase& chr, CCmCmdNode& node) {
  const uint8_t* p = node.payload;
  if (p == nullptr || node.size < kHead)
    return 1;
  if (node.size < 26)
    return 3;
  const uint32_t placement = rd<uint32_t>(p, 12);
  const int32_t seat = rd<uint16_t>(p, 24);
  if (placement == getCurrentMapPlacementId()) {
    CSeatService* seats = CSeatService::instance();
    return seats == nullptr || seats->acceptSeat(seat, chr, false) ? 1 : 3;
  }
  const CChrManagerCm* manager = chr.manager();
  if (manager != nullptr) {
    for (CChrBase* other : manager->chrs()) {
      auto* member = dynamic_cast<CChrBaseCm_*>(other);
      if (member == nullptr || member == &chr || member->getOwnerIndex() == chr.getOwnerIndex())
        continue;
      if (member->getMapPlacementId(nullptr) == placement && member->getSeatValue() == seat)
        return 3;
    }
  }
  return (chr.checkSeat(seat) & 7) == 0 ? 1 : 3;
}
