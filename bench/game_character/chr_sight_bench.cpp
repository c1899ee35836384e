// The distance levels of a crowd rated against the game camera, one
// character after another as their main-update jobs do it, beside a plain
// loop over the same positions that takes the squared distance to the eye
// and one atan2 per character.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/map/game_camera.h"

namespace {

// Deterministic scatter in [-extent, extent).
float scatter(uint32_t* seed, float extent) {
  *seed = *seed * 1664525u + 1013904223u;
  return (static_cast<float>(*seed >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f) * extent;
}

// A camera at (0, 2, 0) looking along +z and characters scattered over a
// square of 2 x 120 around it: some touch the eye, most are in or out of the
// cone, a few lie beyond the range of the low setting.
struct Crowd {
  CGameCamera camera;
  std::vector<std::unique_ptr<CChrBase>> chars;
  std::vector<float4> points;

  explicit Crowd(int64_t count) {
    camera.eye[0] = 0.0f, camera.eye[1] = 2.0f, camera.eye[2] = 0.0f;
    camera.target[0] = 0.0f, camera.target[1] = 2.0f, camera.target[2] = 10.0f;
    camera.makeCurrent(true, true);
    uint32_t seed = 4242u;
    for (int64_t i = 0; i < count; ++i) {
      auto chr = std::make_unique<CChrBase>();
      chr->mainStatus.forceStatus(0, 0, *chr);
      chr->humanModel = true;
      const float4 p{scatter(&seed, 120.0f), 0.0f, scatter(&seed, 120.0f), 1.0f};
      chr->position = chr->resolvedPosition = p;
      points.push_back(p);
      chars.push_back(std::move(chr));
    }
  }
};

void BM_ComputeDistanceLevel(benchmark::State& state) {
  Crowd crowd(state.range(0));
  int64_t levels[4] = {};
  for (auto& chr : crowd.chars)
    ++levels[chr->computeDistanceLevel()];
  for (auto _ : state) {
    int32_t sum = 0;
    for (auto& chr : crowd.chars)
      sum += chr->computeDistanceLevel();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["level0"] = static_cast<double>(levels[0]);
  state.counters["level1"] = static_cast<double>(levels[1]);
  state.counters["level2"] = static_cast<double>(levels[2]);
  state.counters["level3"] = static_cast<double>(levels[3]);
}
BENCHMARK(BM_ComputeDistanceLevel)->Arg(256);

void BM_ComputeDistanceLevelReference(benchmark::State& state) {
  Crowd crowd(state.range(0));
  const float eyeX = crowd.camera.eye[0], eyeZ = crowd.camera.eye[2];
  for (auto _ : state) {
    float sum = 0.0f;
    for (const float4& p : crowd.points) {
      const float dx = p.x - eyeX, dz = p.z - eyeZ;
      sum += dx * dx + dz * dz + std::atan2(dx, dz);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComputeDistanceLevelReference)->Arg(256);

}  // namespace
