// Battle parameter views: snapshots of one character made for a battle
// calculation, and the attacker and defender interfaces the formulas see.
//
// Binding a view copies the character's parameter block (with all 3,432
// revision entries, about 55 KB) and its eight equipment slot pointers, finds
// the skill record and notes the side; the formulas then read the character
// only through IAtkBase (CAtkChara) and IDefBase (CDefChara). Conditions,
// buffs, attacked state, side and controller answers are read from the live
// character at query time, so a view must not outlive its character.
//
// A view is built on the stack of the calculation that uses it (the hit path
// builds two per hit on a pool worker; the damage job keeps three and rebinds
// them), allocates nothing, and belongs to the thread that built it. All
// arithmetic is float32; the random draws advance the character's counter
// with one atomic step each.
#pragma once

#include <cstdint>

#include "game/battle/skill_data.h"
#include "game/battle/util_handle.h"
#include "game/character/chr_param.h"
#include "game/data/item_data.h"
#include "system/math/vec_math.h"

class CChrBase;

// ---- Status constants ---------------------------------------------------------
// The live copy of "status_calc.dat" (1,284 bytes): seven-float tables at fixed
// offsets, indexed by bytes of the character's setting record. Published by the
// data load; null reads as absent (every table entry 0).
constexpr int32_t kStatusCalcSize = 1284;
void setStatusCalcBlock(const uint8_t* block);
const uint8_t* statusCalcBlock();
// Entry b of the seven-float table at offset: a b above 6 is reported through
// the range report and read as 3; 0 without a block.
float statusCalcEntry(int32_t offset, int32_t b);

