#include "game/character/chr_param.h"

#include <algorithm>
#include <climits>

#include "game/character/chr_base.h"
#include "game/character/chr_records.h"
#include "game/data/limited_value.h"

namespace {
ChrParamMaximaSource g_maximaSource = nullptr;

// Keeps a current value within 0 and its maximum; a negative maximum is
// reported and gives 0.
template <class T>
void keepWithin(T* current, T maximum) {
  const T value = std::min(*current, maximum);
  LimitDetail::apply<T>(current, value, value < 0, false, 0, 0,
                        sizeof(T) == 8 ? LimitReportKind::S64U64 : LimitReportKind::S32, 0, maximum);
}

ChrExperienceResult addTrackExperience(int32_t track, uint16_t level, int32_t experience, uint32_t amount) {
  int32_t exp = experience;
  int32_t lvl = level;
  const int32_t gain = static_cast<int32_t>(std::min<uint32_t>(amount, INT32_MAX));
  applyChrExperienceRule(track, gain, &exp, &lvl);
  ChrExperienceResult result;
  result.level = static_cast<uint16_t>(std::clamp(lvl, 0, 0xFFFF));
  result.experience = static_cast<uint32_t>(std::max(exp, 0));
  result.rose = result.level > level;
  return result;
}
} // namespace

void setChrParamMaximaSource(ChrParamMaximaSource source) { g_maximaSource = source; }

void CHR_PARAM::applyHpChange(int64_t delta) {
  int64_t sum;
  if (__builtin_add_overflow(hp, delta, &sum))
    sum = delta < 0 ? INT64_MIN : INT64_MAX;
  hp = std::max<int64_t>(0, std::min(sum, hpMax));
}

void CHR_PARAM::restoreHp() {
  LimitDetail::apply<int64_t>(&hp, hpMax, hpMax < 0, false, 0, 0, LimitReportKind::S64U64, 0, INT64_MAX);
}

int8_t CHR_PARAM::progressPercentCeil() const {
  if (hpMax <= 0 || hp <= 0)
    return 0;
  const int64_t h = std::min(hp, hpMax);
  __extension__ const __int128 scaled = static_cast<__int128>(h) * 100 + (hpMax - 1);
  return static_cast<int8_t>(static_cast<int64_t>(scaled / hpMax));
}

ChrExperienceResult CHR_PARAM::addExperience(uint32_t amount) const {
  return addTrackExperience(0, level, experience, amount);
}

ChrExperienceResult CHR_PARAM::addSecondExperience(uint32_t amount) const {
  return addTrackExperience(2, subLevel, subExperience, amount);
}

void CHR_PARAM::setupFromChr(CChrBase& chr) {
  ChrParamMaxima maxima;
  if (g_maximaSource != nullptr && g_maximaSource(chr, &maxima)) {
    hpMax = maxima.hp;
    hp2Max = maxima.poolA;
    poolBMax = maxima.poolB;
    chr.poolCMaximum = maxima.poolC;
  }
  keepWithin<int64_t>(&hp, hpMax);
  keepWithin<int32_t>(&hp2, hp2Max);
  keepWithin<int32_t>(&poolB, poolBMax);
  keepWithin<int32_t>(&chr.poolCCurrent, chr.poolCMaximum);
}

CHR_PARAM_REVISE_ENTRY* CChrParamReviseSet::entry(int32_t layer, int32_t id) {
  if (layer < 0 || layer >= kLayerCount || id < 0 || id >= kEntryCount)
    return nullptr;
  return &m_entries[layer][id];
}

const CHR_PARAM_REVISE_ENTRY* CChrParamReviseSet::entry(int32_t layer, int32_t id) const {
  if (layer < 0 || layer >= kLayerCount || id < 0 || id >= kEntryCount)
    return nullptr;
  return &m_entries[layer][id];
}

CHR_PARAM_REVISE_ENTRY CChrParamReviseSet::getTotal(int32_t id) const {
  CHR_PARAM_REVISE_ENTRY total = getSum(id);
  for (RevisionPair& p : total.pair) {
    p.value = std::clamp(p.value, -99999.0f, 99999.0f);
    p.percent = std::clamp(p.percent, -100.0f, 100.0f);
  }
  return total;
}

void CChrParamBase::clear() {
  param.hp = param.hpMax = 0;
  param.hp2 = param.hp2Max = 0;
  param.experience = 0;
  param.level = param.subLevel = 0;
  param.subExperience = 0;
  for (int32_t& s : param.stats)
    s = 0;
  param.revise.clear();
  param.lastWord = 0;
  param.poolB = param.poolBMax = 0;
  param.spare = 0;
}

int32_t CChrParamBase::getStat(int32_t index) const {
  if (index < 0 || index >= kStatCount)
    return 0;
  return param.stats[index] + getStatBonus(index);
}

int32_t CChrParamBase::getStatBonus(int32_t) const { return 0; }
