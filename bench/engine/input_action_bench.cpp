// getActionValue of an action with 16 key sources beside the same 16 byte
// tests in a plain loop.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/framework/input_mapper.h"
#include "engine/inputs/input_map.h"

namespace {
using namespace Radad;

constexpr const char* kKeys[16] = {"Key_A", "Key_B", "Key_C", "Key_D", "Key_E", "Key_F", "Key_G", "Key_H",
                                   "Key_I", "Key_J", "Key_K", "Key_L", "Key_M", "Key_N", "Key_O", "Key_P"};

void BM_ActionValue(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  PFramework::PInputDeviceKeyboard keyboard;
  PFramework::PInputMapper mapper;
  mapper.m_keyboards[0] = &keyboard;
  std::vector<PInputs::PInputSourceKey> sources(static_cast<size_t>(count));
  PInputs::PInputAction action;
  for (int32_t i = 0; i < count; ++i) {
    sources[i].m_semantics[0] = PInputs::findByName<PInputs::PInputKeySemantic>(kKeys[i % 16]);
    sources[i].resolveChannels();
    action.m_inputSources.append(&sources[i]);
  }
  keyboard.setKeyState(30 + 7, 1);
  for (auto _ : state)
    benchmark::DoNotOptimize(mapper.getActionValue(&action));
  action.m_inputSources.releaseStorage();
}
BENCHMARK(BM_ActionValue)->Arg(16);

void BM_ActionValueReference(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  uint8_t keys[96] = {};
  keys[7] = 1;
  std::vector<int32_t> channels(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    channels[i] = 30 + i % 16;
  for (auto _ : state) {
    float best = 0.0f;
    for (int32_t channel : channels) {
      benchmark::DoNotOptimize(channel);
      const float v = channel >= 30 && channel <= 125 && keys[channel - 30] != 0 ? 1.0f : 0.0f;
      if (v > best || -v > best)
        best = v;
    }
    benchmark::DoNotOptimize(best);
  }
}
BENCHMARK(BM_ActionValueReference)->Arg(16);

} // namespace
