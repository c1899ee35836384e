#include "system/time/sys_rand.h"

#include <algorithm>
#include <barrier>
#include <climits>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/timer.h"
#include "platform/os/os.h"

namespace {

constexpr uint32_t kDraw0 = 0x09449553u; // the draw at counter 0
constexpr uint32_t kDraw1 = 0x20B1B623u; // the draw at counter 1

TEST(SysRand, HashOfTheCounterGivesTheKnownSequence) {
  struct Case {
    uint32_t counter;
    uint32_t draw;
  };
  const Case cases[] = {{0u, kDraw0}, {1u, kDraw1}, {2u, 0x71CABD6Fu}, {3u, 0x0CF6A810u}};
  for (const Case& c : cases) {
    sysRand r(c.counter);
    EXPECT_EQ(r.next(), c.draw) << c.counter;
    EXPECT_EQ(r.counter, c.counter + 1);
  }
  sysRand wrapping(UINT32_MAX);
  wrapping.next();
  EXPECT_EQ(wrapping.counter, 0u);
  EXPECT_EQ(wrapping.next(), kDraw0);
}

TEST(SysRand, FloatFormsScaleOneDraw) {
  sysRand r(0);
  EXPECT_EQ(r.getFloatIncl(), kDraw0 / 4294967295.0);
  EXPECT_EQ(r.getFloatExcl(), kDraw1 / 4294967296.0);
  sysRand a(0);
  EXPECT_FLOAT_EQ(a.getFloat(10.0f, 20.0f), static_cast<float>(kDraw0 / 4294967295.0 * 10.0 + 10.0));
  EXPECT_FLOAT_EQ(a.getFloatExcl(-1.0f, 1.0f), static_cast<float>(kDraw1 / 4294967296.0 * 2.0 - 1.0));
  // The largest draw reaches 1 only in the inclusive form.
  sysRand top(0);
  uint32_t counter = 0;
  for (;; ++counter) { // find a counter whose draw is far up; any deterministic one will do
    sysRand probe(counter);
    if (probe.next() > 0xFFFF0000u)
      break;
  }
  top.counter = counter;
  EXPECT_LT(top.getFloatExcl(), 1.0);
}

TEST(SysRand, IntegerRangesHoldAtTheExtremes) {
  // The whole 32-bit range: the draw itself, shifted to the lower bound.
  sysRand r(0);
  EXPECT_EQ(r.getInt(INT32_MIN, INT32_MAX), static_cast<int32_t>(static_cast<int64_t>(INT32_MIN) + kDraw0));
  EXPECT_EQ(r.getUInt(0u, UINT32_MAX), kDraw1);

  struct Case {
    int32_t a, b, lo, hi;
  };
  const Case cases[] = {
      {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN, INT32_MIN + 2, INT32_MAX},
      {3, 9, 3, 9},                                 {9, 3, 5, 9}, // not reordered: b - a + 1 = -5
      {-1, 0, -1, 0},                               {7, 7, 7, 7},
      {INT32_MAX - 1, INT32_MAX, INT32_MAX - 1, INT32_MAX},
  };
  for (const Case& c : cases) {
    sysRand g(1000);
    int32_t seenLo = INT32_MAX, seenHi = INT32_MIN;
    for (int i = 0; i < 2000; ++i) {
      const int32_t v = g.getInt(c.a, c.b);
      ASSERT_GE(v, c.lo) << c.a << ", " << c.b;
      ASSERT_LE(v, c.hi) << c.a << ", " << c.b;
      seenLo = std::min(seenLo, v);
      seenHi = std::max(seenHi, v);
    }
    // The draws spread over the range rather than sticking to one bound.
    const int64_t span = static_cast<int64_t>(c.hi) - c.lo;
    EXPECT_LE(seenLo - static_cast<int64_t>(c.lo), span / 4) << c.a << ", " << c.b;
    EXPECT_GE(seenHi - static_cast<int64_t>(c.lo), span - span / 4) << c.a << ", " << c.b;
  }

  sysRand u(1000);
  for (int i = 0; i < 2000; ++i) {
    const uint32_t v = u.getUInt(UINT32_MAX, 0u); // range 2 - 2^32: from 2 up to UINT32_MAX
    ASSERT_GE(v, 2u);
  }
}

// The atomic draw gives the plain sequence while draws do not overlap, and
// distinct counter values when threads draw at once.
TEST(SysRand, AtomicDrawsKeepTheSequenceAndNeverShareACounterValue) {
  CRandMT plain, shared;
  plain.seed(99);
  shared.seed(99);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(shared.getFloatAtomic(300.0f, 600.0f), plain.getFloat(300.0f, 600.0f)) << i;
  EXPECT_EQ(shared.getFloatAtomic(5.0f, 5.0f), 5.0f);  // equal bounds take no draw
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(shared.getIntAtomic(7, -3), plain.getInt(7, -3)) << i;
  EXPECT_EQ(shared.getIntAtomic(4, 4), 4);
  EXPECT_EQ(shared.generator().counter, plain.generator().counter);

  sysRand counterOnly(0);
  constexpr int kThreads = 4, kDraws = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&counterOnly] {
      for (int i = 0; i < kDraws; ++i)
        counterOnly.nextAtomic();
    });
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(counterOnly.counter, static_cast<uint32_t>(kThreads * kDraws));
}

