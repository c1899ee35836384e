#include "game/character/chr_party.h"

#include <algorithm>
#include <new>

#include "game/character/chr_base.h"
#include "game/character/chr_bonds.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_limited_store.h"
#include "game/character/chr_records.h"
#include "game/event/script_globals.h"
#include "game/online/coop_host_copy.h"
#include "system/thread/locked_record.h"

namespace {

constexpr int32_t kListenerCapacity = 8;
PartyChangeListener g_listeners[kListenerCapacity] = {};
ConditionChangeNotice g_conditionNotice = nullptr;

// Characters whose condition state reads 11 while their script flag is
// clear. No character is listed; a flag of -1 ends the table.
struct SpecialEntry {
  uint16_t charaId;
  int32_t scriptFlag;
};
constexpr SpecialEntry kSpecialTable[] = {{0, -1}};

bool isGuest() { return NetMatching::isInSession() && !NetMatching::isHost(); }

// Whether chara id's shared bytes come from the host's entry.
bool usesHostEntry(uint16_t charaId) {
  return charaId >= 2 && charaId <= 99 && NetMatching::isCoopActive() && !NetMatching::isAuthority();
}

bool inSpecialTable(uint16_t charaId) {
  for (const SpecialEntry& e : kSpecialTable)
    if (e.scriptFlag >= 0 && e.charaId == charaId)
      return true;
  return false;
}


int32_t partySide() {
  const CHR_PARTY_DATA* party = getReadPartyData();
  return party != nullptr ? party->side : 0;
}

} // namespace

namespace {
LockedRecord<DefeatRewardGrant>& defeatRewardRecord() {
  static LockedRecord<DefeatRewardGrant> record;
  return record;
}
} // namespace

void grantDefeatReward(const CChrBase* defeated, const CChrBase* killer, const CChrBase* second) {
  DefeatRewardGrant grant;
  grant.defeatedKey = defeated != nullptr ? defeated->getKey() : 0;
  grant.killerKey = killer != nullptr ? killer->getKey() : 0;
  grant.secondKey = second != nullptr ? second->getKey() : 0;
  defeatRewardRecord().append(grant);
}

std::vector<DefeatRewardGrant> defeatRewardGrants() { return defeatRewardRecord().items(); }

void clearDefeatRewardGrants() { defeatRewardRecord().clear(); }

bool readScriptFlagShared(int32_t flag) {
  if (isGuest() && !NetMatching::isAuthority() && coopSessionState().hostCopy != nullptr)
    return hostScriptFlag(flag);
  return getScriptFlag(flag);
}

CHR_PARTY_DATA* getReadPartyData() {
  if (isGuest()) {
    uint8_t* host = hostPartyRecord();
    return host != nullptr ? std::launder(reinterpret_cast<CHR_PARTY_DATA*>(host)) : nullptr;
  }
  CHR_SECTION* section = chrSection();
  return section != nullptr ? &section->party : nullptr;
}

uint16_t getPartyOperatedChrId(const CHR_PARTY_DATA* party) {
  if (party == nullptr)
    return 0;
  if (party->mainSlot >= 0 && party->mainSlot == party->operatedSlot)
    return party->mainId;
  if (std::all_of(std::begin(party->members), std::end(party->members), [](uint16_t m) { return m == 0; }))
    return 0;
  if (party->operatedSlot >= CHR_PARTY_DATA::kSlotCount || party->members[party->operatedSlot] == 0)
    return party->mainId;
  return party->members[party->operatedSlot];
}

uint16_t getReadPartyOperatedChrId() { return getPartyOperatedChrId(getReadPartyData()); }

uint16_t getPartyMainSlotChrIdOf(const CHR_PARTY_DATA* party) {
  if (party == nullptr)
    return 0;
  if (party->mainSlot < 0)
    return party->mainId;
  return party->mainSlot < CHR_PARTY_DATA::kSlotCount ? party->members[party->mainSlot] : 0;
}

uint16_t getPartyMainSlotChrId() { return getPartyMainSlotChrIdOf(getReadPartyData()); }