namespace BattleCalc {

// The attacker interface, in the order of its virtual table.
class IAtkBase {
public:
  virtual uint16_t getLevel() const = 0;
  virtual float getStat0(bool revise) const = 0;
  virtual float getStat1(bool revise) const = 0;
  virtual float getStat2(bool revise) const = 0;
  virtual float getStat3(bool revise) const = 0;
  virtual float getStat4(bool revise) const = 0;
  virtual float getStat5(bool revise) const = 0;
  virtual float getStat6(bool revise) const = 0;
  virtual float calcAttack(bool revise, bool behind, bool down, float otherDefence, float value) const = 0;
  virtual float getEquipDamageRate() const = 0;
  virtual float calcAccuracy(bool revise) const = 0;
  virtual float calcAttributeAttack(int32_t kind, int32_t type, bool revise) const = 0;
  virtual float calcEffectPower(bool revise) const = 0;
  virtual float calcCriticalRate(bool revise, bool behind) const = 0;
  virtual int32_t getAbilityValue(int32_t value, bool wildcard, bool revise) const = 0;
  virtual float reviseAttack(float x, bool behind, bool down, float otherDefence, float value) const = 0;
  virtual float reviseDamage(float x) const = 0;
  virtual float reviseBreakPower(float x) const = 0;
  virtual float reviseScaleBonus(float x) const = 0;
  virtual float reviseBreakSkill(float x) const = 0;
  virtual float getWeaponAttack(int32_t hand) const = 0;
  virtual float getWeaponAttack2(int32_t hand) const = 0;
  virtual float getEquipParam34Sum() const = 0;
  virtual float getEquipParam5Sum() const = 0;
  // skillId is not 0.
  virtual bool hasSkill() const = 0;
  virtual uint8_t isLastHit() const = 0;
  // The skill record (may be null).
  virtual const SKILL_DATA* getSkillData() const = 0;
  // A skill with a record whose type byte (22) is 11 or 38-45.
  virtual bool isBreakSkill() const = 0;
  // A skill with a record whose flags have bit 26 or whose byte 274 has bit 0.
  virtual bool isSureHitSkill() const = 0;
  virtual float getCriticalRevisionValue(bool behind, float x) const = 0;
  virtual float getCriticalRevisionPercent(bool behind, float x) const = 0;
  // Skill byte 158, revised for the character; 0 without a skill.
  virtual int32_t getSkillAttribute() const = 0;
  virtual uint8_t isOpponentSide() const = 0;
  // The character's attack point; zeros without a character.
  virtual float4 getAttackPoint() const = 0;
  virtual int32_t getCategoryClass() const = 0;
  // x without a character; 1 with condition 113; else revision 66 of x * 100, * 0.01.
  virtual float reviseChance(float x) const = 0;
  // One draw from the character's counter (CRandMT without a character).
  virtual int32_t getRandomInt(int32_t a, int32_t b) const = 0;
  virtual float getRandomFloat(float a, float b) const = 0;
  // 0: no floor for the break skill's damage type.
  virtual uint8_t getBreakTypeFloor() const = 0;
  virtual int32_t getSpareZero1() const = 0;
  virtual int32_t getSpareZero2() const = 0;
  virtual float getPhysicalSkillRate() const = 0;
  // 1 player side, 2 enemy side; 0 without a character.
  virtual int32_t getSide() const = 0;
  virtual float getStageBonus(int32_t stage, float fraction, int32_t use) const = 0;
  virtual bool ignoresDefence() const = 0;
  virtual bool hasCertainHit() const = 0;
  virtual float getSkillTierRate() const = 0;

protected:
  ~IAtkBase() = default;
};

// The defender interface, in the order of its virtual table.
class IDefBase {
public:
  virtual uint16_t getLevel() const = 0;
  virtual float getStat1(bool revise) const = 0;
  virtual float getStat3(bool revise) const = 0;
  virtual float getStat5(bool revise) const = 0;
  virtual float calcDefence(bool revise) const = 0;
  virtual float calcEvasion(bool revise) const = 0;
  virtual float calcAttributeDefence(int32_t kind, int32_t element, bool revise) const = 0;
  virtual float calcEvasion2(bool revise) const = 0;
  virtual float calcEffectResist(int32_t kind, bool revise) const = 0;
  virtual float reviseDefenceRate(float x) const = 0;
  virtual float calcResistByKind(int32_t kind, bool revise) const = 0;
  virtual float calcResistByClass(int32_t cls, bool revise) const = 0;
  virtual float getSideDamageFactor() const = 0;
  // Element class 0-2, 3 none (the holy-skill table).
  virtual int32_t getElementClass(int32_t element) const = 0;
  virtual float getEquipResistByKind(int32_t kind) const = 0;
  virtual float getEquipResistByClass(int32_t cls) const = 0;
  virtual bool isFirstItemCategory45() const = 0;
  virtual int32_t getCategoryClass() const = 0;
  virtual uint8_t isOpponentSide() const = 0;
  // The point lies behind the character (back quarter of its facing).
  virtual bool isHitFromBehind(const float4& point) const = 0;
  // Attacked state 6.
  virtual bool isDown() const = 0;
  // The current attacked-state entry has bit 8 of its third word.
  virtual bool isAttackedStateFlagged() const = 0;
  virtual bool isTeamLeader() const = 0;
  virtual int32_t getTeamValue() const = 0;
  virtual float reviseTeamDefence(float x) const = 0;
  virtual float getCriticalResist() const = 0;
  virtual uint8_t getSettingByte730() const = 0;
  virtual bool getSettingFlag() const = 0;
  virtual int32_t getSide() const = 0;
  // Stage 0-2 of the skill the character charges or plays (3 none), with the
  // fraction reached inside it.
  virtual int32_t getStage(float* fraction) const = 0;
  virtual int32_t countReadyAllies() const = 0;

protected:
  ~IDefBase() = default;
};

// A revision answer of a conditional revision: the pair and whether any entry
// was selected.
struct RevisionResult {
  RevisionPair pair;
  bool selected = false;
};

// The view base: the copied parameter block and the bound equipment.
class CBattleParamBase {
public:
  CBattleParamBase() = default;
  // The parameter block unset: the derived view writes it before any read.
  explicit CBattleParamBase(CChrParamUnset unset) : param(unset) {}
  virtual ~CBattleParamBase() = default;
  CBattleParamBase(const CBattleParamBase&) = delete;
  CBattleParamBase& operator=(const CBattleParamBase&) = delete;

