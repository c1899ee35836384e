// Staged state commands of the player's and party's characters and their
// late-phase flush: the latest-state queue keeps the last command-4 record a
// frame staged and the late phase sends it with the character's position
// and facing of that moment; hit events wait in their own queue and leave
// one per buff window; the buff lists rotate over three 127-tick cycles.
#include <algorithm>
#include <bit>
#include <cstring>

#include "game/battle/frame_slice.h"
#include "game/character/chr_player_cm.h"
#include "game/character/chr_step_cmd.h"
#include "game/online/cm_utils.h"
#include "game/online/net_matching.h"
#include "system/math/math_helpers.h"

namespace {

constexpr uint32_t kHead = sizeof(CmCmdChrHead);
constexpr uint32_t kPayloadHead = sizeof(CmCmdPayload);
constexpr uint8_t kCmdState = 4;
constexpr uint8_t kCmdHitEvent = 51;
constexpr uint8_t kCmdBuffList = 69;
// Route classes of the header's flag byte.
constexpr uint8_t kRouteKept = 4;
constexpr uint32_t kNoPlacement = 0x4FFFFFFE;
// Staged and sent action records.
constexpr uint32_t kStagedActionSize = 24;
constexpr uint32_t kSentActionSize = 28;
// Hit event kind 1: 20 data bytes.
constexpr uint32_t kHitEventData = 20;
// Buff windows: 32 slots, 4 ticks apart, in a 127-tick cycle.
constexpr int32_t kBuffWindowBits = 7;
constexpr uint32_t kBuffCycle = 127;
constexpr uint32_t kBuffRecordMax = kCmFluidPayloadMax - kHead - kPayloadHead;

template <class T>
void put(uint8_t* out, uint32_t offset, T value) {
  std::memcpy(out + offset, &value, sizeof value);
}

template <class T>
T get(const uint8_t* in, uint32_t offset) {
  T value;
  std::memcpy(&value, in + offset, sizeof value);
  return value;
}

// A key with its flag byte reduced to bits 6-7.
uint32_t maskKeyFlags(uint32_t key) { return key & 0xFFFFC0FFu; }

void putHalf3(uint8_t* out, const float4& p) {
  put<uint16_t>(out, 0, floatToHalfBits(p.x));
  put<uint16_t>(out, 2, floatToHalfBits(p.y));
  put<uint16_t>(out, 4, floatToHalfBits(p.z));
}

// A payload record {sub-kind, param, u16 length, data} of up to N data bytes
// built on the stack; the data is left for the caller to fill.
template <uint32_t N>
struct PayloadRecord {
  CmCmdPayload head{};
  uint8_t data[N];
  PayloadRecord(uint8_t subKind, uint8_t param, uint32_t dataLength) {
    head.subKind = subKind;
    head.param = param;
    head.length = static_cast<uint16_t>(kPayloadHead + dataLength);
  }
};
static_assert(offsetof(PayloadRecord<1>, data) == sizeof(CmCmdPayload));

// The data of the node's payload record (after the character head) and its
// length within the node; false when the record does not fit.
bool nodeRecord(const CCmCmdNode& node, uint8_t* subKind, const uint8_t** data, uint32_t* length) {
  if (node.payload == nullptr || node.size < kHead + kPayloadHead)
    return false;
  const uint8_t* record = node.payload + kHead;
  const uint16_t total = get<uint16_t>(record, 2);
  if (total < kPayloadHead || total > node.size - kHead)
    return false;
  *subKind = record[0];
  *data = record + kPayloadHead;
  *length = total - kPayloadHead;
  return true;
}

// The placement id sent beside a target: that of its live owner, else its own.
uint32_t targetPlacementId(const CChrBase& target) {
  if (const CChrBase* owner = target.ownerHandle.get())
    return owner->getPlacementId();
  return target.getPlacementId();
}

} // namespace

// ---- Staging

void CChrBaseCm::writeChrHead(uint8_t* out, uint8_t id, uint8_t flags) const {
  writeCmCmdHeader(out, id, flags, static_cast<int16_t>(getOwnerIndex()));
  put<uint32_t>(out, 8, getKey());
  put<uint32_t>(out, 12, getPlacementId());
}

