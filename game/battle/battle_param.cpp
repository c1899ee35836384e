#include "game/battle/battle_param.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "game/ai/hate_manager.h"
#include "game/battle/battle_calc.h"
#include "game/battle/mvr_geometry.h"
#include "game/character/chr_base.h"
#include "game/character/chr_progress_data.h"
#include "game/data/item_create.h"
#include "game/data/item_links.h"
#include "game/data/item_registry.h"
#include "game/data/limited_value.h"
#include "system/time/sys_rand.h"

namespace {
std::atomic<const uint8_t*>& statusBlockSlot() {
  static std::atomic<const uint8_t*> slot{nullptr};
  return slot;
}

// The live battle constants as bytes: C(o) reads the constant at offset o.
const uint8_t* constantBytes() { return reinterpret_cast<const uint8_t*>(BattleCalc::liveConstants()); }
float constF(const uint8_t* block, size_t offset) {
  float v;
  std::memcpy(&v, block + offset, sizeof v);
  return v;
}
uint16_t constU16(const uint8_t* block, size_t offset) {
  uint16_t v;
  std::memcpy(&v, block + offset, sizeof v);
  return v;
}
float C(size_t offset) { return constF(constantBytes(), offset); }

// P + Q of "hate_param.dat" as the hate manager keeps them (both 0 without a
// manager or table); a sum of 0 or below counts as 1.
float hateParamSum() {
  const CHateManager* hate = CHateManager::instance();
  const float sum = hate != nullptr ? hate->paramA() + hate->paramB() : 0.0f;
  return sum <= 0.0f ? 1.0f : sum;
}

// R(v, a, p): 0 when p < -100; else (v + a) + |v + a| * p / 100.
float ratioRule(float v, float a, float p) {
  if (p < -100.0f)
    return 0.0f;
  const float w = v + a;
  return w + std::fabs(w) * p / 100.0f;
}

// Ratio entry at percentage pct: percents only, each within [-100, 2000].
CHR_PARAM_REVISE_ENTRY ratioEntry(const CHR_PARAM_REVISE_ENTRY& permanent, float pct) {
  CHR_PARAM_REVISE_ENTRY e{};
  for (int32_t i = 0; i < 2; ++i)
    e.pair[i].percent =
        std::clamp(ratioRule(pct, permanent.pair[i].value, permanent.pair[i].percent) - pct, -100.0f, 2000.0f);
  return e;
}

// Flat entry at value v: values only, each within +-99999.
CHR_PARAM_REVISE_ENTRY flatEntry(const CHR_PARAM_REVISE_ENTRY& permanent, float v) {
  CHR_PARAM_REVISE_ENTRY e{};
  for (int32_t i = 0; i < 2; ++i)
    e.pair[i].value =
        std::clamp(ratioRule(v, permanent.pair[i].value, permanent.pair[i].percent) - v, -99999.0f, 99999.0f);
  return e;
}


float missingPercent(int64_t current, int64_t maximum) {
  const float max = maximum <= 0 ? 1.0f : static_cast<float>(maximum);
  return (1.0f - static_cast<float>(current) / max) * 100.0f;
}

float currentPercent(int64_t current, int64_t maximum) {
  const float max = maximum <= 0 ? 1.0f : static_cast<float>(maximum);
  return static_cast<float>(current) / max * 100.0f;
}

bool isEquipmentSlotFilled(const CChrBase* chr, int32_t slot) {
  return chr->getSideRelation(0) == 1 && !isItemDataInvalid(chr->equipSlots[slot]);
}

// Ability pair bytes of the fixed record (140-143).
uint8_t fixByte(const ITEM_FIX_DATA* fix, size_t offset) { return reinterpret_cast<const uint8_t*>(fix)[offset]; }

struct StyleRow {
  uint32_t style;
  int32_t condition;
  int32_t id;
};
constexpr StyleRow kStyleRows[] = {{1, 302, 169},  {2, 303, 170},  {4, 304, 171},  {5, 305, 172},
                                   {6, 306, 173},  {10, 307, 174}, {11, 308, 175}, {13, 309, 176},
                                   {14, 310, 177}, {17, 311, 178}, {18, 312, 179}, {35, 313, 180}};
} // namespace

void setStatusCalcBlock(const uint8_t* block) { statusBlockSlot().store(block, std::memory_order_release); }

const uint8_t* statusCalcBlock() { return statusBlockSlot().load(std::memory_order_acquire); }

float statusCalcEntry(int32_t offset, int32_t b) {
  int32_t index = 0;
  LimitDetail::apply<int32_t>(&index, b, b < 0, b > 6, 3, 3, LimitReportKind::U8, 0, 6);
  const uint8_t* block = statusCalcBlock();
  if (block == nullptr || offset < 0 || offset + 28 > kStatusCalcSize)
    return 0.0f;
  float v;
  std::memcpy(&v, block + offset + 4 * index, sizeof v);
  return v;
}

