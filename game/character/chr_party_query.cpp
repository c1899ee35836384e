#include "game/character/chr_party_query.h"

#include <cmath>

#include "game/battle/chr_key.h"
#include "game/character/chr_base.h"
#include "game/character/chr_create.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_party.h"
#include "game/character/chr_roster.h"
#include "game/character/chr_team.h"
#include "game/character/chr_vitals.h"
#include "game/character/status/chr_statuses.h"
#include "game/online/cm_member_records.h"
#include "game/online/net_matching.h"

namespace {

constexpr int32_t kLeavingState = 9;
constexpr int32_t kTeamScan = 64;

bool isDown(const CChrBase* chr) { return chr->isMainState7(); }

bool isMainStatusIn(const CChrBase* chr, uint8_t state) {
  const CChrStatusMain* s = chr->getMainStatusObject();
  return s != nullptr && (s->current.state == state || s->reserved.state == state);
}

uint32_t localKeyOf(uint16_t charaId) {
  return CChrKey::make(static_cast<uint8_t>(getLocalOwnerIndex()), 0, charaId).value;
}

} // namespace

CChrBase* CChrManagerCm::getOperatedMemberChr() const {
  const uint16_t id = getReadPartyOperatedChrId();
  if (id == 0)
    return nullptr;
  CChrBase* chr = findChrById(localKeyOf(id));
  if (chr == nullptr || isDown(chr) || isMainStatusIn(chr, kLeavingState))
    return nullptr;
  return chr;
}

CChrBase* CChrManagerCm::findOperatedChr() const {
  const uint16_t id = getReadPartyOperatedChrId();
  return id != 0 ? resolveChrId(id, 0xFF) : nullptr;
}

CChrBase* CChrManagerCm::selectNextOperatedMember(int32_t direction) const {
  const CHR_PARTY_DATA* party = getReadPartyData();
  if (singleCompanion != 0 || party == nullptr || countPartyMembers() < 2)
    return nullptr;
  uint16_t order[CHR_PARTY_DATA::kSlotCount] = {};
  getPartyOrder(order, CHR_PARTY_DATA::kSlotCount);
  int32_t at = party->operatedSlot;
  for (int32_t step = 0; step < CHR_PARTY_DATA::kSlotCount; ++step) {
    at = direction == 1 ? (at + 1) % CHR_PARTY_DATA::kSlotCount
                        : (at + CHR_PARTY_DATA::kSlotCount - 1) % CHR_PARTY_DATA::kSlotCount;
    if (order[at] == 0)
      continue;
    CChrBase* chr = findChrById(localKeyOf(order[at]));
    if (chr != nullptr && !isDown(chr))
      return chr;
  }
  return nullptr;
}

void CChrManagerCm::onPartySlotChanged(CChrBase* chr) {
  if (chr == nullptr)
    return;
  // The peers hear of the new partner before the change; a failed send does not stop it.
  if (NetMatching::isInSession())
    sendPartnerDataToPeers(CChrKey{chr->getKey()}.charaId());
  CHR_PARTY_DATA* party = getReadPartyData();
  if (party == nullptr)
    return;
  const int32_t slot = getPartySlotOfChr(CChrKey{chr->getKey()}.charaId());
  if (slot >= 0 && slot < CHR_PARTY_DATA::kSlotCount)
    party->operatedSlot = static_cast<uint8_t>(slot);
}

bool isPartyAllDown(const CChrManagerCm* manager) {
  if (manager == nullptr)
    return true;
  uint16_t ids[CHR_PARTY_DATA::kSlotCount + 1] = {};
  const int32_t n = getPartyMemberIds(ids, CHR_PARTY_DATA::kSlotCount + 1);
  for (int32_t i = 0; i < n; ++i)
    if (const CChrBase* chr = manager->findChrById(localKeyOf(ids[i])); chr != nullptr && !isDown(chr))
      return false;
  return true;
}

int32_t collectPartyMemberKeys(const CChrManagerCm* manager, uint32_t* keys, int32_t n, bool skipMain) {
  if (keys == nullptr || n < 1)
    return 0;
  uint16_t ids[16] = {};
  const int32_t count = getPartyMemberIds(ids, 16);
  const uint16_t mainId = getPartyMainSlotChrId();
  const uint16_t operatedId = getReadPartyOperatedChrId();
  const bool single = manager != nullptr && manager->singleCompanion != 0;
  int32_t written = 0;
  for (int32_t i = 0; i < count && written < n; ++i) {
    const uint16_t id = ids[i];
    bool take;
    if (id == mainId)
      take = !skipMain;
    else
      take = single ? id == operatedId : isPartyMember(id);
    if (take)
      keys[written++] = localKeyOf(id);
  }
  return written;
}

