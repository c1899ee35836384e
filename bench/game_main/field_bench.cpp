// The field's sequences with idle neighbours: one full map change (leave and
// entry) against the same number of idle frames of the game main, and the
// world set-up (which releases the previous field world first) against
// allocating and freeing blocks of the same sizes with the system heap.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/common/default_pool.h"
#include "game/main/field_world.h"
#include "game/main/game_spine.h"
#include "game/map/field_map_set.h"

namespace {

constexpr int32_t kMapA = 201009;
constexpr int32_t kMapB = 301000;

// One frame of the game main as its micro-thread runs it (no characters),
// with the render step's start of the next frame's jobs.
void idleFrame(CGameMain& game) {
  game.fieldMapSet->frameStep();
  game.stepMode();
  if (game.worldActive) {
    game.updateFrame();
    game.startFrameJobs();
  }
}

// A game main on the default pool with its world set up.
bool prepare(CGameMain& game) {
  game.framePool = BenchCommon::defaultPool();
  if (game.framePool == nullptr) {
    return false;
  }
  game.setupWorld();
  return true;
}

int32_t framesUntil(CGameMain& game, uint8_t mode) {
  int32_t frames = 0;
  while (game.mode != mode && frames < 100000) {
    idleFrame(game);
    ++frames;
  }
  return frames;
}

// A map change: frames until the change begins, then until the field again.
int32_t change(CGameMain& game, int32_t mapId) {
  game.requestMapChangeTo(mapId);
  const int32_t frames = framesUntil(game, CGameMain::kModeMapChange);
  return frames + framesUntil(game, CGameMain::kModeField);
}

// Frames from the request to the field: the load from mode 0 and one
// change, counting the frames the entry steps the map itself.
int32_t framesPerChange(int32_t* loadFrames = nullptr) {
  CGameMain game;
  prepare(game);
  game.requestMapChangeTo(kMapA);
  const int32_t load = framesUntil(game, CGameMain::kModeField) + game.fieldMapSet->loadFrames;
  if (loadFrames != nullptr) {
    *loadFrames = load;
  }
  return change(game, kMapB) + game.fieldMapSet->loadFrames;
}

void BM_MapChange(benchmark::State& state) {
  CGameMain game;
  if (!prepare(game)) {
    state.SkipWithError("default pool not initialised");
    return;
  }
  game.requestMapChangeTo(kMapA);
  framesUntil(game, CGameMain::kModeField);
  bool toB = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(change(game, toB ? kMapB : kMapA));
    toB = !toB;
  }
  game.updateFrame(); // joins the last render-time start
}

void BM_MapChangeReference(benchmark::State& state) {
  int32_t loadFrames = 0;
  const int32_t frames = framesPerChange(&loadFrames);
  CGameMain game;
  if (!prepare(game)) {
    state.SkipWithError("default pool not initialised");
    return;
  }
  game.requestMapChangeTo(kMapA);
  framesUntil(game, CGameMain::kModeField);
  for (auto _ : state) {
    for (int32_t i = 0; i < frames; ++i) {
      idleFrame(game);
    }
    benchmark::DoNotOptimize(game.mode);
  }
  state.counters["frames"] = frames;
  state.counters["load_frames"] = loadFrames;
  game.updateFrame();
}

void BM_SetupWorld(benchmark::State& state) {
  CGameMain game;
  for (auto _ : state) {
    game.setupWorld();
    benchmark::DoNotOptimize(game.fieldWorld);
  }
}

void BM_SetupWorldReference(benchmark::State& state) {
  std::vector<size_t> sizes;
  {
    CGameMain game;
    game.setupWorld();
    sizes.push_back(sizeof(CFieldWorld));
    sizes.push_back(sizeof(CTimeScaleMixer));
    for (const FieldShell& shell : game.fieldWorld->shells) {
      sizes.push_back(static_cast<size_t>(shell.size));
    }
  }
  std::vector<void*> blocks(sizes.size());
  for (auto _ : state) {
    for (size_t i = 0; i < sizes.size(); ++i) {
      blocks[i] = std::calloc(1, sizes[i]);
    }
    benchmark::DoNotOptimize(blocks.data());
    for (void* block : blocks) {
      std::free(block);
    }
  }
  state.counters["objects"] = static_cast<double>(sizes.size());
}

} // namespace

BENCHMARK(BM_MapChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapChangeReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetupWorld)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetupWorldReference)->Unit(benchmark::kMicrosecond);
