#include "system/render/event_hooks.h"

#include "system/render/render_system.h"

namespace {
std::atomic<uint32_t> g_talkSceneFrameWord{0};
} // namespace

std::atomic<uint32_t>& talkSceneFrameWord() { return g_talkSceneFrameWord; }

uint32_t talkSceneRaiseCount() {
  uint32_t word = g_talkSceneFrameWord.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    // The count wraps inside its 31 bits and never touches the parity.
    next = (word & kTalkSceneParityBit) | ((word + 1) & kTalkSceneCountMask);
  } while (!g_talkSceneFrameWord.compare_exchange_weak(word, next, std::memory_order_acq_rel, std::memory_order_relaxed));
  return next & kTalkSceneCountMask;
}

void talkSceneFlipFrame() {
  uint32_t word = g_talkSceneFrameWord.load(std::memory_order_relaxed);
  while (!g_talkSceneFrameWord.compare_exchange_weak(word, (word ^ kTalkSceneParityBit) & kTalkSceneParityBit,
                                                     std::memory_order_acq_rel, std::memory_order_relaxed)) {
  }
}

void requestFixedStep(float step) {
  sysRenderStateFlags& state = sysRenderState();
  state.requestedStep = step;
  state.fixedStepRequested = true;
}

void cancelFixedStep() { sysRenderState().fixedStepRequested = false; }