uint8_t* CChrBaseCm::stageSlot(uint8_t subKind, uint32_t length, bool extraFlag) {
  if (!NetMatching::isInSession() || length > kCmFixedPayloadMax - kHead - kPayloadHead)
    return nullptr;
  // Latest wins: a record staged earlier this frame is dropped.
  if (m_stateQueue.isFull()) {
    m_stateQueue.front()->process();
    m_stateQueue.pop();
  }
  // Built in place in the node's inline buffer.
  uint8_t* bytes = m_stateQueue.pushSlot()->allocPayload(nullptr, kHead + kPayloadHead + length, kCmTargetHost);
  if (bytes == nullptr)
    return nullptr;
  const uint8_t flags =
      static_cast<uint8_t>(kCmFlagReliable | (extraFlag ? kCmFlagLarge : 0) | kRouteKept << kCmCategoryShift);
  writeChrHead(bytes, kCmdState, flags);
  bytes[kHead] = subKind;
  bytes[kHead + 1] = 0;
  put<uint16_t>(bytes, kHead + 2, static_cast<uint16_t>(kPayloadHead + length));
  return bytes + kHead + kPayloadHead;
}

bool CChrBaseCm::stageState(uint8_t subKind, const uint8_t* data, uint32_t length, bool extraFlag) {
  if (length != 0 && data == nullptr)
    return false;
  uint8_t* out = stageSlot(subKind, length, extraFlag);
  if (out == nullptr)
    return false;
  if (length != 0)
    std::memcpy(out, data, length);
  return true;
}

bool CChrBaseCm::stageActionState(uint16_t skillId, uint8_t value, uint8_t mark, uint8_t extra, uint8_t subKind) {
  uint8_t* data = stageSlot(subKind, kStagedActionSize, false);
  if (data == nullptr)
    return false;
  put<uint16_t>(data, 0, skillId);
  data[2] = static_cast<uint8_t>(mark << 6 | (isInBattle() ? 4u : 0u));
  data[3] = 0;
  put<uint32_t>(data, 4, 0);
  put<uint32_t>(data, 8, kNoPlacement);
  putHalf3(data + 12, getPosition());
  put<int16_t>(data, 18, cmFacingDegrees(yaw));
  data[20] = value;
  data[21] = extra;
  data[22] = 0;
  data[23] = 0;
  return true;
}

uint8_t CChrBaseCm::stageHitEvent(uint64_t attackPair, const CChrBase* first, const CChrBase* second,
                                  uint16_t skillId, bool flag) {
  const CChrBase* target = second != nullptr ? second : first;
  if (target == nullptr)
    return kCmResultBadRequest;
  if (!NetMatching::isInSession())
    return kCmResultNoSession;
  // The oldest event is lost when the queue is full.
  if (m_hitQueue.isFull()) {
    m_hitQueue.front()->process();
    m_hitQueue.pop();
  }
  uint8_t bytes[kHead + kPayloadHead + kHitEventData] = {};
  writeChrHead(bytes, kCmdHitEvent, static_cast<uint8_t>(kRouteKept << kCmCategoryShift));
  uint8_t* record = bytes + kHead;
  record[0] = 1;
  record[1] = kPayloadHead + kHitEventData;
  record[2] = 1;
  uint8_t* data = record + kPayloadHead;
  put<uint64_t>(data, 0, attackPair);
  put<uint32_t>(data, 8, target->getKey());
  put<uint32_t>(data, 12, targetPlacementId(*target));
  put<uint16_t>(data, 16, skillId);
  data[18] = flag ? 1 : 0;
  return m_hitQueue.pushSlot()->setPayload(bytes, sizeof bytes, kCmTargetOthers) ? kCmResultDone
                                                                                : kCmResultNoMemory;
}

// ---- The late-phase flush