namespace BattleCalc {

int32_t categoryClassOf(int32_t category) {
  switch (category) {
  case 1: return 2;
  case 3: case 4: return 1;
  case 6: case 7: return 3;
  case 8: return 4;
  case 9: return 5;
  case 10: return 6;
  case 11: case 18: return 7;
  default: return 0;
  }
}

uint32_t hashRandomCounter(uint32_t c) {
  c = (c ^ 0xBC602Fu) * 0x9E3779B9u;
  c = c ^ (c << 6) ^ (c >> 26);
  c = c * 0x9E3779B9u;
  return c + ((c << 5) ^ (c >> 12));
}

// ---- CBattleParamBase (abstract; the character view answers) ------------------

uint16_t CBattleParamBase::getLevel() const { return param.param.level; }
uint16_t CBattleParamBase::getSubLevel() const { return param.param.subLevel; }

// ---- Binding --------------------------------------------------------------------

CBattleParamChara::CBattleParamChara(const ChrRef& reference, uint16_t id)
    : CBattleParamBase(CChrParamUnset{}), skillId(id) {
  // A bound view copies the character's whole block; an unbound one reads
  // the cleared block.
  if (reference.resolved == nullptr)
    param.clear();
  handle.clear();
  bind(reference);
}

void CBattleParamChara::rebind(const ChrRef& reference, uint16_t id) {
  extraFlag = 0;
  hitIndex = 0;
  skillId = id;
  bind(reference);
}

void CBattleParamChara::bind(const ChrRef& reference) {
  CChrBase* c = reference.resolved;
  if (c == nullptr) {
    // Nothing to copy; the live-character answers must not reach a character
    // bound earlier (a rebound view would otherwise keep a stale pointer).
    chr = nullptr;
    handle.clear();
    skill = skillId != 0 ? findSkillData(skillId) : nullptr;
    return;
  }
  param.param = c->param.param;
  for (int32_t i = 0; i < 8; ++i)
    equipSlots[i] = c->equipSlots[i];
  bindEquipment();
  if (skillId == 0) {
    const CChrBase* owner = c->ownerHandle.test(chrStaticSerialCheck) ? c->ownerHandle.get() : nullptr;
    skillId = static_cast<uint16_t>(owner != nullptr ? owner->getHeldItemId() : c->getHeldItemId());
  }
  skill = skillId != 0 ? findSkillData(skillId) : nullptr;
  lastHit = 0;
  isOpponent = c->getSideRelation(0) != 1 ? 1 : 0;
  wearerId = c->getCharaId();
  handle = reference.handle;
  chr = c;
}

void CBattleParamChara::bindEquipment() {
  equipment = equipSlots;
  equipmentCount = 8;
  hasWeapon = hasEquipment = 0;
  if (!isItemDataInvalid(equipSlots[0]) || !isItemDataInvalid(equipSlots[1]))
    hasWeapon = hasEquipment = 1;
  for (int32_t i = 2; i < 8 && hasEquipment == 0; ++i) {
    const ITEM_DATA* item = equipSlots[i];
    if (item != nullptr && findItemCategory(item->category) >= 0 && getItemFixData(item) != nullptr)
      hasEquipment = 1;
  }
  for (int32_t i = 0; i < 8; ++i)
    fixData[i] = equipSlots[i] != nullptr ? getItemFixData(equipSlots[i]) : nullptr;
}

void CBattleParamChara::setHitIndex(uint32_t index) {
  if (skillId == 0)
    return;
  hitIndex = index;
  if (skill != nullptr && skill->hitCount() == index + 1)
    lastHit = 1;
}

// ---- Helpers --------------------------------------------------------------------

template <class Getter>
float CBattleParamChara::sumSlots(Getter getter) const {
  float sum = 0.0f;
  for (int32_t i = 0; i < 8; ++i) {
    const ITEM_DATA* item = equipSlots[i];
    if (item == nullptr || fixData[i] == nullptr || item->category < 1 || item->category > 60 ||
        findItemCategory(item->category) < 0)
      continue;
    sum += getter(item);
  }
  return sum;
}

bool CBattleParamChara::gate() const { return hasEquipment != 0 || (chr != nullptr && chr->isHumanModel()); }

const CHR_PARAM_SETTING* CBattleParamChara::settingRecord() const { return chr != nullptr ? chr->setting : nullptr; }

bool CBattleParamChara::immune() const {
  const CHR_PARAM_SETTING* s = settingRecord();
  return s != nullptr && s->isImmuneState(chr->getAttackedState());
}

float CBattleParamChara::settingTable(int32_t offset, size_t settingByte) const {
  const CHR_PARAM_SETTING* s = settingRecord();
  if (s == nullptr)
    return 0.0f;
  return statusCalcEntry(offset, s->byteAt(settingByte));
}

float CBattleParamChara::revise(float x, const int32_t* ids, int32_t count) const {
  const CChrBuffEntry* buffEntry = chr != nullptr ? chr->buff.findEntryForChr(chr) : nullptr;
  return applyRevision(x, calcParamRevision(param.param.revise, ids, count, buffEntry));
}

int32_t CBattleParamChara::categoryClass() const {
  const CHR_PARAM_SETTING* s = settingRecord();
  return categoryClassOf(s != nullptr ? s->category() : 0);
}

int32_t CBattleParamChara::sideOfChr() const { return chr != nullptr ? chr->getSide() : 0; }

int32_t CBattleParamChara::drawRandomInt(int32_t a, int32_t b) const {
  if (chr == nullptr) {
    CRandMT* shared = CRandMT::registered(0);
    return shared != nullptr ? shared->getInt(a, b) : 0;
  }
  const uint32_t u = hashRandomCounter(chr->drawRandomCounter());
  const double span = static_cast<double>(b) - static_cast<double>(a) + 1.0;
  const double r = std::trunc(std::trunc(static_cast<double>(u) * (1.0 / 4294967296.0) * span) + a);
  return static_cast<int32_t>(r);
}

float CBattleParamChara::drawRandomFloat(float a, float b) const {
  if (chr == nullptr) {
    CRandMT* shared = CRandMT::registered(0);
    return shared != nullptr ? shared->getFloat(a, b) : 0.0f;
  }
  const uint32_t u = hashRandomCounter(chr->drawRandomCounter());
  return static_cast<float>(static_cast<double>(u) / 4294967295.0 * (static_cast<double>(b) - a) + a);
}

// ---- Stats ------------------------------------------------------------------------

uint16_t CBattleParamChara::getLevel() const { return param.param.level; }
uint16_t CBattleParamChara::getSubLevel() const { return param.param.subLevel; }

#define ZEPHAL_STAT(K, BONUS)                                                   \
  float CBattleParamChara::getStat##K(bool r) const {                         \
    const float v = static_cast<float>(param.getStat(K)) + BONUS();            \
    return r ? revise1(v, K) : v;                                               \
  }
ZEPHAL_STAT(0, getEquipStat0Bonus)
ZEPHAL_STAT(1, getEquipStat1Bonus)
ZEPHAL_STAT(2, getEquipStat2Bonus)
ZEPHAL_STAT(3, getEquipStat3Bonus)
ZEPHAL_STAT(4, getEquipStat4Bonus)
ZEPHAL_STAT(5, getEquipStat5Bonus)
ZEPHAL_STAT(6, getEquipStat6Bonus)
#undef ZEPHAL_STAT

float CBattleParamChara::calcAttack(bool r, bool behind, bool down, float otherDefence, float value) const {
  const float factor = isOpponent != 0 ? C(596) : C(592);
  const float sum = getStat0(r) * factor + calcProgressAttack(r) + getEquipParam34Sum();
  return r ? reviseAttack(sum, behind, down, otherDefence, value) : sum;
}

