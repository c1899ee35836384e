#include "game/battle/hit_data.h"

#include <cmath>
#include <cstring>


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

int32_t truncToInt32(float x) {
  if (!(x > -2147483904.0f && x < 2147483648.0f))
    return INT32_MIN;
  return static_cast<int32_t>(x);
}

int32_t countHitSubSteps(float dx, float dy, float dz, float step, float heightStep, bool* usesHeight) {
  int32_t distanceCount = 0;
  int32_t heightCount = 0;
  if (step != 0.0f) {
    const float length = std::sqrt(dx * dx + dz * dz);
    distanceCount = truncToInt32(length * refinedReciprocal(step) + 0.5f);
  }
  if (heightStep != 0.0f)
    heightCount = truncToInt32(dy * refinedReciprocal(heightStep) + 0.5f);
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
  HIT_PART_ENTRY copy[32];
  for (int32_t i = 0; i < count; ++i) {
    uint32_t bits = 0;
    std::memcpy(&bits, &entries[i].distanceSq, sizeof bits);
    bits &= 0x7fffffffu;  // -0 sorts as +0
    keys[i] = static_cast<uint64_t>(entries[i].relation & 3) << 45 | static_cast<uint64_t>(bits) << 13 |
              static_cast<uint64_t>(entries[i].part & 31) << 8 | static_cast<uint64_t>(i);
    copy[i] = entries[i];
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
    entries[i] = copy[keys[i] & 0xff];
}
