// Action costs, the usable-skill lists and skill levels of a character.
//
// The cost check runs for AI decisions every frame (through the usable-skill
// lists), so nothing here touches the heap: the temporary revision list and
// the list of collected skills live on the stack.
#include <algorithm>
#include <cstring>

#include "game/battle/skill_cool_list.h"
#include "game/battle/skill_data.h"
#include "game/battle/skill_lists.h"
#include "game/character/chr_base.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_progress_data.h"
#include "game/character/chr_records.h"
#include "game/data/game_constants.h"
#include "game/data/info_message.h"
#include "game/data/limited_value.h"
#include "game/ui/game_option_flags.h"

namespace {

constexpr int32_t kInfoGaugeShort = 1500, kInfoPointShort = 1501, kInfoGaugeShortGroupA = 1518,
                  kInfoGaugeShortClass3 = 1519, kInfoReserveShort = 1531;
constexpr int32_t kRevisionAssistGauge = 60, kRevisionGroupA = 115, kRevisionCondition260 = 123,
                  kRevisionCondition259 = 308, kRevisionOverLimit = 241, kRevisionPointCost = 61,
                  kRevisionCharge = 88;
constexpr int32_t kBuffTypeReserve = 201;
constexpr uint8_t kStancePart = 45;
constexpr int32_t kMaxCollected = 137;
// The stance byte: byte 2 of part entry 0.
uint8_t stanceByte(const CHR_PART_ENTRY& entry) { return static_cast<uint8_t>(entry.word0 >> 16); }

// A double truncated toward zero as the processor's conversion does it
// (NaN and values outside the int32 range give INT32_MIN).
int32_t truncDouble(double x) {
  if (!(x > -2147483649.0 && x < 2147483648.0))
    return INT32_MIN;
  return static_cast<int32_t>(x);
}

// A cost times a rate, truncated. Costs are sums of at most nine 16-bit
// fields, exact in a float, so rate 1 gives them back unchanged.
int32_t scaleCost(int32_t base, float rate) {
  return rate == 1.0f ? base : truncFloatToInt32(static_cast<float>(base) * rate);
}

// The revision rule on a cost, in double precision, truncated.
int32_t applyCostRevision(int32_t cost, const RevisionPair& pair) {
  if (pair.percent < -100.0f)
    return 0;
  const double w = static_cast<double>(pair.value) + static_cast<double>(cost);
  const double d = w * static_cast<double>(pair.percent) * 0.01;
  return truncDouble(w > 0.0 ? w + d : w - d);
}

InfoMsgValues infoValues(int32_t a, int32_t b = -1, int32_t c = -1, int32_t d = -1) {
  InfoMsgValues v;
  v.values[0] = a;
  v.values[1] = b;
  v.values[2] = c;
  v.values[3] = d;
  return v;
}

// The running reserve sum: each step truncates float(sum) + value.
int32_t addReserveValues(int32_t sum, const SKILL_DATA& record) {
  for (int32_t i = 0; i < 4; ++i) {
    const BUFF_DATA* buff = findBuffData(record.effectId(i));
    if (buff != nullptr && buff->type == kBuffTypeReserve)
      sum = truncFloatToInt32(static_cast<float>(sum) + buff->value);
  }
  return sum;
}

// A small set of 16-bit skill ids (at most kMaxCollected) on the stack.
class SkillIdSet {
public:
  // False when the id was already in the set.
  bool insert(uint16_t id) {
    if (id == 0) {
      const bool fresh = !m_hasZero;
      m_hasZero = true;
      return fresh;
    }
    uint32_t slot = (id * 40503u) >> 8 & kMask;
    while (m_slots[slot] != 0) {
      if (m_slots[slot] == id)
        return false;
      slot = (slot + 1) & kMask;
    }
    m_slots[slot] = id;
    return true;
  }

private:
  static constexpr uint32_t kMask = 255;
  uint16_t m_slots[kMask + 1] = {};
  bool m_hasZero = false;
};

} // namespace