float CBattleParamChara::getEquipDamageRate() const { return getOne() + getEquipParam36Rate(); }

float CBattleParamChara::calcDefence(bool r) const {
  const uint8_t* c = constantBytes();
  const float factor = isOpponent != 0 ? constF(c, 604) : constF(c, 600);
  const float v =
      (getStat1(r) * factor + static_cast<float>(constU16(c, 0)) + getEquipParam35Sum()) * getDefenceScale();
  return r ? applyRevision(v, defenceRevision().pair) : v;
}

float CBattleParamChara::getDefenceScale() const { return 1.0f; }

float CBattleParamChara::getProgressAttack() const {
  if (isOpponent == 0)
    return static_cast<float>(static_cast<uint16_t>(getProgressValue(0)));
  return static_cast<float>(getLevel()) * settingTable(324, 217);
}

float CBattleParamChara::calcProgressAttack(bool r) const {
  const float v = getProgressAttack();
  return r ? revise1(v, 11) : v;
}

float CBattleParamChara::getProgressAccuracy() const { return getProgressAttack(); }

float CBattleParamChara::calcAccuracy(bool r) const {
  const float v = getProgressAccuracy() + getStat2(r) * 0.5f + getEquipParam1Sum();
  return r ? applyRevision(v, accuracyRevision().pair) : v;
}

float CBattleParamChara::getSubAttack() const {
  const CHR_PARAM_SETTING* s = settingRecord();
  if (s == nullptr)
    return 0.0f;
  if (s->byteAt(ChrSetting::kSubLevelMode) == 1)
    return static_cast<float>(getSubLevel()) * C(552);
  return static_cast<float>(getLevel()) * settingTable(268, 215);
}

float CBattleParamChara::calcAttributeAttack(int32_t kind, int32_t type, bool r) const {
  float a = 1.0f;
  if (kind == 0)
    a = 0.0f;
  else if (type == 0)
    a = 1.0f;
  else if (kind >= 1 && kind <= 3 && type >= 1 && type <= 3)
    a = C(136 + 12 * static_cast<size_t>(type - 1) + 4 * static_cast<size_t>(kind - 1));
  else if (kind >= 1 && kind <= 3 && type >= 4 && type <= 8)
    a = C(408 + 12 * static_cast<size_t>(type - 4) + 4 * static_cast<size_t>(kind - 1));
  const float v = getSubAttack() + a + getStat4(r) * 0.5f + getEquipParam3Sum();
  return r ? revise1(v, 14) : v;
}

float CBattleParamChara::getProgressEvasion() const {
  if (isOpponent == 0)
    return static_cast<float>(static_cast<uint16_t>(getProgressValue(2)));
  return static_cast<float>(getLevel()) * settingTable(352, 218);
}

float CBattleParamChara::calcEvasion(bool r) const {
  const uint8_t* c = constantBytes();
  float v = getStat3(r) * 0.5f +
            getProgressEvasion() * (static_cast<float>(getLevel()) * constF(c, 96) + constF(c, 100)) +
            getEquipParam0Sum();
  if (!r)
    return v;
  v = revise1(v, 13);
  if (chr != nullptr && chr->hasCondition(298) && chr->hasSurroundingChr())
    v = revise1(v, 153);
  return v;
}

float CBattleParamChara::getSubDefence() const {
  const CHR_PARAM_SETTING* s = settingRecord();
  if (s != nullptr && s->byteAt(ChrSetting::kSubLevelMode) == 1)
    return static_cast<float>(getSubLevel()) * C(556);
  return static_cast<float>(getLevel()) * settingTable(296, 216);
}

float CBattleParamChara::calcAttributeDefence(int32_t, int32_t element, bool r) const {
  const int32_t cls = ::getElementClass(element);
  float bonus = 0.0f;
  const CHR_PARAM_SETTING* s = settingRecord();
  if (s != nullptr && !immune() && cls <= 2)
    bonus = static_cast<float>(s->signedByteAt(ChrSetting::kElementDefence + static_cast<size_t>(cls)));
  const float v = getSubDefence() + getStat5(r) * 0.5f + getEquipParam2Sum(cls) + bonus;
  if (!r)
    return v;
  if (cls == 3)
    return revise1(v, 18);
  const int32_t ids[2] = {18, 19 + cls};
  return revise(v, ids, 2);
}

float CBattleParamChara::getProgressEvasion2() const {
  if (isOpponent == 0)
    return static_cast<float>(static_cast<uint16_t>(getProgressValue(3)));
  return static_cast<float>(getLevel()) * settingTable(352, 218);
}

float CBattleParamChara::calcEvasion2(bool r) const {
  const uint8_t* c = constantBytes();
  const float v = (getStat3(r) + getStat1(r)) * 0.25f +
                  getProgressEvasion2() * (static_cast<float>(getLevel()) * constF(c, 104) + constF(c, 108));
  return r ? revise1(v, 16) : v;
}

float CBattleParamChara::getEffectPowerRate() const { return settingTable(380, 219); }

float CBattleParamChara::calcEffectPower(bool r) const {
  const float v =
      getEffectPowerRate() * static_cast<float>(getLevel()) + getStat6(r) * 0.5f + getEquipParam4Sum();
  return r ? revise1(v, 22) : v;
}

float CBattleParamChara::getCriticalBase() const {
  const CHR_PARAM_SETTING* s = settingRecord();
  return s != nullptr ? static_cast<float>(s->byteAt(ChrSetting::kCriticalBase)) : 0.0f;
}

float CBattleParamChara::calcCriticalRate(bool r, bool behind) const {
  const float v = getCriticalBase();
  return r ? applyRevision(v, criticalRevision(behind).pair) : v;
}

float CBattleParamChara::reviseAttack(float x, bool behind, bool down, float otherDefence, float value) const {
  return applyRevision(x, attackRevision(otherDefence, value, behind, down).pair);
}

float CBattleParamChara::reviseDamage(float x) const { return applyRevision(x, damageRevision().pair); }

float CBattleParamChara::reviseBreakPower(float x) const {
  const float v = revise1(x, 9);
  return param.param.hp >= param.param.hpMax ? v + 80.0f : v;
}