uint16_t swapMainAndOperatedChrId(uint16_t charaId) {
  const CHR_PARTY_DATA* party = getReadPartyData();
  const uint16_t main = getPartyMainSlotChrIdOf(party);
  const uint16_t operated = getPartyOperatedChrId(party);
  if (charaId == main)
    return operated;
  if (charaId == operated)
    return main;
  return 0;
}

uint16_t getPartyMemberId(int32_t n) {
  const CHR_PARTY_DATA* party = getReadPartyData();
  return party != nullptr && n >= 0 && n < CHR_PARTY_DATA::kSlotCount ? party->members[n] : 0;
}

int32_t countPartyMembers() {
  const CHR_PARTY_DATA* party = getReadPartyData();
  if (party == nullptr)
    return 0;
  return static_cast<int32_t>(
      std::count_if(std::begin(party->members), std::end(party->members), [](uint16_t m) { return m != 0; }));
}

int32_t getPartyMainSlot() {
  const CHR_PARTY_DATA* party = getReadPartyData();
  return party != nullptr ? party->mainSlot : -1;
}

int32_t getPartyMemberIds(uint16_t* out, int32_t capacity) {
  const CHR_PARTY_DATA* party = getReadPartyData();
  if (party == nullptr || out == nullptr || capacity < 1)
    return 0;
  int32_t n = 0;
  out[n++] = party->mainId;
  const int32_t last = std::min(capacity - 2, CHR_PARTY_DATA::kSlotCount - 1);
  for (int32_t slot = 0; slot <= last; ++slot)
    if (party->members[slot] != 0)
      out[n++] = party->members[slot];
  return n;
}

int32_t getPartyOrder(uint16_t* out, int32_t capacity) {
  if (out == nullptr)
    return 0;
  const CHR_PARTY_DATA* party = getReadPartyData();
  const int32_t count = std::clamp(capacity, 0, CHR_PARTY_DATA::kSlotCount);
  for (int32_t n = 0; n < count; ++n) {
    if (party == nullptr)
      out[n] = 0;
    else
      out[n] = n == party->mainSlot ? party->mainId : party->members[n];
  }
  return count;
}

int32_t getPartySlotOfChr(uint16_t charaId) {
  const CHR_PARTY_DATA* party = getReadPartyData();
  if (party == nullptr || charaId == 0)
    return -1;
  if (party->mainSlot >= 0 && charaId == party->mainId)
    return party->mainSlot;
  for (int32_t slot = 0; slot < CHR_PARTY_DATA::kSlotCount; ++slot)
    if (party->members[slot] == charaId)
      return slot;
  return -1;
}

bool isPartyMember(uint16_t charaId) {
  const CHR_PARTY_DATA* party = getReadPartyData();
  if (party == nullptr)
    return false;
  if (party->mainSlot >= 0 && party->mainSlot < CHR_PARTY_DATA::kSlotCount &&
      charaId == party->members[party->mainSlot])
    return false;
  return getPartySlotOfChr(charaId) >= 0;
}

bool setPartyMember(uint16_t charaId, int32_t n) {
  CHR_PARTY_DATA* party = getReadPartyData();
  if (party == nullptr || n < 0 || n >= CHR_PARTY_DATA::kSlotCount)
    return false;
  if (charaId != 0) {
    const bool held = std::find(std::begin(party->members), std::end(party->members), charaId) !=
                      std::end(party->members);
    if (held || charaId == party->mainId)
      return false;
  } else {
    if (n == party->mainSlot)
      party->mainSlot = -1;
    if (n == party->operatedSlot) {
      party->operatedSlot = 0;
      bool moved = false;
      for (int32_t i = 0; i < CHR_PARTY_DATA::kSlotCount && !moved; ++i) {
        if (i != n && i != party->mainSlot && party->members[i] != 0) {
          party->operatedSlot = static_cast<uint8_t>(i);
          moved = true;
        }
      }
      if (!moved && party->mainSlot >= 0 && party->mainSlot < CHR_PARTY_DATA::kSlotCount &&
          party->members[party->mainSlot] != 0)
        party->operatedSlot = static_cast<uint8_t>(party->mainSlot);
    }
  }
  const uint16_t old = party->members[n];
  party->members[n] = std::min<uint16_t>(charaId, 59999);
  for (PartyChangeListener listener : g_listeners)
    if (listener != nullptr)
      listener(old, charaId, n);
  return true;
}

