// Resolving chara ids, packed keys and role ids to characters.
#include <new>

#include "game/character/chr_conditions.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_list.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_party.h"
#include "game/character/chr_team.h"
#include "game/online/coop_host_copy.h"
#include "game/quest/guide_manager.h"

namespace {

constexpr uint32_t kPredicateFirst = 55000, kPredicateLast = 59999;
constexpr uint32_t kRoleFirst = 50000, kRoleLast = 54999;
constexpr uint32_t kAnyOwner = 0xFFFFFFFFu;

// The chara id of the party slot the readable party record names as
// operated (slot 0 without a record; 0 for slots past 6).
uint16_t operatedPartyChrId() {
  const CHR_PARTY_DATA* party = getReadPartyData();
  const int32_t slot = party != nullptr ? party->operatedSlot : 0;
  return slot < CHR_PARTY_DATA::kSlotCount ? getPartyMemberId(slot) : 0;
}

uint32_t localMemberIndex() { return static_cast<uint32_t>(NetMatching::getLocalIndex()); }

} // namespace

// The co-op pre-step: a reference driven from another peer names its
// member's character for 50000; a reference with the id itself answers.
// A chara id whose records are kept per member (19998, or a parameter record
// with byte 21 set; never 36799 or 43600) is looked up as this member's copy.
CChrBase* resolveCoopRole(uint32_t id, uint32_t* ownerByte, CChrBase* reference) {
  if (id == 50000)
    return reference != nullptr && reference->isRemote() ? findChrOfMember(CChrKey{reference->getKey()}.owner())
                                                         : nullptr;
  if (id >= 50000)
    return nullptr;
  if (reference != nullptr && reference->getCharaId() == id)
    return reference;
  bool perMember = id == 19998;
  if (!perMember) {
    const CChrDataSet* data = worldChrDataSet();
    const CHR_PARAM_SETTING* param = data != nullptr ? data->findParamSetting(static_cast<uint16_t>(id)) : nullptr;
    perMember = param != nullptr && param->byteAt(21) != 0;
  }
  if (perMember && id != 36799 && id != 43600 && ownerByte != nullptr)
    *ownerByte = static_cast<uint32_t>(NetMatching::getLocalIndex());
  return nullptr;
}

uint16_t resolveRoleToChrId(uint32_t roleId, int32_t argument) {
  (void)argument;
  switch (roleId) {
  case 50037:
    return operatedPartyChrId();
  case 50038:
  case 50039:
  case 50040:
    return getPartyMemberId(static_cast<int32_t>(roleId - 50038));
  case 52000: {
    uint16_t last = 0;
    for (uint32_t key : chrFindContext().questKeys)
      if (key >= 0x10000u)
        last = static_cast<uint16_t>(key >> 16);
    return last;
  }
  default:
    return 0;
  }
}

bool CChrManagerCm::isIndexed(const CChrBase* chr) const {
  if (chr == nullptr)
    return false;
  for (int32_t i = 0; i < m_indexCount; ++i)
    if (m_index[i] == chr)
      return true;
  return false;
}

CChrBase* CChrManagerCm::getIndexedPlayerChr() const {
  CChrBase* p = getPlayerChr();
  return isIndexed(p) ? p : nullptr;
}

CChrBase* CChrManagerCm::resolveIndexedChrId(uint32_t id, uint32_t ownerByte, CChrBase* reference) const {
  CChrBase* chr = resolveChrId(id, ownerByte, reference, true);
  return isIndexed(chr) ? chr : nullptr;
}

CChrBase* CChrManagerCm::resolveIndexedChrKey(uint32_t key, CChrBase* reference) const {
  const CChrKey k{key};
  return resolveIndexedChrId(k.charaId(), k.owner(), reference);
}