float CBattleParamChara::reviseDefenceRate(float x) const { return revise1(x, 57); }

float CBattleParamChara::reviseScaleBonus(float x) const {
  float v = revise1(x, 82);
  if (chr != nullptr && chr->hasCondition(330) && chr->controller != nullptr && chr->controller->queryPlayerState())
    v = revise1(v, 185);
  return v;
}

float CBattleParamChara::getResistBase(int32_t kind) const {
  const CHR_PARAM_SETTING* s = settingRecord();
  if (s == nullptr)
    return 0.0f;
  switch (kind) {
  case 1: return s->byteAt(ChrSetting::kResist1);
  case 2: return s->byteAt(ChrSetting::kResist2);
  case 3: return s->byteAt(ChrSetting::kResist3);
  default: return 0.0f;
  }
}

float CBattleParamChara::calcResistByKind(int32_t kind, bool r) const {
  if (immune())
    return 0.0f;
  const float v = getResistBase(kind);
  if (!r || kind < 1 || kind > 3)
    return v;
  return revise1(v, 31 + kind);
}

float CBattleParamChara::getClassResistBase(int32_t element) const {
  const int32_t cls = ::getElementClass(element);
  const CHR_PARAM_SETTING* s = settingRecord();
  if (s == nullptr || cls > 2)
    return 0.0f;
  return s->signedByteAt(ChrSetting::kClassResist + static_cast<size_t>(cls));
}

float CBattleParamChara::calcResistByClass(int32_t cls, bool r) const {
  if (immune())
    return 0.0f;
  // The argument is already a class (the formulas pass the element's class):
  // read the class byte directly rather than mapping it as an element again.
  const CHR_PARAM_SETTING* s = settingRecord();
  const float v = s != nullptr && cls >= 0 && cls <= 2
                      ? static_cast<float>(s->signedByteAt(ChrSetting::kClassResist + static_cast<size_t>(cls)))
                      : 0.0f;
  if (!r || cls < 0 || cls > 2)
    return v;
  return revise1(v, 36 + cls);
}

float CBattleParamChara::getEffectResistRate(int32_t kind) const {
  const CHR_PARAM_SETTING* s = settingRecord();
  if (kind < 0 || kind > 8)
    return 0.0f;
  if (s == nullptr)
    return 0.0f;
  if (immune())
    return statusCalcEntry(408, 6);
  const size_t b = kind == 0 ? ChrSetting::kEffectResist0 : 233 + static_cast<size_t>(kind);
  return statusCalcEntry(408, s->byteAt(b));
}

float CBattleParamChara::calcEffectResist(int32_t kind, bool r) const {
  if (kind == 255)
    return 0.0f;
  const float v = getEffectResistRate(kind) * static_cast<float>(getLevel()) + getStat5(r) * 0.5f +
                  getEquipEffectResist(kind);
  return r ? revise1(v, 23 + kind) : v;
}

int32_t CBattleParamChara::getAbilityValue(int32_t value, bool wildcard, bool r) const {
  if (value == 0)
    return 0;
  if (value == 98 && !gate())
    return 0;
  int32_t sum = 0;
  for (int32_t i = 0; i < 8; ++i) {
    const ITEM_FIX_DATA* fix = fixData[i];
    if (fix == nullptr)
      continue;
    const uint8_t a = fixByte(fix, 140), b = fixByte(fix, 142);
    if (a == value || (a == 99 && wildcard))
      sum += fixByte(fix, 141);
    if (b == value || (b == 99 && wildcard))
      sum += fixByte(fix, 143);
  }
  if (!r)
    return sum;
  return static_cast<int32_t>(static_cast<float>(sum) + revise1(100.0f, 238) - 100.0f);
}

float CBattleParamChara::getWeaponAttack(int32_t hand) const {
  const auto p32 = [&](const ITEM_DATA* item) { return static_cast<float>(getItemWordParam32(item, static_cast<int32_t>(wearerId))); };
  if (hasWeapon == 0 && !(chr != nullptr && chr->isHumanModel()))
    return static_cast<float>(getLevel()) * settingTable(212, 212);
  float rest = 0.0f;
  for (int32_t i = 2; i < 8; ++i) {
    const ITEM_DATA* item = equipSlots[i];
    if (item != nullptr && fixData[i] != nullptr && item->category >= 1 && item->category <= 60 &&
        findItemCategory(item->category) >= 0)
      rest += p32(item);
  }
  const auto handValue = [&](int32_t slot, bool* held) {
    const ITEM_DATA* item = equipSlots[slot];
    *held = !isItemDataInvalid(item) && item->category >= 1 && item->category <= 60;
    return *held ? p32(item) : 0.0f;
  };
  bool held0 = false, held1 = false;
  switch (hand) {
  case 0: return handValue(0, &held0) + rest;
  case 1: return handValue(1, &held1) + rest;
  case -1: {
    const float a = handValue(0, &held0), b = handValue(1, &held1);
    const int32_t n = (held0 ? 1 : 0) + (held1 ? 1 : 0);
    return (n > 0 ? (a + b) / static_cast<float>(n) : 0.0f) + rest;
  }
  default: return 0.0f;
  }
}

float CBattleParamChara::getWeaponAttack2(int32_t hand) const {
  const auto p33 = [&](const ITEM_DATA* item) { return static_cast<float>(getItemWordParam33(item, static_cast<int32_t>(wearerId))); };
  const float base = static_cast<float>(getSubLevel()) * settingTable(212, 214);
  if (hasWeapon == 0 && !(chr != nullptr && chr->isHumanModel()))
    return static_cast<float>(getLevel()) * settingTable(212, 214);
  float rest = 0.0f;
  for (int32_t i = 2; i < 8; ++i) {
    const ITEM_DATA* item = equipSlots[i];
    if (item != nullptr && fixData[i] != nullptr && item->category >= 1 && item->category <= 60 &&
        findItemCategory(item->category) >= 0)
      rest += p33(item);
  }
  const auto held = [&](int32_t slot) {
    const ITEM_DATA* item = equipSlots[slot];
    return !isItemDataInvalid(item) && item->category >= 1 && item->category <= 60;
  };
  switch (hand) {
  case -1: {
    float sum = 0.0f;
    int32_t n = 0;
    for (int32_t slot = 0; slot < 2; ++slot)
      if (held(slot)) {
        sum += p33(equipSlots[slot]);
        ++n;
      }
    return base + ((n > 0 ? sum / static_cast<float>(n) : 0.0f) + rest);
  }
  case 0:
  case 1: {
    float both = 0.0f;
    for (int32_t slot = 0; slot < 2; ++slot)
      if (held(slot))
        both += p33(equipSlots[slot]);
    return base + (both + rest);
  }
  default: return base;
  }
}

