// Attacker and defender views whose every answer is a plain field, for tests
// and benchmarks of the battle formulas: the formulas see them only through
// BattleCalc::IAtkBase and IDefBase. Revising operations pass their value
// through unless a hook is set; random draws answer `draw` (or a + draw when
// drawOffset is set) and record their bounds.
#pragma once

#include <cstdint>
#include <vector>

#include "game/battle/battle_param.h"

struct ScriptedAtk final : BattleCalc::IAtkBase {
  uint16_t level = 1;
  float stats[7] = {};
  float attack = 0.0f;           // calcAttack before the clamp
  float equipDamageRate = 1.0f;
  float accuracy = 0.0f;
  float effectPower = 0.0f;
  float criticalRate = 0.0f;
  int32_t abilityValue = 0;
  float weaponAttack = 0.0f;
  float weaponAttack2 = 0.0f;
  float equipParam5Sum = 0.0f;
  float damageAdd = 0.0f;        // reviseDamage(x) = x + damageAdd
  float breakPowerAdd = 0.0f;    // reviseBreakPower(x) = x + breakPowerAdd
  float scaleBonus = 0.0f;       // reviseScaleBonus(x) = scaleBonus
  float breakSkillFactor = 1.0f; // reviseBreakSkill(x) = x * breakSkillFactor
  float attackFactor = 1.0f;     // reviseAttack(x) = x * attackFactor
  const SKILL_DATA* skill = nullptr;
  bool skillId = false;          // hasSkill
  uint8_t lastHit = 0;
  bool breakSkill = false;
  bool sureHit = false;
  float criticalAdd = 0.0f;
  float criticalPercent = 0.0f;
  int32_t skillAttribute = 0;
  uint8_t opponent = 0;
  float4 attackPoint{};
  int32_t draw = 100;
  uint8_t breakTypeFloor = 0;
  float physicalSkillRate = 1.0f;
  float stageBonus = 0.0f;
  bool ignoreDefence = false;
  bool certainHit = false;
  float tierRate = 1.0f;

  mutable std::vector<std::pair<int32_t, int32_t>> draws;
  mutable int32_t calcAttackRevise = -1; // the revise flag calcAttack last saw

  uint16_t getLevel() const override { return level; }
  float getStat0(bool) const override { return stats[0]; }
  float getStat1(bool) const override { return stats[1]; }
  float getStat2(bool) const override { return stats[2]; }
  float getStat3(bool) const override { return stats[3]; }
  float getStat4(bool) const override { return stats[4]; }
  float getStat5(bool) const override { return stats[5]; }
  float getStat6(bool) const override { return stats[6]; }
  float calcAttack(bool revise, bool, bool, float, float) const override {
    calcAttackRevise = revise ? 1 : 0;
    return attack;
  }
  float getEquipDamageRate() const override { return equipDamageRate; }
  float calcAccuracy(bool) const override { return accuracy; }
  float calcAttributeAttack(int32_t, int32_t, bool) const override { return 0.0f; }
  float calcEffectPower(bool) const override { return effectPower; }
  float calcCriticalRate(bool, bool) const override { return criticalRate; }
  int32_t getAbilityValue(int32_t, bool, bool) const override { return abilityValue; }
  float reviseAttack(float x, bool, bool, float, float) const override { return x * attackFactor; }
  float reviseDamage(float x) const override { return x + damageAdd; }
  float reviseBreakPower(float x) const override { return x + breakPowerAdd; }
  float reviseScaleBonus(float) const override { return scaleBonus; }
  float reviseBreakSkill(float x) const override { return x * breakSkillFactor; }
  float getWeaponAttack(int32_t) const override { return weaponAttack; }
  float getWeaponAttack2(int32_t) const override { return weaponAttack2; }
  float getEquipParam34Sum() const override { return 0.0f; }
  float getEquipParam5Sum() const override { return equipParam5Sum; }
  bool hasSkill() const override { return skillId; }
  uint8_t isLastHit() const override { return lastHit; }
  const SKILL_DATA* getSkillData() const override { return skill; }
  bool isBreakSkill() const override { return breakSkill; }
  bool isSureHitSkill() const override { return sureHit; }
  float getCriticalRevisionValue(bool, float) const override { return criticalAdd; }
  float getCriticalRevisionPercent(bool, float) const override { return criticalPercent; }
  int32_t getSkillAttribute() const override { return skillAttribute; }
  uint8_t isOpponentSide() const override { return opponent; }
  float4 getAttackPoint() const override { return attackPoint; }
  int32_t getCategoryClass() const override { return 0; }
  float reviseChance(float x) const override { return x; }
  int32_t getRandomInt(int32_t a, int32_t b) const override {
    draws.emplace_back(a, b);
    return draw;
  }
  float getRandomFloat(float a, float) const override {
    draws.emplace_back(0, 0);
    return a;
  }
  uint8_t getBreakTypeFloor() const override { return breakTypeFloor; }
  int32_t getSpareZero1() const override { return 0; }
  int32_t getSpareZero2() const override { return 0; }
  float getPhysicalSkillRate() const override { return physicalSkillRate; }
  int32_t getSide() const override { return opponent != 0 ? 2 : 1; }
  float getStageBonus(int32_t, float, int32_t) const override { return stageBonus; }
  bool ignoresDefence() const override { return ignoreDefence; }
  bool hasCertainHit() const override { return certainHit; }
  float getSkillTierRate() const override { return tierRate; }
};