TEST(SysRand, EqualSeedsGiveEqualSequences) {
  sysRand a(12345), b(12345);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(a.next(), b.next());
}

// Frees the whole table for a test and checks nothing leaked into it.
class CRandMTTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(CRandMT::registeredCount(), 0); }
  void TearDown() override { EXPECT_EQ(CRandMT::registeredCount(), 0); }
};

TEST_F(CRandMTTest, TableHoldsTenAndReusesTheFirstFreeEntry) {
  std::vector<std::unique_ptr<CRandMT>> gens;
  for (int32_t i = 0; i < CRandMT::kTableSize; ++i) {
    gens.push_back(std::make_unique<CRandMT>());
    EXPECT_EQ(gens.back()->index(), i);
    EXPECT_EQ(CRandMT::registered(i), gens.back().get());
  }
  EXPECT_EQ(CRandMT::registeredCount(), 10);

  auto eleventh = std::make_unique<CRandMT>();
  EXPECT_EQ(eleventh->index(), CRandMT::kUnregistered);
  EXPECT_EQ(eleventh->seed(5), CRandMT::kUnregistered);
  const CRandRef ref{nullptr, eleventh->index()};
  EXPECT_EQ(ref.getInt(1, 100), 0);
  EXPECT_EQ(ref.getFloat(5.0f), 0.0f);
  EXPECT_EQ(ref.getUInt(1u, 100u), 0u);
  // Destroying the unregistered one leaves the count of the entries in use.
  eleventh.reset();
  EXPECT_EQ(CRandMT::registeredCount(), 10);

  gens[3].reset();
  EXPECT_EQ(CRandMT::registered(3), nullptr);
  EXPECT_EQ(CRandMT::registeredCount(), 9);
  auto again = std::make_unique<CRandMT>();
  EXPECT_EQ(again->index(), 3);
  EXPECT_EQ(CRandMT::registered(-1), nullptr);
  EXPECT_EQ(CRandMT::registered(10), nullptr);
}

TEST_F(CRandMTTest, GeneratorsBuiltOnSeveralThreadsTakeDistinctEntries) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2;
  std::barrier built(kThreads + 1);
  std::barrier checked(kThreads + 1);
  uint8_t indices[kThreads][kPerThread] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      CRandMT gens[kPerThread];
      for (int i = 0; i < kPerThread; ++i)
        indices[t][i] = gens[i].index();
      built.arrive_and_wait();
      checked.arrive_and_wait(); // keep them alive until the table was read
    });
  }
  built.arrive_and_wait();
  EXPECT_EQ(CRandMT::registeredCount(), kThreads * kPerThread);
  std::set<uint8_t> seen;
  for (const auto& row : indices) {
    for (uint8_t index : row) {
      EXPECT_LT(index, CRandMT::kTableSize);
      seen.insert(index);
    }
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kPerThread));
  checked.arrive_and_wait();
  for (std::thread& th : threads)
    th.join();
}

TEST_F(CRandMTTest, DisabledUntilSeededAndSeedSetsTheCounter) {
  Platform::Os::ManualClock clock;
  Platform::Os::ScopedClock scoped(&clock);
  clock.setCounterTicks(0x7'1234'5678);
  CRandMT g;
  EXPECT_EQ(g.generator().counter, 0x12345678u); // the low 32 bits
  EXPECT_FALSE(g.enabled());
  EXPECT_EQ(g.lastSeed(), g.generator().counter); // both from the performance counter
  const uint32_t before = g.generator().counter;
  EXPECT_EQ(g.next(), 0u);
  EXPECT_EQ(g.generator().counter, before);

  EXPECT_EQ(g.seed(0x1234), 0);
  EXPECT_TRUE(g.enabled());
  EXPECT_EQ(g.lastSeed(), 0x1234u);
  sysRand same(0x1234);
  EXPECT_EQ(g.next(), same.next());

  g.seed(-1);
  EXPECT_EQ(g.generator().counter, 0xFFFFFFFFu);
}

