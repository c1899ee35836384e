// The battle formulas: the damage of a hit, the chance that it lands, the
// chance of a critical hit and of a secondary effect, computed from an
// attacker view (BattleCalc::IAtkBase) and a defender view
// (BattleCalc::IDefBase) and the battle constant block BATTLE_CALC_DATA.
//
// The constant block is the whole of "battle_calc.dat" (sys table 29, 608
// bytes, little-endian), copied in when the game data loads and replaced by
// a back-end tuning payload of the same length. Two blocks are kept: a writer
// (the load, or applyTunedConstants on the game-main micro-thread or the
// tuning-data thread; writers are serialised by a lock) fills the block that
// is not live and publishes it with one release store of the live pointer.
// Every formula takes the live pointer once with an acquire load and reads
// that one block throughout, so a hit never sees half old, half new
// constants. Until a load publishes a block the constants are all zero.
//
// The formulas compute in float32 (never widened) and allocate nothing; they
// run on the hit path's and the damage job's threads without locks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The battle constant block. Party means the view named is on the local
// party's side, opponent that it is not (the view's isOpponentSide).
struct BATTLE_CALC_DATA {
  uint16_t defenceBase;              // 0: added into a view's calcDefence
  uint16_t levelMargin;              // 2: "near" when defender level < attacker level + margin
  float scaleGapNear;                // 4: damage-scale level-gap factor, near
  float scaleGapFar;                 // 8: the same, far
  float scaleGapBoundA;              // 12: bounds of the damage-scale level term
  float scaleGapBoundB;              // 16
  float scaleLow;                    // 20: damage-scale lower bound (raised to at least 0)
  float scaleHigh;                   // 24: damage-scale upper bound (lowered to at most 10)
  float scaleBonusArgument;          // 28: passed to reviseScaleBonus
  uint8_t unknown32[4];              // 32
  float varianceLowParty;            // 36: damage variance, lower end
  float varianceLowOpponent;         // 40
  float varianceHighParty;           // 44: damage variance, upper end
  float varianceHighOpponent;        // 48
  float teamGuardRateParty;          // 52: per-member team guard rate, by the defender's side
  float teamGuardRateOpponent;       // 56
  float takenBoundAParty;            // 60: bounds of the damage-taken rate, by the defender's side
  float takenBoundAOpponent;         // 64
  float takenBoundBParty;            // 68
  float takenBoundBOpponent;         // 72
  uint8_t unknown76[4];              // 76
  float finalDamageFactor;           // 80: multiplies every final damage
  float typeRate[3];                 // 84, 88, 92: damage types 1-3
  float evasionLevelRate;            // 96: calcEvasion
  float evasionOffset;               // 100
  float evasion2LevelRate;           // 104: calcEvasion2
  float evasion2Offset;              // 108
  float hitFactorAhead;              // 112: accuracy not below evasion
  float hitFactorBehindParty;        // 116: accuracy below evasion, by the attacker's side
  float hitFactorBehindOpponent;     // 120
  int16_t hitGapNear;                // 124: hit level-gap factor, near
  int16_t hitGapFar;                 // 126: far
  int16_t hitGapBoundA;              // 128: bounds of the hit level term
  int16_t hitGapBoundB;              // 130
  uint16_t hitBase;                  // 132: flat part of the hit chance
  uint8_t hitBoundAParty;            // 134: bounds of the hit chance, party attacker
  uint8_t hitBoundBParty;            // 135: also the cap a skill's hit cap is compared with
  float attributeTable1[3][3];       // 136: [type 1-3][kind 1-3], calcAttributeAttack
  float breakRateBoundA;             // 172: bounds of the break rate (either order)
  float breakRateBoundB;             // 176
  float breakFactorAhead;            // 180: break factor when attacker value - defender value >= 0
  float breakFactorBehindParty;      // 184: behind, party attacker
  float breakFactorBehindOpponent;   // 188: behind, opponent attacker
  int32_t breakChanceScale;          // 192: break chance = scale x rate
  float effectFactorAhead;           // 196: effect power not below resistance
  float effectFactorBehindParty;     // 200: below, by the attacker's side
  float effectFactorBehindOpponent;  // 204
  int16_t effectGapNear;             // 208: effect level-gap factor, near
  int16_t effectGapFar;              // 210: far
  int16_t effectGapBoundA;           // 212: bounds of the effect level term
  int16_t effectGapBoundB;           // 214
  uint8_t unknown216[2];             // 216
  uint8_t effectBoundA;              // 218: bounds of the effect chance
  uint8_t effectBoundB;              // 219
  uint8_t unknown220[2];             // 220
  uint16_t sideFactorDivisor;        // 222: a view's getSideDamageFactor
  uint8_t kind3EffectBoundA;         // 224: bounds of the effect chance of effect kind 3
  uint8_t kind3EffectBoundB;         // 225
  uint8_t unknown226[162];           // 226
  float kindReduction[4];            // 388, 392, 396, 400: reduction percent of hit kinds 1-4
  float flaggedDamageFactor;         // 404: final damage factor when the caller's flag is set
  float attributeTable2[5][3];       // 408: [type 4-8][kind 1-3], calcAttributeAttack
  uint8_t unknown468[84];            // 468
  float subAttackRate;               // 552: a view's getSubAttack
  float subDefenceRate;              // 556: a view's getSubDefence
  struct Tier {
    float threshold;
    float rate;
  } tiers[3];                        // 560, 568, 576: getSkillTierRate tiers 1-3
  float hitBoundAOpponent;           // 584: bounds of the hit chance, opponent attacker
  float hitBoundBOpponent;           // 588
  float attackStatFactorParty;       // 592: stat-0 factor of calcAttack
  float attackStatFactorOpponent;    // 596
  float defenceStatFactorParty;      // 600: stat-1 factor of calcDefence
  float defenceStatFactorOpponent;   // 604
};
static_assert(sizeof(BATTLE_CALC_DATA) == 608);
static_assert(offsetof(BATTLE_CALC_DATA, levelMargin) == 2 && offsetof(BATTLE_CALC_DATA, scaleGapNear) == 4 &&
              offsetof(BATTLE_CALC_DATA, scaleGapFar) == 8 && offsetof(BATTLE_CALC_DATA, scaleGapBoundA) == 12 &&
              offsetof(BATTLE_CALC_DATA, scaleGapBoundB) == 16 && offsetof(BATTLE_CALC_DATA, scaleLow) == 20 &&
              offsetof(BATTLE_CALC_DATA, scaleHigh) == 24 && offsetof(BATTLE_CALC_DATA, scaleBonusArgument) == 28);