namespace {

// What a character's cost checks share for one mode byte and limit: the side,
// the gauge rate, the conditions and revision pairs of the gauge cost and the
// pair of the point cost. Worked out when first needed; payActionCost makes
// one per call, the usable-skill lists one per list, so a list of 137 skills
// reads the conditions and revision layers once. Every value is what the
// plain per-call computation gives (the pairs do not depend on the cost).
class ActionCostTerms {
public:
  ActionCostTerms(const CChrBase& chr, uint8_t mode, int32_t limit)
      : localSide(chr.getSideRelation(0) == 1), m_chr(chr), m_mode(mode), m_limit(limit) {}

  // The gauge rate after boost mode, the controller's rate and the assist byte.
  float gaugeRate(float rate) {
    if (m_rateReady && rate == m_rateIn)
      return m_rateOut;
    m_rateIn = rate;
    if (localSide) {
      const CChrManagerCm* manager = m_chr.manager();
      const CChrBase* player = manager != nullptr ? manager->getPlayerChr() : nullptr;
      if (player != nullptr && player->controller != nullptr && player->controller->isBoostModeActive())
        rate *= gameConstants().boostModeRate;
    }
    if (m_chr.controller != nullptr)
      rate *= m_chr.controller->getGaugeCostRate(m_mode);
    if ((gameOptionFlags() & kGameOptionWeaponSkillAssist) != 0) {
      if (m_chr.assistByte == 0)
        rate = 0.0f;
      else if (m_chr.assistByte == 1)
        rate *= 0.5f;
    }
    m_rateReady = true;
    m_rateOut = rate;
    return rate;
  }

  // calcGaugeCost: the base (with the upgrades on the local side) times rate, revised.
  int32_t gaugeCost(const SKILL_DATA& skill, float rate, int32_t* rawOut) {
    const int32_t base = localSide ? calcGaugeCostWithUpgrades(&skill, m_chr.getSkillLevel(skillIdOf(&skill)))
                                   : int32_t{skill.gaugeCost()};
    const int32_t cost = scaleCost(base, rate);
    const uint32_t flags = skill.flags();
    return reviseGauge(cost, (flags & SkillField::kFlagReviseGroupA) != 0, (flags & SkillField::kFlagReviseGroupB) != 0,
                       rawOut);
  }

  // reviseGaugeCost: the cost after pair 1 into *rawOut, after pair 2 returned.
  int32_t reviseGauge(int32_t cost, bool groupA, bool groupB, int32_t* rawOut) {
    const GaugePairs& pairs = gaugePairs(groupA, groupB);
    if (pairs.unrevised) {
      if (rawOut != nullptr)
        *rawOut = cost;
      return cost;
    }
    if (rawOut != nullptr)
      *rawOut = applyCostRevision(cost, pairs.pair1);
    return applyCostRevision(cost, pairs.pair2);
  }

  // The point cost: the base (with the upgrades on the local side) times
  // rate, after revision 61, truncated.
  int32_t pointCost(const SKILL_DATA& skill, float rate) {
    if (!m_pointReady) {
      // Revision 61 has no special rule: its pair does not depend on the value.
      m_pointPair = m_chr.getRevisedPair(kRevisionPointCost, 0.0f);
      m_pointIdentity = m_pointPair.value == 0.0f && m_pointPair.percent == 0.0f;
      m_pointReady = true;
    }
    const int32_t base = localSide ? calcPointCostWithUpgrades(&skill, m_chr.getCharaId()) : skill.pointCost();
    // A zero pair gives back every finite value and the sign of a zero does
    // not survive the truncation (a non-finite product truncates to INT32_MIN
    // either way): the usual case needs no double arithmetic.
    if (m_pointIdentity)
      return scaleCost(base, rate);
    return truncFloatToInt32(applyRevision(static_cast<float>(base) * rate, m_pointPair));
  }

  bool cooldownApplied() {
    if (m_cooldown < 0)
      m_cooldown = m_chr.isCooldownApplied() ? 1 : 0;
    return m_cooldown != 0;
  }

