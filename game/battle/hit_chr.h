// What the hit path reads of characters, in one place: hit slots, parent
// links, part counts and groups, body cylinders, the hittable part mask, the
// side relation and the candidate search of the character manager. Attack
// objects that are not characters answer as objects without parts.
//
// Read from the phase-5 jobs without locks: none of these fields is written
// during phase 5.
#pragma once

#include <cstdint>

#include "game/battle/atk_obj_base.h"
#include "game/character/chr_base.h"

struct ATTACK_HIT_DATA;
class CChrManagerCm;

inline CChrBase* asChr(CAtkObjBase* object) {
  return object != nullptr && object->isCharacter() ? static_cast<CChrBase*>(object) : nullptr;
}
inline const CChrBase* asChrConst(const CAtkObjBase* object) {
  return object != nullptr && object->isCharacter() ? static_cast<const CChrBase*>(object) : nullptr;
}
// The attacking character of an attack object: itself, a bullet's owner, or none.
inline CChrBase* attackingChr(CAtkObjBase* attacker) {
  if (attacker == nullptr)
    return nullptr;
  if (attacker->isCharacter())
    return static_cast<CChrBase*>(attacker);
  if (attacker->isBullet())
    return asChr(attacker->getOwnerChr());
  return nullptr;
}
inline CAtkObjBase* asAtk(CChrBase* chr) {
  return chr;
}
inline const CAtkObjBase* asAtk(const CChrBase* chr) {
  return chr;
}

// The character's hit slot (-1 for other objects).
inline int32_t hitSlotOf(const CChrBase* chr) {
  return chr != nullptr ? chr->hitSlot : -1;
}
// The parent a part character belongs to while its handle is live, else null.
inline CChrBase* hitLiveParent(const CAtkObjBase* object) {
  const CChrBase* chr = asChrConst(object);
  return chr != nullptr ? chr->parentHandle.get() : nullptr;
}
// The parent of a part character that has a linked parent, else null.
inline CChrBase* hitLinkedParent(const CChrBase* chr) {
  return hasLinkedParent(chr) ? chr->parentHandle.get() : nullptr;
}
inline bool hitLinkedPartFlag(const CChrBase* chr) {
  return chr->linkedPartFlag != 0;
}
// The part index of a part character (0 or more), -1 for others.
inline int32_t hitLinkIndex(const CAtkObjBase* object) {
  const CChrBase* chr = asChrConst(object);
  return chr != nullptr ? chr->partIndex : -1;
}
// Hit parts: the posture's records (at most 32), or the one body cylinder.
inline int32_t hitPartCount(const CChrBase* chr) {
  const uint32_t n = chr->posture.recordCount();
  return n == 0 ? 1 : (n < 32 ? static_cast<int32_t>(n) : 32);
}
// The group number of part k from the posture record (0 without a posture).
inline int32_t hitPartGroup(const CChrBase* chr, int32_t k) {
  if (k < 0 || static_cast<uint32_t>(k) >= chr->posture.recordCount())
    return 0;
  return chr->posture.records()[k].hitGroup() & 31;
}
// Where a hit from position a meets a part cylinder: height y clamped into
// the cylinder, half the radius from its axis toward a in XZ.
float4 contactOnCylinder(const CColCylinder& cylinder, const float4& a, float y);
// The cylinder of part k; a zero cylinder at the position when it has none.
void hitBodyCylinder(const CChrBase* chr, CColCylinder* out, int32_t k);
// 1 when the object's side is the local party's, else 2 (objects other than
// characters: 2).
inline int32_t hitSideRelation(const CAtkObjBase* object) {
  const CChrBase* chr = asChrConst(object);
  return chr != nullptr ? chr->getSideRelation(0) : 2;
}
// Chara-data rank 2-4 widens the reach filter.
inline bool hitRankWidensReach(const CAtkObjBase* object) {
  const CChrBase* chr = asChrConst(object);
  return chr != nullptr && chr->dataRank >= 2 && chr->dataRank <= 4;
}

// The parts of object a window may hit (bit n = part n): 0 when it cannot be
// hit at all (not a character, hits disabled, down for good) or when the
// window's hit set already holds its hit slot.
uint32_t getHittablePartMask(const CAtkObjBase* object, const ATTACK_HIT_DATA* window);
inline uint32_t hitHittableMask(const CAtkObjBase* object, const ATTACK_HIT_DATA* window) {
  return getHittablePartMask(object, window);
}

// The candidates of the manager's index range whose key flag bit 6 equals
// the attacker's, filtered by flag (target mode 1: bit 6 again), the
// condition ids and the side filter, into out (at most maximum).
int32_t hitFilterCandidates(const CChrManagerCm* manager, const CAtkObjBase* attacker, bool firstOnly,
                            CAtkObjBase** out, int32_t maximum, const int32_t* ids, int32_t idCount,
                            bool sideFilter);
// The nearest other member of the character's team within maxDistanceSq, or null.
const CAtkObjBase* hitNearestTeamMember(const CAtkObjBase* object, float maxDistanceSq);