// ---- Equipment sums ---------------------------------------------------------------

#define ZEPHAL_WEARER static_cast<int32_t>(wearerId)

float CBattleParamChara::getEquipParam34Sum() const {
  return gate() ? sumSlots([&](const ITEM_DATA* i) { return static_cast<float>(getItemWordParam34(i, ZEPHAL_WEARER)); }) : 0.0f;
}

float CBattleParamChara::getEquipParam35Sum() const {
  if (!gate())
    return static_cast<float>(getLevel()) * settingTable(240, 213);
  return sumSlots([&](const ITEM_DATA* i) { return static_cast<float>(getItemWordParam35(i, ZEPHAL_WEARER)); });
}

float CBattleParamChara::getEquipParam36Rate() const {
  return sumSlots([&](const ITEM_DATA* i) { return getItemParam36Rate(i, ZEPHAL_WEARER); });
}

float CBattleParamChara::getEquipParam37Sum() const {
  return sumSlots([&](const ITEM_DATA* i) { return static_cast<float>(getItemWordParam37(i, ZEPHAL_WEARER)); });
}

float CBattleParamChara::getEquipResistByKind2(int32_t kind) const {
  switch (kind) {
  case 1: return sumSlots([&](const ITEM_DATA* i) { return static_cast<float>(getItemByteParam7(i, ZEPHAL_WEARER)); });
  case 2: return sumSlots([&](const ITEM_DATA* i) { return static_cast<float>(getItemByteParam8(i, ZEPHAL_WEARER)); });
  case 3: return sumSlots([&](const ITEM_DATA* i) { return static_cast<float>(getItemByteParam9(i, ZEPHAL_WEARER)); });
  default: return 0.0f;
  }
}

float CBattleParamChara::getEquipResistByKind(int32_t kind) const { return gate() ? getEquipResistByKind2(kind) : 0.0f; }

float CBattleParamChara::getEquipResistByClass(int32_t cls) const {
  return sumSlots([&](const ITEM_DATA* i) { return static_cast<float>(getItemByteParam12Sum(i, cls, ZEPHAL_WEARER)); });
}

float CBattleParamChara::getEquipParam1Sum() const {
  return gate() ? sumSlots([&](const ITEM_DATA* i) { return static_cast<float>(getItemByteParam1(i, ZEPHAL_WEARER)); }) : 0.0f;
}

float CBattleParamChara::getEquipParam3Sum() const {
  return sumSlots([&](const ITEM_DATA* i) { return static_cast<float>(getItemByteParam3(i, ZEPHAL_WEARER)); });
}

float CBattleParamChara::getEquipParam0Sum() const {
  return gate() ? sumSlots([&](const ITEM_DATA* i) { return static_cast<float>(getItemByteParam0(i, ZEPHAL_WEARER)); }) : 0.0f;
}

float CBattleParamChara::getEquipParam2Sum(int32_t cls) const {
  const float p2 = sumSlots([&](const ITEM_DATA* i) { return static_cast<float>(getItemByteParam2(i, ZEPHAL_WEARER)); });
  return p2 + sumSlots([&](const ITEM_DATA* i) { return static_cast<float>(getItemByteParam16Sum(i, cls, ZEPHAL_WEARER)); });
}

float CBattleParamChara::getEquipParam4Sum() const {
  return gate() ? sumSlots([&](const ITEM_DATA* i) { return static_cast<float>(getItemByteParam4(i, ZEPHAL_WEARER)); }) : 0.0f;
}

float CBattleParamChara::getEquipEffectResist(int32_t kind) const {
  if (!gate() || kind < 0 || kind > 8)
    return 0.0f;
  return sumSlots([&](const ITEM_DATA* i) { return static_cast<float>(getItemByteParam20Row(i, kind, ZEPHAL_WEARER)); });
}

bool CBattleParamChara::isFirstItemCategory45() const {
  const ITEM_DATA* first = chr != nullptr ? chr->equipSlots[0] : equipSlots[0];
  return first != nullptr && first->category == 45;
}

float CBattleParamChara::getEquipParam5Sum() const {
  return gate() ? sumSlots([&](const ITEM_DATA* i) { return static_cast<float>(getItemByteParam5(i, ZEPHAL_WEARER)); }) : 0.0f;
}

float CBattleParamChara::getEquipParam10Sum() const {
  return sumSlots([&](const ITEM_DATA* i) { return static_cast<float>(getItemByteParam10(i, ZEPHAL_WEARER)); });
}

#define ZEPHAL_STAT_BONUS(NAME, GETTER)                                                             \
  float CBattleParamChara::NAME() const {                                                           \
    return sumSlots([&](const ITEM_DATA* i) { return static_cast<float>(GETTER(i, ZEPHAL_WEARER)); }); \
  }
ZEPHAL_STAT_BONUS(getEquipStat0Bonus, getItemWordParam38)
ZEPHAL_STAT_BONUS(getEquipStat1Bonus, getItemWordParam39)
ZEPHAL_STAT_BONUS(getEquipStat2Bonus, getItemWordParam40)
ZEPHAL_STAT_BONUS(getEquipStat3Bonus, getItemWordParam41)
ZEPHAL_STAT_BONUS(getEquipStat4Bonus, getItemWordParam42)
ZEPHAL_STAT_BONUS(getEquipStat5Bonus, getItemWordParam43)
ZEPHAL_STAT_BONUS(getEquipStat6Bonus, getItemWordParam44)
#undef ZEPHAL_STAT_BONUS
#undef ZEPHAL_WEARER

int32_t CBattleParamChara::getProgressValue(int32_t kind) const { return getProgressValueFor(kind, wearerId); }