  const bool localSide;

private:
  struct GaugePairs {
    bool ready = false;
    bool unrevised = true;
    RevisionPair pair1, pair2;
  };

  // The pairs of a combination of the two revision groups.
  const GaugePairs& gaugePairs(bool groupA, bool groupB) {
    GaugePairs& p = m_gauge[(groupA ? 1 : 0) | (groupB ? 2 : 0)];
    if (!p.ready)
      fillGaugePairs(p, groupA, groupB);
    return p;
  }
  [[gnu::noinline]] void fillGaugePairs(GaugePairs& p, bool groupA, bool groupB) {
    p.ready = true;
    if (!m_conditionsReady) {
      m_conditionsReady = true;
      m_c100 = m_chr.hasCondition(100);
      if (m_mode == 0 && m_chr.hasCondition(215)) {
        m_total241 = m_chr.param.param.revise.getTotal(kRevisionOverLimit);
        const int32_t a = truncFloatToInt32(m_total241.pair[0].value);
        const int32_t b = truncFloatToInt32(m_total241.pair[1].value);
        m_over = (a > b ? a : b) > m_limit;
      }
    }
    const bool c225 = groupA && condition(m_c225, 225);
    const bool c259 = groupB && condition(m_c259, 259);
    const bool c260 = groupB && condition(m_c260, 260);
    if (!m_c100 && !m_over && !c225 && !c259 && !c260)
      return;
    p.unrevised = false;
    const CChrParamReviseSet& set = m_chr.param.param.revise;
    ReviseEntryList<6> list;
    if (m_c100)
      list.add(kRevisionAssistGauge, set.getTotal(kRevisionAssistGauge));
    if (c225)
      list.add(kRevisionGroupA, set.getTotal(kRevisionGroupA));
    if (c260)
      list.add(kRevisionCondition260, set.getTotal(kRevisionCondition260));
    if (c259)
      list.add(kRevisionCondition259, set.getTotal(kRevisionCondition259));
    const CChrBuffEntry* buffEntry = m_chr.buff.findEntryForChr(&m_chr);
    p.pair1 = calcParamRevision(list.items, list.count, buffEntry);
    p.pair2 = p.pair1;
    if (m_over) {
      CHR_PARAM_REVISE_ENTRY entry{};
      entry.pair[0].percent = std::clamp(m_total241.pair[0].percent, -100.0f, 2000.0f);
      entry.pair[1].percent = std::clamp(m_total241.pair[1].percent, -100.0f, 2000.0f);
      list.add(kRevisionOverLimit, entry);
      p.pair2 = calcParamRevision(list.items, list.count, buffEntry);
    }
  }
  // A condition asked once (-1: not asked yet).
  bool condition(int8_t& cached, int32_t id) {
    if (cached < 0)
      cached = m_chr.hasCondition(id) ? 1 : 0;
    return cached != 0;
  }

