#include "game/battle/hit_data.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "system/math/math_helpers.h"

void resetHitEffectEntry(HIT_EFFECT_ENTRY* entry) {
  *entry = HIT_EFFECT_ENTRY{};
}

void resetAttackHitData(ATTACK_HIT_DATA* window) {
  if (window == nullptr)
    return;
  *window = ATTACK_HIT_DATA{};
}

float refinedReciprocal(float x) {
  // The hardware's reciprocal estimate differs between CPU makers and, refined
  // from 1.0's estimate, puts 3.5 lengths a hair under 3.5 (3 sub-steps); the
  // correctly rounded quotient as the start gives every machine the same count.
  const float r = 1.0f / x;
  // One Newton step: r (2 - x r).
  return r * (2.0f - x * r);
}

int32_t countHitSubSteps(float dx, float dy, float dz, float step, float heightStep, bool* usesHeight) {
  int32_t distanceCount = 0;
  int32_t heightCount = 0;
  if (step != 0.0f) {
    const float length = std::sqrt(dx * dx + dz * dz);
    distanceCount = truncToInt(length * refinedReciprocal(step) + 0.5f);
  }
  if (heightStep != 0.0f)
    heightCount = truncToInt(dy * refinedReciprocal(heightStep) + 0.5f);
  int32_t n = distanceCount;
  bool height = false;
  if (heightCount > distanceCount) {
    n = heightCount;
    height = true;
  }
  if (usesHeight != nullptr)
    *usesHeight = height;
  if (n < 1)
    return 1;
  return n > 10 ? 10 : n;
}

uint64_t shiftHitSet(uint64_t set, int32_t slot, bool insert) {
  if (slot < 0 || slot > 63)
    return set;
  const uint64_t lowMask = (uint64_t{1} << slot) - 1;
  const uint64_t low = set & lowMask;
  if (insert) {
    const uint64_t high = slot < 63 ? (set >> slot) << (slot + 1) : 0;
    return low | high;
  }
  const uint64_t top = set & (uint64_t{1} << 63);
  const uint64_t high = slot < 63 ? (set >> (slot + 1)) << slot : 0;
  return low | high | top;
}

bool hitPartBefore(const HIT_PART_ENTRY& a, const HIT_PART_ENTRY& b) {
  if (a.relation != b.relation)
    return a.relation < b.relation;
  if (a.distanceSq != b.distanceSq)
    return a.distanceSq < b.distanceSq;
  return a.part < b.part;
}

void sortHitPartEntries(HIT_PART_ENTRY* entries, int32_t count) {
  if (count > 32)
    count = 32;
  uint64_t keys[32];
  // Only the first count entries are written and read: no default values.
  union Copies {
    Copies() {}
    HIT_PART_ENTRY at[32];
  } copy;
  for (int32_t i = 0; i < count; ++i) {
    keys[i] = hitPartKey(entries[i], i);
    copy.at[i] = entries[i];
  }
  for (int32_t i = 1; i < count; ++i) {
    const uint64_t k = keys[i];
    int32_t j = i - 1;
    while (j >= 0 && keys[j] > k) {
      keys[j + 1] = keys[j];
      --j;
    }
    keys[j + 1] = k;
  }
  for (int32_t i = 0; i < count; ++i)
    entries[i] = copy.at[keys[i] & 0xff];
}

namespace {

void insertionSortKeys(uint64_t* keys, int32_t count) {
  for (int32_t i = 1; i < count; ++i) {
    const uint64_t k = keys[i];
    int32_t j = i - 1;
    while (j >= 0 && keys[j] > k) {
      keys[j + 1] = keys[j];
      --j;
    }
    keys[j + 1] = k;
  }
}

bool hasBit(uint32_t set, int32_t bit) {
  return (set >> (bit & 31) & 1u) != 0;
}

} // namespace

void CHitPartOrder::pickFirsts(uint32_t mask) {
  m_firstsMask = mask;
  m_firstsPicked = true;
  m_firstPos = 0;
  m_firstCount = 0;
  if ((m_addedParts & ~mask) == 0) {
    // Every entry counts: the firsts kept while adding.
    for (uint32_t groups = m_groups; groups != 0; groups &= groups - 1)
      m_firsts[m_firstCount++] = m_groupFirst[std::countr_zero(groups)];
    insertionSortKeys(m_firsts, m_firstCount);
    return;
  }
  int32_t firstOf[32];
  for (int32_t& f : firstOf)
    f = -1;
  for (int32_t i = 0; i < m_count; ++i) {
    if (!hasBit(mask, m_entries.at[i].part))
      continue;
    const int32_t g = m_entries.at[i].group & 31;
    if (firstOf[g] < 0 || m_keys[i] < m_keys[firstOf[g]])
      firstOf[g] = i;
  }
  for (const int32_t f : firstOf) {
    if (f >= 0)
      m_firsts[m_firstCount++] = m_keys[f];
  }
  insertionSortKeys(m_firsts, m_firstCount);
}

const HIT_PART_ENTRY* CHitPartOrder::next(uint32_t mask, uint32_t used) {
  used |= m_answered;
  if (!m_firstsPicked && !m_anyAnswered)
    pickFirsts(mask);
  if (!m_scan && mask != m_firstsMask)
    m_scan = true;
  int32_t found = -1;
  if (!m_scan) {
    // A later entry of a group comes after the group's first; the first is
    // answered or skipped for a used group, which stays used.
    while (m_firstPos < m_firstCount && found < 0) {
      const int32_t i = static_cast<int32_t>(m_firsts[m_firstPos++] & 0xff);
      if (!hasBit(used, m_entries.at[i].group))
        found = i;
    }
  } else {
    for (int32_t i = 0; i < m_count; ++i) {
      if ((m_anyAnswered && m_keys[i] <= m_lastKey) || !hasBit(mask, m_entries.at[i].part) ||
          hasBit(used, m_entries.at[i].group))
        continue;
      if (found < 0 || m_keys[i] < m_keys[found])
        found = i;
    }
  }
  if (found < 0)
    return nullptr;
  m_lastKey = m_keys[found];
  m_anyAnswered = true;
  m_answered |= 1u << (m_entries.at[found].group & 31);
  return &m_entries.at[found];
}
