// Pad processing after a stall: 64 queued samples drained into one frame's
// state, against the same bit operations written as one plain loop.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "system/input/pad.h"
#include "system/input/repeat_timer.h"

namespace {

constexpr int32_t kDepth = CSysPad::kDepth;

// A varied stream: buttons change every few samples, sticks sweep.
void makeSamples(CSysPadSample* samples, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    CSysPadSample s{};
    s.buttons = ((i / 3) % 2 == 0 ? 0x1002u : 0x0004u) | (static_cast<uint32_t>(i) & 0x10u);
    s.leftX = static_cast<uint8_t>(i * 4);
    s.leftY = static_cast<uint8_t>(255 - i * 4);
    s.rightX = 128;
    s.rightY = static_cast<uint8_t>(100 + i);
    s.leftTrigger = static_cast<uint8_t>(i);
    samples[i] = s;
  }
}

void BM_PadProcess(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  CSysPadSample samples[kDepth];
  makeSamples(samples, count);
  CSysPad pad; // no thread, no keyboard: the merge adds nothing
  for (auto _ : state) {
    for (int32_t i = 0; i < count; ++i) {
      pad.pushSample(samples[i]);
    }
    pad.process(1.0f / 60.0f);
    benchmark::DoNotOptimize(pad.published());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PadProcess)->Arg(64);

struct ReferenceState {
  uint32_t pressed, held, repeat, released;
  int16_t sticks[4];
  uint8_t triggers[2];
};

void BM_PadProcessReference(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  CSysPadSample samples[kDepth];
  makeSamples(samples, count);
  CSysPadSample queue[kDepth];
  float timers[32] = {};
  uint32_t previousHeld = 0;
  const float dt = 1.0f / 60.0f;
  for (auto _ : state) {
    std::memcpy(queue, samples, sizeof(CSysPadSample) * static_cast<std::size_t>(count));
    ReferenceState out{};
    for (int32_t i = 0; i < count; ++i) {
      const CSysPadSample& s = queue[i];
      const uint32_t held = s.buttons & kSysPadButtonMask;
      const uint32_t pressed = held & ~previousHeld;
      const uint32_t released = previousHeld & ~held;
      uint32_t repeat = 0;
      for (int32_t bit = 0; bit < 32; ++bit) {
        const uint32_t mask = 1u << bit;
        if (pressed & mask) {
          timers[bit] = kSysRepeatDelay;
          repeat |= mask;
        } else if ((held & mask) && sysAdvanceRepeat(timers[bit], dt, kSysRepeatInterval)) {
          repeat |= mask;
        }
      }
      const uint8_t raw[4] = {s.leftX, s.leftY, s.rightX, s.rightY};
      for (int32_t k = 0; k < 4; k += 2) {
        const int32_t x = raw[k] - 128;
        const int32_t y = raw[k + 1] - 128;
        const bool outside = x * x + y * y >= kSysPadDeadzoneSquared;
        out.sticks[k] = static_cast<int16_t>(outside ? x : 0);
        out.sticks[k + 1] = static_cast<int16_t>(outside ? y : 0);
      }
      out.triggers[0] = s.leftTrigger;
      out.triggers[1] = s.rightTrigger;
      out.pressed |= pressed;
      out.held |= held;
      out.repeat |= repeat;
      out.released |= released;
      previousHeld = held;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PadProcessReference)->Arg(64);

} // namespace