  const CChrBase& m_chr;
  const uint8_t m_mode;
  const int32_t m_limit;
  bool m_rateReady = false;
  float m_rateIn = 0.0f, m_rateOut = 0.0f;
  bool m_conditionsReady = false;
  bool m_c100 = false, m_over = false;
  int8_t m_c225 = -1, m_c259 = -1, m_c260 = -1;
  CHR_PARAM_REVISE_ENTRY m_total241{};
  GaugePairs m_gauge[4];
  bool m_pointReady = false;
  bool m_pointIdentity = false;
  RevisionPair m_pointPair;
  int8_t m_cooldown = -1;
};

// payActionCost with the terms of its mode byte and limit.
// Inlined into the list walk: the call and its frame cost as much as the checks.
[[gnu::always_inline]] inline bool payActionCostWith(const CChrBase& chr, ActionCostTerms& terms, const SKILL_DATA* skill, bool notify,
                       uint8_t kinds, int32_t* outGauge, int32_t* outPoint, float gaugeRate, float pointRate) {
  if (skill == nullptr)
    return false;
  int32_t gaugeCost = 0;
  int32_t pointCost = 0;

  if ((kinds & (CChrBase::kCostGauge | CChrBase::kCostGaugeCheck)) != 0) {
    int32_t raw = 0;
    gaugeCost = terms.gaugeCost(*skill, terms.gaugeRate(gaugeRate), &raw);
    // The shortfall is judged on the cost without revision 241 (tested here,
    // told by checkGaugeCost).
    if ((kinds & CChrBase::kCostGaugeCheck) != 0 && chr.costFree == 0 && chr.param.param.hp2 < raw &&
        !chr.checkGaugeCost(raw, notify, skill))
      return false;
  }

  if ((kinds & (CChrBase::kCostPoint | CChrBase::kCostPointCheck)) != 0) {
    pointCost = terms.pointCost(*skill, pointRate);
    if ((kinds & CChrBase::kCostPointCheck) != 0 && chr.costFree == 0 && chr.param.param.poolB < pointCost) {
      if (notify)
        notifySkillRefusal(kInfoPointShort, infoValues(pointCost), &chr);
      return false;
    }
  }

  if (chr.costFree != 0)
    gaugeCost = pointCost = 0;

  // An empty list neither cools anything down nor is full.
  if ((kinds & CChrBase::kCostCooldown) != 0 && chr.coolList.count > 0 && terms.cooldownApplied()) {
    uint16_t id = skillIdOf(skill);
    if (chr.coolList.checkBlocked(&id, notify, &chr))
      return false;
  }

  if ((skill->flags() & SkillField::kFlagStance) != 0 && stanceByte(chr.partTable[0]) != kStancePart)
    return false;

  if (skill->requiredBuffId() != 0 && !chr.buff.hasEntry(skill->requiredBuffId()))
    return false;

  const CChrControllerBase* controller = chr.controller;
  if (skill->skillClass() == 3 && controller != nullptr && controller->getKind() == CChrControllerBase::kKindPlayer) {
    int32_t sum = addReserveValues(0, *skill);
    uint16_t upgrades[8];
    const int32_t n = getUpgradeSkills(upgrades, skillIdOf(skill), chr.getSkillLevel(skillIdOf(skill)));
    for (int32_t i = 0; i < n; ++i)
      if (const SKILL_DATA* up = findSkillData(upgrades[i]))
        sum = addReserveValues(sum, *up);
    if (sum < 0 && controller->reserveValue + static_cast<float>(sum) < 0.0f) {
      if (notify)
        notifySkillRefusal(kInfoReserveShort, infoValues(static_cast<int32_t>(chr.getKey()), skillIdOf(skill)), &chr);
      return false;
    }
  }

  if (outGauge != nullptr)
    *outGauge = gaugeCost;
  if (outPoint != nullptr)
    *outPoint = pointCost;
  return true;
}

} // namespace

bool CChrBase::payActionCost(const SKILL_DATA* skill, bool notify, const uint8_t* costKinds, int32_t* outGauge,
                             int32_t* outPoint, float gaugeRate, float pointRate, uint8_t mode, int32_t limit) const {
  if (skill == nullptr)
    return false;
  ActionCostTerms terms(*this, mode, limit);
  return payActionCostWith(*this, terms, skill, notify, costKinds != nullptr ? *costKinds : 0, outGauge, outPoint,
                           gaugeRate, pointRate);
}

int32_t CChrBase::calcGaugeCost(const SKILL_DATA* skill, float rate, uint8_t mode, int32_t limit,
                                int32_t* rawOut) const {
  if (skill == nullptr) {
    if (rawOut != nullptr)
      *rawOut = 0;
    return 0;
  }
  ActionCostTerms terms(*this, mode, limit);
  return terms.gaugeCost(*skill, rate, rawOut);
}

int32_t CChrBase::reviseGaugeCost(int32_t cost, uint8_t mode, bool groupA, int32_t limit, int32_t* rawOut,
                                  bool groupB) const {
  ActionCostTerms terms(*this, mode, limit);
  return terms.reviseGauge(cost, groupA, groupB, rawOut);
}