bool addPartyMember(uint16_t charaId) {
  const CHR_PARTY_DATA* party = getReadPartyData();
  if (party == nullptr)
    return false;
  for (int32_t slot = 0; slot < CHR_PARTY_DATA::kSlotCount; ++slot)
    if (party->members[slot] == 0)
      return setPartyMember(charaId, slot);
  return false;
}

bool removePartyMember(uint16_t charaId) {
  const int32_t slot = getPartySlotOfChr(charaId);
  return slot >= 0 && setPartyMember(0, slot);
}

void clearParty() {
  CHR_PARTY_DATA* party = getReadPartyData();
  if (party == nullptr)
    return;
  std::fill(std::begin(party->members), std::end(party->members), uint16_t{0});
  party->mainSlot = -1;
  party->operatedSlot = 0;
}

bool CHR_PARTY_DATA::setMainSlot(int32_t n) {
  if (n >= kSlotCount || (n >= 0 && members[n] == 0))
    return false;
  if (n == operatedSlot && mainSlot >= 0 && mainSlot < kSlotCount && members[mainSlot] != 0)
    operatedSlot = static_cast<uint8_t>(mainSlot);
  if (n < 0 && (operatedSlot >= kSlotCount || members[operatedSlot] == 0)) {
    for (int32_t i = 0; i < kSlotCount; ++i) {
      if (members[i] != 0) {
        operatedSlot = static_cast<uint8_t>(i);
        break;
      }
    }
  }
  assignLimitedS8Range(&mainSlot, n, 7, -1, 7, -1);
  return true;
}

bool CHR_PARTY_DATA::restoreMainSlot(bool flag) {
  if (flag) {
    if (mainSlot < 0 || mainSlot == operatedSlot)
      return false;
    if (mainSlot < kSlotCount && members[mainSlot] != 0)
      operatedSlot = static_cast<uint8_t>(mainSlot);
    return true;
  }
  if (mainId == getPartyMainSlotChrIdOf(this) || mainId == getPartyOperatedChrId(this))
    return false;
  setMainSlot(-1);
  return true;
}

bool movePartyMainSlotToChr(uint16_t charaId) {
  CHR_PARTY_DATA* party = getReadPartyData();
  const int32_t slot = getPartySlotOfChr(charaId);
  if (party == nullptr || slot < 0)
    return false;
  return party->setMainSlot(charaId == party->mainId ? -1 : slot);
}

bool addPartyChangeListener(PartyChangeListener listener) {
  for (PartyChangeListener& slot : g_listeners) {
    if (slot == listener)
      return true;
  }
  for (PartyChangeListener& slot : g_listeners) {
    if (slot == nullptr) {
      slot = listener;
      return true;
    }
  }
  return false;
}

void removePartyChangeListener(PartyChangeListener listener) {
  for (PartyChangeListener& slot : g_listeners)
    if (slot == listener)
      slot = nullptr;
}

// ---- Sides, states and flags ------------------------------------------------------

uint8_t* getChrConditionStateByte(uint16_t charaId) {
  if (usesHostEntry(charaId)) {
    uint8_t* entry = hostChrEntry(charaId);
    return entry != nullptr ? entry + 2 : nullptr;
  }
  CHR_PROGRESS_DATA* r = getChrProgressData(charaId);
  return r != nullptr ? &r->conditionState : nullptr;
}

uint8_t* getChrSideByte(uint16_t charaId, bool skipDummy) {
  if (usesHostEntry(charaId)) {
    uint8_t* entry = hostChrEntry(charaId);
    return entry != nullptr ? entry + 3 : nullptr;
  }
  CHR_PROGRESS_DATA* r = getChrProgressData(charaId, skipDummy);
  return r != nullptr ? &r->side : nullptr;
}

uint8_t* getChrProgressFlags(uint16_t charaId) {
  if (usesHostEntry(charaId)) {
    uint8_t* entry = hostChrEntry(charaId);
    return entry != nullptr ? entry + 4 : nullptr;
  }
  CHR_PROGRESS_DATA* r = getChrProgressData(charaId);
  // The low byte of the little-endian flags word.
  return r != nullptr ? reinterpret_cast<uint8_t*>(&r->flags) : nullptr;
}