  virtual uint16_t getLevel() const;
  virtual uint16_t getSubLevel() const;
  virtual float getStat0(bool revise) const = 0;
  virtual float getStat1(bool revise) const = 0;
  virtual float getStat2(bool revise) const = 0;
  virtual float getStat3(bool revise) const = 0;
  virtual float getStat4(bool revise) const = 0;
  virtual float getStat5(bool revise) const = 0;
  virtual float getStat6(bool revise) const = 0;
  virtual float calcAttack(bool revise, bool behind, bool down, float otherDefence, float value) const = 0;
  virtual float getEquipDamageRate() const = 0;
  virtual float calcDefence(bool revise) const = 0;
  virtual float getDefenceScale() const = 0;
  virtual float getProgressAttack() const = 0;
  virtual float calcProgressAttack(bool revise) const = 0;
  virtual float getProgressAccuracy() const = 0;
  virtual float calcAccuracy(bool revise) const = 0;
  virtual float getSubAttack() const = 0;
  virtual float calcAttributeAttack(int32_t kind, int32_t type, bool revise) const = 0;
  virtual float getProgressEvasion() const = 0;
  virtual float calcEvasion(bool revise) const = 0;
  virtual float getSubDefence() const = 0;
  virtual float calcAttributeDefence(int32_t kind, int32_t element, bool revise) const = 0;
  virtual float getProgressEvasion2() const = 0;
  virtual float calcEvasion2(bool revise) const = 0;
  virtual float getEffectPowerRate() const = 0;
  virtual float calcEffectPower(bool revise) const = 0;
  virtual float getCriticalBase() const = 0;
  virtual float calcCriticalRate(bool revise, bool behind) const = 0;
  virtual float reviseAttack(float x, bool behind, bool down, float otherDefence, float value) const = 0;
  virtual float reviseDamage(float x) const = 0;
  virtual float reviseBreakPower(float x) const = 0;
  virtual float reviseDefenceRate(float x) const = 0;
  virtual float reviseScaleBonus(float x) const = 0;
  virtual float getResistBase(int32_t kind) const = 0;
  virtual float calcResistByKind(int32_t kind, bool revise) const = 0;
  virtual float getClassResistBase(int32_t element) const = 0;
  virtual float calcResistByClass(int32_t cls, bool revise) const = 0;
  virtual float getEffectResistRate(int32_t kind) const = 0;
  virtual float calcEffectResist(int32_t kind, bool revise) const = 0;
  virtual int32_t getAbilityValue(int32_t value, bool wildcard, bool revise) const = 0;
  virtual float getWeaponAttack(int32_t hand) const = 0;
  virtual float getWeaponAttack2(int32_t hand) const = 0;
  virtual float getEquipParam34Sum() const = 0;
  virtual float getEquipParam35Sum() const = 0;
  virtual float getEquipParam36Rate() const = 0;
  virtual float getEquipParam37Sum() const = 0;
  virtual float getEquipResistByKind(int32_t kind) const = 0;
  virtual float getEquipResistByClass(int32_t cls) const = 0;
  virtual float getEquipParam1Sum() const = 0;
  virtual float getEquipParam3Sum() const = 0;
  virtual float getEquipParam0Sum() const = 0;
  virtual float getEquipParam2Sum(int32_t cls) const = 0;
  virtual float getEquipParam4Sum() const = 0;
  virtual float getEquipEffectResist(int32_t kind) const = 0;
  virtual bool isFirstItemCategory45() const = 0;
  virtual float getEquipParam5Sum() const = 0;
  virtual float getEquipParam10Sum() const = 0;
  virtual float getEquipResistByKind2(int32_t kind) const = 0;
  virtual float getEquipStat0Bonus() const = 0;
  virtual float getEquipStat3Bonus() const = 0;
  virtual float getEquipStat2Bonus() const = 0;
  virtual float getEquipStat1Bonus() const = 0;
  virtual float getEquipStat4Bonus() const = 0;
  virtual float getEquipStat5Bonus() const = 0;
  virtual float getEquipStat6Bonus() const = 0;
  virtual int32_t getProgressValue(int32_t kind) const = 0;
  virtual int32_t getProgressValueFor(int32_t kind, uint32_t charaId) const = 0;
  virtual float getOne() const = 0;
  virtual float getDefenceRevisionValue(float x) const = 0;
  virtual float getDefenceRevisionPercent(float x) const = 0;
  virtual float getAttributeRevisionValue(float x, int32_t element) const = 0;
  virtual float getAttributeRevisionPercent(float x, int32_t element) const = 0;
  virtual float reviseBreakSkill(float x) const = 0;
  virtual float getSideDamageFactor() const = 0;
  virtual float getCriticalRevisionValue(bool behind, float x) const = 0;
  virtual float getCriticalRevisionPercent(bool behind, float x) const = 0;
  virtual float getCriticalResist() const = 0;