bool CChrBase::checkGaugeCost(int32_t cost, bool notify, const SKILL_DATA* skill) const {
  if (costFree != 0 || param.param.hp2 >= cost)
    return true;
  if (notify) {
    const int32_t key = static_cast<int32_t>(getKey());
    if (isGroupASkill(skill))
      notifySkillRefusal(kInfoGaugeShortGroupA, infoValues(key, skillIdOf(skill)), this);
    else if (skill != nullptr && skill->skillClass() == 3)
      notifySkillRefusal(kInfoGaugeShortClass3, infoValues(key, skillIdOf(skill)), this);
    else
      notifySkillRefusal(kInfoGaugeShort, infoValues(cost), this);
  }
  return false;
}

bool CChrBase::isCooldownApplied() const {
  if (isChainControlled() || costFree != 0)
    return false;
  return isHumanModel();
}

bool CChrBase::paysActionCosts() const {
  if (isChainControlled())
    return false;
  if (!isHumanModel() && setting != nullptr && setting->byteAt(29) == 1)
    return false;
  return noCost == 0;
}

namespace {
struct CollectRequest {
  const int32_t* groupIds;
  int32_t groupCount;
  int32_t tierLimit;
  bool exact;
  int32_t kindFilter;
  bool checkCosts;
  bool checkLevels;
  uint32_t charaId;
  uint32_t style;
};

bool passesKindFilter(const SKILL_DATA& record, int32_t filter) {
  if (filter == 15)
    return true;
  const int32_t kind = record.kind();
  if (kind != filter && !(filter == 1 && kind == 13))
    return false;
  return kind == 0 || skillEffectHasLink(&record);
}
} // namespace

// One walk for both forms of the usable-skill lists.
static int32_t collectSkills(const CChrBase& chr, const SKILL_DATA** out, int32_t capacity,
                             const CollectRequest& request) {
  const CChrSkillSetList* list = chr.getSkillSetList();
  if (list == nullptr || list->isEmpty() || request.groupCount <= 0)
    return 0;
  const uint32_t own = chr.getCharaId();
  const uint32_t charaId = request.charaId != 0 ? request.charaId : own;
  const int32_t excludedPage = charaId == own || request.style == 17 ? 1 : 0;
  uint8_t costKinds = 0;
  if (request.checkCosts)
    costKinds = !chr.isHumanModel() && chr.setting != nullptr && chr.setting->byteAt(29) == 1 ? 0
                                                                                            : CChrBase::kCostAll;
  const int32_t level = chr.param.param.level;
  // The cost checks of usability tests: mode 1, limit 0, rates 1.0.
  ActionCostTerms terms(chr, 1, 0);

  const SKILL_DATA* work[140];
  SkillIdSet seen;
  int32_t count = 0;
  int32_t topTier = 0;
  int32_t start = 0;
  for (int32_t page = 0; page < CChrSkillSetList::kPageCount && count < kMaxCollected; ++page) {
    const int32_t pageStart = start;
    start += list->pageCapacity[page];
    if (page == excludedPage)
      continue;
    int32_t end = pageStart + list->pageUsed[page];
    if (end > list->endPosition)
      end = list->endPosition;
    for (int32_t i = pageStart; i < end && count < kMaxCollected; ++i) {
      const CHR_SKILL_SET_ENTRY& entry = list->entries[i];
      const SKILL_DATA* record = entry.record;
      if (record == nullptr || !passesKindFilter(*record, request.kindFilter))
        continue;
      if (request.checkLevels) {
        if (chr.fixedSkills != 0 ? entry.requirementKind != 1
                                 : entry.requirementKind == 2 && entry.requiredLevel > level)
          continue;
      }
      bool grouped = false;
      for (int32_t g = 0; g < request.groupCount && !grouped; ++g)
        grouped = matchSkillGroup(record, request.groupIds[g], request.tierLimit, request.exact);
      if (!grouped)
        continue;
      if (request.checkCosts && !payActionCostWith(chr, terms, record, false, costKinds, nullptr, nullptr, 1.0f, 1.0f))
        continue;
      if (!seen.insert(skillIdOf(record)))
        continue;
      work[count++] = record;
      if (record->tier() > topTier)
        topTier = record->tier();
    }
  }
  if (out == nullptr || capacity <= 0 || count == 0)
    return count;
  int32_t copied = 0;
  for (int32_t i = 0; i < count && copied < capacity; ++i)
    if (work[i]->tier() == topTier)
      out[copied++] = work[i];
  return copied;
}

