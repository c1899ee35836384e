#include "game/battle/battle_calc.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "game/battle/battle_param.h"
#include "game/battle/battle_util.h"
#include "game/battle/skill_data.h"
#include "game/data/sys_tables.h"
#include "system/math/math_helpers.h"

namespace BattleCalc {

namespace {

// Two blocks: the live one and the one the next writer fills. A block is
// written again only by the publication after the one that retired it.
BATTLE_CALC_DATA g_blocks[2] = {};
std::atomic<const BATTLE_CALC_DATA*> g_live{&g_blocks[0]};
// Serialises writers (the load and both callers of applyTunedConstants) and
// the take-in of a tuning payload.
std::mutex g_writeLock;
std::atomic<TuningSource*> g_tuning{nullptr};

// Fills the block that is not live and publishes it. Called under g_writeLock.
void publishLocked(const uint8_t* bytes, int32_t size) {
  const BATTLE_CALC_DATA* live = g_live.load(std::memory_order_relaxed);
  BATTLE_CALC_DATA* next = live == &g_blocks[0] ? &g_blocks[1] : &g_blocks[0];
  const int32_t n = size < kBattleCalcSize ? size : kBattleCalcSize;
  auto* out = reinterpret_cast<uint8_t*>(next);
  std::memcpy(out, bytes, static_cast<std::size_t>(n));
  std::memset(out + n, 0, static_cast<std::size_t>(kBattleCalcSize - n));
  g_live.store(next, std::memory_order_release);
}

} // namespace

const BATTLE_CALC_DATA* liveConstants() { return g_live.load(std::memory_order_acquire); }

bool publishConstants(const uint8_t* bytes, int32_t size) {
  if (bytes == nullptr || size <= 0)
    return false;
  std::lock_guard<std::mutex> lock(g_writeLock);
  publishLocked(bytes, size);
  return true;
}

bool loadBattleCalcData() {
  const uint8_t* table = getSysTable(kBattleCalcTable);
  if (table == nullptr)
    return false;
  return publishConstants(table, sysTableSize[kBattleCalcTable]);
}

TuningSource* setTuningSource(TuningSource* source) {
  std::lock_guard<std::mutex> lock(g_writeLock);
  return g_tuning.exchange(source, std::memory_order_acq_rel);
}

void applyTunedConstants(bool onlyWhenPending) {
  std::lock_guard<std::mutex> lock(g_writeLock);
  TuningSource* source = g_tuning.load(std::memory_order_acquire);
  if (source != nullptr && (source->state.load(std::memory_order_acquire) & TuningSource::kBattlePayloadPending) != 0) {
    if (source->takeIn != nullptr)
      source->takeIn(*source);
    source->state.fetch_and(static_cast<uint8_t>(~TuningSource::kBattlePayloadPending), std::memory_order_acq_rel);
  } else if (onlyWhenPending) {
    return;
  }
  if (source == nullptr || source->payload == nullptr)
    return;
  // The constants are live once the sys tables are ready, so the stored
  // table is the one to match and to overwrite.
  const uint8_t* table = getSysTable(kBattleCalcTable);
  const int32_t tableSize = sysTableSize[kBattleCalcTable];
  if (table == nullptr || source->payloadLength != tableSize)
    return;
  // The loader owns the table's buffer and allows rewriting it in place
  // (reloadSysTable does the same); its size never changes.
  std::memcpy(const_cast<uint8_t*>(table), source->payload, static_cast<std::size_t>(tableSize));
  publishLocked(table, tableSize);
}

// ---- Formulas. Each public formula takes the live block once and hands it
// to the steps it calls, so one result never mixes two blocks.

namespace {

constexpr float kDamageCap = 100000000.0f;
constexpr float kPartyDamageCap = 999999.0f;

// float to int32 as the x86 truncating conversion gives it: the most
// negative value for NaN and anything out of range.
float clampTo(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }

// A skill's percent change p as a factor: (p + 100) / 100, 0 below -100.
float percentFactor(int16_t p) { return p < -100 ? 0.0f : (static_cast<float>(p) + 100.0f) / 100.0f; }

// Positive values up to cap, everything else 0.
float positiveUpTo(float x, float cap) { return x > 0.0f ? (x < cap ? x : cap) : 0.0f; }

// Whether the defender counts as near for the level-gap factors.
bool isNear(const BATTLE_CALC_DATA& c, int32_t attackerLevel, int32_t defenderLevel) {
  return defenderLevel < attackerLevel + static_cast<int32_t>(c.levelMargin);
}

float typeRateOf(const BATTLE_CALC_DATA& c, int32_t type) {
  if (type >= 1 && type <= 3)
    return c.typeRate[type - 1];
  return 1.0f;
}

float plainDamageBase(const IAtkBase& attacker, const IDefBase& defender, int32_t hand) {
  const float v = attacker.getStat0(true) - defender.getStat1(true) + attacker.getWeaponAttack(hand);
  return floorToFloat(attacker.reviseDamage(v));
}

// Steps 2-9 of the skill damage base over base, with rate as the skill rate.
float skillDamageFrom(const IAtkBase& attacker, const IDefBase& defender, const SKILL_DATA& skill, float base,
                      float rate) {
  const float stats[7] = {attacker.getStat0(true), attacker.getStat1(true), attacker.getStat2(true),
                          attacker.getStat3(true), attacker.getStat4(true), attacker.getStat5(true),
                          attacker.getStat6(true)};
  // Ratio bytes 248-254 belong to stats 0, 2, 3, 1, 4, 5, 6.
  constexpr int32_t kRatioOfStat[7] = {0, 3, 1, 2, 4, 5, 6};
  float fraction = 0.0f;
  const int32_t stage = defender.getStage(&fraction);
  const float m = attacker.getStageBonus(stage, fraction, 1) + 1.0f;
  float sum = 0.0f;
  for (int32_t k = 0; k < 7; ++k) {
    const float ratio = static_cast<float>(skill.u8(SkillField::kStatRatio + kRatioOfStat[k])) / 100.0f;
    sum = sum + ratio * stats[k] * m;
  }
  sum = (sum + static_cast<float>(skill.s16(SkillField::kSumAdd))) * attacker.getSkillTierRate();
  sum = floorToFloat(positiveUpTo(sum, 999999.0f));
  const float factor = percentFactor(skill.s16(SkillField::kSumPct));
  const float d = rate * (sum + base) * factor;
  return floorToFloat(positiveUpTo(d, kDamageCap));
}

float skillDamageBase(const IAtkBase& attacker, const IDefBase& defender, int32_t hand) {
  const float base = plainDamageBase(attacker, defender, hand);
  const SKILL_DATA* skill = attacker.getSkillData();
  if (skill == nullptr)
    return base;
  return skillDamageFrom(attacker, defender, *skill, base, attacker.getPhysicalSkillRate());
}

float breakSkillDamageBase(const IAtkBase& attacker, const IDefBase& defender, int32_t hand) {
  const SKILL_DATA* skill = attacker.getSkillData();
  if (skill == nullptr)
    return 0.0f;
  const float base = attacker.reviseBreakPower(attacker.getWeaponAttack2(hand));
  return skillDamageFrom(attacker, defender, *skill, base, attacker.getEquipDamageRate());
}

float clampedDefence(const IDefBase& defender) {
  return floorToFloat(clampTo(defender.calcDefence(true), 1.0f, 99999.0f));
}

float adjustedAttack(const IAtkBase& attacker, const IDefBase& defender, const IDefBase* other, float value) {
  const bool withSkill = attacker.hasSkill();
  const bool behind = defender.isHitFromBehind(attacker.getAttackPoint());
  const bool down = defender.isDown();
  const float otherDefence = other != nullptr ? clampedDefence(*other) : 0.0f;
  const float a = clampTo(attacker.calcAttack(!withSkill, behind, down, otherDefence, value), 0.0f, 99999.0f);
  const float g = floorToFloat(a);
  if (!withSkill)
    return g;
  const SKILL_DATA* skill = attacker.getSkillData();
  if (skill == nullptr)
    return g;
  const float add = static_cast<float>(skill->s16(SkillField::kAttackAdd));
  const float factor = percentFactor(skill->s16(SkillField::kAttackPct));
  const float t = attacker.reviseAttack((a + add) * factor, behind, down, otherDefence, value);
  return clampTo(t, 0.0f, 99999.0f);
}

float damageScale(const BATTLE_CALC_DATA& c, const IAtkBase& attacker, const IDefBase& defender, bool bonus,
                  const IDefBase* other, float value) {
  const float attack = adjustedAttack(attacker, defender, other, value);
  const float divisor = attacker.ignoresDefence() ? 1.0f : clampedDefence(defender);
  const int32_t attackerLevel = attacker.getLevel();
  const int32_t defenderLevel = defender.getLevel();
  const float gap = isNear(c, attackerLevel, defenderLevel) ? c.scaleGapNear : c.scaleGapFar;
  const float t = clampBetween(static_cast<float>(attackerLevel - defenderLevel) * gap, c.scaleGapBoundA,
                               c.scaleGapBoundB);
  float s = attack / divisor + t;
  if (bonus)
    s += attacker.reviseScaleBonus(c.scaleBonusArgument);
  const float low = c.scaleLow > 0.0f ? c.scaleLow : 0.0f;
  const float high = c.scaleHigh < 10.0f ? c.scaleHigh : 10.0f;
  return clampBetween(s, low, high);
}

float damageBase(const BATTLE_CALC_DATA& c, const IAtkBase& attacker, const IDefBase& defender, bool bonus,
                 const IDefBase* other, float value, int32_t hand) {
  const bool breakSkill = attacker.isBreakSkill();
  float e = 0.0f;
  if (!attacker.hasSkill()) {
    e = plainDamageBase(attacker, defender, hand);
  } else {
    e = breakSkill ? breakSkillDamageBase(attacker, defender, hand) : skillDamageBase(attacker, defender, hand);
    const SKILL_DATA* skill = attacker.getSkillData();
    if (attacker.isLastHit() != 0 && skill != nullptr) {
      e = (e + static_cast<float>(skill->s16(SkillField::kLastAdd))) * percentFactor(skill->s16(SkillField::kLastPct));
      e = positiveUpTo(e, kDamageCap);
    }
  }
  const float scale = breakSkill ? 1.0f : damageScale(c, attacker, defender, bonus, other, value);
  float variance = 1.0f;
  if (!breakSkill) {
    const bool opponent = attacker.isOpponentSide() != 0;
    const float low = opponent ? c.varianceLowOpponent : c.varianceLowParty;
    const float high = opponent ? c.varianceHighOpponent : c.varianceHighParty;
    variance = static_cast<float>(attacker.getRandomInt(truncToInt(low * 100.0f), truncToInt(high * 100.0f))) / 100.0f;
  }
  return floorToFloat(positiveUpTo(e * scale * variance, kDamageCap));
}

float damageTakenRate(const BATTLE_CALC_DATA& c, const IAtkBase& attacker, const IDefBase& defender) {
  float resistance = 0.0f;
  const SKILL_DATA* skill = attacker.getSkillData();
  if (attacker.isBreakSkill() && skill != nullptr) {
    const int32_t cls = defender.getElementClass(skill->u8(SkillField::kElement));
    const float a = defender.getEquipResistByClass(cls);
    const float b = defender.calcResistByClass(cls, true);
    resistance = defender.reviseDefenceRate(static_cast<float>(defender.countReadyAllies()) + a + b);
    resistance = clampTo(resistance, -100.0f, 999.0f);
  } else if (const int32_t kind = attacker.getSkillAttribute(); kind != 0) {
    const float a = defender.getEquipResistByKind(kind);
    const float b = defender.calcResistByKind(kind, true);
    resistance = defender.reviseDefenceRate(static_cast<float>(defender.countReadyAllies()) + a + b);
    resistance = clampTo(resistance, -100.0f, 999.0f);
  }
  const bool defenderOpponent = defender.isOpponentSide() != 0;
  float guard = 0.0f;
  if (defender.isTeamLeader()) {
    const float rate = defenderOpponent ? c.teamGuardRateOpponent : c.teamGuardRateParty;
    guard = defender.reviseTeamDefence(clampTo(static_cast<float>(defender.getTeamValue()) * rate, 0.0f, 100.0f));
  }
  const float ability =
      static_cast<float>(attacker.getAbilityValue(defender.getSettingByte730(), defender.getSettingFlag(), false));
  const float rate = (100.0f - (guard + resistance - ability)) * 0.01f;
  return defenderOpponent ? clampBetween(rate, c.takenBoundAOpponent, c.takenBoundBOpponent)
                          : clampBetween(rate, c.takenBoundAParty, c.takenBoundBParty);
}

} // namespace

float calcPlainDamageBase(IAtkBase& attacker, IDefBase& defender, int32_t hand) {
  return plainDamageBase(attacker, defender, hand);
}

float calcSkillDamageBase(IAtkBase& attacker, IDefBase& defender, int32_t hand) {
  return skillDamageBase(attacker, defender, hand);
}

float calcBreakSkillDamageBase(IAtkBase& attacker, IDefBase& defender, int32_t hand) {
  return breakSkillDamageBase(attacker, defender, hand);
}

float calcAdjustedAttack(IAtkBase& attacker, IDefBase& defender, IDefBase* other, float value) {
  return adjustedAttack(attacker, defender, other, value);
}

float getClampedDefence(IDefBase& defender) { return clampedDefence(defender); }

float calcDamageScale(IAtkBase& attacker, IDefBase& defender, bool bonus, IDefBase* other, float value) {
  return damageScale(*liveConstants(), attacker, defender, bonus, other, value);
}

float calcDamageBase(IAtkBase& attacker, IDefBase& defender, bool bonus, IDefBase* other, float value, int32_t hand) {
  return damageBase(*liveConstants(), attacker, defender, bonus, other, value, hand);
}

float calcDamageTakenRate(IAtkBase& attacker, IDefBase& defender) {
  return damageTakenRate(*liveConstants(), attacker, defender);
}

float calcFinalDamage(IAtkBase& attacker, IDefBase& defender, float a, float b, bool flag, float d, uint8_t bonus,
                      int32_t kind, float f, int32_t type, float g, float h, float l, float m, IDefBase* other,
                      float value, int32_t hand) {
  const BATTLE_CALC_DATA& c = *liveConstants();
  const float base = damageBase(c, attacker, defender, bonus != 0, other, value, hand);
  const float taken = damageTakenRate(c, attacker, defender);
  const float typeRate = attacker.reviseBreakSkill(type == 0 ? 0.0f : typeRateOf(c, type));
  const float flagged = flag ? c.flaggedDamageFactor : 1.0f;
  const float reduction = kind >= 1 && kind <= 4 ? c.kindReduction[kind - 1] : 0.0f;
  const float kept = clampTo((100.0f - (reduction > 0.0f ? h + reduction : reduction)) / 100.0f, 0.0f, 1.0f);
  const float cap = defender.isOpponentSide() != 0 ? kDamageCap : kPartyDamageCap;
  float total = typeRate * c.finalDamageFactor * taken;
  if (attacker.isBreakSkill()) {
    if (const uint8_t floorType = attacker.getBreakTypeFloor(); floorType != 0) {
      const float lowest = typeRateOf(c, floorType);
      if (lowest >= 0.0f)
        total = maxFloat(total, lowest);
    }
  }
  const float factors = a * b * flagged * d * f * g * l * m;
  total = maxFloat(total, 0.0f) * base * factors * kept;
  return floorToFloat(positiveUpTo(total, cap));
}

float calcHitChance(IAtkBase& attacker, IDefBase& defender) {
  const BATTLE_CALC_DATA& c = *liveConstants();
  const float accuracy = attacker.calcAccuracy(true);
  const bool category45 = defender.isFirstItemCategory45();
  const float evasion = category45 ? defender.calcEvasion2(true) : defender.calcEvasion(true);
  const bool opponent = attacker.isOpponentSide() != 0;
  const float difference = accuracy - evasion;
  const float k = difference >= 0.0f ? c.hitFactorAhead : opponent ? c.hitFactorBehindOpponent : c.hitFactorBehindParty;
  const float e = clampTo(difference * k, -999.0f, 999.0f);

  const int32_t attackerLevel = attacker.getLevel();
  const int32_t defenderLevel = defender.getLevel();
  const float s = attacker.getStat2(true);
  const float t = category45 ? defender.getStat1(true) : defender.getStat3(true);
  const float h = clampTo((s - t) * (defenderLevel < 100 ? 1.0f : 0.1f), -9999.0f, 9999.0f);

  const int32_t o = isNear(c, attackerLevel, defenderLevel) ? c.hitGapNear : c.hitGapFar;
  const float gapTerm = clampBetween(static_cast<float>((attackerLevel - defenderLevel) * o),
                                     static_cast<float>(c.hitGapBoundA), static_cast<float>(c.hitGapBoundB));

  int32_t capB = opponent ? truncToInt(c.hitBoundBOpponent) : c.hitBoundBParty;
  const int32_t boundA = opponent ? truncToInt(c.hitBoundAOpponent) : c.hitBoundAParty;
  float skillBonus = 0.0f;
  if (const SKILL_DATA* skill = attacker.getSkillData()) {
    const int32_t skillCap = skill->u8(SkillField::kHitCap);
    capB = skillCap < capB ? skillCap : capB;
    skillBonus = static_cast<float>(skill->u8(SkillField::kHitBonus));
  }
  const float chance = e + static_cast<float>(c.hitBase) + h + gapTerm + skillBonus;
  return floorToFloat(clampBetween(chance, static_cast<float>(boundA), static_cast<float>(capB)));
}

float calcCriticalChance(IAtkBase& attacker, IDefBase& defender) {
  const float a = attacker.getStat2(true);
  const float b = defender.getStat3(true);
  const float resist = defender.getCriticalResist();
  const bool behind = defender.isHitFromBehind(attacker.getAttackPoint());
  const float f = attacker.calcCriticalRate(false, behind);
  const SKILL_DATA* skill = attacker.getSkillData();
  const float g = skill != nullptr ? static_cast<float>(skill->u8(SkillField::kCriticalBonus)) : 0.0f;
  const float h = attacker.getEquipParam5Sum();
  const float base = g + f + h;
  const float add = attacker.getCriticalRevisionValue(behind, base);
  const float pct = attacker.getCriticalRevisionPercent(behind, base);
  const float o = clampTo(g + f + (a - b) * 0.5f + h, 5.0f, 50.0f);
  float r = clampTo(add - resist, -50.0f, 35.0f);
  if (pct < -100.0f)
    r = 0.0f;
  else
    r += o;
  r = r + std::fabs(r) * pct / 100.0f;
  return r > 0.0f ? (r < 85.0f ? r : 85.0f) : 0.0f;
}

float calcEffectChance(IAtkBase& attacker, IDefBase& defender, int32_t kind, float base) {
  const BATTLE_CALC_DATA& c = *liveConstants();
  const float p = attacker.calcEffectPower(true) - defender.calcEffectResist(kind, true);
  const float k = p >= 0.0f ? c.effectFactorAhead
                            : attacker.isOpponentSide() != 0 ? c.effectFactorBehindOpponent : c.effectFactorBehindParty;
  const float power = floorToFloat(clampTo(p * k, -999.0f, 999.0f));
  const float m = clampTo(attacker.getStat5(true) - defender.getStat1(true), -9999.0f, 9999.0f);
  const int32_t attackerLevel = attacker.getLevel();
  const int32_t defenderLevel = defender.getLevel();
  const int32_t o = isNear(c, attackerLevel, defenderLevel) ? c.effectGapNear : c.effectGapFar;
  const float gapTerm = clampBetween(static_cast<float>((attackerLevel - defenderLevel) * o),
                                     static_cast<float>(c.effectGapBoundA), static_cast<float>(c.effectGapBoundB));
  float fraction = 0.0f;
  const int32_t stage = defender.getStage(&fraction);
  const float stageBonus = attacker.getStageBonus(stage, fraction, 2);
  float chance = clampBetween((stageBonus + 1.0f) * (power + base + m + gapTerm), static_cast<float>(c.effectBoundA),
                              static_cast<float>(c.effectBoundB));
  if (kind == 3)
    chance = clampBetween(chance * defender.getSideDamageFactor(), static_cast<float>(c.kind3EffectBoundA),
                          static_cast<float>(c.kind3EffectBoundB));
  return chance;
}

} // namespace BattleCalc
