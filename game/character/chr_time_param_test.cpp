#include "game/character/chr_time_param.h"

#include <bit>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/data/limited_value.h"
#include "system/memory/heap.h"

namespace {

std::vector<std::string> g_reports;
void collect(const char* line) {
  const std::string text = line;
  const size_t close = text.find(") ");
  g_reports.push_back(close == std::string::npos ? text : text.substr(close + 2));
}

class ChrTimeParamTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_reports.clear();
    setLimitReportSink(collect);
  }
  void TearDown() override { setLimitReportSink(nullptr); }
};

TEST_F(ChrTimeParamTest, AccumulatingValuesStackAndFreeByPosition) {
  CHR_TIME_PARAM_ACCUM accum;
  for (int32_t position : {-2, -1, 0, 7, 8, 100})
    EXPECT_EQ(accum.getValue(position), 1.0f) << position;

  EXPECT_EQ(accum.setValue(0.5f, -1), 0);
  EXPECT_EQ(accum.setValue(0.5f, -1), 1);
  EXPECT_EQ(accum.getValue(-1), 0.25f);
  EXPECT_EQ(accum.getValue(1), 0.5f);
  EXPECT_EQ(accum.getValue(2), 1.0f) << "an entry not in use reads 1.0";
  for (int32_t expected = 2; expected < 8; ++expected)
    EXPECT_EQ(accum.setValue(2.0f, -1), expected);
  EXPECT_EQ(accum.setValue(2.0f, -1), -1) << "no entry left";
  EXPECT_EQ(accum.getValue(-1), 16.0f);

  // An explicit position overwrites; positions above 7 are refused.
  EXPECT_EQ(accum.setValue(4.0f, 5), 5);
  EXPECT_EQ(accum.setValue(4.0f, 8), -1);
  EXPECT_EQ(accum.getEntry(8), nullptr);
  EXPECT_EQ(accum.getEntry(-1), nullptr);

  accum.clearValue(1);
  accum.clearValue(9); // nothing
  EXPECT_EQ(accum.getValue(1), 1.0f);
  EXPECT_EQ(accum.setValue(0.75f, -1), 1) << "the freed entry is taken first";
  EXPECT_EQ(accum.getValue(1), 0.75f);

  accum.getEntry(0)->mask = 0x1000;
  accum.resetAll();
  EXPECT_EQ(accum.getValue(-1), 1.0f);
  EXPECT_EQ(accum.getEntry(0)->mask, 0x1000u) << "a reset keeps the categories";
  EXPECT_EQ(accum.setValue(3.0f, -1), 0);
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(ChrTimeParamTest, ValuesAreClampedToZeroToHundredWithAReport) {
  struct Case {
    float value;
    float stored;
    const char* report;
  } const cases[] = {
      {150.0f, 100.0f, "1.000=150.000 > [0.000:100.000]\n"},
      {-3.0f, 0.0f, "1.000=-3.000 < [0.000:100.000]\n"},
      {100.0f, 100.0f, nullptr},
      {0.0f, 0.0f, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    CHR_TIME_PARAM_ACCUM accum;
    CHR_TIME_PARAM_ONE one;
    one.resetAll();
    g_reports.clear();
    EXPECT_EQ(accum.setValue(c.value, -1), 0);
    EXPECT_EQ(accum.getValue(0), c.stored);
    EXPECT_EQ(one.setValue(c.value, 3), -1) << "a single value answers -1";
    EXPECT_EQ(one.getValue(5), c.stored) << "whatever the position";
    if (c.report == nullptr) {
      EXPECT_TRUE(g_reports.empty());
    } else {
      ASSERT_EQ(g_reports.size(), 2u);
      EXPECT_EQ(g_reports[0], c.report);
      EXPECT_EQ(g_reports[1], c.report);
    }
  }
}

TEST_F(ChrTimeParamTest, SingleValueClearsToOne) {
  CHR_TIME_PARAM_ONE one;
  EXPECT_EQ(one.resetFlag, 0);
  one.setValue(0.2f, -1);
  EXPECT_EQ(one.getEntry(42), &one.entry);
  one.clearValue(7);
  EXPECT_EQ(one.getValue(0), 1.0f);
  EXPECT_EQ(one.resetFlag, 1);
}

TEST_F(ChrTimeParamTest, BuildMakesTheElevenFactorsInHeapAreaFive) {
  CChrTimeParamSet set;
  set.decay = 1;
  set.overrideTimeScale = 2.0f;
  buildTimeParams(set);
  const uint32_t masks[CChrTimeParamSet::kCount] = {0xFFC00, 0xFFC00, 0xFFC00, 0x1F000, 0xFFC00, 0xFFC00,
                                                    0xFFC00, 0xF7C00, 0xFFC00, 0xFFC00, 0xF7C00};
  const bool accumulating[CChrTimeParamSet::kCount] = {false, false, false, true, true, true,
                                                       true,  true,  false, false, false};
  for (int32_t i = 0; i < CChrTimeParamSet::kCount; ++i) {
    SCOPED_TRACE(i);
    CHR_TIME_PARAM_BASE* param = set.params[i];
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(sysMemAreaOf(param), 5);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(param) % 16, 0u);
    EXPECT_EQ(param->getEntry(0)->mask, masks[i]);
    EXPECT_EQ(param->getValue(-1), 1.0f);
    EXPECT_EQ(dynamic_cast<CHR_TIME_PARAM_ACCUM*>(param) != nullptr, accumulating[i]);
    EXPECT_EQ(param->baseByte, i == 4 ? 1 : 0);
    if (!accumulating[i]) {
      EXPECT_EQ(static_cast<CHR_TIME_PARAM_ONE*>(param)->resetFlag, 1);
    }
  }
  EXPECT_EQ(set.decay, 0);
  EXPECT_EQ(set.overrideTimeScale, -1.0f);

  const size_t freeBefore = sysMemGetFreeTotal(5);
  buildTimeParams(set); // a rebuild replaces the objects without leaking them
  EXPECT_EQ(sysMemGetFreeTotal(5), freeBefore);
  destroyTimeParams(set);
  for (CHR_TIME_PARAM_BASE* param : set.params)
    EXPECT_EQ(param, nullptr);
  destroyTimeParams(set);
  EXPECT_GT(sysMemGetFreeTotal(5), freeBefore);
}

TEST_F(ChrTimeParamTest, ScaleProductCountsTheFactorsOfTheCategory) {
  CChrTimeParamSet set;
  buildTimeParams(set);
  // A distinct prime per index, so the product names the indexes counted.
  const float primes[CChrTimeParamSet::kCount] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31};
  for (int32_t i = 0; i < CChrTimeParamSet::kCount; ++i)
    set.params[i]->setValue(primes[i], 0);
  auto productOf = [&](const std::vector<int32_t>& indexes) {
    float p = 1.0f;
    for (int32_t i : indexes)
      p *= primes[i];
    return p;
  };

  struct Case {
    const char* name;
    uint32_t mask;
    bool include4, include3, exclude7, decay;
    std::vector<int32_t> counted;
  } const cases[] = {
      {"bit 12, 3 left out", 0x1000, false, false, false, false, {0, 1, 5, 6, 7, 8, 9, 10}},
      {"bit 12, 3 asked for", 0x1000, false, true, false, false, {0, 1, 3, 5, 6, 7, 8, 9, 10}},
      {"bit 12, 4 asked for", 0x1000, true, false, false, false, {0, 1, 4, 5, 6, 7, 8, 9, 10}},
      {"bit 12, 7 excluded", 0x1000, false, false, true, false, {0, 1, 5, 6, 8, 9, 10}},
      {"bit 12, decaying", 0x1000, false, false, false, true, {0, 1, 2, 5, 6, 7, 8, 9, 10}},
      {"bit 15 never meets 7 and 10", 0x8000, true, true, false, false, {0, 1, 3, 4, 5, 6, 8, 9}},
      {"bit 10 is outside index 3", 0x400, true, true, false, true, {0, 1, 2, 4, 5, 6, 7, 8, 9, 10}},
      {"no category", 0x200, true, true, false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set.decay = c.decay ? 1 : 0;
    EXPECT_EQ(calcScaleProduct(set, c.mask, c.include4, c.include3, c.exclude7), productOf(c.counted));
  }

  // An accumulating factor counts with its first entry alone.
  set.decay = 0;
  const float before = calcScaleProduct(set, 0x400, false, false, false);
  EXPECT_EQ(set.params[5]->setValue(0.25f, -1), 1);
  EXPECT_EQ(calcScaleProduct(set, 0x400, false, false, false), before);
  set.params[5]->clearValue(0);
  EXPECT_EQ(calcScaleProduct(set, 0x400, false, false, false), productOf({0, 1, 6, 7, 8, 9, 10}))
      << "entry 1 still does not count once entry 0 is free";

  // A missing object is skipped.
  destroyTimeParams(set);
  EXPECT_EQ(calcScaleProduct(set, 0xFFFFFFFF, true, true, false), 1.0f);
}

// The product read from the set's entry-0 array against the plain product
// through the objects, bit for bit: random values (stored, cleared, or
// written straight through the entry, out of range and signed zeros
// included), random categories, every flag combination and the decay flag.
TEST_F(ChrTimeParamTest, TheFastProductIsBitIdenticalToThePlainProduct) {
  CChrTimeParamSet set;
  buildTimeParams(set);
  std::mt19937 random(0x5eedu);
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  const float specials[] = {0.0f, -0.0f, 1.0f, 100.0f, 250.0f, -3.0f, 1e-30f, 3.0e38f};
  auto anyValue = [&] {
    return pick(4) == 0 ? specials[pick(std::size(specials))] : static_cast<float>(pick(40000)) * 0.0025f;
  };
  auto sameBits = [](float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); };
  for (int32_t round = 0; round < 300; ++round) {
    for (CHR_TIME_PARAM_BASE* p : set.params) {
      if (pick(3) == 0)
        p->resetAll();
      for (uint32_t op = 0, n = pick(4); op < n; ++op) {
        switch (pick(4)) {
          case 0: p->setValue(anyValue(), static_cast<int32_t>(pick(10)) - 1); break;
          case 1: p->clearValue(static_cast<int32_t>(pick(9))); break;
          case 2:
            if (CHR_TIME_PARAM_ENTRY* e = p->getEntry(static_cast<int32_t>(pick(8))))
              e->value = anyValue();
            break;
          default:
            if (pick(3) == 0)
              p->getEntry(0)->mask = random();
            break;
        }
      }
    }
    set.decay = pick(2) != 0 ? 1 : 0;
    for (int32_t query = 0; query < 48; ++query) {
      const uint32_t mask = query < 32 ? 1u << query : random();
      for (uint32_t flags = 0; flags < 8; ++flags) {
        const bool a = (flags & 1u) != 0, b = (flags & 2u) != 0, c = (flags & 4u) != 0;
        const float fast = calcScaleProductFast(set, mask, a, b, c);
        const float plain = calcScaleProduct(set, mask, a, b, c);
        ASSERT_TRUE(sameBits(fast, plain)) << "round " << round << " mask " << mask << " flags " << flags << ": "
                                           << fast << " against " << plain;
      }
    }
  }
  // Without objects both answer 1.0 for every category.
  destroyTimeParams(set);
  for (uint32_t flags = 0; flags < 8; ++flags)
    EXPECT_TRUE(sameBits(calcScaleProductFast(set, 0xFFFFFFFFu, flags & 1u, flags & 2u, flags & 4u), 1.0f));
}