static_assert(offsetof(BATTLE_CALC_DATA, varianceLowParty) == 36 &&
              offsetof(BATTLE_CALC_DATA, varianceLowOpponent) == 40 &&
              offsetof(BATTLE_CALC_DATA, varianceHighParty) == 44 &&
              offsetof(BATTLE_CALC_DATA, varianceHighOpponent) == 48 &&
              offsetof(BATTLE_CALC_DATA, teamGuardRateParty) == 52 &&
              offsetof(BATTLE_CALC_DATA, teamGuardRateOpponent) == 56 &&
              offsetof(BATTLE_CALC_DATA, takenBoundAParty) == 60 &&
              offsetof(BATTLE_CALC_DATA, takenBoundAOpponent) == 64 &&
              offsetof(BATTLE_CALC_DATA, takenBoundBParty) == 68 &&
              offsetof(BATTLE_CALC_DATA, takenBoundBOpponent) == 72);
static_assert(offsetof(BATTLE_CALC_DATA, finalDamageFactor) == 80 && offsetof(BATTLE_CALC_DATA, typeRate) == 84 &&
              offsetof(BATTLE_CALC_DATA, evasionLevelRate) == 96 && offsetof(BATTLE_CALC_DATA, evasionOffset) == 100 &&
              offsetof(BATTLE_CALC_DATA, evasion2LevelRate) == 104 &&
              offsetof(BATTLE_CALC_DATA, evasion2Offset) == 108 && offsetof(BATTLE_CALC_DATA, hitFactorAhead) == 112 &&
              offsetof(BATTLE_CALC_DATA, hitFactorBehindParty) == 116 &&
              offsetof(BATTLE_CALC_DATA, hitFactorBehindOpponent) == 120);
