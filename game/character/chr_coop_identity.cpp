#include "game/character/chr_coop_identity.h"

#include <atomic>
#include <cstring>

#include "game/character/chr_base.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/status/chr_statuses.h"
#include "game/data/message_table.h"
#include "game/online/cm_cmd_manager.h"
#include "game/online/coop_host_copy.h"
#include "system/text/utf_text.h"

namespace {

constexpr uint16_t kUnnamedId = 19998;
constexpr uint32_t kRoleIdFirst = 50000;
constexpr uint32_t kConditionIdLast = 59999;
constexpr uint32_t kMapInfoFlag42 = 77;
constexpr uint8_t kGameModeField = 3;

std::atomic<bool> g_agreementLatch{false};

// Holds the session lock for a scope.
struct SessionLock {
  SessionLock() { NetMatching::lockSession(); }
  ~SessionLock() { NetMatching::unlockSession(); }
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;
};

// The tests of isChrKeyOfPresentPeer up to the peer record; the record when they pass.
const CmPeerRecord* presentPeerRecord(CChrKey key, uint32_t mask) {
  const uint16_t id = key.charaId();
  if ((id >= kRoleIdFirst && id <= kConditionIdLast) || id == kUnnamedId)
    return nullptr;
  const CChrDataSet* data = worldChrDataSet();
  const CHR_PARAM_SETTING* param = data != nullptr ? data->findParamSetting(id) : nullptr;
  if (param == nullptr || !param->hasRecords())
    return nullptr;
  const CCmShareData* share = GetCmShareData();
  const int32_t owner = key.owner();
  if (share == nullptr || owner > 3 || coopSessionState().cachedOwnIndex < 0)
    return nullptr;
  if (mask == 0)
    mask = NetMatching::getOtherMemberMask();
  if ((mask >> owner & 1u) == 0)
    return nullptr;
  const CmPeerRecord* peer = share->peerRecord(owner);
  return peer->isReceived() ? peer : nullptr;
}

// The local character of a member's published key, or null.
CChrBase* liveMemberChr(int32_t index, uint16_t charaId, uint32_t placement) {
  if (charaId == 0)
    return nullptr;
  return resolveChrKey(CChrKey::make(static_cast<uint8_t>(index), CChrKey::kMemberRecordFlag, charaId).value,
                       placement);
}

// A summary half from a live character.
void fillFromChr(CmMemberSummaryHalf* half, const CChrBase& chr) {
  const CHR_PARAM& p = chr.param.param;
  half->value = p.level;
  half->hp = p.hp;
  half->maxHp = p.hpMax;
  half->words[0] = static_cast<uint16_t>(p.hp2);
  half->words[1] = static_cast<uint16_t>(p.hp2Max);
}

// HP, maximum HP and the two words of a cached half that names a character.
void fillFromCache(CmMemberSummaryHalf* half, const CmMemberSummaryHalf& cached) {
  if (CChrKey{cached.key}.charaId() == 0)
    return;
  half->hp = cached.hp;
  half->maxHp = cached.maxHp;
  half->words[0] = cached.words[0];
  half->words[1] = cached.words[1];
}

// The published values of one half of a member entry.
struct PublishedHalf {
  bool usable;
  uint32_t value;
  uint32_t hp;
  uint32_t maxHp;
  bool hasWords; // the two words at 52 and 54
};

// One summary half for chara id of member index: from the live character,
// else the entry's published values when usable, else the cached half.
void fillSummaryHalf(CmMemberSummaryHalf* half, int32_t index, uint16_t charaId, const CmMemberEntry& entry,
                     const PublishedHalf& published, const CmMemberSummaryHalf* cached) {
  half->key = CChrKey::make(static_cast<uint8_t>(index), CChrKey::kMemberRecordFlag, charaId).value;
  if (const CChrBase* live = liveMemberChr(index, charaId, entry.placement())) {
    fillFromChr(half, *live);
  } else if (published.usable) {
    half->value = entry.read<uint32_t>(published.value);
    half->hp = entry.read<int64_t>(published.hp);
    half->maxHp = entry.read<int64_t>(published.maxHp);
    if (published.hasWords) {
      half->words[0] = entry.read<uint16_t>(CmMemberEntry::kWord52);
      half->words[1] = entry.read<uint16_t>(CmMemberEntry::kWord54);
    }
  } else if (cached != nullptr) {
    fillFromCache(half, *cached);
  }
}

// Member condition bit of another present member's entry, read under the session lock.
bool entryBit(int32_t index, uint32_t bit) {
  if (!isMemberRecordValid(index))
    return false;
  SessionLock lock;
  return GetCmShareData()->memberEntry(index)->conditionBit(bit);
}

bool allMembersHave(uint32_t bit) {
  if (!chrGameView().worldExists || chrGameView().chrManager == nullptr)
    return false;
  const CCmShareData* share = GetCmShareData();
  if (share == nullptr)
    return false;
  SessionLock lock;
  if (!share->memberEntry(NetMatching::getLocalIndex())->conditionBit(bit))
    return false;
  const uint32_t others = NetMatching::getOtherMemberMask();
  for (int32_t i = 0; i < 4; ++i) {
    if ((others >> i & 1u) == 0)
      continue;
    const CmMemberEntry* entry = share->memberEntry(i);
    if (!isMemberRecordValid(i) || !entry->isJoined() || share->peerRecord(i)->ownCharaId() == 0 ||
        !entry->conditionBit(bit))
      return false;
  }
  return true;
}

} // namespace

