// "battle_calc.dat" bytes for tests and tools, written field by field at the
// table's offsets (not through BATTLE_CALC_DATA, so a layout slip shows):
//
//   BattleCalcRecord().plain().hitBounds(0, 100).publish();
//
// plain() sets constants under which the formulas pass their inputs through:
// unit rates and factors, wide bounds, no variance.
#pragma once

#include <cstdint>
#include <vector>

#include "game/battle/battle_calc.h"
#include "game/data/testsupport/le_record.h"

class BattleCalcRecord {
public:
  BattleCalcRecord() : m_record(608) {}

  BattleCalcRecord& defenceBase(uint16_t v) { return u16(0, v); }
  BattleCalcRecord& levelMargin(uint16_t v) { return u16(2, v); }
  BattleCalcRecord& scaleGap(float nearFactor, float farFactor) { return f32(4, nearFactor).f32(8, farFactor); }
  BattleCalcRecord& scaleGapBounds(float a, float b) { return f32(12, a).f32(16, b); }
  BattleCalcRecord& scaleBounds(float low, float high) { return f32(20, low).f32(24, high); }
  BattleCalcRecord& scaleBonusArgument(float v) { return f32(28, v); }
  BattleCalcRecord& variance(float lowParty, float highParty, float lowOpponent, float highOpponent) {
    return f32(36, lowParty).f32(44, highParty).f32(40, lowOpponent).f32(48, highOpponent);
  }
  BattleCalcRecord& teamGuardRate(float party, float opponent) { return f32(52, party).f32(56, opponent); }
  BattleCalcRecord& takenBounds(float aParty, float bParty, float aOpponent, float bOpponent) {
    return f32(60, aParty).f32(68, bParty).f32(64, aOpponent).f32(72, bOpponent);
  }
  BattleCalcRecord& finalDamageFactor(float v) { return f32(80, v); }
  // type 1-3
  BattleCalcRecord& typeRate(int32_t type, float v) { return f32(84 + 4 * static_cast<uint32_t>(type - 1), v); }
  BattleCalcRecord& evasion(float levelRate, float offset) { return f32(96, levelRate).f32(100, offset); }
  BattleCalcRecord& evasion2(float levelRate, float offset) { return f32(104, levelRate).f32(108, offset); }
  BattleCalcRecord& hitFactors(float ahead, float behindParty, float behindOpponent) {
    return f32(112, ahead).f32(116, behindParty).f32(120, behindOpponent);
  }
  BattleCalcRecord& hitGap(int16_t nearFactor, int16_t farFactor) { return i16(124, nearFactor).i16(126, farFactor); }
  BattleCalcRecord& hitGapBounds(int16_t a, int16_t b) { return i16(128, a).i16(130, b); }
  BattleCalcRecord& hitBase(uint16_t v) { return u16(132, v); }
  BattleCalcRecord& hitBoundsParty(uint8_t a, uint8_t b) { return u8(134, a).u8(135, b); }
  BattleCalcRecord& hitBoundsOpponent(float a, float b) { return f32(584, a).f32(588, b); }
  // Both sides at once.
  BattleCalcRecord& hitBounds(uint8_t a, uint8_t b) {
    return hitBoundsParty(a, b).hitBoundsOpponent(static_cast<float>(a), static_cast<float>(b));
  }
  // type 1-8, kind 1-3
  BattleCalcRecord& attribute(int32_t type, int32_t kind, float v) {
    const uint32_t k = static_cast<uint32_t>(kind - 1);
    return type <= 3 ? f32(136 + 12 * static_cast<uint32_t>(type - 1) + 4 * k, v)
                     : f32(408 + 12 * static_cast<uint32_t>(type - 4) + 4 * k, v);
  }
  BattleCalcRecord& breakRateBounds(float a, float b) { return f32(172, a).f32(176, b); }
  BattleCalcRecord& breakFactors(float ahead, float behindParty, float behindOpponent) {
    return f32(180, ahead).f32(184, behindParty).f32(188, behindOpponent);
  }
  BattleCalcRecord& breakChanceScale(int32_t v) { return i32(192, v); }
  BattleCalcRecord& effectFactors(float ahead, float behindParty, float behindOpponent) {
    return f32(196, ahead).f32(200, behindParty).f32(204, behindOpponent);
  }
  BattleCalcRecord& effectGap(int16_t nearFactor, int16_t farFactor) { return i16(208, nearFactor).i16(210, farFactor); }
  BattleCalcRecord& effectGapBounds(int16_t a, int16_t b) { return i16(212, a).i16(214, b); }
  BattleCalcRecord& effectBounds(uint8_t a, uint8_t b) { return u8(218, a).u8(219, b); }
  BattleCalcRecord& sideFactorDivisor(uint16_t v) { return u16(222, v); }
  BattleCalcRecord& kind3EffectBounds(uint8_t a, uint8_t b) { return u8(224, a).u8(225, b); }
  // kind 1-4
  BattleCalcRecord& kindReduction(int32_t kind, float v) { return f32(388 + 4 * static_cast<uint32_t>(kind - 1), v); }
  BattleCalcRecord& flaggedDamageFactor(float v) { return f32(404, v); }
  BattleCalcRecord& subRates(float attack, float defence) { return f32(552, attack).f32(556, defence); }
  // tier 1-3
  BattleCalcRecord& tier(int32_t tier, float threshold, float rate) {
    const uint32_t at = 560 + 8 * static_cast<uint32_t>(tier - 1);
    return f32(at, threshold).f32(at + 4, rate);
  }
  BattleCalcRecord& attackStatFactors(float party, float opponent) { return f32(592, party).f32(596, opponent); }
  BattleCalcRecord& defenceStatFactors(float party, float opponent) { return f32(600, party).f32(604, opponent); }