static_assert(offsetof(BATTLE_CALC_DATA, hitGapNear) == 124 && offsetof(BATTLE_CALC_DATA, hitGapFar) == 126 &&
              offsetof(BATTLE_CALC_DATA, hitGapBoundA) == 128 && offsetof(BATTLE_CALC_DATA, hitGapBoundB) == 130 &&
              offsetof(BATTLE_CALC_DATA, hitBase) == 132 && offsetof(BATTLE_CALC_DATA, hitBoundAParty) == 134 &&
              offsetof(BATTLE_CALC_DATA, hitBoundBParty) == 135 &&
              offsetof(BATTLE_CALC_DATA, attributeTable1) == 136);
static_assert(offsetof(BATTLE_CALC_DATA, breakRateBoundA) == 172 && offsetof(BATTLE_CALC_DATA, breakRateBoundB) == 176 &&
              offsetof(BATTLE_CALC_DATA, breakFactorAhead) == 180 &&
              offsetof(BATTLE_CALC_DATA, breakFactorBehindParty) == 184 &&
              offsetof(BATTLE_CALC_DATA, breakFactorBehindOpponent) == 188 &&
              offsetof(BATTLE_CALC_DATA, breakChanceScale) == 192);
static_assert(offsetof(BATTLE_CALC_DATA, effectFactorAhead) == 196 &&
              offsetof(BATTLE_CALC_DATA, effectFactorBehindParty) == 200 &&
              offsetof(BATTLE_CALC_DATA, effectFactorBehindOpponent) == 204 &&
              offsetof(BATTLE_CALC_DATA, effectGapNear) == 208 && offsetof(BATTLE_CALC_DATA, effectGapFar) == 210 &&
              offsetof(BATTLE_CALC_DATA, effectGapBoundA) == 212 &&
              offsetof(BATTLE_CALC_DATA, effectGapBoundB) == 214 && offsetof(BATTLE_CALC_DATA, effectBoundA) == 218 &&
              offsetof(BATTLE_CALC_DATA, effectBoundB) == 219 &&
              offsetof(BATTLE_CALC_DATA, sideFactorDivisor) == 222 &&
              offsetof(BATTLE_CALC_DATA, kind3EffectBoundA) == 224 &&
              offsetof(BATTLE_CALC_DATA, kind3EffectBoundB) == 225);
static_assert(offsetof(BATTLE_CALC_DATA, kindReduction) == 388 &&
              offsetof(BATTLE_CALC_DATA, flaggedDamageFactor) == 404 &&
              offsetof(BATTLE_CALC_DATA, attributeTable2) == 408 && offsetof(BATTLE_CALC_DATA, subAttackRate) == 552 &&
              offsetof(BATTLE_CALC_DATA, subDefenceRate) == 556 && offsetof(BATTLE_CALC_DATA, tiers) == 560 &&
              offsetof(BATTLE_CALC_DATA, hitBoundAOpponent) == 584 &&
              offsetof(BATTLE_CALC_DATA, hitBoundBOpponent) == 588 &&
              offsetof(BATTLE_CALC_DATA, attackStatFactorParty) == 592 &&
              offsetof(BATTLE_CALC_DATA, attackStatFactorOpponent) == 596 &&
              offsetof(BATTLE_CALC_DATA, defenceStatFactorParty) == 600 &&
              offsetof(BATTLE_CALC_DATA, defenceStatFactorOpponent) == 604);