// ---- Placement ids

uint32_t makeMapPlacementId(uint32_t mapId) {
  if ((mapId & 0xC0000000u) != 0)
    return mapId;
  return (mapId & 0x0FFFFFFFu) | kPlacementMapBit;
}

uint32_t getCurrentMapPlacementId() { return makeMapPlacementId(chrGameView().currentMapId); }

uint32_t CChrBase::getSpawnRecordId() const { return getOwnerChainRoot()->spawnRecordId; }

uint32_t CChrBase::getPlacementId() const {
  const uint32_t id = getSpawnRecordId();
  return id != 0 ? id : getCurrentMapPlacementId();
}

// ---- Keys

CChrBase* findMemberChrByKey(uint32_t key) {
  const CChrKey k{key};
  const int32_t local = NetMatching::getLocalIndex();
  for (int32_t member = 0; member < 4; ++member) {
    CChrBase* chr = findChrOfMember(static_cast<uint32_t>(member));
    if (chr == nullptr && member == local && chrGameView().chrManager != nullptr)
      chr = chrGameView().chrManager->getPlayerChr();
    if (chr != nullptr && isChrKeyEqual(k, chr->getKey()))
      return chr;
  }
  return nullptr;
}

CChrBase* resolveChrKey(uint32_t key, uint32_t placement) {
  if (CChrBase* member = findMemberChrByKey(key))
    return member;
  const CChrKey k{key};
  const CChrGameView& view = chrGameView();
  if (isArrangementPlacement(placement) && view.findArrangementSlot != nullptr) {
    const ChrArrangement::CChrArrangementSingle* slot = view.findArrangementSlot(placement, key);
    CChrBase* placed = slot != nullptr ? slot->getCharacter() : nullptr;
    if (placed != nullptr) {
      if (placed->getCharaId() == k.charaId())
        return placed;
      if (placed->carriedChrs.carriesEntry()) {
        CChrBase* found = nullptr;
        for (const ChrHandle& owned : placed->carriedChrs.chrs) {
          CChrBase* chr = owned.get();
          if (chr != nullptr && chr->getCharaId() == k.charaId())
            found = chr;
        }
        if (found != nullptr)
          return found;
      }
    }
  }
  // A placement on another map is not applied here.
  if (placement != kPlacementNone && getCurrentMapPlacementId() != placement)
    return nullptr;
  return view.chrManager != nullptr ? view.chrManager->resolveChrId(k.charaId(), k.owner()) : nullptr;
}

bool isChrKeyOfPresentPeer(uint32_t key, uint32_t mask) {
  const CChrKey k{key};
  const CmPeerRecord* peer = presentPeerRecord(k, mask);
  return peer != nullptr && peer->ownCharaId() == k.charaId();
}