  // The copied block (its own CChrParamBase behaviour: no stat bonuses).
  CChrParamBase param;
  const ITEM_DATA* const* equipment = nullptr;
  uint32_t equipmentCount = 0;
  const ITEM_FIX_DATA* fixData[8] = {};
  uint8_t hasWeapon = 0;
  uint8_t hasEquipment = 0;
};

// The character view: every operation for one character.
class CBattleParamChara : public CBattleParamBase {
public:
  // Binds the referenced character (nothing when it does not resolve).
  CBattleParamChara(const ChrRef& reference, uint16_t skillId);
  ~CBattleParamChara() override = default;

  // Clears extraFlag and hitIndex, takes skillId and binds again.
  void rebind(const ChrRef& reference, uint16_t skillId);
  // With a skill: stores the index, sets lastHit when the skill's hit count is index + 1.
  void setHitIndex(uint32_t index);
  void markExtraFlag() { extraFlag = 1; }

  uint16_t getLevel() const override;
  uint16_t getSubLevel() const override;
  float getStat0(bool revise) const override;
  float getStat1(bool revise) const override;
  float getStat2(bool revise) const override;
  float getStat3(bool revise) const override;
  float getStat4(bool revise) const override;
  float getStat5(bool revise) const override;
  float getStat6(bool revise) const override;
  float calcAttack(bool revise, bool behind, bool down, float otherDefence, float value) const override;
  float getEquipDamageRate() const override;
  float calcDefence(bool revise) const override;
  float getDefenceScale() const override;
  float getProgressAttack() const override;
  float calcProgressAttack(bool revise) const override;
  float getProgressAccuracy() const override;
  float calcAccuracy(bool revise) const override;
  float getSubAttack() const override;
  float calcAttributeAttack(int32_t kind, int32_t type, bool revise) const override;
  float getProgressEvasion() const override;
  float calcEvasion(bool revise) const override;
  float getSubDefence() const override;
  float calcAttributeDefence(int32_t kind, int32_t element, bool revise) const override;
  float getProgressEvasion2() const override;
  float calcEvasion2(bool revise) const override;
  float getEffectPowerRate() const override;
  float calcEffectPower(bool revise) const override;
  float getCriticalBase() const override;
  float calcCriticalRate(bool revise, bool behind) const override;
  float reviseAttack(float x, bool behind, bool down, float otherDefence, float value) const override;
  float reviseDamage(float x) const override;
  float reviseBreakPower(float x) const override;
  float reviseDefenceRate(float x) const override;
  float reviseScaleBonus(float x) const override;
  float getResistBase(int32_t kind) const override;
  float calcResistByKind(int32_t kind, bool revise) const override;
  float getClassResistBase(int32_t element) const override;
  float calcResistByClass(int32_t cls, bool revise) const override;
  float getEffectResistRate(int32_t kind) const override;
  float calcEffectResist(int32_t kind, bool revise) const override;
  int32_t getAbilityValue(int32_t value, bool wildcard, bool revise) const override;
  float getWeaponAttack(int32_t hand) const override;
  float getWeaponAttack2(int32_t hand) const override;
  float getEquipParam34Sum() const override;
  float getEquipParam35Sum() const override;
  float getEquipParam36Rate() const override;
  float getEquipParam37Sum() const override;
  float getEquipResistByKind(int32_t kind) const override;
  float getEquipResistByClass(int32_t cls) const override;
  float getEquipParam1Sum() const override;
  float getEquipParam3Sum() const override;
  float getEquipParam0Sum() const override;
  float getEquipParam2Sum(int32_t cls) const override;
  float getEquipParam4Sum() const override;
  float getEquipEffectResist(int32_t kind) const override;
  bool isFirstItemCategory45() const override;
  float getEquipParam5Sum() const override;
  float getEquipParam10Sum() const override;
  float getEquipResistByKind2(int32_t kind) const override;
  float getEquipStat0Bonus() const override;
  float getEquipStat3Bonus() const override;
  float getEquipStat2Bonus() const override;
  float getEquipStat1Bonus() const override;
  float getEquipStat4Bonus() const override;
  float getEquipStat5Bonus() const override;
  float getEquipStat6Bonus() const override;
  int32_t getProgressValue(int32_t kind) const override;
  int32_t getProgressValueFor(int32_t kind, uint32_t charaId) const override;
  float getOne() const override;
  float getDefenceRevisionValue(float x) const override;
  float getDefenceRevisionPercent(float x) const override;
  float getAttributeRevisionValue(float x, int32_t element) const override;
  float getAttributeRevisionPercent(float x, int32_t element) const override;
  float reviseBreakSkill(float x) const override;
  float getSideDamageFactor() const override;
  float getCriticalRevisionValue(bool behind, float x) const override;
  float getCriticalRevisionPercent(bool behind, float x) const override;
  float getCriticalResist() const override;