int32_t CChrBase::collectUsableSkills(const SKILL_DATA** out, int32_t capacity, int32_t groupId, int32_t tierLimit,
                                      bool exact, int32_t kindFilter, bool checkCosts, bool checkLevels,
                                      uint32_t charaId) const {
  const CollectRequest request{&groupId, 1,           tierLimit, exact,      kindFilter,
                               checkCosts, checkLevels, charaId,   weaponStyle};
  return collectSkills(*this, out, capacity, request);
}

int32_t CChrBase::collectUsableSkillsMulti(const SKILL_DATA** out, int32_t capacity, const int32_t* groupIds,
                                           int32_t groupCount, int32_t tierLimit, bool exact, int32_t kindFilter,
                                           bool checkCosts, bool checkLevels, uint32_t charaId,
                                           uint32_t style) const {
  if (groupIds == nullptr)
    return 0;
  const CollectRequest request{groupIds,    groupCount, tierLimit, exact, kindFilter, checkCosts,
                               checkLevels, charaId,    style != 0 ? style : weaponStyle};
  return collectSkills(*this, out, capacity, request);
}

uint8_t CChrBase::getSkillLevel(uint16_t skillId) const {
  if (isRemote())
    return 0;
  const SKILL_DATA* record = findSkillData(skillId);
  if (record == nullptr || record->skillClass() != 3)
    return 0;
  const uint16_t chara = getCharaId();
  const LEARNED_SKILL_ENTRY* learned = findLearnedSkillEntry(chara, record, 0);
  const uint8_t level = learned != nullptr ? learned->levelMask : 0;
  const CHR_PERSONAL_EX_DATA* ex = getChrPersonalExData(chara);
  if (ex == nullptr || ex->userId() == 0)
    return level;
  if (!(ex->byte17 > 1 || (ex->byte17 == 1 && ex->byte18 >= 1)))
    return level;
  // The palette decides: the level byte of the slot ('0'-'3') holding the skill.
  int32_t index = -1;
  for (int32_t code = '0'; code <= '3' && index < 0; ++code)
    if (getChrSlotSkill(chara, code, weaponStyle) == skillId)
      index = paletteSlotIndex(code);
  if (index < 0 || index >= CHR_PALETTE_DATA::kSlotCount)
    return 0;
  const uint32_t style = weaponStyle != 0 ? weaponStyle : getChrWeaponStyle(chara);
  const CHR_PALETTE_DATA* palette = findChrPalette(chara, style, 0);
  return palette != nullptr ? palette->slotLevel(index) : 0;
}

bool CChrBase::hasSkill(uint32_t skillId) const {
  if ((gameOptionFlags() & kGameOptionWeaponSkillAssist) != 0 && assistByte >= 0)
    return true;
  if (skillId != 0)
    for (uint16_t extra : extraSkillIds)
      if (extra == skillId)
        return true;
  return isSkillAvailable(getCharaId(), skillId, getSideRelation(0) != 1, param.param.level, weaponStyle, true);
}

int32_t CChrBase::calcChargeValue(const SKILL_DATA* skill, float rate) const {
  if (skill == nullptr)
    return 0;
  int32_t sum = skill->chargeValue();
  uint16_t upgrades[8];
  const int32_t n = getUpgradeSkills(upgrades, skillIdOf(skill), getSkillLevel(skillIdOf(skill)));
  for (int32_t i = 0; i < n; ++i)
    if (const SKILL_DATA* up = findSkillData(upgrades[i]))
      sum += up->chargeValue();
  const int32_t scaled = truncFloatToInt32(static_cast<float>(sum) * rate);
  return truncFloatToInt32(getRevisedValue(static_cast<float>(scaled), kRevisionCharge));
}