bool isChrKeyInPeerParty(uint32_t key, uint32_t mask) {
  const CChrKey k{key};
  const CmPeerRecord* peer = presentPeerRecord(k, mask);
  if (peer == nullptr)
    return false;
  // The eighth slot first, then the first seven.
  if (peer->partyId(7) == k.charaId())
    return true;
  for (int32_t slot = 0; slot < 7; ++slot)
    if (peer->partyId(slot) == k.charaId())
      return true;
  return false;
}

const NetMatching::MemberInfo* getPeerInfoOfChrKey(uint32_t key) {
  const int32_t owner = CChrKey{key}.owner();
  uint32_t mask = NetMatching::getOtherMemberMask();
  if (owner < 4 && owner != NetMatching::getLocalIndex())
    mask |= 1u << owner;
  if (!isChrKeyOfPresentPeer(key, mask))
    return nullptr;
  return NetMatching::getMemberInfo(owner);
}

uint32_t getLocalChrKey() {
  const CmShareReadBlock* block = getCmShareDataForRead();
  const uint16_t id = block != nullptr ? block->playerCharaId : 0;
  if (GetCmShareData() != nullptr && NetMatching::isCoopActive())
    return CChrKey::make(static_cast<uint8_t>(NetMatching::getLocalIndex()), 0, id).value;
  return makeChrKey(id).value;
}

int32_t getMemberDisplayName(int32_t index, char* out, int32_t capacity) {
  if (out == nullptr || capacity <= 0 || index < 0 || index > 3)
    return 0;
  const CCmShareData* share = GetCmShareData();
  if (share != nullptr && index == NetMatching::getLocalIndex())
    return utf16ToUtf8(out, share->localName(), capacity);
  const CmPeerRecord* peer = share != nullptr ? share->peerRecord(index) : nullptr;
  if (peer != nullptr && peer->isReceived() && !NetMatching::isOnlineAllowed()) {
    char16_t typed[CmPeerRecord::kTypedNameChars + 1] = {};
    std::memcpy(typed, peer->bytes + CmPeerRecord::kTypedName, CmPeerRecord::kTypedNameChars * sizeof(char16_t));
    return utf16ToUtf8(out, typed, capacity);
  }
  const CChrDataSet* data = worldChrDataSet();
  const CHR_PROFILE_SETTING* profile = data != nullptr ? data->findProfileSetting(1) : nullptr;
  const char* text = getMessageText(profile != nullptr ? profile->nameMessageId() : 0);
  if (text == nullptr)
    text = "";
  const int32_t length = static_cast<int32_t>(std::strlen(text));
  const int32_t n = length < capacity - 1 ? length : capacity - 1;
  std::memcpy(out, text, static_cast<size_t>(n));
  out[n] = 0;
  return n + 1;
}

// ---- Member conditions

bool isMemberCond42(int32_t index) {
  if (index == NetMatching::getLocalIndex()) {
    const CChrGameView& view = chrGameView();
    if (view.findMapInfo == nullptr)
      return false;
    const bool loading = view.gameMainMode != kGameModeField && view.loadingMapId != kMapIdNone;
    const uint8_t* info = view.findMapInfo(loading ? view.loadingMapId : view.currentMapId);
    return info != nullptr && info[kMapInfoFlag42] != 0;
  }
  return entryBit(index, 42);
}

uint32_t getMembersCond42() { return filterMembersBy(isMemberCond42); }

bool isAllMembersCond38() { return allMembersHave(38); }
bool isAllMembersCond34() { return allMembersHave(34); }

// ---- Member summaries and character entries

