// The fan query in cylinder form over 64 characters of 4 part cylinders each
// (one group per part), scattered in a 20 x 20 area around the fan's centre,
// beside a plain loop over the same cylinders with the same arithmetic and no
// masks or groups.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/battle/col_shapes.h"
#include "game/character/chr_base.h"
#include "game/character/chr_shape_query.h"
#include "game/battle/testsupport/part_table.h"
#include "game/character/testsupport/test_chr.h"

namespace {

constexpr float kRadius = 8.0f;
constexpr float kHalfAngle = 1.0f;

// Deterministic scatter in [-10, 10).
float scatter(uint32_t* seed) {
  *seed = *seed * 1664525u + 1013904223u;
  return static_cast<float>(*seed >> 8) / static_cast<float>(1u << 24) * 20.0f - 10.0f;
}

struct Scene {
  PartTable parts{{{0.0f, 0.0f, 0.0f, 0.3f, 1.0f, 0.0f, 0, 0},
                   {0.4f, 0.5f, 0.0f, 0.2f, 0.5f, 0.0f, 0, 1},
                   {-0.4f, 0.5f, 0.0f, 0.2f, 0.5f, 0.0f, 0, 2},
                   {0.0f, 1.2f, 0.3f, 0.25f, 0.6f, 0.0f, 0, 3}}};
  std::vector<std::unique_ptr<CChrBase*>> cells;
  std::vector<std::unique_ptr<CTestChr>> chars;
  std::vector<CAtkObjBase*> list;
  std::vector<CColCylinder> cylinders;

  explicit Scene(int64_t count) {
    uint32_t seed = 777u;
    for (int64_t i = 0; i < count; ++i) {
      cells.push_back(std::make_unique<CChrBase*>(nullptr));
      chars.push_back(std::make_unique<CTestChr>(cells.back().get(), static_cast<uint32_t>(i + 1) << 16));
      CTestChr& c = *chars.back();
      c.position = c.movedPosition = float4{scatter(&seed), 0.0f, scatter(&seed), 1.0f};
      c.skeleton.addJoint(float4{});
      bindPartPosture(c.posture, parts, c.skeleton, c.position, c.position);
      list.push_back(&c);
      for (uint32_t p = 0; p < 4; ++p) {
        CColCylinder cyl;
        c.posture.getCylinder(&cyl, p);
        cylinders.push_back(cyl);
      }
    }
  }
};

void BM_FanQueryCylinders(benchmark::State& state) {
  Scene scene(state.range(0));
  const int32_t n = static_cast<int32_t>(scene.list.size());
  std::vector<CAtkObjBase*> work(scene.list.size());
  std::vector<uint32_t> masks(scene.list.size());
  int32_t kept = 0;
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) {
      work[static_cast<size_t>(i)] = scene.list[static_cast<size_t>(i)];
      masks[static_cast<size_t>(i)] = 0xFFFFFFFFu;
    }
    kept = queryChrsInFan(work.data(), n, float4{0, 0, 0, 1}, 0.3f, kRadius, kHalfAngle, 0.0f, 2.0f, -1.0f, 0.0f,
                          0.0f, 0.0f, ChrShapeMode::kCylinderGroups, masks.data(), nullptr);
    benchmark::DoNotOptimize(kept);
    benchmark::DoNotOptimize(masks.data());
  }
  state.counters["kept"] = kept;
}
BENCHMARK(BM_FanQueryCylinders)->Arg(64);

void BM_FanQueryCylindersReference(benchmark::State& state) {
  Scene scene(state.range(0));
  const float axis = 0.3f;
  int32_t inside = 0;
  for (auto _ : state) {
    inside = 0;
    for (const CColCylinder& c : scene.cylinders) {
      if (c.base.y > 2.0f || -1.0f > c.base.y + c.height)
        continue;
      const float reach = c.radius + kRadius;
      if (!(reach * reach >= c.base.x * c.base.x + c.base.z * c.base.z))
        continue;
      float w = std::remainder(std::atan2(c.base.x, c.base.z) - axis, 6.2831855f);
      if (w <= -3.1415927f)
        w += 6.2831855f;
      inside += std::fabs(w) < kHalfAngle ? 1 : 0;
    }
    benchmark::DoNotOptimize(inside);
  }
  state.counters["inside"] = inside;
}
BENCHMARK(BM_FanQueryCylindersReference)->Arg(64);

} // namespace