  // ---- Conditional revisions (the live character's conditions) ----------
  RevisionResult attackRevision(float otherDefence, float value, bool behind, bool down) const;
  RevisionResult damageRevision() const;
  RevisionResult defenceRevision() const;
  RevisionResult accuracyRevision() const;
  RevisionResult criticalRevision(bool behind) const;
  // Revision id of the character's weapon style for use 0 (attack) or 1
  // (accuracy); 312 when none applies.
  static int32_t getStyleRevisionId(const CChrBase* chr, int32_t use);

  // ---- Shared answers of both interfaces ----------------------------------
  int32_t categoryClass() const;
  int32_t sideOfChr() const;
  int32_t drawRandomInt(int32_t a, int32_t b) const;
  float drawRandomFloat(float a, float b) const;
  // The revision rule over the listed ids of the copied set plus the buff entry.
  float revise(float x, const int32_t* ids, int32_t count) const;
  float revise1(float x, int32_t id) const { return revise(x, &id, 1); }

  ChrHandle handle;
  CChrBase* chr = nullptr;
  const ITEM_DATA* equipSlots[8] = {};
  const SKILL_DATA* skill = nullptr;
  uint16_t skillId = 0;
  uint8_t lastHit = 0;
  uint8_t isOpponent = 0;
  uint8_t extraFlag = 0;
  uint32_t hitIndex = 0;
  uint32_t wearerId = 0;

protected:
  void bind(const ChrRef& reference);
  void bindEquipment();
  // Σ over the counted slots of a parameter getter.
  template <class Getter>
  float sumSlots(Getter getter) const;
  // The gate: equipment or a humanoid body.
  bool gate() const;
  bool immune() const;
  const CHR_PARAM_SETTING* settingRecord() const;
  float settingTable(int32_t offset, size_t settingByte) const;
};

// The attacker view.
class CAtkChara final : public CBattleParamChara, public IAtkBase {
public:
  CAtkChara(const ChrRef& reference, uint16_t skillId) : CBattleParamChara(reference, skillId) {}
  ~CAtkChara() override = default;

