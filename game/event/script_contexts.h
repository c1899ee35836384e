// The running state of the event script machine's 44 contexts as the rest of
// the game asks it: whether an event of start kind 0 or 3 (the kinds that hold
// the game's time) runs. The script machine writes the table through
// setScriptVmContext (tests too); the question is asked several times per
// character per frame, so the contexts that hold time are kept as a bit mask.
#pragma once

#include <atomic>
#include <cstdint>

struct CScriptVmContextState {
  uint8_t running = 0;
  uint8_t startKind = 0;
  // The running event's id, "%02d_%04d" (chapter, number); empty when unknown.
  char eventId[12] = {};
};

inline constexpr int32_t kScriptVmContextCount = 44;

// Stores a context's state (index outside 0..43: nothing).
void setScriptVmContext(int32_t index, const CScriptVmContextState& state);
// A context's state (all zero outside 0..43).
CScriptVmContextState getScriptVmContext(int32_t index);
// Every context stopped.
void resetScriptVmContexts();
namespace ScriptVmContextStore {
// Bit i: context i runs an event of start kind 0 or 3 (kept by setScriptVmContext).
inline std::atomic<uint64_t> holding{0};
}  // namespace ScriptVmContextStore
// Any context runs an event of start kind 0 or 3. Inline: every time-scale
// query of a character asks it.
inline bool isEventScriptRunning() { return ScriptVmContextStore::holding.load(std::memory_order_acquire) != 0; }
// The first context that runs an event of start kind 0 or 3 runs one of
// the opening events: chapter 0, number 49 or below (a part of the id that
// is not a number reads 0). False when no such event runs.
bool isEarlyEventRunning();
