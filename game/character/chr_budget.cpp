#include "game/character/chr_budget.h"

#include <algorithm>

#include "game/character/chr_data_set.h"
#include "game/character/chr_manager.h"
#include "game/character/status/chr_statuses.h"

namespace {

constexpr int32_t kFrontRank = -1;
constexpr int32_t kStatusSleepHold = 31;
constexpr size_t kFrontEnemyByte = 29;

// A non-humanoid rank-1 enemy whose graphic record puts it at the front.
bool isFrontEnemy(const CChrBase& chr) {
  return !chr.isHumanModel() && chr.isRank1Enemy() && chr.graphicRecord != nullptr &&
         chr.graphicRecord->bytes[kFrontEnemyByte] == 1;
}

uint8_t frontEnemyClass(const CChrBase& chr, const uint8_t* classes) {
  return monsterModelClass(classes, chr.graphicRecord->modelId());
}

// The comparison's fields, most significant first.
struct DetailOrder {
  uint32_t notFront;  // rank -1: 0
  uint32_t flagged;   // always-full-detail flag
  uint32_t notEnemy;  // front enemies: 0
  uint32_t enemyClass;
  int32_t rank;
};

DetailOrder detailOrder(const CChrBase& chr, const uint8_t* classes) {
  const bool enemy = isFrontEnemy(chr);
  return DetailOrder{chr.priorityKey == kFrontRank ? 0u : 1u, chr.isImportant != 0 ? 1u : 0u, enemy ? 0u : 1u,
                     enemy ? frontEnemyClass(chr, classes) : 0u, chr.priorityKey};
}

// Dropped before the sort: stopped by the event script, or held by status 31 in state 1.
bool isHeldOutOfBudget(const CChrBase& chr) {
  if (chr.stopCount2 < 0 || chr.stopCount3 < 0)
    return true;
  const CChrStatus* hold = chr.getStatus(kStatusSleepHold);
  return hold != nullptr && hold->isInOrReserved(1);
}

} // namespace

uint8_t monsterModelClass(const uint8_t* classes, int32_t modelId) {
  if (classes == nullptr || modelId < 0 || modelId >= kMonsterModelClassCount)
    return 1;
  return classes[modelId];
}

bool compareChrDetailRank(const CChrBase* a, const CChrBase* b, const uint8_t* classes) {
  const DetailOrder x = detailOrder(*a, classes);
  const DetailOrder y = detailOrder(*b, classes);
  if (x.notFront != y.notFront)
    return x.notFront < y.notFront;
  if (x.flagged != y.flagged)
    return x.flagged < y.flagged;
  if (x.notEnemy != y.notEnemy)
    return x.notEnemy < y.notEnemy;
  if (x.enemyClass != y.enemyClass)
    return x.enemyClass < y.enemyClass;
  return x.rank < y.rank;
}

uint64_t chrDetailRankKey(const CChrBase& chr, const uint8_t* classes) {
  const DetailOrder o = detailOrder(chr, classes);
  // The rank biased to unsigned keeps its signed order.
  const uint64_t rank = static_cast<uint64_t>(static_cast<uint32_t>(o.rank) ^ 0x80000000u);
  return uint64_t{o.notFront} << 48 | uint64_t{o.flagged} << 47 | uint64_t{o.notEnemy} << 46 |
         uint64_t{o.enemyClass} << 38 | rank << 6;
}

int32_t CChrManagerCm::updateDetailBudget() {
  // Kept candidates as sort keys with their position in m_chrs (at most 64).
  uint64_t keys[kMaxChrs];
  int32_t kept = 0;
  for (size_t i = 0; i < m_chrs.size(); ++i) {
    CChrBase& chr = *m_chrs[i];
    if (!chr.hasModel())
      continue;
    std::fill(std::begin(chr.modelLightSlot), std::end(chr.modelLightSlot), CChrBase::kNoLightSlot);
    if (isHeldOutOfBudget(chr))
      continue;
    if (chr.isImportant != 0)
      chr.setDetailLevel(false);
    else if (chr.priorityKey <= 0) {
      chr.setDetailLevel(true);
      continue;
    }
    if (kept < kMaxChrs)
      keys[kept++] = chrDetailRankKey(chr, monsterModelClasses) | static_cast<uint64_t>(i);
  }
  std::sort(keys, keys + kept);

  int32_t budget = m_detailBudget;
  int32_t lights = kLightSlots;
  for (int32_t n = 0; n < kept; ++n) {
    CChrBase& chr = *m_chrs[static_cast<size_t>(keys[n] & 0x3Fu)];
    const bool full = budget > 0 || chr.isKeyFlagSet();
    if (full) {
      --budget;
      std::fill(std::begin(chr.modelLightSlot), std::end(chr.modelLightSlot), CChrBase::kNoLightSlot);
      int32_t lit = 0;
      for (const uint8_t has : chr.modelHasLight)
        lit += has != 0 ? 1 : 0;
      if (lights > 0 && lit > 0 && lit <= lights) {
        for (int32_t s = 0; s < CChrBase::kModelSlots; ++s)
          if (chr.modelHasLight[s] != 0)
            chr.modelLightSlot[s] = static_cast<uint8_t>(--lights);
      }
    }
    if (chr.priorityKey > 0 && chr.isImportant == 0)
      chr.setDetailLevel(!full);
  }

  if (switchOffLight)
    for (int32_t n = 0; n < lights; ++n)
      switchOffLight(kFirstChrLightId + n);
  return lights;
}
