// Watching the game main's frame: a hook told every time frameStage changes
// (1 in startFrameJobs, 2..6 through the update's stages), for traces and tests.
#pragma once

#include <cstdint>

using GameFrameTrace = void (*)(void* context, int32_t stage);
// Installs the hook (null: none). Called on the main thread only.
void setGameFrameTrace(GameFrameTrace trace, void* context);