TEST_F(CRandMTTest, SeedZeroTakesTenThousandthsOfASecondSinceStart) {
  Platform::Os::ManualClock clock;
  Platform::Os::ScopedClock scoped(&clock);
  clock.setCounterTicks(50 * Platform::Os::kCounterFrequency);
  clock.setMilliseconds(50'000);
  ASSERT_EQ(Radad::PTimer::setupClock(), Radad::kResultOk);

  CRandMT g;
  g.generator().counter = 777;
  // No time has passed: the seed stays, but the generator is enabled.
  g.seed(0);
  EXPECT_TRUE(g.enabled());
  EXPECT_EQ(g.generator().counter, 777u);

  clock.advanceMs(1500);
  g.seed(0);
  EXPECT_EQ(g.generator().counter, 15000u);
  EXPECT_EQ(g.lastSeed(), 15000u);
  Radad::PTimer::shutdownClock();
}

TEST_F(CRandMTTest, RangeFormsOrderTheirBoundsAndDrawWhileDisabled) {
  CRandMT g;
  g.generator().counter = 0;
  EXPECT_EQ(g.getInt(5, 5), 5);
  EXPECT_EQ(g.getFloat(2.5f, 2.5f), 2.5f);
  EXPECT_EQ(g.generator().counter, 0u); // no draw for equal bounds

  // Full range while disabled: the draw itself above INT32_MIN (a 32-bit range would be 0).
  EXPECT_EQ(g.getInt(INT32_MAX, INT32_MIN), static_cast<int32_t>(static_cast<int64_t>(INT32_MIN) + kDraw0));
  EXPECT_EQ(g.generator().counter, 1u);

  CRandMT h;
  for (uint32_t c = 0; c < 500; ++c) {
    g.generator().counter = c;
    h.generator().counter = c;
    const int32_t v = g.getInt(9, 3);
    EXPECT_EQ(v, h.getInt(3, 9));
    ASSERT_GE(v, 3);
    ASSERT_LE(v, 9);
    g.generator().counter = c;
    h.generator().counter = c;
    const float f = g.getFloat(1.0f, -1.0f);
    EXPECT_EQ(f, h.getFloat(-1.0f, 1.0f));
    ASSERT_GE(f, -1.0f);
    ASSERT_LE(f, 1.0f);
  }
}

TEST_F(CRandMTTest, ReferencesDrawFromTheirOwnGeneratorFirst) {
  CRandMT shared;
  shared.seed(100);
  sysRand own(0);

  const CRandRef ownRef{&own, shared.index()};
  EXPECT_FLOAT_EQ(ownRef.getFloat(4.0f), static_cast<float>(kDraw0 / 4294967295.0 * 4.0));
  EXPECT_EQ(ownRef.getUInt(0u, UINT32_MAX), kDraw1);
  own.counter = 0;
  EXPECT_EQ(ownRef.getInt(INT32_MIN, INT32_MAX), static_cast<int32_t>(static_cast<int64_t>(INT32_MIN) + kDraw0));
  EXPECT_EQ(shared.generator().counter, 100u);

  const CRandRef sharedRef{nullptr, shared.index()};
  shared.generator().counter = 0;
  EXPECT_EQ(sharedRef.getUInt(UINT32_MAX, 0u), kDraw0); // bounds ordered, full range
  shared.generator().counter = 1;
  EXPECT_EQ(sharedRef.getInt(INT32_MAX, INT32_MIN), static_cast<int32_t>(static_cast<int64_t>(INT32_MIN) + kDraw1));
  EXPECT_EQ(sharedRef.getUInt(7u, 7u), 7u);
  EXPECT_EQ(sharedRef.getFloat(0.0f), 0.0f); // CRandMT::getFloat (0, 0): no draw
  EXPECT_EQ(shared.generator().counter, 2u);
  shared.generator().counter = 0;
  EXPECT_FLOAT_EQ(sharedRef.getFloat(-2.0f), static_cast<float>(kDraw0 / 4294967295.0 * 2.0 - 2.0));
}

} // namespace
