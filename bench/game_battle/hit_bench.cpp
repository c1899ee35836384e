// One hit from the views to the queued record against copying the bytes the
// two views copy plus one record; one window's collection over 63 candidates
// of 32 parts each (the attacker and its crowd fill the character manager's
// 64 entries) against sorting the same candidate-part entries by distance.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "game/battle/damage_apply.h"
#include "game/battle/damage_info.h"
#include "bench/game_battle/one_hit_world.h"
#include "game/battle/testsupport/hit_scene.h"
#include "system/testsupport/alloc_counter.h"

namespace {


void BM_HitEndToEnd(benchmark::State& state) {
  OneHitWorld w;
  const float4 contact{0.0f, 1.0f, 0.5f, 0.0f};
  int32_t queued = 0;
  sysTestAllocCounter counter;
  for (auto _ : state) {
    applyDamageToChr(w.atk, &w.window, w.def, contact, false, nullptr, nullptr);
    if (++queued == CChrDamageManager::kQueueSize) {
      w.scene.damage.clearQueue();
      queued = 0;
    }
  }
  state.counters["allocs"] = static_cast<double>(counter.newCalls() + counter.heapAllocations());
}
BENCHMARK(BM_HitEndToEnd);

void BM_HitEndToEndReference(benchmark::State& state) {
  OneHitWorld w;
  struct ViewBytes {
    CChrParamBase param;
    const ITEM_DATA* slots[8];
  };
  static ViewBytes attacker, defender;
  static DAMAGE_INFO records[CChrDamageManager::kQueueSize];
  DAMAGE_INFO record;
  initDamageInfo(&record);
  int32_t queued = 0;
  for (auto _ : state) {
    std::memcpy(&attacker.param.param, &w.atk->param.param, sizeof(CHR_PARAM));
    std::memcpy(attacker.slots, w.atk->equipSlots, sizeof attacker.slots);
    std::memcpy(&defender.param.param, &w.def->param.param, sizeof(CHR_PARAM));
    std::memcpy(defender.slots, w.def->equipSlots, sizeof defender.slots);
    benchmark::DoNotOptimize(&attacker);
    benchmark::DoNotOptimize(&defender);
    record.skillId = static_cast<uint16_t>(queued);
    records[queued] = record;
    benchmark::ClobberMemory();
    if (++queued == CChrDamageManager::kQueueSize)
      queued = 0;
  }
}
BENCHMARK(BM_HitEndToEndReference);

// 65 enemies of 32 parts each, all inside one fan around the attacker.
struct CrowdWorld {
  CHitScene scene;
  PartTable parts;
  CHitChr* atk = nullptr;
  ATTACK_HIT_DATA window;

  static std::vector<PartTable::Part> partList() {
    std::vector<PartTable::Part> list;
    for (int32_t i = 0; i < 32; ++i)
      list.push_back(hitPart(static_cast<float>(i % 4) * 0.1f, static_cast<float>(i / 4) * 0.2f,
                             static_cast<float>(i % 3) * 0.1f, 0.1f, 0.3f, static_cast<uint8_t>(i % 8)));
    return list;
  }

  explicit CrowdWorld(int32_t count) : parts(partList()) {
    scene.skill(kSkill, 3, 2, 1);
    scene.commitSkills();
    atk = &scene.add(0x00010000, float4{});
    atk->listOut = true;
    atk->heldSkill = kSkill;
    for (int32_t i = 0; i < count; ++i) {
      const float a = static_cast<float>(i) * 0.0966f;
      CHitChr& d = scene.add(static_cast<uint32_t>(0x100 + i) << 16,
                             float4{std::sin(a) * 4.0f, 0.0f, std::cos(a) * 4.0f, 0.0f});
      d.enemyOf(*atk);
      // Eight groups of parts on one body (no part characters): the body is
      // hit once per candidate.
      d.bindParts(parts);
    }
    // Effects only (no rolls): collection and the record hand-over.
    CHitScene::armFan(*atk, 0, 8.0f, 360, 10, 2);
    window = atk->hitData(0);
  }
};

void BM_CollectHits(benchmark::State& state) {
  CrowdWorld w(static_cast<int32_t>(state.range(0)));
  sysTestAllocCounter counter;
  for (auto _ : state) {
    ATTACK_HIT_DATA window = w.window;
    w.atk->collectHits(&window, CAtkObjBase::kHitReach, nullptr);
    benchmark::DoNotOptimize(window.hitSet);
    w.scene.damage.clearQueue();
  }
  state.counters["allocs"] = static_cast<double>(counter.newCalls() + counter.heapAllocations());
}
BENCHMARK(BM_CollectHits)->Arg(63);

void BM_CollectHitsReference(benchmark::State& state) {
  CrowdWorld w(static_cast<int32_t>(state.range(0)));
  struct Entry {
    float distanceSq;
    int32_t part;
    const CChrBase* chr;
  };
  std::vector<Entry> entries;
  for (const auto& c : w.scene.chrs) {
    if (c.get() == w.atk)
      continue;
    for (int32_t k = 0; k < hitPartCount(c.get()); ++k) {
      CColCylinder cylinder;
      hitBodyCylinder(c.get(), &cylinder, k);
      const float dx = cylinder.base.x, dz = cylinder.base.z;
      entries.push_back(Entry{dx * dx + dz * dz, k, c.get()});
    }
  }
  std::vector<Entry> work(entries.size());
  for (auto _ : state) {
    std::copy(entries.begin(), entries.end(), work.begin());
    std::sort(work.begin(), work.end(), [](const Entry& a, const Entry& b) { return a.distanceSq < b.distanceSq; });
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_CollectHitsReference)->Arg(63);

} // namespace