namespace BattleCalc {

class IAtkBase;
class IDefBase;

constexpr int32_t kBattleCalcTable = 29;    // "battle_calc.dat" in the sys tables
constexpr int32_t kBattleCalcSize = 608;

// ---- The constant block

// The live block (acquire load); all zeros until a block is published.
// Never null. A caller that reads several constants for one result reads
// them all through one pointer taken once.
const BATTLE_CALC_DATA* liveConstants();
// Copies size bytes (at most 608; the rest of the block is zero) into the
// block that is not live and publishes it. False (nothing published) for
// null bytes or a size of 0 or less.
bool publishConstants(const uint8_t* bytes, int32_t size);
// Publishes sys table 29 as the live block when the sys tables are ready (a
// short table is copied as far as it goes, the rest zero). False when the
// tables are not ready or the table is absent (the live block is kept).
bool loadBattleCalcData();

// The back end's tuning state as the battle constants see it: bit 3 of the
// state byte says a battle-constant payload is pending; the take-in (called
// under the lock) brings the pending set in and leaves its bytes in
// payload/payloadLength. Tests and the online services install one.
struct TuningSource {
  static constexpr uint8_t kBattlePayloadPending = 1u << 3;
  std::atomic<uint8_t> state{0};
  void (*takeIn)(TuningSource& source) = nullptr;
  const uint8_t* payload = nullptr;
  int32_t payloadLength = 0;
};
// Installs the tuning source (null: none, the default); returns the previous one.
TuningSource* setTuningSource(TuningSource* source);

// When a payload is pending: takes it in under the tuning lock and clears
// bit 3; otherwise stops when onlyWhenPending is set. Then, when a payload
// exists and its length equals the loaded "battle_calc.dat" table's, copies
// it over the stored table and publishes the table as the live block. A
// payload of any other length changes nothing.
void applyTunedConstants(bool onlyWhenPending);

// ---- The formulas (all float32; floor keeps magnitudes of 2^23 and above)

// stat0 (revised) - defender stat1 (revised) + weapon attack of the hand,
// through reviseDamage, floored. hand: 0 main, 1 off-hand, -1 both.
float calcPlainDamageBase(IAtkBase& attacker, IDefBase& defender, int32_t hand);
// The damage base of a skill that is not a break skill: the plain base plus
// the skill's stat share, scaled by its percent changes; the plain base
// without a skill record.
float calcSkillDamageBase(IAtkBase& attacker, IDefBase& defender, int32_t hand);
// The same for a break skill: from the revised break power, the equipment
// damage rate as the rate; 0 without a skill record.
float calcBreakSkillDamageBase(IAtkBase& attacker, IDefBase& defender, int32_t hand);
// The attack term of the damage scale, in [0, 99999] (floored without a skill).
float calcAdjustedAttack(IAtkBase& attacker, IDefBase& defender, IDefBase* other, float value);
// The defender's revised defence in [1, 99999], floored.
float getClampedDefence(IDefBase& defender);
// The attack-to-defence multiplier, in [max(low, 0), min(high, 10)].
float calcDamageScale(IAtkBase& attacker, IDefBase& defender, bool bonus, IDefBase* other, float value);
// The damage before the defender's reductions: base x scale x variance (one
// draw from the attacker's random source; break skills neither scale nor
// draw), in [0, 100000000], floored.
float calcDamageBase(IAtkBase& attacker, IDefBase& defender, bool bonus, IDefBase* other, float value, int32_t hand);
// The factor of damage the defender takes, between its side's two bounds.
float calcDamageTakenRate(IAtkBase& attacker, IDefBase& defender);
// The final damage of a hit, floored; 0 for damage type 0 and at most
// 999999 against the party side (100000000 against an opponent). a, b, d,
// f, g, l and m are the caller's factors; flag selects the flagged damage
// factor; bonus is the damage scale's bonus flag; kind the hit kind (1-4,
// else no reduction) and h a percent added to its reduction; type the damage
// type (1-3; 0 none; others 1); (other, value) go to the damage scale.
float calcFinalDamage(IAtkBase& attacker, IDefBase& defender, float a, float b, bool flag, float d, uint8_t bonus,
                      int32_t kind, float f, int32_t type, float g, float h, float l, float m, IDefBase* other,
                      float value, int32_t hand);
// The chance in percent that a hit lands, floored, between the attacker
// side's two hit bounds (the upper one lowered to the skill's hit cap).
float calcHitChance(IAtkBase& attacker, IDefBase& defender);
// The chance in percent of a critical hit: 0 (also when the critical revision
// percent is below -100) to 85.
float calcCriticalChance(IAtkBase& attacker, IDefBase& defender);
// The chance in percent that an effect of kind takes hold (base: the
// effect's own chance); between the effect bounds, for kind 3 also scaled by
// the defender's side factor and bounded again. Not floored.
float calcEffectChance(IAtkBase& attacker, IDefBase& defender, int32_t kind, float base);

} // namespace BattleCalc
