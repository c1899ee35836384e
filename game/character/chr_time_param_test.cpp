#include "game/character/chr_time_param.h"

#include <atomic>
#include <bit>
#include <random>
#include <string>
#include <thread>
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

// Every single-bit category (and a few wider masks) with every flag
// combination: the remembered product against the plain one, bit for bit.
void expectRememberedMatchesPlain(const CChrTimeParamSet& set, const char* what) {
  for (int32_t query = 0; query < 35; ++query) {
    const uint32_t mask = query < 32 ? 1u << query : query == 32 ? 0u : query == 33 ? 0x1400u : 0xFFFFFFFFu;
    for (uint32_t flags = 0; flags < 8; ++flags) {
      const bool a = (flags & 1u) != 0, b = (flags & 2u) != 0, c = (flags & 4u) != 0;
      const float plain = calcScaleProduct(set, mask, a, b, c);
      // Twice: the first may fill the word, the second reads it.
      for (int32_t pass = 0; pass < 2; ++pass) {
        const float cached = calcScaleProductCached(set, mask, a, b, c);
        ASSERT_EQ(std::bit_cast<uint32_t>(cached), std::bit_cast<uint32_t>(plain))
            << what << ": mask " << mask << " flags " << flags << " pass " << pass;
      }
    }
  }
}

// A remembered product never outlives a change: each way of changing a
// factor (or the flags the product depends on) is made after every category
// has been remembered.
TEST_F(ChrTimeParamTest, TheRememberedProductFollowsEveryChange) {
  using Change = void (*)(CChrTimeParamSet&);
  struct Case {
    const char* name;
    Change change;
  };
  static constexpr int32_t kOne = 0, kAccum = 5, kIndex3 = CChrTimeParamSet::kOptional3;
  const Case cases[] = {
      {"single value stored", [](CChrTimeParamSet& s) { s.params[kOne]->setValue(0.25f, 0); }},
      {"single value reset", [](CChrTimeParamSet& s) { s.params[kOne]->resetAll(); }},
      {"single value cleared", [](CChrTimeParamSet& s) { s.params[kOne]->clearValue(3); }},
      {"stacked first entry stored", [](CChrTimeParamSet& s) { s.params[kAccum]->setValue(0.75f, 0); }},
      {"stacked first free entry", [](CChrTimeParamSet& s) {
         s.params[kAccum]->clearValue(0);
         s.params[kAccum]->setValue(3.0f, -1);
       }},
      {"stacked first entry cleared", [](CChrTimeParamSet& s) { s.params[kAccum]->clearValue(0); }},
      {"stacked reset", [](CChrTimeParamSet& s) { s.params[kIndex3]->resetAll(); }},
      {"value written through the entry", [](CChrTimeParamSet& s) { s.params[kOne]->getEntry(0)->value = 9.0f; }},
      {"mask written through the entry", [](CChrTimeParamSet& s) { s.params[kAccum]->getEntry(0)->mask = 0x1u; }},
      {"decay flag set", [](CChrTimeParamSet& s) { s.decay = 1; }},
      {"decay step", [](CChrTimeParamSet& s) {
         s.decay = 1;
         decayTimeParam2(s, 1.0f);
       }},
      {"rebuilt", [](CChrTimeParamSet& s) { buildTimeParams(s); }},
      {"reset", [](CChrTimeParamSet& s) { resetTimeParams(s); }},
      {"destroyed", [](CChrTimeParamSet& s) { destroyTimeParams(s); }},
  };
  for (const Case& c : cases) {
    // A category remembers one flag combination at a time: each combination
    // is remembered for every category before the change and asked first after it.
    for (uint32_t flags = 0; flags < 8; ++flags) {
      const bool a = (flags & 1u) != 0, b = (flags & 2u) != 0, x = (flags & 4u) != 0;
      CChrTimeParamSet set;
      buildTimeParams(set);
      for (int32_t i = 0; i < CChrTimeParamSet::kCount; ++i)
        set.params[i]->setValue(0.5f + 0.125f * static_cast<float>(i), 0);
      set.params[kAccum]->setValue(2.0f, 2);  // a stacked value past the first entry
      set.params[CChrTimeParamSet::kDecaying]->setValue(0.5f, 0);
      expectRememberedMatchesPlain(set, "before");
      for (int32_t bit = 0; bit < 32; ++bit)
        calcScaleProductCached(set, 1u << bit, a, b, x);
      c.change(set);
      for (int32_t bit = 0; bit < 32; ++bit)
        ASSERT_EQ(std::bit_cast<uint32_t>(calcScaleProductCached(set, 1u << bit, a, b, x)),
                  std::bit_cast<uint32_t>(calcScaleProduct(set, 1u << bit, a, b, x)))
            << c.name << ": bit " << bit << " flags " << flags;
      expectRememberedMatchesPlain(set, c.name);
    }
  }
}

