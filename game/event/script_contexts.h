// The running state of the event script machine's 44 contexts as the rest of
// the game asks it: whether an event of start kind 0 or 3 (the kinds that hold
// the game's time) runs. The script machine writes the table; tests set it.
#pragma once

#include <cstdint>

struct CScriptVmContextState {
  uint8_t running = 0;
  uint8_t startKind = 0;
};

inline constexpr int32_t kScriptVmContextCount = 44;

// The table (process-wide; written between frames).
CScriptVmContextState* scriptVmContexts();
// Every context stopped.
void resetScriptVmContexts();
// Any context runs an event of start kind 0 or 3.
bool isEventScriptRunning();
