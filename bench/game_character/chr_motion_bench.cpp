// Handing a character's filled motion channels to its model set (argument:
// channels filled, each with another motion; the character reads its motion
// time scale, plays each request on its model, takes the cycle position and
// empties the channels) beside copying as many 60-byte request records from
// one array to another.
#include <cstdint>
#include <cstring>
#include <memory>

#include <benchmark/benchmark.h>

#include "bench/common/alloc_per_round.h"
#include "game/character/chr_base.h"
#include "game/character/model/chr_model.h"
#include "game/character/testsupport/chr_motion_fixture.h"

namespace {

struct PlainRecord {
  uint8_t bytes[60];
};

struct Applier {
  CTestSkeleton skeleton = oneJointSkeleton();
  CHR_MOTION_PARAM param = motionTestParam();
  std::unique_ptr<CChrBase> chr = std::make_unique<CChrBase>();
  CChrModel* model = nullptr;
  CChrMotionRequest prepared[3];

  explicit Applier(int32_t channels) {
    chr->setMotionParams(&param, nullptr);
    model = useMotionModel(*chr, makeMotionTestModel(skeleton));
    chr->humanModel = true;
    const int32_t motions[3] = {200, 150, 100};
    for (int32_t c = 0; c < channels && c < 3; ++c)
      chr->buildMotionRequest(prepared[c], motions[c], 1.0f, -1.0f, 0.0f, 0, -1, c);
  }
  void round(int32_t channels) {
    for (int32_t c = 0; c < channels; ++c)
      chr->motionChannels[c] = prepared[c];
    chr->applyMotionRequests();
  }
};

void BM_ApplyMotionRequests(benchmark::State& state) {
  const int32_t channels = static_cast<int32_t>(state.range(0));
  Applier a(channels);
  for (auto _ : state) {
    a.round(channels);
    benchmark::DoNotOptimize(a.model->motionId());
  }
  for (int32_t i = 0; i < 4; ++i)
    a.round(channels);
  state.counters["allocs"] = BenchCommon::allocationsPerRound(64, [&a, channels] { a.round(channels); });
}
BENCHMARK(BM_ApplyMotionRequests)->Arg(3);

void BM_ApplyMotionRequestsReference(benchmark::State& state) {
  const int32_t channels = static_cast<int32_t>(state.range(0));
  PlainRecord from[3];
  PlainRecord to[3];
  for (int32_t c = 0; c < 3; ++c)
    std::memset(from[c].bytes, c + 1, sizeof from[c].bytes);
  for (auto _ : state) {
    benchmark::DoNotOptimize(from);
    for (int32_t c = 0; c < channels; ++c)
      std::memcpy(to[c].bytes, from[c].bytes, sizeof to[c].bytes);
    benchmark::DoNotOptimize(to);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ApplyMotionRequestsReference)->Arg(3);

} // namespace