int32_t collectLocalPartyChrs(const CChrManagerCm* manager, CChrBase** out, int32_t capacity) {
  const CHR_PARTY_DATA* party = getReadPartyData();
  if (manager == nullptr || party == nullptr)
    return 0;
  uint16_t ids[CHR_PARTY_DATA::kSlotCount + 1] = {party->mainId};
  for (int32_t i = 0; i < CHR_PARTY_DATA::kSlotCount; ++i)
    ids[i + 1] = party->members[i];
  int32_t found = 0;
  int32_t written = 0;
  for (uint16_t id : ids) {
    if (id == 0)
      continue;
    CChrBase* chr = manager->findChrById(localKeyOf(id));
    if (chr == nullptr || !manager->isIndexed(chr))
      continue;
    ++found;
    if (out != nullptr && written < capacity)
      out[written++] = chr;
  }
  return found;
}

CChrBase* findLowestHpAlly(const CChrBase* chr) {
  if (chr == nullptr || chr->isRemote())
    return nullptr;
  const CTeamBase* team = chr->getTeam();
  if (team == nullptr)
    return nullptr;
  CChrBase* members[kTeamScan] = {};
  const int32_t n = team->collectMembers(members, kTeamScan, chr);
  CChrBase* best = nullptr;
  CChrBase* first = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    CChrBase* m = members[i];
    if (first == nullptr)
      first = m;
    const int64_t hp = m->param.param.hp;
    if (hp > 0 && (best == nullptr || hp < best->param.param.hp))
      best = m;
  }
  return best != nullptr ? best : first;
}

void refreshPlayerTeamBuffs(const CChrManagerCm* manager) {
  CChrBase* player = manager != nullptr ? manager->getPlayerChr() : nullptr;
  if (player == nullptr)
    return;
  constexpr uint32_t kCategory = 2;
  constexpr int32_t kOthers = 7;
  player->markBuffsDirty(kCategory, true);
  const CTeamBase* team = player->getTeam();
  if (team == nullptr)
    return;
  CChrBase* members[kOthers] = {};
  const int32_t n = team->collectMembers(members, kOthers, player);
  for (int32_t i = 0; i < n; ++i)
    members[i]->markBuffsDirty(kCategory, true);
}

void rebindChrDataRecords(const CChrManagerCm* manager) {
  if (manager == nullptr)
    return;
  for (CChrBase* chr : manager->chrs())
    bindChrData(chr, -1, -1, 0, 0);
}

void removeBuffsFromSource(const CChrManagerCm* manager, const CChrBase* chr) {
  if (manager == nullptr || chr == nullptr)
    return;
  for (CChrBase* other : manager->chrs())
    if (other != chr)
      other->buff.removeByGiver(chr->getKey());
}

void gatherTeamAtMember(const CChrManagerCm* manager, uint32_t key) {
  if (manager == nullptr || countPartyMembers() == 0)
    return;
  const CChrBase* player = manager->getPlayerChr();
  const CTeamBase* team = player != nullptr ? player->getTeam() : nullptr;
  if (team == nullptr)
    return;
  CChrBase* members[CTeamBase::kMaxMembers] = {};
  const int32_t n = team->collectMembers(members, CTeamBase::kMaxMembers, nullptr);
  const CChrBase* target = team->findMemberByKey(key);
  if (target == nullptr)
    return;
  float4 to = target->getPosition();
  if (std::isnan(to.x + to.y + to.z + to.w))
    to = float4{20000.0f, 0.0f, 0.0f, 0.0f};
  for (int32_t i = 0; i < n; ++i) {
    CChrBase* m = members[i];
    if (m == target)
      continue;
    m->requestWarp(to, true, 0);
    m->stopMove();
    m->setDirection(target->yaw);
    m->applyWarp();
  }
}

int32_t getActionGateKind(int32_t actionId) {
  switch (actionId) {
  case 168: return 1;
  case 169: return 5;
  default: return 0;
  }
}

bool isActionGateOpen(int32_t kind) {
  switch (kind) {
  case 1: return readSharedScriptGlobal(1) < 51 || readBlockScriptFlag(1054);
  case 5: return readSharedScriptGlobal(1) < 500 || readBlockScriptFlag(1053);
  default: return false;
  }
}
