// The final damage of a plain attack (no skill) written straight over two
// plain structs: the reference twin of BattleCalc::calcFinalDamage for the
// benchmark, and the other side of its differential test. The structs hold
// the characters' unrevised values and revision sets; the reference applies
// the same revisions the views apply, without views or virtual calls, for
// characters without conditions, equipment or a team (whose conditional
// revisions pick no entry).
#pragma once

#include <cstdint>
#include <cmath>

#include "game/battle/battle_calc.h"
#include "game/battle/battle_param.h"
#include "game/battle/battle_util.h"
#include "game/battle/skill_data.h"
#include "game/character/chr_param.h"

// A character as plain data: its stats as bound, its revision set (the
// view's copy) and the constant-dependent terms the plain attack reads.
struct PlainAttacker {
  int32_t level = 0;
  float stat0 = 0.0f;          // unrevised, with its equipment bonus
  float weaponAttack = 0.0f;
  float progressAttack = 0.0f; // unrevised
  bool ignoresDefence = false;
  bool opponent = false;
  int32_t abilityValue = 0;
  const CChrParamReviseSet* revise = nullptr;
  uint32_t* counter = nullptr;
};

struct PlainDefender {
  int32_t level = 0;
  float stat1 = 0.0f; // unrevised, with its equipment bonus
  bool opponent = false;
  const CChrParamReviseSet* revise = nullptr;
};

// What the views answer unrevised for a plain attack with hand; revise is
// the set the views copied.
inline void snapshotPlainHit(const BattleCalc::IAtkBase& atk, const BattleCalc::IDefBase& def, int32_t hand,
                             const CChrParamReviseSet* atkRevise, const CChrParamReviseSet* defRevise,
                             uint32_t* counter, PlainAttacker* a, PlainDefender* d) {
  a->level = atk.getLevel();
  a->stat0 = atk.getStat0(false);
  a->weaponAttack = atk.getWeaponAttack(hand);
  // calcAttack unrevised less its stat term: the progress and equipment terms.
  a->progressAttack = atk.calcAttack(false, false, false, 0.0f, 0.0f) -
                      a->stat0 * (atk.isOpponentSide() != 0 ? BattleCalc::liveConstants()->attackStatFactorOpponent
                                                            : BattleCalc::liveConstants()->attackStatFactorParty);
  a->ignoresDefence = atk.ignoresDefence();
  a->opponent = atk.isOpponentSide() != 0;
  a->abilityValue = atk.getAbilityValue(def.getSettingByte730(), def.getSettingFlag(), false);
  a->revise = atkRevise;
  a->counter = counter;
  d->level = def.getLevel();
  d->stat1 = def.getStat1(false);
  d->opponent = def.isOpponentSide() != 0;
  d->revise = defRevise;
}

// x revised by one id of a plain revision set (no buff entry).
inline float plainRevise(const CChrParamReviseSet& set, int32_t id, float x) {
  return applyRevision(x, calcParamRevision(set, &id, 1, nullptr));
}

// The final damage with unit caller factors and damage type 1, for
// characters without conditions, equipment or team; one draw from
// *a.counter. Every revised value is revised here, as often as the views do.
inline float referenceFinalDamage(const BATTLE_CALC_DATA& c, const PlainAttacker& a, const PlainDefender& d) {
  const auto clampTo = [](float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; };
  // Plain damage base.
  const float base =
      floorToFloat(plainRevise(*a.revise, 0, a.stat0) - plainRevise(*d.revise, 1, d.stat1) + a.weaponAttack);
  // Damage scale.
  const float attackSum = plainRevise(*a.revise, 0, a.stat0) * (a.opponent ? c.attackStatFactorOpponent
                                                                           : c.attackStatFactorParty) +
                          plainRevise(*a.revise, 11, a.progressAttack);
  const float attack = floorToFloat(clampTo(attackSum, 0.0f, 99999.0f));
  const float defence = plainRevise(*d.revise, 1, d.stat1) *
                            (d.opponent ? c.defenceStatFactorOpponent : c.defenceStatFactorParty) +
                        static_cast<float>(c.defenceBase);
  const float divisor = a.ignoresDefence ? 1.0f : floorToFloat(clampTo(defence, 1.0f, 99999.0f));
  const float gap = d.level < a.level + static_cast<int32_t>(c.levelMargin) ? c.scaleGapNear : c.scaleGapFar;
  const float t = clampBetween(static_cast<float>(a.level - d.level) * gap, c.scaleGapBoundA, c.scaleGapBoundB);
  const float scale = clampBetween(attack / divisor + t, c.scaleLow > 0.0f ? c.scaleLow : 0.0f,
                                   c.scaleHigh < 10.0f ? c.scaleHigh : 10.0f);
  // Variance: one draw.
  const float low = a.opponent ? c.varianceLowOpponent : c.varianceLowParty;
  const float high = a.opponent ? c.varianceHighOpponent : c.varianceHighParty;
  const int32_t lo = static_cast<int32_t>(low * 100.0f);
  const int32_t hi = static_cast<int32_t>(high * 100.0f);
  const uint32_t u = BattleCalc::hashRandomCounter((*a.counter)++);
  const int32_t draw =
      static_cast<int32_t>(std::trunc(std::trunc(u * (1.0 / 4294967296.0) * (static_cast<double>(hi) - lo + 1.0)) + lo));
  const float variance = static_cast<float>(draw) / 100.0f;
  float damage = base * scale * variance;
  damage = floorToFloat(damage > 0.0f ? (damage < 100000000.0f ? damage : 100000000.0f) : 0.0f);
  // Taken rate: no resistance, no team guard, the ability value.
  const float rate = (100.0f - (0.0f + 0.0f - static_cast<float>(a.abilityValue))) * 0.01f;
  const float taken = d.opponent ? clampBetween(rate, c.takenBoundAOpponent, c.takenBoundBOpponent)
                                 : clampBetween(rate, c.takenBoundAParty, c.takenBoundBParty);
  float total = c.typeRate[0] * c.finalDamageFactor * taken;
  total = (total > 0.0f ? total : 0.0f) * damage * 1.0f * 1.0f;
  const float cap = d.opponent ? 100000000.0f : 999999.0f;
  return floorToFloat(total > 0.0f ? (total < cap ? total : cap) : 0.0f);
}
