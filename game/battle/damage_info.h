// The damage record: everything a defender needs to take one hit, built by
// damage application on the attacker's phase-5 job and copied once into the
// damage manager's queue. Nothing about hit points is decided here; the
// damage job computes the final damage from the record later.
#pragma once

#include <cstdint>

#include "game/battle/hit_data.h"
#include "game/battle/util_handle.h"

struct DAMAGE_INFO {
  // Bits of flags, by their source (the writers) and by what the defender
  // does with them (the same bit under two names where both are used).
  static constexpr uint8_t kFlagHeal = 1u << 0, kFlagCritical = 1u << 1, kFlagMissed = 1u << 2,
                           kFlagNoAttackerStats = 1u << 3, kFlagFixedDamage = 1u << 4, kFlagBreakablePart = 1u << 5,
                           kFlagOwnerLinked = kFlagBreakablePart, kFlagSkill = 1u << 6,
                           kFlagCollaboration = kFlagSkill, kFlagSilent = 1u << 7;
  // Bits of flags2: a secondary hit (always reacts, counts nothing), an
  // unavoidable hit (ignores the avoid window), a hit that only reacts, a
  // skill announced to the event scripts, a scripted hit.
  static constexpr uint8_t kFlag2Secondary = 1u << 0, kFlag2NotProbe = 1u << 1, kFlag2Unavoidable = kFlag2NotProbe,
                           kFlag2Skill400000 = 1u << 2, kFlag2NoDamage = kFlag2Skill400000,
                           kFlag2AimingStageTwo = 1u << 3, kFlag2Announce = kFlag2AimingStageTwo,
                           kFlag2Scripted = 1u << 4;
  // Bits of effectBits: bit 0 damaging; any other bit alone: an effect-only record.
  static constexpr uint8_t kEffectDamaging = 1u << 0;

  HIT_EFFECT_ENTRY effects[5];
  float direction[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint8_t directionKind = 0xff;
  int8_t directionTag = -1;
  HIT_REFERENCE references[3];
  HIT_VALUE values[3];
  uint32_t attackerKey = 0;
  uint32_t defenderKey = 0;  // upper 16 bits: the defender's chara id
  uint32_t bulletKey = 0x7fff;
  uint16_t skillId = 0;
  uint16_t effectiveSkillId = 0;
  float contactPoint[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float hitOrigin[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  double value = 0.0;  // heal amount (heal records) or fixed damage (fixed records)
  uint32_t reserved = 0;
  int16_t wordA = -1;
  int16_t wordB = -1;
  int16_t effectIds[8] = {};
  uint16_t effectValues[8] = {};
  uint16_t extra3 = 0;
  int16_t reaction[2] = {0, 0};  // attacked state and sub-value
  int16_t reactionWord4 = 0;
  uint8_t hitStopKind = 0;  // hit-stop preset 1-5 (0 none)
  uint8_t effectBits = 0;
  uint8_t statKind = 0;     // 0 or 1: which attacker equipment slots take part in trigger abilities
  uint8_t extra1 = 0;
  uint8_t extra2 = 0;
  uint8_t tag = 0;
  uint8_t targetMask = 0;
  uint8_t hitKind = 0;     // 1 or 3 from the skill, 8 for support records
  uint8_t breakLevel = 4;  // 1-3 from a break roll
  uint8_t linkedMask = 0;  // bit i: linked skill i applies
  uint8_t reactionWord3 = 1;
  uint8_t spare = 0;
  uint8_t flags = 0;
  uint8_t flags2 = 0;

  uint16_t defenderCharaId() const { return static_cast<uint16_t>(defenderKey >> 16); }
  // The hit's index within its attack (the tag byte) and its grade from the
  // hit-rate roll (the break level: 0-4, 4 when not rolled; 0 never lands).
  uint8_t hitIndex() const { return tag; }
  uint8_t hitGrade() const { return breakLevel; }
  // The sound ids the hit carries (word A normal, word B critical).
  int16_t soundId() const { return wordA; }
  int16_t criticalSoundId() const { return wordB; }
  bool isEffectOnly() const { return effectBits != 0 && (effectBits & kEffectDamaging) == 0; }
};
static_assert(sizeof(DAMAGE_INFO) == 392);

// The extras of a hit the defender works out beside the damage (the damage
// manager turns them into follow-up events): the owner's shared part, the
// ability heals and additions, and a repeated hit.
struct DAMAGE_EXTRAS {
  int64_t shared = 0;
  float attackerHeal = 0.0f;
  float defenderHeal = 0.0f;
  float fixed = 0.0f;
  float extra4 = 0.0f;
  float extra5 = 0.0f;
  float repeatAmount = 0.0f;
  int32_t repeatCount = 0;
};

// Resets a record to its defaults.
void initDamageInfo(DAMAGE_INFO* info);
// Sets (missed true) or clears the missed bit.
void setDamageMissed(DAMAGE_INFO* info, bool missed);

// The first pass of a probe window keeps its hit here instead of queuing it;
// the second pass either consumes it (same defender) or it is queued after.
struct HIT_PROBE {
  uint8_t found = 0;
  uint8_t consumed = 0;
  ChrHandle defender;
  DAMAGE_INFO damage;
};

// The feedback a record carries to the defender. The window's three
// references are the rumble entries (normal, critical, guarded): level in the
// low 32 bits of the word, the duration's float bits in the high 32 bits, id
// (-1 none) and kind (1 positional); its three values are the camera-shake
// entries: the duration's float bits, strength and id (-1 none). Word A and
// word B are the sound id and the critical sound id; the contact point is the
// hit position.
struct DAMAGE_RUMBLE {
  int32_t level = 0;
  float duration = 0.0f;
  int16_t id = -1;
  uint8_t kind = 0;
};
struct DAMAGE_SHAKE {
  float duration = 0.0f;
  int16_t strength = 0;
  int16_t id = -1;
};
// Entries 0-2; out of range: an entry with id -1.
DAMAGE_RUMBLE getDamageRumble(const DAMAGE_INFO& info, int32_t index);
void setDamageRumble(DAMAGE_INFO* info, int32_t index, const DAMAGE_RUMBLE& rumble);
DAMAGE_SHAKE getDamageShake(const DAMAGE_INFO& info, int32_t index);
void setDamageShake(DAMAGE_INFO* info, int32_t index, const DAMAGE_SHAKE& shake);
