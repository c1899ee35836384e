// Friend ranks: 10,000 rank computations of a character over a 10-rank
// table beside std::upper_bound over the same thresholds, and one friend
// point grant with its achievement count over the 420 progress records
// beside a plain loop computing the same count.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/character/chr_bonds.h"
#include "game/character/chr_records.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/online/game_server.h"

namespace {

constexpr int32_t kComputations = 10000;
const std::vector<uint32_t> kThresholds = {0, 1, 21, 41, 80, 150, 300, 600, 1200, 2400};

// A world whose chara 5 keeps records (progress slot 4) and whose 420
// progress records are filled: ids above 100 on half of them, points spread.
struct World {
  ChrWorldScope world;
  std::vector<int16_t> points;
  World() {
    world.tables().set(74, chrFriendRankTable(kThresholds));
    world.install({chrParamRecord(1, 0, 0), chrParamRecord(5, 4, 3)});
    resetChrProgressSection(&world.section());
    CHR_SECTION& s = world.section();
    for (int32_t i = 10; i < CHR_SECTION::kProgressCount; ++i) {
      s.progress[i].charaId = static_cast<uint16_t>(i % 2 == 0 ? 200 + i : 20 + i % 80);
      s.progress[i].friendPoints = static_cast<int16_t>((i * 37) % 3000);
      s.progress[i].bondCategoryB = 255;
    }
    for (int32_t n = 0; n < kComputations; ++n)
      points.push_back(static_cast<int16_t>((n * 7919) % 3000));
    ChrBondLinks links;
    links.requestTrophyUnlock = [](int32_t) {};
    setChrBondLinks(links);
  }
  ~World() { setChrBondLinks(ChrBondLinks{}); }
};

void BM_CalcChrFriendRank(benchmark::State& state) {
  World w;
  CHR_PROGRESS_DATA* r = getChrProgressData(5);
  for (auto _ : state) {
    int32_t sum = 0;
    for (int16_t p : w.points) {
      r->friendPoints = p;
      sum += calcChrFriendRank(5, r);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kComputations);
}
BENCHMARK(BM_CalcChrFriendRank);

void BM_CalcChrFriendRankReference(benchmark::State& state) {
  World w;
  CHR_PROGRESS_DATA* r = getChrProgressData(5);
  for (auto _ : state) {
    int32_t sum = 0;
    for (int16_t p : w.points) {
      r->friendPoints = p;
      benchmark::DoNotOptimize(r->friendPoints);
      const auto it = std::upper_bound(kThresholds.begin(), kThresholds.end(), static_cast<uint32_t>(r->friendPoints));
      sum += it == kThresholds.begin() ? 0 : static_cast<int32_t>(it - kThresholds.begin()) - 1;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kComputations);
}
BENCHMARK(BM_CalcChrFriendRankReference);

void BM_GiveChrFriendPoints(benchmark::State& state) {
  World w;
  int32_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(giveChrFriendPoints(5, 1));
    // The event queue only records: keep it short.
    if (++n % 1024 == 0)
      GameServer::clearQueuedEvents();
  }
  GameServer::clearQueuedEvents();
}
BENCHMARK(BM_GiveChrFriendPoints);

void BM_GiveChrFriendPointsReference(benchmark::State& state) {
  World w;
  const CHR_SECTION& s = *chrSection();
  for (auto _ : state) {
    int32_t count = 0;
    for (const CHR_PROGRESS_DATA& r : s.progress)
      if (r.charaId > 100 && calcChrFriendRank(r.charaId, &r) >= 2)
        ++count;
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_GiveChrFriendPointsReference);

} // namespace
