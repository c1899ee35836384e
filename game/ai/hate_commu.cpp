#include "game/ai/hate_commu.h"

#include <cmath>
#include <cstring>

#include "game/character/chr_base.h"
#include "game/character/chr_coop_identity.h"
#include "game/character/chr_game_view.h"
#include "game/online/cm_cmd_manager.h"
#include "game/online/cm_utils.h"
#include "game/online/net_matching.h"
#include "system/math/math_helpers.h"
#include "system/memory/heap.h"

namespace {

constexpr uint16_t kMinusOneHalf = 0xFFFF; // -1.0 of a kind-3 value
constexpr uint32_t kHeaderSize = 8;

// How a request kind packs: record length, values carried, and whether the
// target goes first.
struct PackRule {
  uint16_t length;
  uint8_t values;
  bool targetFirst;
};

constexpr PackRule kPackRules[kHateReqKinds] = {
    {24, 1, false}, {24, 1, false}, {24, 2, false}, {24, 2, false}, {12, 0, false}, {12, 0, false},
    {20, 0, false}, {0, 0, false},  {20, 0, false}, {0, 0, false},  {28, 3, false}, {24, 1, false},
    {20, 0, false}, {24, 1, true},  {20, 0, false}, {0, 0, false},  {0, 0, false},  {12, 0, false},
    {0, 0, false},  {12, 0, false}, {12, 0, false}, {20, 0, false}, {12, 0, false}, {20, 0, false},
};

// The checks a received record passes before its request is queued.
enum class Check : uint8_t {
  None,      // not taken
  Full,      // both resolve, no event hold, both live or another peer's, can fight
  OneChr,    // through a one-character push
  BothLive,  // both resolve and are live or another peer's
  Kind7,     // pushKind7Request
  Kind9,     // pushKind9Request
  Kind10,    // pushKind10Request
};

struct UnpackRule {
  Check check;
  uint16_t length; // what the record must carry
  uint8_t values;
};

// Indexed by record kind - 1. Kinds 8 and 10 are never packed here; their
// lengths are those of the fields the receiver reads.
constexpr UnpackRule kUnpackRules[kHateReqKinds] = {
    {Check::Full, 24, 1},     {Check::Full, 24, 1},   {Check::Full, 24, 2},   {Check::Full, 24, 2},
    {Check::OneChr, 12, 0},   {Check::OneChr, 12, 0}, {Check::BothLive, 20, 0}, {Check::Kind7, 24, 0},
    {Check::Full, 20, 0},     {Check::Kind9, 4, 0},   {Check::Kind10, 28, 3}, {Check::Full, 24, 1},
    {Check::Full, 20, 0},     {Check::Full, 24, 1},   {Check::Full, 20, 0},   {Check::None, 0, 0},
    {Check::None, 0, 0},      {Check::OneChr, 12, 0}, {Check::None, 0, 0},    {Check::OneChr, 12, 0},
    {Check::OneChr, 12, 0},   {Check::Full, 20, 0},   {Check::OneChr, 12, 0}, {Check::BothLive, 20, 0},
};

// The outgoing record buffer.
struct RecordBuffer {
  HateSyncRecord* slots = nullptr;
  uint64_t count = 0;
  uint64_t capacity = 0;
};
RecordBuffer g_buffer;

CCmCmdList g_received;

// The command manager's list lock, which guards the received list too (null
// without a manager).
CmCmdListLock* managerListLock() {
  CCmCmdManager* manager = CCmCmdManager::instance();
  return manager != nullptr ? manager->listLock() : nullptr;
}

float halfToFloat(uint16_t half) {
  const uint32_t bits = halfToFloatBits(half);
  float out;
  std::memcpy(&out, &bits, sizeof out);
  return out;
}

ChrHandleWithKey handleOf(CChrBase* chr) { return chr->selfHandle.copyWithKey(); }

uint8_t queue(CHateManager& hate, const HATE_REQUEST& request) {
  return hate.pushRequest(request) ? kCmResultDone : kCmResultRefused;
}

} // namespace