// Random changes through every path between random queries, many seeds: the
// remembered product always has the plain product's bits.
TEST_F(ChrTimeParamTest, TheRememberedProductAgreesWithThePlainProductUnderRandomChanges) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    CChrTimeParamSet set;
    buildTimeParams(set);
    std::mt19937 random(seed);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    for (int32_t step = 0; step < 400; ++step) {
      CHR_TIME_PARAM_BASE* p = set.params[pick(CChrTimeParamSet::kCount)];
      switch (pick(7)) {
        case 0: p->setValue(static_cast<float>(pick(400)) * 0.01f, static_cast<int32_t>(pick(3)) - 1); break;
        case 1: p->clearValue(static_cast<int32_t>(pick(2))); break;
        case 2: p->resetAll(); break;
        case 3: p->getEntry(0)->value = static_cast<float>(pick(400)) * 0.01f; break;
        case 4: p->getEntry(0)->mask = 1u << pick(32); break;
        case 5: set.decay = static_cast<uint8_t>(pick(2)); break;
        default: break;  // queries only
      }
      for (int32_t query = 0; query < 6; ++query) {
        const uint32_t mask = pick(8) == 0 ? static_cast<uint32_t>(random()) : 1u << pick(32);
        const bool a = pick(2) != 0, b = pick(2) != 0, c = pick(2) != 0;
        ASSERT_EQ(std::bit_cast<uint32_t>(calcScaleProductCached(set, mask, a, b, c)),
                  std::bit_cast<uint32_t>(calcScaleProduct(set, mask, a, b, c)))
            << "seed " << seed << " step " << step << " mask " << mask;
      }
    }
  }
}

// The change count is kept only in part in a remembered word: when that part
// comes round again, the words made before must not match.
TEST_F(ChrTimeParamTest, ARememberedProductDoesNotMatchAfterTheCountComesRound) {
  CChrTimeParamSet set;
  buildTimeParams(set);
  CHR_TIME_PARAM_BASE* first = set.params[0];
  first->setValue(0.5f, 0);
  const uint64_t made = set.changes.load();
  EXPECT_EQ(calcScaleProductCached(set, 0x1000u, false, false, false), 0.5f);
  // Jump the count to one before the tag bits wrap, change, and land the
  // count on the remembered word's tag bits again with one more change.
  const uint64_t period = chr_time_param_detail::kCountTagMask + 1;
  set.changes.store(period - 1);
  first->setValue(0.25f, 0);
  set.changes.store(period + made - 1);
  first->setValue(0.125f, 0);
  ASSERT_EQ(set.changes.load() & chr_time_param_detail::kCountTagMask, made & chr_time_param_detail::kCountTagMask);
  EXPECT_EQ(calcScaleProductCached(set, 0x1000u, false, false, false), 0.125f);
}

// Characters read each other's time scales from their own jobs: readers on
// several threads fill and read the same words (no writes meanwhile).
TEST_F(ChrTimeParamTest, ReadersOnSeveralThreadsShareTheRememberedProducts) {
  CChrTimeParamSet set;
  buildTimeParams(set);
  for (int32_t i = 0; i < CChrTimeParamSet::kCount; ++i)
    set.params[i]->setValue(0.75f + 0.0625f * static_cast<float>(i), 0);
  float expected[32][8];
  for (int32_t bit = 0; bit < 32; ++bit)
    for (uint32_t flags = 0; flags < 8; ++flags)
      expected[bit][flags] = calcScaleProduct(set, 1u << bit, flags & 1u, flags & 2u, flags & 4u);
  std::atomic<int32_t> mismatches{0};
  std::vector<std::thread> readers;
  for (int32_t t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      for (int32_t round = 0; round < 200; ++round)
        for (int32_t bit = 0; bit < 32; ++bit) {
          const uint32_t flags = static_cast<uint32_t>(round + bit + t) & 7u;
          if (calcScaleProductCached(set, 1u << bit, flags & 1u, flags & 2u, flags & 4u) != expected[bit][flags])
            mismatches.fetch_add(1);
        }
    });
  }
  for (std::thread& r : readers)
    r.join();
  EXPECT_EQ(mismatches.load(), 0);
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