int32_t CBattleParamChara::getProgressValueFor(int32_t kind, uint32_t charaId) const {
  if (chr == nullptr)
    return 0;
  if (kind == 0) {
    const uint8_t* list = findChrSkillList(charaId & 0xffffu, chr->weaponStyle);
    if (list == nullptr)
      return 0;
    int32_t v;
    std::memcpy(&v, list + 4, sizeof v);
    return v / 100;
  }
  if (kind != 2 && kind != 3)
    return 0;
  const auto getProgress = itemLinks().getChrProgressData;
  const CHR_PROGRESS_DATA* progress =
      getProgress != nullptr ? getProgress(static_cast<int32_t>(charaId & 0xffffu)) : nullptr;
  if (progress == nullptr)
    return 0;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(progress);
  if (kind == 2) {
    uint16_t w;
    std::memcpy(&w, bytes + 154, sizeof w);
    return w / 100;
  }
  int16_t w;
  std::memcpy(&w, bytes + 152, sizeof w);
  return w / 100;
}

float CBattleParamChara::getOne() const { return 1.0f; }

float CBattleParamChara::getDefenceRevisionValue(float) const { return defenceRevision().pair.value; }
float CBattleParamChara::getDefenceRevisionPercent(float) const { return defenceRevision().pair.percent; }

float CBattleParamChara::getAttributeRevisionValue(float, int32_t element) const {
  const int32_t cls = ::getElementClass(element);
  const int32_t ids[2] = {18, 19 + cls};
  const CChrBuffEntry* buffEntry = chr != nullptr ? chr->buff.findEntryForChr(chr) : nullptr;
  return calcParamRevision(param.param.revise, ids, cls == 3 ? 1 : 2, buffEntry).value;
}

float CBattleParamChara::getAttributeRevisionPercent(float, int32_t element) const {
  const int32_t cls = ::getElementClass(element);
  const int32_t ids[2] = {18, 19 + cls};
  const CChrBuffEntry* buffEntry = chr != nullptr ? chr->buff.findEntryForChr(chr) : nullptr;
  return calcParamRevision(param.param.revise, ids, cls == 3 ? 1 : 2, buffEntry).percent;
}

float CBattleParamChara::reviseBreakSkill(float x) const {
  if (chr == nullptr || skillId == 0 || skill == nullptr || !skill->isBreakType())
    return x;
  static constexpr CChrBase::ConditionalRevision kRows[] = {{210, 303, false}};
  return chr->reviseByConditions(x, kRows, 1);
}

float CBattleParamChara::getSideDamageFactor() const {
  if (isOpponent == 0 || chr == nullptr)
    return 1.0f;
  const uint16_t divisor = constU16(constantBytes(), 222);
  // A zero divisor in the table gives the neutral factor, not an infinity.
  if (divisor == 0)
    return 1.0f;
  return 1.0f - chr->gauge.value / static_cast<float>(divisor);
}

float CBattleParamChara::getCriticalRevisionValue(bool behind, float) const {
  return criticalRevision(behind).pair.value;
}

float CBattleParamChara::getCriticalRevisionPercent(bool behind, float) const {
  return criticalRevision(behind).pair.percent;
}

float CBattleParamChara::getCriticalResist() const {
  if (chr == nullptr)
    return 0.0f;
  const int32_t id = 35;
  const RevisionPair pair = calcParamRevision(param.param.revise, &id, 1, chr->buff.findEntryForChr(chr));
  if (pair.percent < -100.0f)
    return -100.0f;
  return applyRevision(100.0f, pair) - 100.0f;
}

// ---- Conditional revisions ------------------------------------------------------------

int32_t CBattleParamChara::getStyleRevisionId(const CChrBase* c, int32_t use) {
  if (c == nullptr || c->getSideRelation(0) != 1)
    return CChrParamReviseSet::kNoId;
  for (const StyleRow& row : kStyleRows) {
    if (row.style != c->weaponStyle)
      continue;
    const int32_t condition = use == 0 ? row.condition : row.condition + 12;
    const int32_t id = use == 0 ? row.id - 12 : row.id;
    return c->hasCondition(condition) ? id : CChrParamReviseSet::kNoId;
  }
  return CChrParamReviseSet::kNoId;
}

RevisionResult CBattleParamChara::attackRevision(float otherDefence, float value, bool behind, bool down) const {
  RevisionResult result;
  if (chr == nullptr)
    return result;
  const CChrBase& c = *chr;
  const CChrParamReviseSet& set = param.param.revise;
  ReviseEntryList<16> list;
  if (c.hasCondition(10))
    list.add(7, set.getTotal(7));
  if (c.hasCondition(48))
    list.add(270, ratioEntry(set.getTotal(240), missingPercent(param.param.hp2, param.param.hp2Max)));
  if (behind && c.hasCondition(53))
    list.add(94, set.getTotal(94));
  if (down && c.hasCondition(54))
    list.add(95, set.getTotal(95));
  if (c.hasCondition(161))
    list.add(274, c.getReviseValue(274));
  if (c.hasCondition(239))
    list.add(271, flatEntry(set.getTotal(242), otherDefence));
  if (c.hasCondition(241))
    list.add(272, ratioEntry(set.getTotal(243), (1.0f - value / hateParamSum()) * 100.0f));
  if (c.hasCondition(269))
    list.add(311, c.getReviseValue(311));
  if (const int32_t style = getStyleRevisionId(chr, 0); style != CChrParamReviseSet::kNoId)
    list.add(style, c.getReviseValue(style));
  static constexpr int32_t kSlotRows[6][3] = {{2, 352, 204}, {3, 344, 196}, {4, 341, 193},
                                              {5, 343, 195}, {6, 342, 194}, {7, 345, 197}};
  for (const auto& row : kSlotRows)
    if (isEquipmentSlotFilled(chr, row[0]) && c.hasCondition(row[1]))
      list.add(row[2], c.getReviseValue(row[2]));
  if (c.hasCondition(299) && c.countActiveTeamMembers() == 1)
    list.add(154, c.getReviseValue(154));
  if (list.count == 0)
    return result;
  result.selected = true;
  result.pair = calcParamRevision(list.items, list.count, c.buff.findEntryForChr(chr));
  return result;
}