struct ScriptedDef final : BattleCalc::IDefBase {
  uint16_t level = 1;
  float stats[7] = {};
  float defence = 1.0f;
  float evasion = 0.0f;
  float evasion2 = 0.0f;
  float effectResist = 0.0f;
  float defenceRateAdd = 0.0f;   // reviseDefenceRate(x) = x + defenceRateAdd
  float resistByKind = 0.0f;
  float resistByClass = 0.0f;
  float sideDamageFactor = 1.0f;
  int32_t elementClass = 3;
  float equipResistByKind = 0.0f;
  float equipResistByClass = 0.0f;
  bool firstItemCategory45 = false;
  uint8_t opponent = 1;
  bool behind = false;
  bool down = false;
  bool attackedStateFlagged = false;
  bool teamLeader = false;
  int32_t teamValue = 0;
  float criticalResist = 0.0f;
  uint8_t settingByte730 = 0;
  bool settingFlag = false;
  int32_t stage = 3;
  float stageFraction = 0.0f;
  int32_t readyAllies = 0;

  uint16_t getLevel() const override { return level; }
  float getStat1(bool) const override { return stats[1]; }
  float getStat3(bool) const override { return stats[3]; }
  float getStat5(bool) const override { return stats[5]; }
  float calcDefence(bool) const override { return defence; }
  float calcEvasion(bool) const override { return evasion; }
  float calcAttributeDefence(int32_t, int32_t, bool) const override { return 0.0f; }
  float calcEvasion2(bool) const override { return evasion2; }
  float calcEffectResist(int32_t, bool) const override { return effectResist; }
  float reviseDefenceRate(float x) const override { return x + defenceRateAdd; }
  float calcResistByKind(int32_t, bool) const override { return resistByKind; }
  float calcResistByClass(int32_t, bool) const override { return resistByClass; }
  float getSideDamageFactor() const override { return sideDamageFactor; }
  int32_t getElementClass(int32_t) const override { return elementClass; }
  float getEquipResistByKind(int32_t) const override { return equipResistByKind; }
  float getEquipResistByClass(int32_t) const override { return equipResistByClass; }
  bool isFirstItemCategory45() const override { return firstItemCategory45; }
  int32_t getCategoryClass() const override { return 0; }
  uint8_t isOpponentSide() const override { return opponent; }
  bool isHitFromBehind(const float4&) const override { return behind; }
  bool isDown() const override { return down; }
  bool isAttackedStateFlagged() const override { return attackedStateFlagged; }
  bool isTeamLeader() const override { return teamLeader; }
  int32_t getTeamValue() const override { return teamValue; }
  float reviseTeamDefence(float x) const override { return x; }
  float getCriticalResist() const override { return criticalResist; }
  uint8_t getSettingByte730() const override { return settingByte730; }
  bool getSettingFlag() const override { return settingFlag; }
  int32_t getSide() const override { return opponent != 0 ? 2 : 1; }
  int32_t getStage(float* fraction) const override {
    *fraction = stageFraction;
    return stage;
  }
  int32_t countReadyAllies() const override { return readyAllies; }
};