int32_t CChrBaseCm::buildFlushRecord(const CCmCmdNode& node, uint8_t* subKind, uint8_t* out, bool* extraFlag) const {
  uint8_t staged = 0;
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  if (!nodeRecord(node, &staged, &data, &length))
    return -1;
  // The staged bytes, zero beyond what the record holds.
  uint8_t in[kStagedActionSize] = {};
  std::memcpy(in, data, std::min<uint32_t>(length, sizeof in));
  *extraFlag = false;
  *subKind = staged;
  std::memset(out, 0, kSentActionSize);
  switch (staged) {
  case 1:
  case 2:
  case 17:
  case 18: {
    *subKind = staged == 1 ? 2 : staged;
    *extraFlag = (node.payload[1] & kCmFlagLarge) != 0;
    const uint8_t flags = in[2];
    put<uint16_t>(out, 0, get<uint16_t>(in, 0));
    out[2] = static_cast<uint8_t>((flags & 0x78u) | std::min<uint8_t>(flags & 3u, 3) | (isInBattle() ? 4u : 0u));
    out[3] = std::min<uint8_t>(in[3], 64);
    put<uint32_t>(out, 4, maskKeyFlags(get<uint32_t>(in, 4)));
    put<uint32_t>(out, 8, get<uint32_t>(in, 8));
    putHalf3(out + 12, getPosition());
    put<int16_t>(out, 18, cmFacingDegrees(yaw));
    if (staged == 18) {
      put<float>(out, 20, aimingStatus.isActive() ? getAimAngle() : 0.0f);
      out[25] = in[20];
    } else {
      // Bits 4-6: the state of status 4 (6 when above 5 or absent).
      const auto* status4 = getStatus(4);
      const uint8_t state = status4 != nullptr && status4->current.state <= 5 ? status4->current.state : 6;
      out[24] = static_cast<uint8_t>(state << 4);
      out[25] = in[20];
      out[26] = in[21];
    }
    return kSentActionSize;
  }
  case 7:
  case 16:
  case 20:
    out[0] = in[0];
    return 1;
  case 8:
  case 9:
  case 10:
    std::memcpy(out, in, 2);
    return 2;
  case 11:
    std::memcpy(out, in, 4);
    return 4;
  case 12:
    std::memcpy(out, in, 8);
    return 8;
  case 19:
    put<uint16_t>(out, 0, get<uint16_t>(in, 0));
    put<uint32_t>(out, 4, maskKeyFlags(get<uint32_t>(in, 4)));
    put<uint32_t>(out, 8, get<uint32_t>(in, 8));
    put<uint32_t>(out, 12, maskKeyFlags(get<uint32_t>(in, 12)));
    put<uint32_t>(out, 16, get<uint32_t>(in, 16));
    return 20;
  case 21:
    putHalf3(out, getPosition());
    put<int16_t>(out, 6, cmFacingDegrees(yaw));
    *extraFlag = true;
    return 8;
  default:
    return -1;
  }
}

void CChrBaseCm::flushStagedState() {
  const uint32_t count = m_stateQueue.getCount();
  for (uint32_t i = 0; i < count && !m_stateQueue.isEmpty(); ++i) {
    CCmCmdNode* node = m_stateQueue.front();
    PayloadRecord<kSentActionSize> record(0, 0, 0);
    bool extra = false;
    const int32_t length = buildFlushRecord(*node, &record.head.subKind, record.data, &extra);
    if (length >= 0) {
      record.head.length = static_cast<uint16_t>(kPayloadHead + length);
      CmCmdRequest request;
      request.id = kCmdState;
      request.mode = kCmModeFixedKept;
      request.payload = &record.head;
      request.extraFlag = extra ? 1 : 0;
      sendCmCmd(request);
    }
    node->process();
    m_stateQueue.pop();
  }
}

void CChrBaseCm::syncBuffsPeriodically() {
  if (!NetMatching::isInSession() || !isSourceOrLeader())
    return;
  const int32_t slot = (managerIndex + 16) & 31;
  if (!isFrameSliceDue(kBuffWindowBits, 4 * slot))
    return;
  const uint32_t cycle = gameFrameCounter() / kBuffCycle;
  const uint8_t kind = cycle % 3u == 1 ? 2 : cycle % 3u == 2 ? 3 : 1;
  PayloadRecord<kBuffRecordMax> record(kind, 0, 0);
  const int32_t length = writeBuffListRecord(*this, record.data, kind);
  if (length >= 0 && static_cast<uint32_t>(length) <= kBuffRecordMax) {
    record.head.length = static_cast<uint16_t>(kPayloadHead + length);
    CmCmdRequest request;
    request.id = kCmdBuffList;
    request.mode = kCmModeFluidOnce;
    request.payload = &record.head;
    sendCmCmd(request);
  }
  flushHitEvent();
}