CChrBase* CChrManagerCm::resolveChrId(uint32_t id, uint32_t ownerByte, CChrBase* reference, bool fromIndex) const {
  if (id >= kPredicateFirst && id <= kPredicateLast)
    return nullptr;
  if (NetMatching::isMatchingThreadRunning() && ownerByte > 254 && id != 0)
    if (CChrBase* chr = resolveCoopRole(id, &ownerByte, reference); chr != nullptr)
      return chr;
  const auto byId = [&](uint32_t charaId, uint8_t owner) {
    return fromIndex ? findIndexedChrParts(charaId, owner, false) : findChrByIdParts(charaId, owner, false);
  };
  const auto byKey = [&](uint32_t key) { return fromIndex ? findIndexedChr(key) : findChrById(key); };
  if (id < kRoleFirst || id > kPredicateLast)
    return byId(id, ownerByte > 254 ? 0xFF : static_cast<uint8_t>(ownerByte));

  CChrBase* const* range = fromIndex ? m_index : m_chrs.data();
  const int32_t rangeCount = fromIndex ? m_indexCount : count();
  const CChrBase* player = getPlayerChr();
  // The nearest character of ref's key-flag run meeting every condition.
  const auto nearest = [&](const CChrBase* ref, const int32_t* conds, int32_t condCount,
                           const CChrBase* const* extras, int32_t mode) -> CChrBase* {
    const bool flag = ref != nullptr && ref->isKeyFlagSet();
    const auto run = equalRangeChrsByFlag(range, rangeCount, flag);
    CChrBase** buffer = new (std::nothrow) CChrBase*[kMaxChrs + 1];
    if (buffer == nullptr)
      return nullptr;
    int32_t kept = 0;
    filterChrList(static_cast<uint32_t>(run.second - run.first), mode, ref, buffer, kMaxChrs + 1, conds, condCount,
                  extras, &kept, range + run.first, -1, false, nullptr);
    CChrBase* first = kept > 0 ? buffer[0] : nullptr;
    delete[] buffer;
    return first;
  };
  const auto teamLeaderSlot = [](const CChrBase* ref) -> CChrBase* {
    const CTeamBase* team = ref != nullptr ? ref->getTeam() : nullptr;
    return team != nullptr ? team->getLeader() : nullptr;
  };
  const bool refIndexed = isIndexed(reference);

  switch (id) {
  case 50000:
  case 50050:
    return fromIndex ? getIndexedPlayerChr() : getPlayerChr();
  case 50001: {
    static constexpr int32_t conds[] = {55984, 59013};
    return nearest(player, conds, 2, nullptr, 0);
  }
  case 50002: {
    static constexpr int32_t conds[] = {56005, 55986};
    return nearest(player, conds, 2, nullptr, 0);
  }
  case 50010:
    return reference;
  case 50011:
    return reference != nullptr ? reference->getTargetChr() : nullptr;
  case 50012:
  case 54003:
    return player != nullptr && player->controller != nullptr ? player->controller->getCurrentTarget() : nullptr;
  case 50014:
    return reference != nullptr ? reference->getTeamLeaderChr() : nullptr;
  case 50022: {
    if (reference == nullptr)
      return nullptr;
    CChrBase* locked = reference->lockOnHandle.get();
    return locked != nullptr ? locked : reference->getTargetChr();
  }
  case 50025:
    return byKey(chrFindContext().eventFocusKey);
  case 50037:
    return byId(operatedPartyChrId(), 0xFF);
  case 50038:
  case 50039:
  case 50040:
    return byId(getPartyMemberId(static_cast<int32_t>(id - 50038)), 0xFF);
  case 50042:
  case 50043:
  case 50044:
  case 50045: {
    const CTeamBase* team = reference != nullptr ? reference->getTeam() : nullptr;
    if (team == nullptr)
      return nullptr;
    CChrBase* members[CTeamBase::kMaxMembers];
    const int32_t n = team->collectMembers(members, CTeamBase::kMaxMembers, reference);
    const int32_t want = static_cast<int32_t>(id - 50042);
    return want < n ? members[want] : nullptr;
  }
  case 50060:
  case 50061:
  case 50062:
  case 50063:
    return findChrOfMember(id - 50060);
  case 50064:
  case 50065:
  case 50066:
  case 50067:
    if (id - 50064 != localMemberIndex())
      return getPartnerChrOfMember(id - 50064);
    return byId(operatedPartyChrId(), 0xFF);
  case 50100:
    return teamLeaderSlot(reference);
  case 50500:
    if (reference == nullptr)
      return nullptr;
    if (reference->isRemote())
      return reference->getLeaderChr2();
    return byId(swapMainAndOperatedChrId(reference->getCharaId()), 0xFF);
  case 50800:
  case 50801:
    if (const Quest::CGuideManagerJob* guides = Quest::CGuideManagerJob::instance())
      for (const Quest::CGuideManagerJob::Slot& slot : guides->slots)
        if (guides->isValidIndex(slot.index))
          return findChrByIdParts(id == 50800 ? guides->targetChrId(slot.index) : guides->secondChrId(slot.index),
                                  0xFF, false);
    return nullptr;
  case 50950:
    return refIndexed ? reference : nullptr;
  case 50955:
    return refIndexed ? teamLeaderSlot(reference) : nullptr;
  case 50957: {
    if (!refIndexed)
      return nullptr;
    static constexpr int32_t conds[] = {55807, 55986};
    const CChrBase* extras[] = {reference, nullptr};
    return nearest(reference, conds, 2, extras, 1);
  }
  case 50958: {
    if (!refIndexed)
      return nullptr;
    static constexpr int32_t conds[] = {55053, 55986};
    return nearest(reference, conds, 2, nullptr, 1);
  }
  case 51998:
    return player != nullptr ? player->getTargetChr() : nullptr;
  case 52000:
    for (uint32_t key : chrFindContext().questKeys)
      if (key >= 0x10000u)
        return byKey(key);
    return nullptr;
  case 54001: {
    const CChrBase* target = reference != nullptr ? reference->getTargetChr() : nullptr;
    if (target == nullptr)
      return nullptr;
    const auto* owner = static_cast<const CChrBase*>(target->getOwnerChr());
    static constexpr int32_t conds[] = {59008, 55100};
    const CChrBase* extras[] = {owner != nullptr ? owner : target, nullptr};
    return nearest(reference, conds, 2, extras, 1);
  }
  case 54002:
    return reference != nullptr && reference->controller != nullptr ? reference->controller->getCurrentTarget()
                                                                    : nullptr;
  case 54004:
    return findChrOfMember(ownerByte);
  case 54005:
    if (ownerByte != localMemberIndex())
      return getPartnerChrOfMember(ownerByte);
    return byId(operatedPartyChrId(), 0xFF);
  case 54006:
    for (int32_t i = 0; i < rangeCount; ++i)
      if (range[i]->controller != nullptr && range[i]->controller->getKind() == CChrControllerBase::kKindScript)
        return range[i];
    return nullptr;
  default:
    if (id >= 50300 && id <= 50349) {
      const int32_t at = static_cast<int32_t>(id - 50300);
      return at < rangeCount ? range[at] : nullptr;
    }
    // 50023 (no controller data object yet), 50954 (no linked display
    // record yet), the explicit nulls and every other role id.
    return nullptr;
  }
}
