// Parameter revisions of a character: the lookup by revision id, the
// condition-carried ids, and the fixed-purpose queries that gather a few
// condition-gated ids into one stack list for calcParamRevision (no
// allocation; the common case asks a few conditions and returns the base).
#include <iterator>

#include "game/battle/skill_data.h"
#include "game/character/chr_base.h"
#include "game/character/chr_manager.h"

namespace {
using Row = CChrBase::ConditionalRevision;
constexpr int16_t kAlways = -1;
// The most ids a query lists (the reaction queries list one id twice).
constexpr int32_t kListMax = 8;
using RevisionList = ReviseEntryList<kListMax>;

constexpr int32_t kNoRevisionIdA = 58, kNoRevisionIdB = 59;
constexpr int32_t kExemptIdA = 48, kSkillPlayIdA = 85, kSkillPlayIdB = 86;
constexpr uint8_t kRevisionModeParty = 4;
constexpr int32_t kChangeLockCondition = 171;

void addRow(const CChrBase& chr, RevisionList& list, const Row& row) {
  if (row.condition != kAlways && !chr.hasCondition(row.condition))
    return;
  list.add(row.id, row.fromTotal ? chr.param.param.revise.getTotal(row.id) : chr.getReviseValue(row.id));
}

float finish(const CChrBase& chr, const RevisionList& list, float base) {
  if (list.count == 0)
    return base;
  return applyRevision(base, calcParamRevision(list.items, list.count, chr.buff.findEntryForChr(&chr)));
}

// A reaction query: the row on this character, then on the local player's character.
float reviseWithPlayer(const CChrBase& chr, const CChrBase* player, const Row& row, float base) {
  RevisionList list;
  addRow(chr, list, row);
  if (player != nullptr)
    addRow(*player, list, row);
  return finish(chr, list, base);
}
// A team query's list: alwaysId, then the best team member's entry of
// bestId when a member has the condition.
RevisionList teamRevisionList(const CChrBase& chr, float base, int32_t alwaysId, int32_t bestId, int32_t condition) {
  RevisionList list;
  list.add(alwaysId, chr.getReviseValue(alwaysId));
  bool found = false;
  const CHR_PARAM_REVISE_ENTRY best = chr.findBestTeamRevision(base, bestId, condition, &found);
  if (found)
    list.add(bestId, best);
  return list;
}

// The skill-value revision of a skill record (null: no flag groups).
float reviseSkillValueOf(const CChrBase& chr, float base, const SKILL_DATA* skill) {
  const uint32_t flags = skill != nullptr ? skill->flags() : 0;
  RevisionList list;
  addRow(chr, list, Row{104, 63, true});
  addRow(chr, list, Row{165, 276, true});
  if ((flags & SkillField::kFlagReviseGroupA) != 0) {
    addRow(chr, list, Row{206, 299, false});
    addRow(chr, list, Row{256, 122, false});
  }
  if ((flags & SkillField::kFlagReviseGroupB) != 0)
    addRow(chr, list, Row{208, 301, false});
  return finish(chr, list, base);
}
} // namespace

CHR_PARAM_REVISE_ENTRY CChrBase::getReviseValue(int32_t id) const {
  if (findConditionRevisionIndex(id) >= 0)
    return getConditionRevision(buff, id);
  return param.param.revise.getTotal(id);
}

RevisionPair CChrBase::calcConditionRevisionPair(float /*base*/, int32_t id) const {
  const CHR_REVISE_ID_ENTRY entry{clampRevisionId(id), getConditionRevision(buff, id)};
  return calcParamRevision(&entry, 1, buff.findEntryForChr(this));
}

RevisionPair CChrBase::getRevisedPair(int32_t id, float base) const {
  if (findConditionRevisionIndex(id) >= 0)
    return calcConditionRevisionPair(base, id);
  return calcParamRevision(param.param.revise, &id, 1, buff.findEntryForChr(this));
}

float CChrBase::getRevisedValue(float x, int32_t reviseId) const {
  if (noRevision != 0 && (reviseId == kNoRevisionIdA || reviseId == kNoRevisionIdB))
    return x;
  const float result = applyRevision(x, getRevisedPair(reviseId, x));
  const bool skillPlayId = reviseId == kSkillPlayIdA || reviseId == kSkillPlayIdB;
  if (skillPlayId || reviseId == kExemptIdA || reviseId == kNoRevisionIdA) {
    // Skills flagged exempt keep these values; so does a playing skill action for 85 and 86.
    const SKILL_DATA* skill = findSkillData(static_cast<uint32_t>(getActionSkillId()));
    if (skill != nullptr && (skill->flags() & SkillField::kFlagReviseExempt) != 0)
      return x;
    if (skillPlayId && isPlayingSkillAction())
      return x;
  }
  return result;
}

float CChrBase::reviseByConditions(float base, const ConditionalRevision* rows, int32_t count) const {
  RevisionList list;
  for (int32_t i = 0; i < count; ++i)
    addRow(*this, list, rows[i]);
  return finish(*this, list, base);
}

float CChrBase::calcSkillValue(float base, const SKILL_DATA* skill) const {
  if (skill == nullptr)
    skill = findSkillData(static_cast<uint32_t>(getActionSkillId()));
  return reviseSkillValueOf(*this, base, skill);
}

float CChrBase::calcSkillValue(float base, int32_t skillId) const {
  if (skillId == 0)
    return calcSkillValue(base, nullptr);
  return reviseSkillValueOf(*this, base, findSkillData(static_cast<uint32_t>(skillId)));
}