TEST_F(ChrTimeParamTest, SecondFactorDecaysToZeroAndLeavesTheProduct) {
  CChrTimeParamSet set;
  buildTimeParams(set);
  CHR_TIME_PARAM_BASE* second = set.params[CChrTimeParamSet::kDecaying];
  second->setValue(0.01f, 0);

  decayTimeParam2(set, 1.0f);
  EXPECT_EQ(second->getValue(0), 0.01f) << "nothing while the flag is clear";

  set.decay = 1;
  decayTimeParam2(set, 1.0f);
  EXPECT_EQ(second->getValue(0), 0.01f - 0.0055f);
  EXPECT_FLOAT_EQ(second->getValue(0), 0.0045f);
  EXPECT_EQ(set.decay, 1);
  EXPECT_EQ(calcScaleProduct(set, 0x400, false, false, false), 0.01f - 0.0055f);

  decayTimeParam2(set, 1.0f);
  EXPECT_EQ(second->getValue(0), 0.0f);
  EXPECT_EQ(set.decay, 0);
  EXPECT_EQ(calcScaleProduct(set, 0x400, false, false, false), 1.0f);
  EXPECT_TRUE(g_reports.empty()) << "the floor is stored in range";

  // A longer frame takes a larger step.
  set.decay = 1;
  second->setValue(1.0f, 0);
  decayTimeParam2(set, 2.0f);
  EXPECT_EQ(second->getValue(0), 1.0f - 0.011f);
}

} // namespace