int32_t getChrSide(uint16_t charaId, const CHR_PROGRESS_DATA* record, bool skipDummy) {
  const CHR_PARTY_DATA* party = getReadPartyData();
  if (charaId != 0 && party != nullptr && charaId == party->mainId)
    return party->side;
  const CHR_PROGRESS_DATA* r = record != nullptr ? record : getChrProgressData(charaId, skipDummy);
  if (r == nullptr)
    return 0;
  if (!isChrSectionRecord(r))
    return r->side;
  const uint8_t* b = getChrSideByte(charaId, skipDummy);
  return b != nullptr ? *b : 0;
}

void setChrSide(uint16_t charaId, int32_t side) {
  CHR_PARTY_DATA* party = getReadPartyData();
  if (charaId != 0 && party != nullptr && charaId == party->mainId)
    party->side = static_cast<uint8_t>(side <= 0 ? 1 : side > 110 ? 110 : side);
  if (uint8_t* b = getChrSideByte(charaId, false))
    assignLimitedU8Range(b, side, 110, 0, 110, 0);
}

int32_t getChrConditionState(uint16_t charaId) {
  const uint8_t* b = getChrConditionStateByte(charaId);
  if (b == nullptr)
    return 0;
  if (inSpecialTable(charaId) && !isChrSpecialListFlagSet(charaId))
    return 11;
  return *b;
}

void setChrConditionState(uint16_t charaId, int32_t state) {
  uint8_t* b = getChrConditionStateByte(charaId);
  if (b == nullptr)
    return;
  const uint8_t value = static_cast<uint8_t>(state);
  *b = value >= 128 ? 127 : value;
  if (g_conditionNotice != nullptr)
    g_conditionNotice(charaId);
}

void setConditionChangeNotice(ConditionChangeNotice notice) { g_conditionNotice = notice; }

bool isChrAltNameFlagged(uint16_t charaId) {
  const uint8_t* flags = getChrProgressFlags(charaId);
  return flags != nullptr && (*flags & kChrFlagAltName) != 0;
}

bool isChrSpecialListFlagSet(uint16_t charaId) {
  for (const SpecialEntry& e : kSpecialTable)
    if (e.scriptFlag >= 0 && e.scriptFlag < 2304 && e.charaId == charaId && readScriptFlagShared(e.scriptFlag))
      return true;
  return false;
}

// ---- Availability ----------------------------------------------------------------

bool isChrAvailable(uint16_t charaId) {
  const CHR_PROGRESS_DATA* r = getChrProgressData(charaId);
  if (calcChrFriendRank(charaId, r) < 1 || r == nullptr)
    return false;
  uint8_t flags = static_cast<uint8_t>(r->flags);
  if (isChrSectionRecord(r)) {
    const uint8_t* shared = getChrProgressFlags(charaId);
    flags = shared != nullptr ? *shared : 0;
  }
  if ((flags & kChrFlagUnavailable) != 0 || getChrConditionState(charaId) != 0)
    return false;
  if (getChrSide(r->charaId, r) != partySide())
    return false;
  const CHR_PARAM_SETTING* param = findChrParamSetting(charaId);
  return param == nullptr || !param->neverAvailable();
}

bool isChrRecordRecruitable(const CHR_PROGRESS_DATA* record) {
  if (record == nullptr)
    return false;
  const uint16_t id = record->charaId;
  if (calcChrFriendRank(id, record) < 1 || getChrSide(id, record) != partySide())
    return false;
  const CHR_PARAM_SETTING* param = findChrParamSetting(id);
  if (param != nullptr && param->neverAvailable())
    return false;
  // Another player's character joins only while the story allows it.
  const CHR_PERSONAL_EX_DATA* ex = getChrPersonalExDataEx(id);
  if (ex == nullptr || ex->userId() == 0)
    return true;
  return (isGuest() ? hostScriptWorkByte(33) : getScriptWorkByte(33)) != 0;
}

bool isChrRecruitable(uint16_t charaId) { return isChrRecordRecruitable(getChrProgressData(charaId)); }
