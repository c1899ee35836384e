// The target gauge table and its shared hit list.
#include "game/ai/target_gauge.h"

#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/character/chr_base.h"

namespace {

ChrHandle handleOf(CChrBase** cell) {
  ChrHandle h;
  h.slot = cell;
  h.serial.value = 1;
  return h;
}

TEST(ChrTargetGaugeMng, EntriesAreFoundAddedOnceAndRemoved) {
  CChrTargetGaugeMng gauges;
  CChrBase* cells[3] = {};
  EXPECT_EQ(nullptr, gauges.findEntry(handleOf(&cells[0])));
  CChrTargetGaugeMng::Entry* a = gauges.addEntry(handleOf(&cells[0]));
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(a, gauges.addEntry(handleOf(&cells[0])));
  ASSERT_NE(nullptr, gauges.addEntry(handleOf(&cells[1])));
  EXPECT_EQ(nullptr, gauges.addEntry(ChrHandle{}));
  EXPECT_EQ(nullptr, gauges.findEntry(ChrHandle{}));
  gauges.removeEntry(handleOf(&cells[0]));
  EXPECT_EQ(nullptr, gauges.findEntry(handleOf(&cells[0])));
  EXPECT_NE(nullptr, gauges.findEntry(handleOf(&cells[1])));

  // A full table refuses further characters.
  CChrTargetGaugeMng full;
  std::vector<CChrBase*> many(CChrTargetGaugeMng::kEntryMax + 1, nullptr);
  for (int32_t i = 0; i < CChrTargetGaugeMng::kEntryMax; ++i)
    ASSERT_NE(nullptr, full.addEntry(handleOf(&many[static_cast<size_t>(i)])));
  EXPECT_EQ(nullptr, full.addEntry(handleOf(&many.back())));
}

// Four jobs append 60 hits each in one frame: exactly 200 are kept, each whole.
TEST(ChrTargetGaugeMng, ConcurrentHitsFillTwoHundredSlotsWhole) {
  CChrTargetGaugeMng gauges;
  CChrBase* cells[4] = {};
  constexpr int32_t kPerThread = 60;
  std::vector<int32_t> accepted(4, 0);
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int32_t i = 0; i < kPerThread; ++i) {
        CChrTargetGaugeMng::HitRecord hit;
        hit.kind = 4;
        hit.chr = handleOf(&cells[t]);
        hit.reactionClass = t * 1000 + i;
        hit.classByte = static_cast<uint8_t>(t);
        if (gauges.pushHit(hit))
          ++accepted[static_cast<size_t>(t)];
      }
    });
  for (std::thread& th : threads)
    th.join();
  EXPECT_EQ(CChrTargetGaugeMng::kHitMax, accepted[0] + accepted[1] + accepted[2] + accepted[3]);
  ASSERT_EQ(CChrTargetGaugeMng::kHitMax, gauges.hitCount());
  std::set<int32_t> seen;
  for (int32_t i = 0; i < gauges.hitCount(); ++i) {
    const CChrTargetGaugeMng::HitRecord* hit = gauges.getHit(i);
    ASSERT_NE(nullptr, hit);
    const int32_t t = hit->reactionClass / 1000;
    ASSERT_GE(t, 0);
    ASSERT_LT(t, 4);
    EXPECT_EQ(t, hit->classByte);
    EXPECT_EQ(&cells[t], hit->chr.slot);
    EXPECT_TRUE(seen.insert(hit->reactionClass).second);
  }
  EXPECT_EQ(nullptr, gauges.getHit(CChrTargetGaugeMng::kHitMax));
  gauges.clearHits();
  EXPECT_EQ(0, gauges.hitCount());
}

} // namespace
