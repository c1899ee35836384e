// The frame timing the battle managers read: the frame step (frames elapsed
// this frame, 1.0 at a fixed step) and the frame time in seconds. The game
// main installs its sources; until it does, the fixed step of 1.0 frame and
// 1/60 s is used.
#pragma once

using BattleClockSource = float (*)();

// Installs the sources (null: the fixed step). Set at start-up or by tests,
// never while the frame runs.
void setBattleClock(BattleClockSource frameStep, BattleClockSource frameSeconds);
// Frames elapsed this frame.
float battleFrameStep();
// Seconds elapsed this frame.
float battleFrameSeconds();