namespace HateCommu {

HateSyncRecord defaultRecord() {
  HateSyncRecord r{};
  r.length = 4;
  return r;
}

uint16_t packedLength(int32_t requestKind) {
  return requestKind >= 0 && requestKind < kHateReqKinds ? kPackRules[requestKind].length : 0;
}

uint16_t expectedLength(uint8_t recordKind) {
  if (recordKind < 1 || recordKind > kHateReqKinds)
    return 0;
  const UnpackRule& rule = kUnpackRules[recordKind - 1];
  return rule.check == Check::None ? 0 : rule.length;
}

bool packRequest(HateSyncRecord* slot, const HATE_REQUEST& request, int32_t kind) {
  if (slot == nullptr || kind < 0 || kind >= kHateReqKinds || kPackRules[kind].length == 0)
    return false;
  const PackRule& rule = kPackRules[kind];
  const bool two = rule.length >= 20;
  const ChrHandleWithKey& firstHandle = rule.targetFirst ? request.second : request.first;
  const ChrHandleWithKey& secondHandle = rule.targetFirst ? request.first : request.second;
  const CChrBase* first = firstHandle.handle.isEmpty() ? nullptr : firstHandle.handle.get();
  if (first == nullptr)
    return false;
  const CChrBase* second = nullptr;
  if (two) {
    second = secondHandle.handle.isEmpty() ? nullptr : secondHandle.handle.get();
    if (second == nullptr)
      return false;
  }
  HateSyncRecord r = defaultRecord();
  r.marker = 1;
  r.kind = static_cast<uint8_t>(kind + 1);
  r.length = rule.length;
  r.key1 = makeChrKey(first->getKey()).value;
  r.placement1 = first->getPlacementId();
  if (second != nullptr) {
    r.key2 = makeChrKey(second->getKey()).value;
    r.placement2 = second->getPlacementId();
  }
  for (uint8_t i = 0; i < rule.values; ++i)
    r.values[i] = kind == kHateReqSetComponents && request.values[i] == -1.0f ? kMinusOneHalf
                                                                             : floatToHalfBits(request.values[i]);
  *slot = r;
  return true;
}

bool resizeRecordBuffer(uint64_t capacity, const HateSyncRecord& fill) {
  if (capacity == g_buffer.capacity)
    return false;
  HateSyncRecord* fresh = nullptr;
  if (capacity != 0) {
    fresh = static_cast<HateSyncRecord*>(
        sysMemAlloc(static_cast<size_t>(capacity) * sizeof(HateSyncRecord), 8, kCmNetHeapArea, -1));
    if (fresh == nullptr) {
      if (g_buffer.slots != nullptr)
        sysMemFree(g_buffer.slots);
      g_buffer = RecordBuffer{};
      return false;
    }
  }
  const uint64_t kept = g_buffer.count < capacity ? g_buffer.count : capacity;
  for (uint64_t i = 0; i < capacity; ++i)
    fresh[i] = i < kept ? g_buffer.slots[i] : fill;
  if (g_buffer.slots != nullptr)
    sysMemFree(g_buffer.slots);
  g_buffer = RecordBuffer{fresh, kept, capacity};
  return true;
}

bool appendRequest(const HATE_REQUEST& request) {
  if (g_buffer.capacity == 0)
    return false;
  if (g_buffer.count == g_buffer.capacity) {
    std::memmove(g_buffer.slots, g_buffer.slots + 1, static_cast<size_t>(g_buffer.count - 1) * sizeof(HateSyncRecord));
    --g_buffer.count;
  }
  HateSyncRecord packed;
  if (!packRequest(&packed, request, request.kind) || g_buffer.count >= g_buffer.capacity)
    return false;
  g_buffer.slots[g_buffer.count++] = packed;
  return true;
}

uint64_t recordCount() { return g_buffer.count; }
uint64_t recordCapacity() { return g_buffer.capacity; }
const HateSyncRecord* records() { return g_buffer.count != 0 ? g_buffer.slots : nullptr; }

int32_t sendRecords() {
  CHateCmCmdObj command;
  int32_t sent = 0;
  for (uint64_t i = 0; i < g_buffer.count; ++i) {
    CmCmdRequest request;
    request.id = kHateCommandId;
    request.mode = kCmModeFixedOnce;
    request.payload = reinterpret_cast<const CmCmdPayload*>(&g_buffer.slots[i]);
    if (runCmCmdRequest(nullptr, command, request, kCmSendNow))
      ++sent;
  }
  resizeRecordBuffer(0, defaultRecord());
  return sent;
}

void CHateCmCmdObj::buildCommand(uint8_t* result, CCmCmdNode* node, const CmCmdRequest& request) {
  if (!NetMatching::isInSession()) {
    *result = kCmResultNoSession;
    return;
  }
  if (node == nullptr || request.id != kHateCommandId || request.payload == nullptr) {
    *result = kCmResultBadRequest;
    return;
  }
  const auto* record = reinterpret_cast<const uint8_t*>(request.payload);
  uint16_t length;
  std::memcpy(&length, record + 2, sizeof length);
  if (length > sizeof(HateSyncRecord)) {
    *result = kCmResultBadRequest;
    return;
  }
  uint8_t* out = node->allocPayload(nullptr, length + kHeaderSize, kCmTargetHost);
  if (out == nullptr) {
    *result = kCmResultNoMemory;
    return;
  }
  const uint8_t mode = request.mode;
  const bool reliable = mode == kCmModeFixedKept || mode == kCmModeQueued || mode == kCmModeFluidKept;
  uint8_t flags = reliable ? kCmFlagReliable : kCmFlagLarge;
  flags = cmWithCategory(flags, mode == kCmModeQueued ? 1 : 4);
  const int32_t local = NetMatching::getLocalIndex();
  // Serial unassigned, length field 0.
  writeCmCmdHeader(out, kHateCommandId, flags, static_cast<int16_t>(local < 0 ? 0 : local));
  std::memcpy(out + kHeaderSize, record, length);
  *result = kCmResultDone;
}

uint8_t CHateCmCmdObj::createCommand(CCmCmdNode* node, const CmCmdRequest& request) {
  uint8_t result = kCmResultBadRequest;
  buildCommand(&result, node, request);
  return result;
}

uint8_t onHateCommand(CCmCmdNode* node) {
  if (node == nullptr)
    return kCmResultBadRequest;
  CmCmdListLockScope scope(managerListLock());
  // The list the node leaves takes the same (recursive) lock.
  g_received.pushBack(node, true);
  return kCmResultDone;
}

uint32_t receivedCount() {
  CmCmdListLockScope scope(managerListLock());
  return g_received.count();
}

bool processReceived() {
  if (!NetMatching::isCmReady())
    return false;
  CCmCmdList taken;
  {
    CmCmdListLockScope scope(managerListLock());
    while (CCmCmdNode* node = g_received.front())
      taken.pushBack(node, false);
  }
  bool any = false;
  while (CCmCmdNode* node = taken.front()) {
    taken.remove(node, false);
    any = true;
    if (node->commandId() == kHateCommandId && node->size >= kHeaderSize)
      unpackRecord(node->payload + kHeaderSize, node->size - kHeaderSize);
    // Back to the pool it came from.
    node->process();
  }
  return any;
}

uint8_t unpackRecord(const uint8_t* data, uint32_t size) {
  if (data == nullptr || size < 4)
    return kCmResultBadRequest;
  HateSyncRecord r{};
  std::memcpy(&r, data, size < sizeof r ? size : sizeof r);
  if (r.kind < 1 || r.kind > kHateReqKinds)
    return kCmResultBadRequest;
  CHateManager* hate = CHateManager::instance();
  if (hate == nullptr || chrGameView().chrManager == nullptr)
    return kCmResultNoSession;
  const UnpackRule& rule = kUnpackRules[r.kind - 1];
  if (rule.check == Check::None)
    return kCmResultNoSession;
  // Only the fields the kind reads, and only when they arrived.
  if (r.length != rule.length || r.length > size)
    return kCmResultBadRequest;
  const int32_t kind = r.kind - 1;
  float values[3] = {};
  for (uint8_t i = 0; i < rule.values; ++i) {
    values[i] = kind == kHateReqSetComponents && r.values[i] == kMinusOneHalf ? -1.0f : halfToFloat(r.values[i]);
    if (!std::isfinite(values[i]))
      return kCmResultBadRequest;
  }
  if (rule.check == Check::Kind9)
    return hate->pushKind9Request() ? kCmResultDone : kCmResultRefused;

  CChrBase* first = resolveChrKey(r.key1, r.placement1);
  if (first == nullptr)
    return kCmResultRefused;
  const ChrHandleWithKey firstHandle = handleOf(first);
  if (rule.check == Check::OneChr) {
    HATE_REQUEST request;
    request.kind = kind;
    request.first = firstHandle;
    if (!isLiveOrOtherPeerChr(firstHandle))
      return kCmResultRefused;
    return queue(*hate, request);
  }
  CChrBase* second = resolveChrKey(r.key2, r.placement2);
  if (second == nullptr)
    return kCmResultRefused;
  const ChrHandleWithKey secondHandle = handleOf(second);
  const bool held = getEventHoldCount(*first) != 0 || getEventHoldCount(*second) != 0;
  switch (rule.check) {
  case Check::Kind7:
    if (held)
      return kCmResultDone;
    return hate->pushKind7Request(secondHandle, firstHandle, data[20]) ? kCmResultDone : kCmResultRefused;
  case Check::Kind10:
    if (held)
      return kCmResultDone;
    return hate->pushKind10Request(secondHandle, firstHandle, values[0], values[1], values[2]) ? kCmResultDone
                                                                                              : kCmResultRefused;
  case Check::BothLive:
    if (!isLiveOrOtherPeerChr(firstHandle) || !isLiveOrOtherPeerChr(secondHandle))
      return kCmResultRefused;
    break;
  default: // Full
    if (held)
      return kCmResultDone;
    if (!isLiveOrOtherPeerChr(firstHandle) || !isLiveOrOtherPeerChr(secondHandle) || !canChrsFight(first, second))
      return kCmResultRefused;
    break;
  }
  HATE_REQUEST request;
  request.kind = kind;
  // Kind 13 carries the target first.
  const bool swapped = kPackRules[kind].targetFirst;
  request.first = swapped ? secondHandle : firstHandle;
  request.second = swapped ? firstHandle : secondHandle;
  for (int32_t i = 0; i < 3; ++i)
    request.values[i] = values[i];
  return queue(*hate, request);
}

} // namespace HateCommu