int32_t collectMemberChrEntries(CmMemberChrEntry* entries) {
  const CCmShareData* share = GetCmShareData();
  if (entries == nullptr || share == nullptr)
    return 0;
  SessionLock lock;
  int32_t count = 0;
  for (int32_t i = 0; i < 4 && count < 4; ++i) {
    if (!isMemberReady(i, false))
      continue;
    const CmMemberEntry* entry = share->memberEntry(i);
    const uint16_t id = entry->charaId();
    if (id == 0)
      continue;
    CmMemberChrEntry& out = entries[count++];
    out = CmMemberChrEntry{};
    out.word0 = entry->read<uint32_t>(0);
    out.words[0] = entry->read<uint16_t>(4);
    out.words[1] = entry->read<uint16_t>(6);
    out.placement = entry->placement();
    out.chr.key = CChrKey::make(static_cast<uint8_t>(i), CChrKey::kMemberRecordFlag, id);
    if (const CChrBase* chr = liveMemberChr(i, id, out.placement))
      out.chr.handle = chr->selfHandle;
    out.cond41 = entry->conditionBit(41) ? 1 : 0;
  }
  return count;
}

bool fillMemberSummary(CmMemberSummary* summary, int32_t index) {
  if (summary == nullptr)
    return false;
  *summary = CmMemberSummary{};
  const CCmShareData* share = GetCmShareData();
  if (share == nullptr || !isMemberReady(index, false))
    return false;
  const CmMemberEntry* entry = share->memberEntry(index);
  const uint16_t id = entry->charaId();
  if (id == 0)
    return false;
  const bool other = index != NetMatching::getLocalIndex();
  const CmMemberSummary* cache = other ? getMemberSummaryCache(NetMatching::toOtherIndex(index)) : nullptr;

  // Where each half's published values sit in the entry (no words for the partner).
  const PublishedHalf operated{entry->valuesUsable(), CmMemberEntry::kValue, CmMemberEntry::kHp,
                               CmMemberEntry::kMaxHp, true};
  const PublishedHalf partner{entry->partnerValuesUsable(), CmMemberEntry::kPartnerWord, CmMemberEntry::kPartnerHp,
                              CmMemberEntry::kPartnerMaxHp, false};
  fillSummaryHalf(&summary->chr, index, id, *entry, operated, cache != nullptr ? &cache->chr : nullptr);
  const uint16_t partnerId = entry->partnerCharaId();
  if (partnerId != 0)
    fillSummaryHalf(&summary->partner, index, partnerId, *entry, partner,
                    cache != nullptr ? &cache->partner : nullptr);
  return true;
}

int32_t collectMemberSummaries(CmMemberSummary* summaries, int32_t count) {
  if (summaries == nullptr || count <= 0)
    return 0;
  SessionLock lock;
  const uint32_t others = NetMatching::getOtherMemberMask();
  int32_t filled = 0;
  for (int32_t i = 0; i < 4 && filled < count; ++i)
    if ((others >> i & 1u) != 0 && fillMemberSummary(&summaries[filled], i))
      ++filled;
  return filled;
}

// ---- Agreement

bool isAgreedByAllMembers(CChrBase* chr, bool ask, bool latch) {
  if (g_agreementLatch.load(std::memory_order_acquire))
    return true;
  if (!ask || chr == nullptr)
    return false;
  const uint32_t others = NetMatching::getOtherMemberMaskOnline();
  if (others == 0) {
    if (chr->controller == nullptr || chr->controller->getKind() != CChrControllerBase::kKindPlayer)
      return false;
    if (latch)
      g_agreementLatch.store(true, std::memory_order_release);
    return true;
  }
  uint32_t unanswered = others;
  for (uint32_t member = 0; member < 4; ++member) {
    if (member == static_cast<uint32_t>(NetMatching::getLocalIndex()))
      continue;
    const CChrBase* other = findChrOfMember(member);
    if (other == nullptr || other->getCharaId() == 0)
      continue;
    const int32_t owner = other->getOwnerIndex();
    if (owner < 0 || owner > 3)
      break;
    if (other->isSyncPending(1u << owner) != 1)
      break;
    unanswered &= ~(1u << owner);
  }
  if (unanswered != 0)
    return false;
  if (chr->isPlayerChara()) {
    const CChrStatusMain* main = chr->getMainStatusObject();
    if (!chr->isMainState7() || (main != nullptr && (main->current.state == 9 || main->reserved.state == 9)))
      return false;
  }
  if (latch && NetMatching::isAuthority() && chr->isPlayerControlled())
    return sendGameCommand28();
  return true;
}

void resetAgreementLatch() { g_agreementLatch.store(false, std::memory_order_release); }
