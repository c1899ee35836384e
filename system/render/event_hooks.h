// Values the application shares with the event layer above it: the talk-scene
// frame word and the fixed-step request. The event layer writes them; the
// application's frame reads and resets them.
#pragma once

#include <atomic>
#include <cstdint>

constexpr uint32_t kTalkSceneParityBit = 0x80000000u;
constexpr uint32_t kTalkSceneCountMask = 0x7FFFFFFFu;

// Top bit: frame parity; lower 31 bits: a count the talk-scene manager raises with compare-exchange.
std::atomic<uint32_t>& talkSceneFrameWord();
// Raises the count by one without touching the parity; returns the new count.
uint32_t talkSceneRaiseCount();
// Inverts the parity and clears the count in one compare-exchange loop (once per frame).
void talkSceneFlipFrame();

// Raises the render layer's fixed-step request with a step in seconds.
void requestFixedStep(float step);
// Lowers the request.
void cancelFixedStep();
