// The footstep pass of walking characters (argument: characters): every
// character runs its footstep step (gates, motion filter, strike test, sound
// and footprint on a strike) over a walk clip whose phases are spread over
// the cycle, each one frame past its previous cycle position, so a round
// strikes as often as an average frame does (3 of 64). The model's frame
// advance and the late update's refresh of the previous cycle position
// belong to other passes and stay out of the timed loop. Beside it the
// cycle-percent strike test alone over the same phases.
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/battle/blt_services.h"
#include "game/character/chr_base.h"
#include "game/character/chr_model_set.h"
#include "game/character/model/chr_model.h"

namespace {

constexpr float kClipFrames = 60.0f;

// The previous cycle percent of a character at frame (one frame back, wrapping).
float previousPercent(float frame) { return 100.0f * (frame == 0.0f ? kClipFrames - 1.0f : frame - 1.0f) / kClipFrames; }

struct Walking {
  CBltRecorder effects;
  CBltServicesScope scope{&effects};
  std::vector<std::unique_ptr<CChrBase>> chars;
  std::vector<std::unique_ptr<CChrModel>> models;

  explicit Walking(int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
      auto model = std::make_unique<CChrModel>();
      model->motions = {{100, kClipFrames, 0.0f, 0x41u, 0}};
      model->hasMotionState = 1;
      auto chr = std::make_unique<CChrBase>();
      chr->setKeyDefault(static_cast<uint32_t>(i + 1) << 16);
      chr->mainStatus.forceStatus(0, 0, *chr);
      chr->modelSet->models[0] = model.get();
      chr->modelSet->current = 0;
      chr->moveRequested = 1;
      chr->footstepSoundBase = 30;
      chr->footprintEffectId = 900;
      const float frame = static_cast<float>(i % 60);
      model->playMotion(100, 0, -1.0f, frame, true);
      chr->prevCyclePercent = previousPercent(frame);
      chars.push_back(std::move(chr));
      models.push_back(std::move(model));
    }
  }
  ~Walking() {
    for (auto& chr : chars)
      chr->modelSet->models[0] = nullptr;
  }
  int32_t round() {
    for (auto& chr : chars)
      chr->updateFootsteps();
    // The recorder keeps every effect; keep its list short.
    if (effects.effects.size() > 4096)
      effects.effects.clear(), effects.heldEffects.clear();
    return static_cast<int32_t>(effects.effects.size());
  }
};

void BM_UpdateFootsteps(benchmark::State& state) {
  Walking w(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(w.round());
}
BENCHMARK(BM_UpdateFootsteps)->Arg(64);

// The strike test alone: cycle percent against the previous one, strike
// points 100 (with the wrap) and 50.
void BM_UpdateFootstepsReference(benchmark::State& state) {
  const int64_t count = state.range(0);
  std::vector<float> frames(static_cast<size_t>(count)), prev(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    frames[static_cast<size_t>(i)] = static_cast<float>(i % 60);
    prev[static_cast<size_t>(i)] = previousPercent(frames[static_cast<size_t>(i)]);
  }
  for (auto _ : state) {
    int32_t strikes = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
      benchmark::DoNotOptimize(frames[i]);
      const float c = 100.0f * frames[i] / kClipFrames;
      const float p = prev[i];
      if ((c >= 100.0f && p <= 100.0f) || (c <= p && c >= 0.0f && p < 100.0f))
        ++strikes;
      else if (c >= 50.0f && p < 50.0f)
        ++strikes;
    }
    benchmark::DoNotOptimize(strikes);
  }
}
BENCHMARK(BM_UpdateFootstepsReference)->Arg(64);

} // namespace
