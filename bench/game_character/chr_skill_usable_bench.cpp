// The usability check of a skill: the act_cancel row of its kind, the
// character's action state code and the priority rule, beside a
// std::lower_bound over the same rows and one byte read.
#include <algorithm>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/common/alloc_per_round.h"
#include "game/battle/blt_services.h"
#include "game/battle/skill_data.h"
#include "game/battle/testsupport/quiet_blt_services.h"
#include "game/battle/testsupport/skill_record.h"
#include "game/character/chr_base.h"
#include "game/data/testsupport/act_cancel_fixture.h"
#include "game/data/testsupport/installed_tables.h"

namespace {

constexpr int32_t kKinds = 40;
constexpr int32_t kSkills = 200;
constexpr int32_t kStateCode = 11;  // main state 4, no play

// Rows of kinds 0..39 (two rows of kind 4), permission 2 in every cell.
std::vector<uint8_t> tableBytes() {
  std::vector<LeRecord> rows;
  for (int32_t kind = 0; kind < kKinds; ++kind) {
    rows.push_back(actCancelRow(static_cast<int16_t>(kind), 2));
    if (kind == 4)
      rows.push_back(actCancelRow(4, 1));
  }
  return leConcat(rows);
}

void BM_CheckSkillUse(benchmark::State& state) {
  QuietBltServices quiet(false);
  CBltServicesScope services(&quiet);
  CSkillDataRegistry skills;
  for (int32_t i = 0; i < kSkills; ++i)
    SkillRecord().type(7).u16(SkillField::kId, static_cast<uint16_t>(1000 + i)).u8(SkillField::kPriority, 5)
        .addTo(skills, static_cast<uint32_t>(1000 + i));
  CSkillDataScope scope(&skills);
  InstalledSysTables tables;
  tables.set(kActCancelTable, tableBytes());
  auto chr = std::make_unique<CChrBase>();
  chr->mainStatus.forceStatus(4, 0, *chr);
  CChrControllerBase controller(CChrControllerBase::kKindNpc);
  chr->controller = &controller;
  if (chr->getActionStateCode(4) != kStateCode)
    state.SkipWithError("unexpected action state code");
  uint16_t skill = 1000;
  const uint16_t check = skill;
  if (!chr->checkSkillUse(4, &check, false, nullptr, false))
    state.SkipWithError("the skill is refused");
  bool all = true;
  const auto round = [&] {
    all = chr->checkSkillUse(4, &skill, false, nullptr, false) && all;
    skill = static_cast<uint16_t>(skill + 37 >= 1000 + kSkills ? skill + 37 - kSkills : skill + 37);
    benchmark::DoNotOptimize(all);
  };
  for (auto _ : state)
    round();
  state.counters["allocs_per_round"] = BenchCommon::allocationsPerRound(1000, round);
  chr->controller = nullptr;
}
BENCHMARK(BM_CheckSkillUse);

// The same rows searched by kind with std::lower_bound, and the cell of the
// state code read.
void BM_CheckSkillUseReference(benchmark::State& state) {
  const std::vector<uint8_t> bytes = tableBytes();
  std::vector<ACT_CANCEL_DATA> rows(bytes.size() / sizeof(ACT_CANCEL_DATA));
  std::copy(bytes.begin(), bytes.end(), reinterpret_cast<uint8_t*>(rows.data()));
  int32_t kind = 4;
  bool all = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kind);
    const auto it = std::lower_bound(rows.begin(), rows.end(), kind,
                                     [](const ACT_CANCEL_DATA& r, int32_t k) { return r.kind() < k; });
    all = (it != rows.end() && it->kind() == kind && it->permission[kStateCode] != 0) && all;
    benchmark::DoNotOptimize(all);
  }
}
BENCHMARK(BM_CheckSkillUseReference);

} // namespace
