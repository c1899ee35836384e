#include "game/character/chr_chara_cm_cmd_obj.h"

#include <cstring>
#include <initializer_list>

#include "game/character/chr_cm_apply.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_party.h"
#include "game/character/chr_roster.h"
#include "game/online/cm_cmd_node.h"

namespace ChrCommu {
namespace {

// Route class 1 for queued requests, else 4; reliable in modes 1, 2 and 4.
uint8_t charaEventFlags(uint8_t mode) {
  const bool reliable = mode == kCmModeFixedKept || mode == kCmModeQueued || mode == kCmModeFluidKept;
  return static_cast<uint8_t>(cmWithCategory(reliable ? kCmFlagReliable : 0, mode == kCmModeQueued ? 1 : 4));
}

int16_t localSender() {
  const int32_t local = NetMatching::getLocalIndex();
  return static_cast<int16_t>(local < 0 ? 0 : local);
}

// The length word of a request's record, 0 without one.
uint16_t recordLength(const CmCmdPayload* record) { return record != nullptr ? record->length : 0; }

// A zeroed packet of size bytes in node, or null when the node cannot hold it.
uint8_t* takePacket(CCmCmdNode* node, uint32_t size) {
  uint8_t* out = node->allocPayload(nullptr, size, kCmTargetOthers);
  if (out != nullptr)
    std::memset(out, 0, size);
  return out;
}

// A chunk of a packet's body: size bytes of data at offset.
struct PacketChunk {
  uint32_t offset;
  const uint8_t* data;
  uint32_t size;
};

// A member-data packet of size bytes into node: the header (flags 0x89, this
// member as sender), then the chunks; noNode when the node cannot hold it.
uint8_t buildMemberPacket(CCmCmdNode* node, uint8_t id, uint32_t size, uint8_t noNode,
                          std::initializer_list<PacketChunk> chunks) {
  uint8_t* out = takePacket(node, size);
  if (out == nullptr)
    return noNode;
  writeCmCmdHeader(out, id, kMemberDataFlags, localSender());
  for (const PacketChunk& chunk : chunks)
    std::memcpy(out + chunk.offset, chunk.data, chunk.size);
  return kCmResultDone;
}

// Clears the partner half of the local member entry (no partner left).
void clearLocalPartnerSummary() {
  CCmShareData* share = GetCmShareData();
  if (share == nullptr)
    return;
  NetMatching::SessionLockScope lock;
  std::memset(share->memberEntry(NetMatching::getLocalIndex())->bytes + CmMemberEntry::kPartnerWord, 0,
              CmMemberEntry::kSize - CmMemberEntry::kPartnerWord);
}

// Sends profile command id (mode 4) with data; without a partner the local
// partner summary is cleared first. When sent, the blocks given (block A may
// be null) become the local member's under its member lock.
uint8_t sendProfiles(uint8_t id, const void* data, uint16_t partnerId, const uint8_t* blockA, const uint8_t* blockB) {
  if (partnerId == 0)
    clearLocalPartnerSummary();
  CCharaCmCmdObj command;
  CmCmdRequest request;
  request.id = id;
  request.mode = kCmModeFluidKept;
  request.payload = static_cast<const CmCmdPayload*>(data);
  const uint8_t status = command.run(request);
  CCmShareData* share = GetCmShareData();
  if (status != kCmResultDone || share == nullptr)
    return status;
  const int32_t local = NetMatching::getLocalIndex();
  NetMatching::MemberLockScope lock(local);
  if (blockA != nullptr)
    share->storeMemberProfileA(local, blockA);
  share->storeMemberProfileB(local, blockB);
  return status;
}

uint8_t sendRaidSync(uint8_t subKind, uint8_t mode, const uint8_t* data, uint16_t dataSize) {
  alignas(4) uint8_t record[4 + 4] = {};
  record[0] = subKind;
  const uint16_t length = static_cast<uint16_t>(4 + dataSize);
  std::memcpy(record + 2, &length, sizeof length);
  std::memcpy(record + 4, data, dataSize);
  CCharaCmCmdObj command;
  CmCmdRequest request;
  request.id = kCmdRaidSync;
  request.mode = mode;
  request.payload = reinterpret_cast<const CmCmdPayload*>(record);
  return command.run(request);
}

} // namespace

// ---- The command object

CCmCmdNode* CCharaCmCmdObj::acquireNode(const CmCmdRequest& request) {
  CCmCmdNode* node = CCmCmdAccessor::acquireNode(request);
  m_gotNode = node != nullptr;
  return node;
}

uint8_t CCharaCmCmdObj::submitNode(CCmCmdNode* node, uint8_t option) {
  m_submitted = CCmCmdAccessor::submitNode(node, option);
  return m_submitted;
}

uint8_t CCharaCmCmdObj::run(const CmCmdRequest& request) {
  if (!NetMatching::isInSession())
    return kCmResultNoSession;
  m_gotNode = false;
  m_built = kCmResultDone;
  m_submitted = kCmResultRefused;
  if (runCmCmdRequest(nullptr, *this, request, kCmSendNow))
    return kCmResultDone;
  if (!m_gotNode) {
    const bool large = request.id == kCmdPartnerData || request.id == kCmdMemberData;
    return large ? kCmResultNoNode : kCmResultNoMemory;
  }
  if (!isCmResultOk(m_built))
    return m_built;
  return kCmResultRefused;
}

uint8_t CCharaCmCmdObj::buildCharaCommand(CCmCmdNode* node, const CmCmdRequest& request) {
  m_built = [&]() -> uint8_t {
    if (!NetMatching::isInSession())
      return kCmResultNoSession;
    if (node == nullptr || request.payload == nullptr)
      return kCmResultBadRequest;
    const auto* data = reinterpret_cast<const uint8_t*>(request.payload);
    switch (request.id) {
    case kCmdRaidSync: {
      const uint16_t length = recordLength(request.payload);
      if (length < 4 || kHeaderSize + length > kCmFluidPayloadMax)
        return kCmResultBadRequest;
      return buildMemberPacket(node, kCmdRaidSync, kHeaderSize + length, kCmResultNoMemory, {{kHeaderSize, data, length}});
    }
    case kCmdPartnerData:
      return buildMemberPacket(node, kCmdPartnerData, kPartnerProfileSize, kCmResultNoNode,
                               {{kHeaderSize, data, kProfileBSize}});
    case kCmdMemberData: {
      const auto* blocks = reinterpret_cast<const CharaProfileBlocks*>(data);
      return buildMemberPacket(node, kCmdMemberData, kMemberProfileSize, kCmResultNoNode,
                               {{kHeaderSize, blocks->a, kProfileASize}, {kMemberProfileBOffset, blocks->b, kProfileBSize}});
    }
    case kCmdCharaEvent: return buildCharaEventCommand(node, request);
    default: return kCmResultBadRequest;
    }
  }();
  return m_built;
}

uint8_t CCharaCmCmdObj::buildCharaEventCommand(CCmCmdNode* node, const CmCmdRequest& request) {
  const CmCmdPayload* record = request.payload;
  const uint16_t length = record->length;
  if (record->subKind == 0 || length < 4 || kChrHeadSize + length > kCmFluidPayloadMax)
    return kCmResultBadRequest;
  uint8_t* out = takePacket(node, kChrHeadSize + length);
  if (out == nullptr)
    return kCmResultNoMemory;
  CmCmdChrHead head{};
  writeCmCmdHeader(out, kCmdCharaEvent, charaEventFlags(request.mode), localSender());
  std::memcpy(&head, out, kHeaderSize);
  head.key = makeChrKey(targetCharaId).value;
  head.placement = targetPlacement;
  std::memcpy(out, &head, sizeof head);
  std::memcpy(out + kChrHeadSize, record, length);
  return kCmResultDone;
}

// ---- Profile blocks

void packCharaProfileBlockA(uint16_t charaId, uint8_t* block) {
  initCharaProfileBlockA(block);
  std::memcpy(block, &charaId, sizeof charaId);
}

void packCharaProfileBlockB(uint16_t charaId, uint8_t* block) {
  initCharaProfileBlockB(block);
  std::memcpy(block + 20, &charaId, sizeof charaId);
}

// ---- Send operations

uint8_t sendMemberCharacterData(uint16_t charaId, uint16_t partnerId) {
  alignas(4) CharaProfileBlocks blocks;
  packCharaProfileBlockA(charaId, blocks.a);
  packCharaProfileBlockB(partnerId, blocks.b);
  return sendProfiles(kCmdMemberData, &blocks, partnerId, blocks.a, blocks.b);
}

uint8_t sendPartnerData(uint16_t partnerId) {
  alignas(4) uint8_t block[kProfileBSize];
  packCharaProfileBlockB(partnerId, block);
  return sendProfiles(kCmdPartnerData, block, partnerId, nullptr, block);
}

bool sendRaidSyncValue(uint16_t value) {
  uint8_t data[2];
  std::memcpy(data, &value, sizeof value);
  return sendRaidSync(kRaidSyncValue, kCmModeFixedKept, data, sizeof data) == kCmResultDone;
}

bool sendRaidSyncByte(uint8_t value) {
  return sendRaidSync(kRaidSyncByte, kCmModeFixedKept, &value, 1) == kCmResultDone;
}

bool sendRaidSyncMemberBytes(const RaidSyncMemberByte* pairs, int32_t count) {
  if (pairs == nullptr || count <= 0)
    return false;
  const uint32_t mask = NetMatching::getSessionMemberMask();
  uint8_t bytes[4] = {};
  bool any = false;
  for (int32_t i = 0; i < count; ++i) {
    const RaidSyncMemberByte& pair = pairs[i];
    if (pair.member < 0 || pair.member > 3 || (mask >> pair.member & 1u) == 0 || pair.value == 0)
      continue;
    bytes[pair.member] = pair.value;
    any = true;
  }
  if (!any)
    return false;
  return sendRaidSync(kRaidSyncMemberBytes, kCmModeFixedOnce, bytes, sizeof bytes) == kCmResultDone;
}

uint8_t sendCharaEventToPeer(uint8_t* record, uint16_t effectId, uint16_t a, uint16_t b, uint32_t key,
                             uint32_t value) {
  alignas(4) uint8_t event[4 + kCharaEventDataSize] = {};
  event[0] = kCharaEventSubKind;
  std::memcpy(event + 2, &kCharaEventLength, sizeof kCharaEventLength);
  uint8_t* data = event + 4;
  const uint32_t wordB = b;
  std::memcpy(data, &value, sizeof value);
  std::memcpy(data + 4, &effectId, sizeof effectId);
  std::memcpy(data + 6, &a, sizeof a);
  std::memcpy(data + 8, &wordB, sizeof wordB);
  if (record != nullptr)
    std::memcpy(record, data, kCharaEventDataSize);
  if (!isChrKeyOfPresentPeer(key, 0))
    return kCharaEventHandled;
  CCharaCmCmdObj command;
  command.targetCharaId = key;
  CmCmdRequest request;
  request.id = kCmdCharaEvent;
  request.mode = kCmModeFluidOnce;
  request.payload = reinterpret_cast<const CmCmdPayload*>(event);
  return command.run(request) == kCmResultDone ? kCharaEventHandled : 0;
}

// ---- Arrangement

void resetArrangedOperatedChr() {
  const uint8_t mode = chrGameView().gameMainMode;
  if (NetMatching::isAuthority() || (mode != 2 && mode != 3))
    return;
  const uint16_t charaId = getReadPartyOperatedChrId();
  if (charaId != 0)
    requestChrArrangementReset(charaId);
}

} // namespace ChrCommu