CHR_PARAM_REVISE_ENTRY CChrBase::findBestTeamRevision(float base, int32_t revisionId, int32_t condition,
                                                      bool* found) const {
  CChrBase* members[CTeamBase::kMaxMembers];
  int32_t n = 0;
  if (getTeam() != nullptr) {
    n = collectTeamMembers(members, CTeamBase::kMaxMembers, true);
  } else {
    members[0] = const_cast<CChrBase*>(this);
    n = 1;
  }
  CHR_PARAM_REVISE_ENTRY best{};
  float bestResult = base;
  bool any = false;
  for (int32_t i = 0; i < n; ++i) {
    const CChrBase* m = members[i];
    if (m == nullptr || !m->hasCondition(condition))
      continue;
    any = true;
    const CHR_PARAM_REVISE_ENTRY entry = m->getReviseValue(revisionId);
    const float result = applyRevision(base, entry.pair[0]);
    if (result > bestResult) {
      best = entry;
      bestResult = result;
    }
  }
  if (found != nullptr)
    *found = any;
  return best;
}

float CChrBase::calcWithTempReviseSet(float base, uint8_t* usedFlag) const {
  RevisionList list = teamRevisionList(*this, base, 53, 281, 173);
  const bool party = (revisionMode & kRevisionModeParty) != 0;
  if (party)
    list.add(295, getReviseValue(295));
  if (usedFlag != nullptr)
    *usedFlag = party ? 1 : 0;
  return finish(*this, list, base);
}

float CChrBase::reviseTeamBuffValue(float base) const {
  return finish(*this, teamRevisionList(*this, base, 47, 305, 212), base);
}

float CChrBase::reviseBySkillStyle(float base, const SKILL_DATA* skill) const {
  if (skill == nullptr)
    return base;
  for (int32_t i = 0; i < skill->linkedEntryCount(); ++i) {
    const SKILL_DATA* linked = findSkillData(skill->linkedEntrySkillId(i));
    if (linked != nullptr && (linked->flags() & SkillField::kFlagReviseExempt) != 0)
      return getRevisedValue(base, 212);
  }
  if (!isGroupASkill(skill))
    return base;
  float value = getRevisedValue(base, 213);
  static constexpr uint32_t kStyleIds[][2] = {{1, 214},  {2, 215},  {4, 216},  {5, 217},  {6, 218},  {10, 219},
                                              {11, 220}, {13, 221}, {14, 222}, {17, 223}, {18, 224}, {35, 225}};
  for (const auto& row : kStyleIds)
    if (row[0] == weaponStyle)
      return getRevisedValue(value, static_cast<int32_t>(row[1]));
  return value;
}

bool CChrBase::isChangeLocked() const {
  if (controller != nullptr && controller->overridesChangeLock())
    return false;
  return hasCondition(kChangeLockCondition);
}

#define ZEPHAL_CONDITIONAL_REVISION(name, ...)                      \
  float CChrBase::name(float base) const {                          \
    static constexpr Row kRows[] = {__VA_ARGS__};                   \
    return reviseByConditions(base, kRows, std::size(kRows));       \
  }
ZEPHAL_CONDITIONAL_REVISION(reviseLeaderExpGain, Row{156, 99, false}, Row{178, 286, false})
ZEPHAL_CONDITIONAL_REVISION(reviseOwnExpGain, Row{157, 100, false}, Row{178, 286, false})
ZEPHAL_CONDITIONAL_REVISION(reviseExpGainShared, Row{178, 286, false})
ZEPHAL_CONDITIONAL_REVISION(reviseControllerValueA, Row{180, 288, false}, Row{255, 121, false})
ZEPHAL_CONDITIONAL_REVISION(reviseControllerValueB, Row{293, 149, false})
ZEPHAL_CONDITIONAL_REVISION(reviseBuffEffectValue, Row{198, 104, false}, Row{181, 289, false},
                            Row{211, 304, false}, Row{262, 105, false})
ZEPHAL_CONDITIONAL_REVISION(reviseBuffEffectValue2, Row{262, 105, false})
ZEPHAL_CONDITIONAL_REVISION(reviseHolyChargeValue, Row{197, 103, false}, Row{172, 280, false})
ZEPHAL_CONDITIONAL_REVISION(reviseAlliedValueA, Row{kAlways, 55, false}, Row{kAlways, 297, false})
ZEPHAL_CONDITIONAL_REVISION(reviseAlliedValueB, Row{kAlways, 97, false}, Row{kAlways, 296, false})
ZEPHAL_CONDITIONAL_REVISION(reviseAlliedValueC, Row{kAlways, 293, false})
ZEPHAL_CONDITIONAL_REVISION(reviseAlliedValueD, Row{kAlways, 294, false})
ZEPHAL_CONDITIONAL_REVISION(calcGaugeRate, Row{209, 302, false})
ZEPHAL_CONDITIONAL_REVISION(revisePartyCollabValue, Row{205, 298, false}, Row{222, 112, false})
#undef ZEPHAL_CONDITIONAL_REVISION

float CChrBase::reviseReactionValueA(float base) const {
  return reviseWithPlayer(*this, m_manager != nullptr ? m_manager->getPlayerChr() : nullptr, Row{257, 306, false},
                          base);
}

float CChrBase::reviseReactionValueB(float base) const {
  return reviseWithPlayer(*this, m_manager != nullptr ? m_manager->getPlayerChr() : nullptr, Row{258, 307, false},
                          base);
}
