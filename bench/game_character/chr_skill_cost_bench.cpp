// Action costs of an AI-controlled enemy: the usable-skill list over a full
// skill set of 137 skills with every cost check, beside filtering 137 plain
// records by three fields; and one full cost check, beside the same
// arithmetic over plain fields. The allocation counters show that neither
// path touches the heap.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/common/alloc_per_round.h"
#include "game/battle/blt_services.h"
#include "game/battle/skill_lists.h"
#include "game/battle/testsupport/quiet_blt_services.h"
#include "game/battle/testsupport/skill_record.h"
#include "game/character/chr_base.h"
#include "game/character/chr_controller.h"

namespace {

constexpr uint16_t kFirstSkill = 4000;
constexpr int32_t kGroup = 6;

// An enemy with an NPC controller, a humanoid model, full pools and a skill
// set list of count skills of group kGroup on page 0 (tiers 1-3).
struct CostScene {
  explicit CostScene(int32_t count) : quiet(false), scope(&quiet), skills(&registry) {
    chr = std::make_unique<CChrBase>();
    chr->controller = &controller;
    chr->humanModel = true;
    chr->side = CChrBase::kSideEnemy;
    chr->param.param.hp2 = chr->param.param.hp2Max = 100000;
    chr->param.param.poolB = chr->param.param.poolBMax = 100000;
    chr->param.param.level = 50;
    entries.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      const uint16_t id = static_cast<uint16_t>(kFirstSkill + i);
      const SKILL_DATA* record = SkillRecord()
                                     .id(id)
                                     .group(kGroup, static_cast<uint16_t>(1 + i % 3))
                                     .costs(static_cast<int16_t>(10 + i % 50), static_cast<int16_t>(i % 20))
                                     .flags(i % 4 == 0 ? SkillField::kFlagReviseGroupA : 0u)
                                     .addTo(registry, id);
      entries[static_cast<size_t>(i)] = CHR_SKILL_SET_ENTRY{record, 1 + i % 2, i % 40};
    }
    list.entries = entries.data();
    list.pageCapacity[0] = count;
    list.pageUsed[0] = count;
    list.endPosition = count;
    chr->skillSetList = &list;
  }
  ~CostScene() { chr->controller = nullptr; }

  QuietBltServices quiet;
  CBltServicesScope scope;
  CSkillDataRegistry registry;
  CSkillDataScope skills;
  CChrControllerBase controller{CChrControllerBase::kKindNpc};
  std::unique_ptr<CChrBase> chr;
  std::vector<CHR_SKILL_SET_ENTRY> entries;
  CChrSkillSetList list;
};

void BM_CollectUsableSkills(benchmark::State& state) {
  CostScene scene(static_cast<int32_t>(state.range(0)));
  const SKILL_DATA* out[140];
  int32_t total = 0;
  const auto round = [&] {
    total += scene.chr->collectUsableSkills(out, 140, kGroup, 3, false, 15, true, true, 0);
    benchmark::DoNotOptimize(out);
  };
  round();
  if (scene.chr->collectUsableSkills(nullptr, 0, kGroup, 3, false, 15, true, true, 0) != state.range(0))
    state.SkipWithError("not every skill was usable");
  for (auto _ : state)
    round();
  benchmark::DoNotOptimize(total);
  state.counters["allocs_per_round"] = BenchCommon::allocationsPerRound(1000, round);
}
BENCHMARK(BM_CollectUsableSkills)->Arg(137);

// 137 plain records filtered by group, tier limit and kind into an array,
// each id once (checked against a bit per id), the top tier copied out.
void BM_CollectUsableSkillsReference(benchmark::State& state) {
  struct Plain {
    uint16_t id;
    uint16_t group;
    uint16_t tier;
    uint8_t kind;
  };
  const int32_t count = static_cast<int32_t>(state.range(0));
  std::vector<Plain> records;
  for (int32_t i = 0; i < count; ++i)
    records.push_back(Plain{static_cast<uint16_t>(kFirstSkill + i), kGroup, static_cast<uint16_t>(1 + i % 3), 0});
  const Plain* out[140];
  int32_t total = 0;
  for (auto _ : state) {
    const Plain* work[140];
    int32_t n = 0;
    int32_t top = 0;
    for (const Plain& r : records)
      if (r.group == kGroup && r.tier <= 3 && r.kind == 0) {
        work[n++] = &r;
        top = r.tier > top ? r.tier : top;
      }
    int32_t copied = 0;
    for (int32_t i = 0; i < n; ++i)
      if (work[i]->tier == top)
        out[copied++] = work[i];
    total += copied;
    benchmark::DoNotOptimize(out);
  }
  benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_CollectUsableSkillsReference)->Arg(137);

void BM_PayActionCost(benchmark::State& state) {
  CostScene scene(8);
  const SKILL_DATA* skill = scene.entries[0].record;
  const uint8_t kinds = CChrBase::kCostAll;
  int32_t gauge = 0, point = 0;
  int64_t sum = 0;
  const auto round = [&] {
    sum += scene.chr->payActionCost(skill, true, &kinds, &gauge, &point, 1.0f, 1.0f, 1, 0) ? gauge + point : -1;
    benchmark::DoNotOptimize(sum);
  };
  for (auto _ : state)
    round();
  state.counters["allocs_per_round"] = BenchCommon::allocationsPerRound(1000, round);
}
BENCHMARK(BM_PayActionCost);

// The same arithmetic over plain fields: the gauge rate, five condition bit
// tests, the gauge cost against pool A, the point cost through the pair of
// one revision id summed over eleven layers (the revision rule in double
// precision) against pool B, the cool-down count, a flag bit and a buff id.
void BM_PayActionCostReference(benchmark::State& state) {
  struct Plain {
    int16_t gauge, point;
    uint32_t flags;
    uint16_t buff;
  };
  uint64_t conditionBits[6] = {};
  float layers[11][4] = {};
  const volatile int32_t poolA = 100000, poolB = 100000, coolingCount = 0;
  const volatile float controllerRate = 1.0f;
  const Plain skill{10, 0, 0, 0};
  benchmark::DoNotOptimize(conditionBits);
  benchmark::DoNotOptimize(layers);
  int64_t sum = 0;
  for (auto _ : state) {
    const auto has = [&](int32_t id) { return (conditionBits[id >> 6] >> (id & 63) & 1u) != 0; };
    const bool revised = has(100) || has(215) || has(225) || has(259) || has(260);
    const float rate = 1.0f * controllerRate;
    const int32_t gauge = static_cast<int32_t>(static_cast<float>(skill.gauge) * rate);
    bool ok = !revised && gauge <= poolA;
    float pair[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (const auto& layer : layers)
      for (int32_t k = 0; k < 4; ++k)
        pair[k] += layer[k];
    const float value = std::clamp(pair[0] + pair[2], -99999.0f, 99999.0f);
    const float percent = std::min(pair[1] + pair[3], 2000.0f);
    const double w = static_cast<double>(value) + static_cast<double>(static_cast<float>(skill.point) * 1.0f);
    const double d = w * static_cast<double>(percent) * 0.01;
    const int32_t point = percent < -100.0f ? 0 : static_cast<int32_t>(static_cast<float>(w > 0.0 ? w + d : w - d));
    ok = ok && point <= poolB && coolingCount == 0 && (skill.flags & 2u) == 0 && skill.buff == 0;
    sum += ok ? gauge + point : -1;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PayActionCostReference);

} // namespace