void CChrBaseCm::flushHitEvent() {
  if (m_hitQueue.isEmpty())
    return;
  CCmCmdNode* node = m_hitQueue.front();
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  if (node->payload != nullptr && node->size >= kHead + kPayloadHead) {
    const uint8_t* stored = node->payload + kHead;
    data = stored + kPayloadHead;
    length = node->size - kHead - kPayloadHead;
    PayloadRecord<kHitEventData> record(stored[0], 0, 0);
    std::memset(record.data, 0, sizeof record.data);
    uint32_t sent = 0;
    switch (stored[0]) {
    case 1:
      if (length >= kHitEventData) {
        std::memcpy(record.data, data, kHitEventData);
        put<uint32_t>(record.data, 8, maskKeyFlags(get<uint32_t>(data, 8)));
        sent = kPayloadHead + kHitEventData;
      }
      break;
    case 2:
      if (length >= 10) {
        put<uint32_t>(record.data, 0, maskKeyFlags(get<uint32_t>(data, 0)));
        std::memcpy(record.data + 4, data + 4, 6);
        sent = 16;
      }
      break;
    case 3:
      if (length >= 2) {
        std::memcpy(record.data, data, 2);
        sent = 6;
      }
      break;
    default:
      break;
    }
    if (sent != 0) {
      // The length travels in one byte; byte 2 keeps the stored bit 0.
      uint8_t* head = reinterpret_cast<uint8_t*>(&record.head);
      head[1] = static_cast<uint8_t>(sent);
      head[2] = stored[2] & 1u;
      head[3] = 0;
      CmCmdRequest request;
      request.id = kCmdHitEvent;
      request.mode = kCmModeFixedOnce;
      request.payload = &record.head;
      request.extraFlag = node->payload[1] & 1u;
      sendCmCmd(request);
    }
  }
  node->process();
  m_hitQueue.pop();
}

// ---- Overridden character operations

bool CChrBaseCm::resetCallingStatus() {
  if (!CChrBaseCm_::resetCallingStatus())
    return false;
  if (!isReplaying() && isSyncSource()) {
    const uint8_t value = 0;
    stageState(16, &value, 1);
  }
  return true;
}

bool CChrBaseCm::useSkill(uint16_t skillId, uint8_t* playFlags, int32_t variant, int32_t paletteCode,
                          uint8_t subState, uint16_t linkValue, int32_t /*option*/) {
  if (!CChrBaseCm_::useSkill(skillId, playFlags, variant, paletteCode, subState, linkValue, 1))
    return false;
  if (!isReplaying() && isSourceOrLeader())
    stageActionState(skillId, 0, 0, 0, 1);
  return true;
}

void CChrBaseCm::sendCoopHookI(const CCmEnemyStepCmdTechStep& command) {
  if (isReplaying() || !isSyncSource())
    return;
  const float radians = std::bit_cast<float>(halfToFloatBits(command.facing));
  uint8_t data[4] = {};
  put<int16_t>(data, 0, cmFacingDegrees(radians));
  data[2] = *command.flags();
  stageState(11, data, sizeof data);
}

void CChrBaseCm::sendCoopHookJ(const CCmEnemyStepCmdTechStepTarget& command) {
  if (isReplaying() || !isSyncSource())
    return;
  uint8_t data[8] = {};
  command.writePayload(data);
  stageState(12, data, sizeof data);
}

int32_t CChrBaseCm::stagePositionSync() {
  if ((sharedScriptWorkByte(3) & 4u) != 0)
    return kCmResultDone;
  stageState(21, nullptr, 0);
  return kCmResultDone;
}
