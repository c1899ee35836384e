#include "game/character/chr_base.h"

#include <atomic>

#include "game/battle/battle_param.h"
#include "game/character/chr_list.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_party.h"

int32_t classifyAngleDirection(float angle) {
  static const float kFrontLimit = 1.0471976f;  // 60 degrees
  static const float kSideLimit = 2.0071287f;   // 115 degrees
  const float a = angle < 0.0f ? -angle : angle;
  if (a <= kFrontLimit)
    return 0;
  if (a <= kSideLimit)
    return angle <= -0.0001f ? 2 : 1;
  return 3;
}

bool hasLinkedParent(const CChrBase* chr) {
  if (chr == nullptr)
    return false;
  const CChrBase* parent = chr->parentHandle.get();
  return parent != nullptr && parent->linkedPartFlag != 0;
}


bool CChrBase::getBodyCylinder(const CChrBase* chr, CColCylinder* out, int32_t part) {
  return ::getBodyCylinder(chr, out, part);
}

void CChrBase::resetHitData(ATTACK_HIT_DATA* window) {
  if (window != nullptr)
    resetLastHit = window->lastHit != 0;
  CAtkObjBase::resetHitData(window);
}

bool CChrBase::isRankedEnemy() const { return dataRank >= 1 && dataRank <= 4 && getSide() != kSideParty; }

bool CChrBase::isHighRankEnemy() const { return dataRank >= 2 && dataRank <= 4 && getSide() != kSideParty; }

CAtkObjBase* CChrBase::getOwnerChr() const { return ownerHandle.get(); }


int32_t CChrBase::getHeldItemId() const {
  switch (getMainState()) {
  case 1: case 4: case 5: case 8: case 11: return heldItemId & 0xffff;
  default: return 0;
  }
}



bool CChrBase::setCondition(int32_t id, bool on) { return buff.setBaseCondition(id, on); }


int32_t CChrBase::countActiveTeamMembers() const {
  const CTeamBase* team = getTeam();
  if (team == nullptr)
    return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < team->memberCount && i < CTeamBase::kMaxMembers; ++i)
    if (const CChrBase* m = team->memberAt(i); m != nullptr && m->getMainState() != 7)
      ++n;
  return n;
}

bool CChrBase::isTeamInCombat() const {
  if (inCombat)
    return true;
  const CTeamBase* team = getTeam();
  if (team == nullptr)
    return false;
  for (int32_t i = 0; i < team->memberCount && i < CTeamBase::kMaxMembers; ++i)
    if (const CChrBase* m = team->memberAt(i); m != nullptr && m->inCombat)
      return true;
  return false;
}


int32_t CChrBase::reviseSkillAttribute(int32_t skillByte, int32_t) const { return skillByte; }

int32_t CChrBase::getSideRelation(int32_t) const {
  if (controller != nullptr && controller->getKind() == CChrControllerBase::kKindPlayer)
    return 1;
  const int32_t s = getSide();
  if (const CHR_PARTY_DATA* party = getReadPartyData())
    return s == party->side ? 1 : 2;
  return s == 0 ? 1 : 2;
}

float CChrBase::getSkillActionCharge(uint32_t skillId) const {
  if (!skillAction.playing)
    return 0.0f;
  if (skillId != 0 && skillId != skillAction.skillId)
    return 0.0f;
  return skillAction.charge;
}

bool CChrBase::isLinkHeld() const { return linkHandle.get() != nullptr && buff.hasEntry(linkedBuffId); }

int32_t CChrBase::getEquipProficiency(int32_t slot) const {
  if (slot < 0 || slot >= kEquipSlots || equipSlots[slot] == nullptr)
    return 0;
  const ITEM_DATA& item = equipItems[slot];
  return item.owner == getCharaId() ? item.proficiency : 0;
}

uint32_t CChrBase::drawRandomCounter(uint32_t steps) {
  return std::atomic_ref<uint32_t>(random().counter).fetch_add(steps, std::memory_order_relaxed);
}

double CChrBase::drawChrRandomUnit() {
  return static_cast<double>(BattleCalc::hashRandomCounter(drawRandomCounter())) / 4294967296.0;
}

double CChrBase::drawChrRandomClosed() {
  return static_cast<double>(BattleCalc::hashRandomCounter(drawRandomCounter())) / 4294967295.0;
}

uint32_t CChrBase::randomCounter() const {
  return std::atomic_ref<uint32_t>(const_cast<CChrBase*>(this)->random().counter).load(std::memory_order_relaxed);
}
