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
  // The cheap record tests first: most characters stop at them.
  return chr.graphicRecord != nullptr && chr.graphicRecord->bytes[kFrontEnemyByte] == 1 && chr.isRank1Enemy() &&
         !chr.isHumanModel();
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

constexpr size_t kPrefetchAhead = 4;

void prefetchBudgetFields(const CChrBase& chr) {
  __builtin_prefetch(&chr);
  __builtin_prefetch(&chr.modelLightSlot);
  __builtin_prefetch(&chr.priorityKey);
  __builtin_prefetch(&chr.graphicRecord);
}

void clearLightSlots(CChrBase& chr) {
  for (uint8_t& slot : chr.modelLightSlot)
    slot = CChrBase::kNoLightSlot;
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
  // Kept candidates as sort keys with their position in m_chrs (at most 64);
  // whether the walk sets their detail level (a positive rank, not flagged).
  uint64_t keys[kMaxChrs];
  bool setsLevel[kMaxChrs];
  int32_t kept = 0;
  const size_t count = m_chrs.size();
  for (size_t i = 0; i < count; ++i) {
    // The characters are large and their fields far apart: ask for the
    // lines of a character a few places ahead while this one is read.
    if (i + kPrefetchAhead < count)
      prefetchBudgetFields(*m_chrs[i + kPrefetchAhead]);
    CChrBase& chr = *m_chrs[i];
    if (!chr.hasModel())
      continue;
    clearLightSlots(chr);
    if (isHeldOutOfBudget(chr))
      continue;
    if (chr.isImportant != 0)
      chr.setDetailLevel(false);
    else if (chr.priorityKey <= 0) {
      chr.setDetailLevel(true);
      continue;
    }
    if (kept < kMaxChrs) {
      setsLevel[i] = chr.isImportant == 0;
      keys[kept++] = chrDetailRankKey(chr, monsterModelClasses) | static_cast<uint64_t>(i);
    }
  }
  std::sort(keys, keys + kept);

  // The light slots were emptied above, so a full character only takes new ones.
  int32_t budget = m_detailBudget;
  int32_t lights = kLightSlots;
  for (int32_t n = 0; n < kept; ++n) {
    const auto i = static_cast<size_t>(keys[n] & 0x3Fu);
    CChrBase& chr = *m_chrs[i];
    const bool full = budget > 0 || chr.isKeyFlagSet();
    if (full) {
      --budget;
      if (lights > 0) {
        const int32_t lit = (chr.modelHasLight[0] != 0) + (chr.modelHasLight[1] != 0) + (chr.modelHasLight[2] != 0);
        if (lit > 0 && lit <= lights)
          for (int32_t s = 0; s < CChrBase::kModelSlots; ++s)
            if (chr.modelHasLight[s] != 0)
              chr.modelLightSlot[s] = static_cast<uint8_t>(--lights);
      }
    }
    if (setsLevel[i])
      chr.setDetailLevel(!full);
  }

  if (switchOffLight)
    for (int32_t n = 0; n < lights; ++n)
      switchOffLight(kFirstChrLightId + n);
  return lights;
}