  // Pass-through constants: damage scale bounds 0..10 with no level term,
  // variance 1..1, taken rate bounds 0..10, type rates and the final factor
  // 1, hit bounds 0..100, hit factors 1, no level gaps, effect bounds 0..100,
  // stat factors 1, break bounds 0..100 with factor 1 and scale 1.
  BattleCalcRecord& plain() {
    return scaleBounds(0.0f, 10.0f)
        .variance(1.0f, 1.0f, 1.0f, 1.0f)
        .takenBounds(0.0f, 10.0f, 0.0f, 10.0f)
        .typeRate(1, 1.0f)
        .typeRate(2, 1.0f)
        .typeRate(3, 1.0f)
        .finalDamageFactor(1.0f)
        .flaggedDamageFactor(1.0f)
        .hitFactors(1.0f, 1.0f, 1.0f)
        .hitBounds(0, 100)
        .effectFactors(1.0f, 1.0f, 1.0f)
        .effectBounds(0, 100)
        .kind3EffectBounds(0, 100)
        .attackStatFactors(1.0f, 1.0f)
        .defenceStatFactors(1.0f, 1.0f)
        .breakRateBounds(0.0f, 100.0f)
        .breakFactors(1.0f, 1.0f, 1.0f)
        .breakChanceScale(1);
  }

  // Any field by offset, for the rest.
  BattleCalcRecord& u8(std::size_t at, uint8_t v) { m_record.u8(at, v); return *this; }
  BattleCalcRecord& u16(std::size_t at, uint16_t v) { m_record.u16(at, v); return *this; }
  BattleCalcRecord& i16(std::size_t at, int16_t v) { m_record.i16(at, v); return *this; }
  BattleCalcRecord& i32(std::size_t at, int32_t v) { m_record.i32(at, v); return *this; }
  BattleCalcRecord& f32(std::size_t at, float v) { m_record.f32(at, v); return *this; }

  const std::vector<uint8_t>& bytes() const { return m_record.bytes(); }
  // Makes these bytes the live constant block.
  bool publish() const { return BattleCalc::publishConstants(bytes().data(), static_cast<int32_t>(bytes().size())); }

private:
  LeRecord m_record;
};