  uint16_t getLevel() const override { return CBattleParamChara::getLevel(); }
  float getStat0(bool r) const override { return CBattleParamChara::getStat0(r); }
  float getStat1(bool r) const override { return CBattleParamChara::getStat1(r); }
  float getStat2(bool r) const override { return CBattleParamChara::getStat2(r); }
  float getStat3(bool r) const override { return CBattleParamChara::getStat3(r); }
  float getStat4(bool r) const override { return CBattleParamChara::getStat4(r); }
  float getStat5(bool r) const override { return CBattleParamChara::getStat5(r); }
  float getStat6(bool r) const override { return CBattleParamChara::getStat6(r); }
  float calcAttack(bool r, bool behind, bool down, float otherDefence, float value) const override {
    return CBattleParamChara::calcAttack(r, behind, down, otherDefence, value);
  }
  float getEquipDamageRate() const override { return CBattleParamChara::getEquipDamageRate(); }
  float calcAccuracy(bool r) const override { return CBattleParamChara::calcAccuracy(r); }
  float calcAttributeAttack(int32_t kind, int32_t type, bool r) const override {
    return CBattleParamChara::calcAttributeAttack(kind, type, r);
  }
  float calcEffectPower(bool r) const override { return CBattleParamChara::calcEffectPower(r); }
  float calcCriticalRate(bool r, bool behind) const override { return CBattleParamChara::calcCriticalRate(r, behind); }
  int32_t getAbilityValue(int32_t value, bool wildcard, bool r) const override {
    return CBattleParamChara::getAbilityValue(value, wildcard, r);
  }
  float reviseAttack(float x, bool behind, bool down, float otherDefence, float value) const override {
    return CBattleParamChara::reviseAttack(x, behind, down, otherDefence, value);
  }
  float reviseDamage(float x) const override { return CBattleParamChara::reviseDamage(x); }
  float reviseBreakPower(float x) const override { return CBattleParamChara::reviseBreakPower(x); }
  float reviseScaleBonus(float x) const override { return CBattleParamChara::reviseScaleBonus(x); }
  float reviseBreakSkill(float x) const override { return CBattleParamChara::reviseBreakSkill(x); }
  float getWeaponAttack(int32_t hand) const override { return CBattleParamChara::getWeaponAttack(hand); }
  float getWeaponAttack2(int32_t hand) const override { return CBattleParamChara::getWeaponAttack2(hand); }
  float getEquipParam34Sum() const override { return CBattleParamChara::getEquipParam34Sum(); }
  float getEquipParam5Sum() const override { return CBattleParamChara::getEquipParam5Sum(); }
  bool hasSkill() const override { return skillId != 0; }
  uint8_t isLastHit() const override { return lastHit; }
  const SKILL_DATA* getSkillData() const override { return skill; }
  bool isBreakSkill() const override;
  bool isSureHitSkill() const override;
  float getCriticalRevisionValue(bool behind, float x) const override {
    return CBattleParamChara::getCriticalRevisionValue(behind, x);
  }
  float getCriticalRevisionPercent(bool behind, float x) const override {
    return CBattleParamChara::getCriticalRevisionPercent(behind, x);
  }
  int32_t getSkillAttribute() const override;
  uint8_t isOpponentSide() const override { return isOpponent; }
  float4 getAttackPoint() const override;
  int32_t getCategoryClass() const override { return categoryClass(); }
  float reviseChance(float x) const override;
  int32_t getRandomInt(int32_t a, int32_t b) const override { return drawRandomInt(a, b); }
  float getRandomFloat(float a, float b) const override { return drawRandomFloat(a, b); }
  uint8_t getBreakTypeFloor() const override { return 0; }
  int32_t getSpareZero1() const override { return 0; }
  int32_t getSpareZero2() const override { return 0; }
  float getPhysicalSkillRate() const override { return 1.0f; }
  int32_t getSide() const override { return sideOfChr(); }
  float getStageBonus(int32_t stage, float fraction, int32_t use) const override;
  bool ignoresDefence() const override;
  bool hasCertainHit() const override;
  float getSkillTierRate() const override;
};

// The defender view.
class CDefChara final : public CBattleParamChara, public IDefBase {
public:
  explicit CDefChara(const ChrRef& reference) : CBattleParamChara(reference, 0) {}
  ~CDefChara() override = default;

