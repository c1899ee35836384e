// A weapon style change: the refresh with its carry-set choice over a table
// of 200 carry sets (the match is the last one), beside a linear scan of 200
// plain records with the same four tests.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/battle/attach_table.h"
#include "game/battle/blt_services.h"
#include "game/battle/skill_data.h"
#include "game/battle/testsupport/carry_set_writer.h"
#include "game/battle/testsupport/quiet_blt_services.h"
#include "game/character/chr_base.h"
#include "game/character/testsupport/chr_tables.h"
#include "system/testsupport/offs3_builder.h"

namespace {

constexpr int32_t kSets = 200;
constexpr int32_t kStyleA = 6, kStyleB = 7;

// Style keys 100.. for all but the last two sets, which carry styles 6 and 7.
int16_t styleOf(int32_t i) {
  if (i == kSets - 2)
    return kStyleA;
  if (i == kSets - 1)
    return kStyleB;
  return static_cast<int16_t>(100 + i);
}

std::vector<uint8_t> attachTableBytes() {
  std::vector<uint8_t> sets;
  for (int32_t i = 0; i < kSets; ++i) {
    const std::vector<uint8_t> r = carrySetRecord(CarrySetFields{
        static_cast<uint32_t>(1000 + i), {1, -1, 1, -1}, styleOf(i), static_cast<int8_t>(i % 3), 0, -1});
    sets.insert(sets.end(), r.begin(), r.end());
  }
  return Offs3Builder(kOffs3Plain, false).add(sets).add(attachPointRecord(1, -1)).addNoData(0).addNoData(0).build();
}

uint32_t g_style = kStyleA;

void BM_RefreshMotionSet(benchmark::State& state) {
  QuietBltServices quiet(false);
  CBltServicesScope services(&quiet);
  ChrWorldScope world;
  world.install({chrParamRecord(1)});
  const std::vector<uint8_t> bytes = attachTableBytes();
  bindAttachTable(&world.dataSet().attachTable(), bytes.data(), static_cast<int64_t>(bytes.size()));
  const SkillLinks previous = skillLinks();
  SkillLinks links = previous;
  links.getChrWeaponStyle = [](uint32_t) { return g_style; };
  setSkillLinks(links);

  g_style = kStyleA;
  auto chr = std::make_unique<CChrBase>();
  chr->setKeyDefault(uint32_t{1} << 16);
  chr->refreshMotionSet(nullptr, false);
  if (chr->attachStatus.carrySet.set == nullptr || chr->attachStatus.carrySet.set->id() != 1000 + kSets - 2)
    state.SkipWithError("the carry set was not chosen");
  for (auto _ : state) {
    g_style = g_style == kStyleA ? kStyleB : kStyleA;
    chr->refreshMotionSet(nullptr, false);
    benchmark::DoNotOptimize(chr->attachStatus.carrySet.set);
  }
  setSkillLinks(previous);
}
BENCHMARK(BM_RefreshMotionSet);

struct PlainCarrySet {
  uint32_t id;
  int16_t style;
  int8_t variant;
  uint8_t kind;
  int16_t forcedId;
};

void BM_RefreshMotionSetReference(benchmark::State& state) {
  std::vector<PlainCarrySet> sets;
  for (int32_t i = 0; i < kSets; ++i)
    sets.push_back(PlainCarrySet{static_cast<uint32_t>(1000 + i), styleOf(i), static_cast<int8_t>(i % 3), 0, -1});
  int32_t style = kStyleA;
  const int32_t variant = 1, kind = 0, forced = -1;
  for (auto _ : state) {
    style = style == kStyleA ? kStyleB : kStyleA;
    benchmark::DoNotOptimize(sets.data());
    int64_t found = -1;
    const int32_t key = forced >= 0 ? 99 : style;
    for (const PlainCarrySet& s : sets) {
      if (s.style != key)
        continue;
      if (kind <= 1 && variant != 0 && s.variant != 0 && s.variant != variant)
        continue;
      if (kind >= 2 && s.kind != kind)
        continue;
      if (forced >= 0 && s.forcedId != forced)
        continue;
      found = s.id;
      break;
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_RefreshMotionSetReference);

} // namespace