RevisionResult CBattleParamChara::damageRevision() const {
  RevisionResult result;
  if (chr == nullptr)
    return result;
  const CChrBase& c = *chr;
  static constexpr int32_t kAny[] = {49, 51, 125, 290, 291, 334, 338, 339, 340, 326};
  bool any = false;
  for (int32_t id : kAny)
    any = any || c.hasCondition(id);
  if (!any)
    return result;
  const CChrParamReviseSet& set = param.param.revise;
  const CHR_PARAM_REVISE_ENTRY neutral{};
  const bool type8 = skill != nullptr && skill->type() == 8;
  ReviseEntryList<11> list;
  const auto missingHpEntry = [&] {
    return ratioEntry(set.getTotal(236), missingPercent(param.param.hp, param.param.hpMax));
  };
  if (c.hasCondition(49))
    list.add(46, set.getTotal(46));
  if (c.hasCondition(51))
    list.add(268, missingHpEntry());
  if (c.hasCondition(125))
    list.add(79, param.param.hp >= param.param.hpMax ? set.getTotal(79) : neutral);
  if (c.hasCondition(290))
    list.add(146, type8 ? set.getTotal(146) : neutral);
  if (c.hasCondition(291))
    list.add(147, type8 && c.controller != nullptr && c.controller->queryPlayerState() ? set.getTotal(147) : neutral);
  if (c.hasCondition(334)) {
    const int16_t v = skill != nullptr ? skill->s16(SkillField::kCategory) : 0;
    list.add(189, skill != nullptr && (v == 6 || v == 7 || v == 11) ? set.getTotal(189) : neutral);
  }
  const int32_t t = skill != nullptr ? c.reviseSkillAttribute(skill->attribute(), 0) : -1;
  if (c.hasCondition(338))
    list.add(190, t == 1 ? set.getTotal(190) : neutral);
  if (c.hasCondition(339))
    list.add(191, t == 2 ? set.getTotal(191) : neutral);
  if (c.hasCondition(340))
    list.add(192, t == 3 ? set.getTotal(192) : neutral);
  if (c.hasCondition(326)) {
    if (!c.buff.hasEntry(20042)) {
      const int32_t n = std::min(std::max(c.kind8SkillCount, 0), 10);
      list.add(181, ratioEntry(set.getTotal(181), static_cast<float>(10 * n)));
    } else {
      list.add(181, c.hasCondition(51) ? missingHpEntry() : neutral);
    }
  }
  result.selected = true;
  result.pair = calcParamRevision(list.items, list.count, c.buff.findEntryForChr(chr));
  return result;
}

RevisionResult CBattleParamChara::defenceRevision() const {
  RevisionResult result;
  if (chr == nullptr)
    return result;
  const CChrBase& c = *chr;
  const CChrParamReviseSet& set = param.param.revise;
  ReviseEntryList<5> list;
  if (c.hasCondition(11))
    list.add(8, set.getTotal(8));
  if (c.hasCondition(127))
    list.add(269, ratioEntry(set.getTotal(239), missingPercent(param.param.hp, param.param.hpMax)));
  if (c.hasCondition(179))
    list.add(287, c.getReviseValue(287));
  if (c.hasCondition(220) && c.skillActionFlags[3] != 0)
    list.add(110, set.getTotal(110));
  if (c.hasCondition(268))
    list.add(310, c.getReviseValue(310));
  if (list.count == 0)
    return result;
  result.selected = true;
  result.pair = calcParamRevision(list.items, list.count, c.buff.findEntryForChr(chr));
  return result;
}

RevisionResult CBattleParamChara::accuracyRevision() const {
  RevisionResult result;
  if (chr == nullptr)
    return result;
  const CChrBase& c = *chr;
  const CChrParamReviseSet& set = param.param.revise;
  ReviseEntryList<12> list;
  list.add(12, set.getTotal(12));
  if (c.hasCondition(174))
    list.add(282, c.buff.getReviseEntry(282));
  if (c.hasCondition(332) || c.hasCondition(333)) {
    const bool around = c.hasSurroundingChr();
    if (around && c.hasCondition(332))
      list.add(187, c.getReviseValue(187));
    else if (!around && c.hasCondition(333))
      list.add(188, c.getReviseValue(188));
  }
  if (c.hasCondition(332) && getChrSlotSkill(wearerId, '<', c.weaponStyle) == 0 && skill != nullptr &&
      skill->type() == 8)
    list.add(183, c.getReviseValue(183));
  if (const int32_t style = getStyleRevisionId(chr, 1); style != CChrParamReviseSet::kNoId)
    list.add(style, c.getReviseValue(style));
  static constexpr int32_t kSlotRows[6][3] = {{2, 356, 208}, {3, 349, 201}, {4, 346, 198},
                                              {5, 348, 200}, {6, 347, 199}, {7, 350, 202}};
  for (const auto& row : kSlotRows)
    if (isEquipmentSlotFilled(chr, row[0]) && c.hasCondition(row[1]))
      list.add(row[2], c.getReviseValue(row[2]));
  if (c.hasCondition(300) && c.countActiveTeamMembers() == 1)
    list.add(155, c.getReviseValue(155));
  result.selected = true;
  result.pair = calcParamRevision(list.items, list.count, c.buff.findEntryForChr(chr));
  return result;
}

RevisionResult CBattleParamChara::criticalRevision(bool behind) const {
  RevisionResult result;
  if (chr == nullptr)
    return result;
  const CChrBase& c = *chr;
  const CChrParamReviseSet& set = param.param.revise;
  ReviseEntryList<5> list;
  if (c.hasCondition(57))
    list.add(17, set.getTotal(17));
  if (behind)
    list.add(93, set.getTotal(93));
  if (c.hasCondition(162))
    list.add(277, c.getReviseValue(277));
  if (c.hasCondition(243)) {
    list.add(273, ratioEntry(set.getTotal(244), currentPercent(param.param.hp2, param.param.hp2Max)));
    if (c.controller != nullptr && c.controller->queryPlayerState())
      list.add(184, c.getReviseValue(184));
  }
  result.selected = true;
  result.pair = calcParamRevision(list.items, list.count, c.buff.findEntryForChr(chr));
  return result;
}

// ---- The attacker interface ------------------------------------------------------------

bool CAtkChara::isBreakSkill() const { return skillId != 0 && skill != nullptr && skill->isBreakType(); }

bool CAtkChara::isSureHitSkill() const {
  return skillId != 0 && skill != nullptr &&
         ((skill->flags() & SkillField::kFlagSureHit) != 0 || (skill->u8(SkillField::kFlagByte) & 1u) != 0);
}