  uint16_t getLevel() const override { return CBattleParamChara::getLevel(); }
  float getStat1(bool r) const override { return CBattleParamChara::getStat1(r); }
  float getStat3(bool r) const override { return CBattleParamChara::getStat3(r); }
  float getStat5(bool r) const override { return CBattleParamChara::getStat5(r); }
  float calcDefence(bool r) const override { return CBattleParamChara::calcDefence(r); }
  float calcEvasion(bool r) const override { return CBattleParamChara::calcEvasion(r); }
  float calcAttributeDefence(int32_t kind, int32_t element, bool r) const override {
    return CBattleParamChara::calcAttributeDefence(kind, element, r);
  }
  float calcEvasion2(bool r) const override { return CBattleParamChara::calcEvasion2(r); }
  float calcEffectResist(int32_t kind, bool r) const override { return CBattleParamChara::calcEffectResist(kind, r); }
  float reviseDefenceRate(float x) const override { return CBattleParamChara::reviseDefenceRate(x); }
  float calcResistByKind(int32_t kind, bool r) const override { return CBattleParamChara::calcResistByKind(kind, r); }
  float calcResistByClass(int32_t cls, bool r) const override { return CBattleParamChara::calcResistByClass(cls, r); }
  float getSideDamageFactor() const override { return CBattleParamChara::getSideDamageFactor(); }
  int32_t getElementClass(int32_t element) const override { return ::getElementClass(element); }
  float getEquipResistByKind(int32_t kind) const override { return CBattleParamChara::getEquipResistByKind(kind); }
  float getEquipResistByClass(int32_t cls) const override { return CBattleParamChara::getEquipResistByClass(cls); }
  bool isFirstItemCategory45() const override { return CBattleParamChara::isFirstItemCategory45(); }
  int32_t getCategoryClass() const override { return categoryClass(); }
  uint8_t isOpponentSide() const override { return isOpponent; }
  bool isHitFromBehind(const float4& point) const override;
  bool isDown() const override;
  bool isAttackedStateFlagged() const override;
  bool isTeamLeader() const override;
  int32_t getTeamValue() const override;
  float reviseTeamDefence(float x) const override;
  float getCriticalResist() const override { return CBattleParamChara::getCriticalResist(); }
  uint8_t getSettingByte730() const override;
  bool getSettingFlag() const override;
  int32_t getSide() const override { return sideOfChr(); }
  int32_t getStage(float* fraction) const override;
  int32_t countReadyAllies() const override;
  // Repeats getEffectResistRate.
  virtual float getEffectResistRate2(int32_t kind) const { return getEffectResistRate(kind); }
};

// Category class of a setting category: 1 -> 2; 3, 4 -> 1; 6, 7 -> 3; 8 -> 4;
// 9 -> 5; 10 -> 6; 11, 18 -> 7; else 0.
int32_t categoryClassOf(int32_t category);
// The hash of a counter value the views draw with.
uint32_t hashRandomCounter(uint32_t c);

} // namespace BattleCalc
