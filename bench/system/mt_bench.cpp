// One micro-thread hand-over (MtWait) against one raw context switch.
//
// Both twins report the time of one switch (manual time per iteration):
// BM_MicroThreadSwitch times the hand-overs between the micro-threads of one
// dispatch round (from the first micro-thread's resumption to the last one's),
// BM_MicroThreadSwitchReference the same number of bare jump_fcontext switches
// bouncing between two contexts. BM_MicroThreadRound shows a whole round
// driven from the thread context, entry into and return from the fibers included.
#include <benchmark/benchmark.h>

#include <boost/context/detail/fcontext.hpp>

#include <chrono>
#include <cstdlib>

#include "system/mt/mt.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kHandOvers = 32; // switches timed per iteration

Clock::time_point g_first;
Clock::time_point g_last;

// The first micro-thread of the round notes when it is resumed, the last one
// when it is resumed; everything between is kHandOvers MtWait hand-overs.
void timedYield(MTCB* block) {
  const intptr_t position = reinterpret_cast<intptr_t>(block->user);
  for (;;) {
    if (position == 0) {
      g_first = Clock::now();
    } else if (position == kHandOvers) {
      g_last = Clock::now();
    }
    MtWait(0);
  }
}

bool createRound() {
  for (intptr_t i = 0; i <= kHandOvers; ++i) {
    MTCB* block = MtCreate(timedYield, "bench", 0, 10, 0, 0);
    if (block == nullptr) {
      return false;
    }
    block->user = reinterpret_cast<void*>(i);
  }
  return true;
}

void releaseRound() {
  MTCB* head = MtGetList(0);
  while (head->next != nullptr) {
    MtRelease(head->next);
  }
}

void BM_MicroThreadSwitch(benchmark::State& state) {
  MtInit();
  if (!createRound()) {
    state.SkipWithError("MtCreate failed");
  }
  for (auto _ : state) {
    MtWait(0);
    state.SetIterationTime(std::chrono::duration<double>(g_last - g_first).count() / kHandOvers);
  }
  releaseRound();
  MtTerm();
}
// Fixed iteration counts: manual time is far below the wall time of an iteration,
// so the default (run until the timed total reaches a minimum) would run for minutes.
BENCHMARK(BM_MicroThreadSwitch)->UseManualTime()->Iterations(20000);

namespace ctx = boost::context::detail;

void bounce(ctx::transfer_t from) {
  for (;;) {
    from = ctx::jump_fcontext(from.fctx, nullptr);
  }
}

void BM_MicroThreadSwitchReference(benchmark::State& state) {
  constexpr std::size_t kStack = 65536;
  void* stack = std::aligned_alloc(64, kStack);
  ctx::fcontext_t other = ctx::make_fcontext(static_cast<char*>(stack) + kStack, kStack, bounce);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (int32_t i = 0; i < kHandOvers / 2; ++i) {
      other = ctx::jump_fcontext(other, nullptr).fctx;
    }
    const Clock::time_point end = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count() / kHandOvers);
  }
  std::free(stack);
}
BENCHMARK(BM_MicroThreadSwitchReference)->UseManualTime()->Iterations(200000);

void BM_MicroThreadRound(benchmark::State& state) {
  MtInit();
  if (!createRound()) {
    state.SkipWithError("MtCreate failed");
  }
  for (auto _ : state) {
    MtWait(0);
  }
  releaseRound();
  MtTerm();
}
BENCHMARK(BM_MicroThreadRound);

} // namespace
