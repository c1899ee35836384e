#include "game/character/chr_param.h"

#include <algorithm>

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
