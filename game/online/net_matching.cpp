#include "game/online/net_matching.h"

#include <new>

#include "game/online/coop_host_copy.h"

namespace {
CCmShareData g_share;
CmShareReadBlock g_readBlock{};
bool g_readBlockPresent = true;
} // namespace

CCmShareData::CCmShareData() { clear(); }

void CCmShareData::storeMemberProfileA(int32_t member, const uint8_t* block) {
  if (member < 0 || member >= kMembers || block == nullptr)
    return;
  std::memcpy(m_memberBlocks[member], block, kProfileASize);
  std::memcpy(m_peers[member].bytes + CmPeerRecord::kOwnCharaId, block, kProfileASize);
  m_blockChanged[member] = true;
}

void CCmShareData::storeMemberProfileB(int32_t member, const uint8_t* block) {
  if (member < 0 || member >= kMembers || block == nullptr)
    return;
  std::memcpy(m_memberBlocks[member] + kProfileASize, block, kProfileBSize);
  std::memcpy(m_peers[member].bytes + CmPeerRecord::kPartnerCharaId, block + 20, sizeof(uint16_t));
  m_blockChanged[member] = true;
}

bool CCmShareData::takeMemberBlockChanged(int32_t member) {
  if (member < 0 || member >= kMembers)
    return false;
  const bool changed = m_blockChanged[member];
  m_blockChanged[member] = false;
  return changed;
}

void CCmShareData::storeIncomingMemberBlock(int32_t member, const uint8_t* block) {
  if (member < 0 || member >= kMembers || block == nullptr)
    return;
  std::memcpy(m_memberBlocks[member], block, kMemberBlockSize);
  m_incomingComplete[member] = true;
}

bool CCmShareData::isIncomingBlockComplete(int32_t member) const {
  return member >= 0 && member < kMembers && m_incomingComplete[member];
}

bool CCmShareData::copyIncomingBlockToPeer(int32_t member) {
  if (!isIncomingBlockComplete(member))
    return false;
  const uint8_t* block = m_memberBlocks[member];
  std::memcpy(m_peers[member].bytes + CmPeerRecord::kOwnCharaId, block, kProfileASize);
  std::memcpy(m_peers[member].bytes + CmPeerRecord::kPartnerCharaId, block + kProfileASize + 20, sizeof(uint16_t));
  m_peers[member].bytes[CmPeerRecord::kFlags] |= CmPeerRecord::kReceived;
  m_incomingComplete[member] = false;
  return true;
}

const uint8_t* CCmShareData::memberBlock(int32_t member) const {
  return member >= 0 && member < kMembers ? m_memberBlocks[member] : nullptr;
}

void CCmShareData::clearMemberRecord(int32_t member) {
  if (member < 0 || member >= kMembers)
    return;
  std::memset(m_peers[member].bytes, 0, sizeof m_peers[member].bytes);
  std::memset(m_memberBlocks[member], 0, sizeof m_memberBlocks[member]);
  m_blockChanged[member] = false;
  m_incomingComplete[member] = false;
}

void CCmShareData::clear() {
  std::memset(m_entries, 0, sizeof m_entries);
  std::memset(m_peers, 0, sizeof m_peers);
  std::memset(m_alternateMap, 0, sizeof m_alternateMap);
  std::memset(m_localName, 0, sizeof m_localName);
  std::memset(m_waitTimers, 0, sizeof m_waitTimers);
  std::memset(m_memberBlocks, 0, sizeof m_memberBlocks);
  std::memset(m_blockChanged, 0, sizeof m_blockChanged);
  std::memset(m_incomingComplete, 0, sizeof m_incomingComplete);
  std::memset(m_raidMembers, 0xFF, sizeof m_raidMembers);
  for (uint32_t& slot : m_slots)
    slot = kSlotEmpty;
  m_entryCount = kMembers;
}

CmMemberEntry* CCmShareData::memberEntry(int32_t index) {
  return &m_entries[index >= 0 && static_cast<uint32_t>(index) < m_entryCount ? index : 0];
}

const CmMemberEntry* CCmShareData::memberEntry(int32_t index) const {
  return &m_entries[index >= 0 && static_cast<uint32_t>(index) < m_entryCount ? index : 0];
}

CmPeerRecord* CCmShareData::peerRecord(int32_t index) {
  return index >= 0 && index < kMembers ? &m_peers[index] : nullptr;
}

const CmPeerRecord* CCmShareData::peerRecord(int32_t index) const {
  return index >= 0 && index < kMembers ? &m_peers[index] : nullptr;
}

uint32_t CCmShareData::getMembersOnMap(uint32_t value, bool lock) const {
  if (lock)
    NetMatching::lockSession();
  uint32_t mask = 0;
  for (int32_t i = 0; i < kMembers; ++i) {
    const CmMemberEntry* entry = memberEntry(i);
    if ((entry->isJoined() && entry->placement() == value) || m_alternateMap[i] == value)
      mask |= 1u << i;
  }
  if (lock)
    NetMatching::unlockSession();
  return mask;
}

void CCmShareData::setAlternateMapValue(int32_t index, uint64_t value) {
  if (index >= 0 && index < kMembers)
    m_alternateMap[index] = value;
}

void CCmShareData::setMemberSlot(int32_t slot, uint32_t id) {
  if (slot >= 0 && slot < kMembers)
    m_slots[slot] = id;
}

uint32_t CCmShareData::memberSlot(int32_t slot) const {
  return slot >= 0 && slot < kMembers ? m_slots[slot] : kSlotEmpty;
}

void CCmShareData::setLocalName(const char16_t* name) {
  std::memset(m_localName, 0, sizeof m_localName);
  for (uint32_t i = 0; name != nullptr && name[i] != 0 && i + 1 < CmPeerRecord::kTypedNameChars; ++i)
    m_localName[i] = name[i];
}

CCmShareData* GetCmShareData() { return coopSessionState().shareData ? &g_share : nullptr; }

bool cmOnlineSuspended() {
  const CCmShareData* data = GetCmShareData();
  return data != nullptr && (data->flags & CCmShareData::kOnlineSuspended) != 0;
}

bool isReadingHostCopy() {
  const CoopSessionState& state = coopSessionState();
  if (GetCmShareData() == nullptr || !state.coopFlag || state.hostCopy == nullptr)
    return false;
  const bool guest = state.inSession ? !state.isHost : state.cachedOwnIndex != state.cachedHostIndex;
  return guest;
}

CmShareReadBlock* getCmShareDataForRead() {
  if (isReadingHostCopy()) {
    // The host's party record starts with the read block's layout.
    static_assert(sizeof(CoopHostCopy::partyRecord) >= sizeof(CmShareReadBlock));
    return std::launder(reinterpret_cast<CmShareReadBlock*>(coopSessionState().hostCopy->partyRecord));
  }
  return g_readBlockPresent ? &g_readBlock : nullptr;
}

void setCmShareReadBlockPresent(bool present) { g_readBlockPresent = present; }
