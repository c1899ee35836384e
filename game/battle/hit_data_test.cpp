#include "game/battle/hit_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "game/battle/damage_info.h"
#include "system/math/math_helpers.h"

namespace {

TEST(HitData, ResetWindowHoldsTheDefaults) {
  ATTACK_HIT_DATA w;
  w.time = 12.0f;
  w.pending = 1;
  w.hitSet = ~uint64_t{0};
  w.armedTag = 3;
  w.effects[2].effectId = 40;
  w.references[1].id = 9;
  resetAttackHitData(&w);
  EXPECT_EQ(w.time, 0.0f);
  EXPECT_EQ(w.pending, 0);
  EXPECT_EQ(w.hitSet, 0u);
  EXPECT_EQ(w.armedTag, -1);
  EXPECT_EQ(w.anchorAngle, -256.0f);
  EXPECT_EQ(w.attachPoint, -1);
  EXPECT_EQ(w.reaction[0], 0);
  EXPECT_EQ(w.reaction[2], 1);
  EXPECT_EQ(w.directionKind, 0xff);
  EXPECT_EQ(w.directionTag, -1);
  EXPECT_EQ(w.wordA, -1);
  EXPECT_EQ(w.wordB, -1);
  EXPECT_EQ(w.effects[2].effectId, -1);
  EXPECT_EQ(w.effects[2].param, 255);
  EXPECT_EQ(w.effects[2].scale[1], 1.0f);
  EXPECT_EQ(w.references[1].id, -1);
  EXPECT_EQ(w.values[2].id, -1);
  EXPECT_FALSE(w.isLive());
}

TEST(HitData, DamageRecordDefaults) {
  DAMAGE_INFO d;
  d.breakLevel = 1;
  d.flags = 0xff;
  initDamageInfo(&d);
  EXPECT_EQ(d.bulletKey, 0x7fffu);
  EXPECT_EQ(d.breakLevel, 4);
  EXPECT_EQ(d.reactionWord3, 1);
  EXPECT_EQ(d.directionKind, 0xff);
  EXPECT_EQ(d.directionTag, -1);
  EXPECT_EQ(d.wordA, -1);
  EXPECT_EQ(d.flags, 0);
  EXPECT_EQ(d.effects[0].effectId, -1);
  setDamageMissed(&d, true);
  EXPECT_EQ(d.flags, DAMAGE_INFO::kFlagMissed);
  setDamageMissed(&d, false);
  EXPECT_EQ(d.flags, 0);
}

TEST(HitData, DegreesBecomeRadiansInFloat) {
  EXPECT_EQ(hitDegToRad(180), 3.1415927f);
  EXPECT_EQ(hitDegToRad(90), static_cast<float>(90) * 3.1415927f / 180.0f);
  EXPECT_EQ(hitDegToRad(0), 0.0f);
}

TEST(HitData, TruncationFollowsTheHardware) {
  EXPECT_EQ(truncToInt(3.99f), 3);
  EXPECT_EQ(truncToInt(-3.99f), -3);
  EXPECT_EQ(truncToInt(NAN), INT32_MIN);
  EXPECT_EQ(truncToInt(3e9f), INT32_MIN);
  EXPECT_EQ(truncToInt(-3e9f), INT32_MIN);
}

struct SubStepCase {
  float dx, dy, dz, step, heightStep;
  int32_t expected;
  bool height;
};

TEST(HitData, SubStepCounts) {
  const SubStepCase cases[] = {
      {0.0f, 0.0f, 3.5f, 1.0f, 0.0f, 4, false},     // 3.5 lengths: round half up
      {0.0f, 0.0f, 20.0f, 1.0f, 0.0f, 10, false},   // clamped to 10
      {0.0f, 0.0f, 0.2f, 1.0f, 0.0f, 1, false},     // never below 1
      {3.0f, 0.0f, 4.0f, 2.0f, 0.0f, 3, false},     // |d.xz| = 5 over 2 → 2.5 → 3
      {0.0f, 0.0f, 2.4f, 1.0f, 0.0f, 2, false},
      {0.0f, 0.0f, 5.0f, 0.0f, 0.0f, 1, false},     // zero step: no distance count
      {0.0f, 6.0f, 1.0f, 1.0f, 2.0f, 3, true},      // the height count wins
      {0.0f, -6.0f, 2.0f, 1.0f, 2.0f, 2, false},    // a fall counts negative
      {0.0f, 0.0f, NAN, 1.0f, 0.0f, 1, true},       // NaN truncates to the lowest int, below the unset height count
  };
  for (const SubStepCase& c : cases) {
    bool height = !c.height;
    EXPECT_EQ(countHitSubSteps(c.dx, c.dy, c.dz, c.step, c.heightStep, &height), c.expected)
        << c.dx << " " << c.dy << " " << c.dz;
    EXPECT_EQ(height, c.height) << c.dx << " " << c.dy << " " << c.dz;
  }
}

TEST(HitData, RefinedReciprocalIsCloseToTheQuotient) {
  for (float x : {0.5f, 1.0f, 3.0f, 7.25f, 1000.0f}) {
    EXPECT_NEAR(refinedReciprocal(x) * x, 1.0f, 1e-6f);
  }
}

TEST(HitData, HitSetBits) {
  EXPECT_EQ(hitSetBit(0), 1u);
  EXPECT_EQ(hitSetBit(63), uint64_t{1} << 63);
  EXPECT_EQ(hitSetBit(64), 0u);
  EXPECT_EQ(hitSetBit(200), 0u);
  EXPECT_EQ(hitSetBit(-1), 0u);
}

TEST(HitData, ShiftKeepsTheOtherMarks) {
  // Slots 1, 3 and 5 hit; removing slot 2 moves 3 → 2 and 5 → 4.
  const uint64_t set = (1u << 1) | (1u << 3) | (1u << 5);
  EXPECT_EQ(shiftHitSet(set, 2, false), uint64_t{(1u << 1) | (1u << 2) | (1u << 4)});
  // Inserting slot 2 moves 3 → 4 and 5 → 6, bit 2 clear.
  EXPECT_EQ(shiftHitSet(set, 2, true), uint64_t{(1u << 1) | (1u << 4) | (1u << 6)});
  // Removing a slot that was hit drops its mark.
  EXPECT_EQ(shiftHitSet(set, 3, false), uint64_t{(1u << 1) | (1u << 4)});
  // Bit 63 keeps its value on removal and falls off on insertion.
  const uint64_t top = uint64_t{1} << 63;
  EXPECT_EQ(shiftHitSet(top, 10, false), top | (uint64_t{1} << 62));
  EXPECT_EQ(shiftHitSet(top, 10, true), 0u);
  EXPECT_EQ(shiftHitSet(top, 63, true), 0u);
  EXPECT_EQ(shiftHitSet(top, 63, false), top);
  EXPECT_EQ(shiftHitSet(~uint64_t{0}, 0, true), ~uint64_t{1});
  // Slots outside the set change nothing.
  EXPECT_EQ(shiftHitSet(set, 64, false), set);
  EXPECT_EQ(shiftHitSet(set, -1, true), set);
}

TEST(HitData, PackedPartSortAgreesWithThePlainOrder) {
  std::mt19937 rng(24);
  std::uniform_int_distribution<int32_t> relation(0, 2);
  std::uniform_int_distribution<int32_t> coarse(0, 5);  // many equal distances
  std::uniform_real_distribution<float> fine(0.0f, 400.0f);
  for (int32_t round = 0; round < 2000; ++round) {
    const int32_t n = static_cast<int32_t>(rng() % 33);
    std::vector<HIT_PART_ENTRY> entries;
    std::vector<int32_t> parts(32);
    for (int32_t i = 0; i < 32; ++i)
      parts[static_cast<size_t>(i)] = i;
    std::shuffle(parts.begin(), parts.end(), rng);
    for (int32_t i = 0; i < n; ++i) {
      HIT_PART_ENTRY e;
      e.relation = relation(rng);
      e.distanceSq = round % 2 == 0 ? static_cast<float>(coarse(rng)) : fine(rng);
      if (i % 7 == 3)
        e.distanceSq = -0.0f;
      e.part = parts[static_cast<size_t>(i)];
      e.group = e.part % 5;
      entries.push_back(e);
    }
    std::vector<HIT_PART_ENTRY> plain = entries;
    std::stable_sort(plain.begin(), plain.end(), hitPartBefore);
    sortHitPartEntries(entries.data(), n);
    for (int32_t i = 0; i < n; ++i) {
      ASSERT_EQ(entries[static_cast<size_t>(i)].part, plain[static_cast<size_t>(i)].part) << round << " " << i;
      ASSERT_EQ(entries[static_cast<size_t>(i)].group, plain[static_cast<size_t>(i)].group);
    }
  }
}


// The part order against walking the fully sorted entries: the same entries
// in the same order, with ties and -0 and NaN distances, parts outside the
// mask, extra used groups, and masks that change part way (the scan).
TEST(HitData, PartOrderAnswersAsTheSortedWalk) {
  std::mt19937 rng(2465);
  std::uniform_int_distribution<int32_t> coarse(0, 4);
  std::uniform_real_distribution<float> fine(0.0f, 50.0f);
  int64_t answers = 0, scans = 0;
  for (int32_t round = 0; round < 4000; ++round) {
    const int32_t n = static_cast<int32_t>(rng() % 33);
    const int32_t groups = 1 + static_cast<int32_t>(rng() % 32);
    std::vector<int32_t> parts(32);
    for (int32_t i = 0; i < 32; ++i)
      parts[static_cast<size_t>(i)] = i;
    std::shuffle(parts.begin(), parts.end(), rng);
    CHitPartOrder order;
    std::vector<HIT_PART_ENTRY> sorted;
    for (int32_t i = 0; i < n; ++i) {
      HIT_PART_ENTRY e;
      e.relation = static_cast<int32_t>(rng() % 3);
      e.distanceSq = round % 2 == 0 ? static_cast<float>(coarse(rng)) : fine(rng);
      if (rng() % 11 == 0)
        e.distanceSq = -0.0f;
      if (rng() % 37 == 0)
        e.distanceSq = std::numeric_limits<float>::quiet_NaN();
      e.part = parts[static_cast<size_t>(i)];
      e.group = static_cast<int32_t>(rng() % static_cast<uint32_t>(groups));
      order.add(e);
      sorted.push_back(e);
    }
    ASSERT_EQ(order.count(), n);
    sortHitPartEntries(sorted.data(), n);
    size_t pos = 0;
    const auto walk = [&](uint32_t mask, uint32_t used) -> const HIT_PART_ENTRY* {
      while (pos < sorted.size()) {
        const HIT_PART_ENTRY& e = sorted[pos++];
        if ((mask >> e.part & 1u) != 0 && (used >> e.group & 1u) == 0)
          return &e;
      }
      return nullptr;
    };
    uint32_t mask = rng() % 3 == 0 ? 0xffffffffu : static_cast<uint32_t>(rng()) | static_cast<uint32_t>(rng());
    uint32_t used = rng() % 4 == 0 ? 1u << (rng() % 32) : 0u;
    const bool changing = round % 3 == 0;
    for (int32_t step = 0; step < 40; ++step) {
      const HIT_PART_ENTRY* expected = walk(mask, used);
      const HIT_PART_ENTRY* got = order.next(mask, used);
      ASSERT_EQ(got == nullptr, expected == nullptr) << round << " " << step;
      if (got == nullptr)
        break;
      ++answers;
      ASSERT_EQ(got->part, expected->part) << round << " " << step;
      ASSERT_EQ(got->group, expected->group);
      ASSERT_EQ(got->relation, expected->relation);
      used |= 1u << got->group;
      if (rng() % 5 == 0)
        used |= 1u;  // a part character took the hit: group 0 counts as used
      if (changing && rng() % 3 == 0) {
        mask ^= 1u << (rng() % 32);
        ++scans;
      }
    }
  }
  EXPECT_GT(answers, 20000);
  EXPECT_GT(scans, 1000);
}

} // namespace