int32_t CAtkChara::getSkillAttribute() const {
  if (skillId == 0 || skill == nullptr)
    return 0;
  const int32_t a = skill->attribute();
  return chr != nullptr ? chr->reviseSkillAttribute(a, 0) : a;
}

float4 CAtkChara::getAttackPoint() const { return chr != nullptr ? chr->attackPoint : float4{}; }

float CAtkChara::reviseChance(float x) const {
  if (chr == nullptr)
    return x;
  if (chr->hasCondition(113))
    return 1.0f;
  return chr->getRevisedValue(x * 100.0f, 66) * 0.01f;
}

float CAtkChara::getStageBonus(int32_t stage, float fraction, int32_t use) const {
  if (stage < 0 || stage > 2 || chr == nullptr || skill == nullptr || skill->u8(SkillField::kStageUse) != use)
    return 0.0f;
  const float v[4] = {0.0f, static_cast<float>(skill->s8(142)), static_cast<float>(skill->s8(143)),
                      static_cast<float>(skill->s8(144))};
  const float f = std::clamp(fraction, 0.0f, 1.0f);
  return ((v[stage + 1] - v[stage]) * f + v[stage]) / 100.0f;
}

bool CAtkChara::ignoresDefence() const { return chr != nullptr && chr->hasCondition(43); }

bool CAtkChara::hasCertainHit() const { return chr != nullptr && chr->hasCondition(42); }

float CAtkChara::getSkillTierRate() const {
  const SKILL_DATA* record = skillId != 0 ? findSkillData(skillId) : nullptr;
  if (!isGroupASkill(record))
    return 1.0f;
  const float x = static_cast<float>(getChrSkillProgressValue(wearerId, skillId, extraFlag));
  const uint8_t* c = constantBytes();
  for (size_t tier = 3; tier >= 1; --tier) {
    const size_t at = 560 + 8 * (tier - 1);
    if (x >= constF(c, at))
      return constF(c, at + 4);
  }
  return 1.0f;
}

// ---- The defender interface ------------------------------------------------------------

bool CDefChara::isHitFromBehind(const float4& point) const {
  return chr != nullptr && classifyAngleDirection(getRelativeYawToPoint(*chr, point)) == 3;
}

bool CDefChara::isDown() const { return chr != nullptr && chr->getAttackedState() == 6; }

bool CDefChara::isAttackedStateFlagged() const {
  if (chr == nullptr)
    return false;
  const ATTACKED_STATE_ENTRY* entry = findAttackedStateEntry(static_cast<uint32_t>(chr->getAttackedState()));
  return entry != nullptr && (entry->flags & (1u << 8)) != 0;
}

bool CDefChara::isTeamLeader() const {
  return chr != nullptr && chr->getTeam() != nullptr && isTeamLeaderKey(chr->getTeam(), chr->getKey());
}

int32_t CDefChara::getTeamValue() const { return chr != nullptr ? chr->countActiveTeamMembers() : 0; }

float CDefChara::reviseTeamDefence(float x) const {
  if (chr == nullptr)
    return x;
  return chr->getRevisedValue(x * 100.0f, 69) * 0.01f;
}

uint8_t CDefChara::getSettingByte730() const {
  const CHR_PARAM_SETTING* s = settingRecord();
  return s != nullptr ? s->byteAt(ChrSetting::kFlag730) : 0;
}

bool CDefChara::getSettingFlag() const {
  const CHR_PARAM_SETTING* s = settingRecord();
  if (s == nullptr)
    return false;
  const uint8_t v = s->byteAt(ChrSetting::kFlag730);
  if (v == 1)
    return s->byteAt(ChrSetting::kSubLevelMode) != 1;
  return (v >= 3 && v <= 9) || v == 99;
}

namespace {
float stageRatio(float x, float lo, float hi) {
  if (x > hi)
    return 1.0f;
  return hi != lo ? (x - lo) / (hi - lo) : 0.0f;
}
} // namespace

int32_t CDefChara::getStage(float* fraction) const {
  float f = 0.0f;
  int32_t stage = 3;
  if (fraction != nullptr)
    *fraction = 0.0f;
  if (chr == nullptr)
    return 3;
  const CChrBase* c = chr;
  const int32_t part = chr->partIndex;
  if (part >= 0) {
    c = chr->ownerHandle.get();
    if (c == nullptr)
      return 3;
  }
  if (skill == nullptr)
    return 3;
  if (part >= 0) {
    if (skill->u8(SkillField::kPart0) != part + 1 && skill->u8(SkillField::kPart1) != part + 1)
      return 3;
  } else if ((skill->flags() & SkillField::kFlagStaged) == 0) {
    return 3;
  }
  const float e = c->getSkillActionCharge(0);
  const float t[4] = {0.0f, static_cast<float>(skill->u16(SkillField::kStageT1)),
                      static_cast<float>(skill->u16(SkillField::kStageT2)),
                      static_cast<float>(skill->u16(SkillField::kStageT3))};
  if (e > t[3]) {
    const bool playing = c->skillAction.playing;
    const float g = playing ? c->skillAction.second : 0.0f;
    const float h = playing ? static_cast<float>(c->skillAction.limit) : 0.0f;
    const float o = g < t[2] ? 0.0f : stageRatio(g, t[2], t[3]);
    const float tt = e < h ? 0.0f : stageRatio(e, h, static_cast<float>(skill->u16(SkillField::kReleaseLimit)));
    f = (1.0f - o) * tt + o;
    stage = 2;
  } else {
    for (int32_t i = 2; i >= 0; --i)
      if (e >= t[i]) {
        stage = i;
        f = stageRatio(e, t[i], t[i + 1]);
        break;
      }
  }
  if (fraction != nullptr)
    *fraction = f;
  return stage;
}

int32_t CDefChara::countReadyAllies() const {
  if (chr == nullptr)
    return 0;
  int32_t sum = 0;
  for (const CHR_LINKED_ALLY& ally : chr->linkedAllies) {
    if (ally.set == 0 || !ally.handle.isAlive())
      continue;
    const CChrBase* other = ally.handle.get();
    if (other == nullptr || other->isLinkHeld() || !other->isActionable())
      continue;
    sum += ally.value;
  }
  return sum;
}

} // namespace BattleCalc
