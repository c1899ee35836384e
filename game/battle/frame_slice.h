// Frame slices: periodic work spread over the frames of a cycle. A slice of
// (bits, offset) is due once per cycle of 2^bits - 1 ticks of the game's
// frame counter, in the frame whose step carries the counter past the offset
// (modulo the cycle length, so offsets of a cycle or more wrap round).
// Characters give each job its own offset so that many of them do not send
// or test in the same frame.
#pragma once

#include <cstdint>

using FrameCounterSource = uint32_t (*)();

// Installs the game's frame counter (null: a counter that stays 0). Set at
// start-up or by tests, never while the frame runs.
void setFrameCounterSource(FrameCounterSource source);
// The game's frame counter (ticks of 1/60 s since start).
uint32_t gameFrameCounter();

// ((counter - offset) mod (2^bits - 1)) < step: the slice is due in this
// frame. bits outside 1-31 is never due.
bool isFrameSliceDueAt(uint32_t counter, float step, int32_t bits, int32_t offset);
// isFrameSliceDueAt with the game's frame counter and this frame's step.
bool isFrameSliceDue(int32_t bits, int32_t offset);
