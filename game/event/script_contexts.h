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
  // The event the context runs, "%02d_%04d" (chapter, number); empty: none.
  char eventId[12] = {};
};

inline constexpr int32_t kScriptVmContextCount = 44;

// Stores a context's state (index outside 0..43: nothing).
void setScriptVmContext(int32_t index, const CScriptVmContextState& state);
// A context's state (all zero outside 0..43).
CScriptVmContextState getScriptVmContext(int32_t index);
// Every context stopped.
void resetScriptVmContexts();
// The first running context of start kind 0 or 3 runs an event of chapter 0
// with a number of 49 or less (a part that is not a number reads as 0);
// false when no such context runs.
bool isEarlyEventRunning();
// The first running context of start kind 0 or 3 runs event chapter_number.
bool isFirstEventRunning(int32_t chapter, int32_t number);
// That context runs an event of chapter 30-39 or 60-69; with skipFieldEvent
// event 31_5155 does not count.
bool isEventGroupRunning(bool skipFieldEvent);
namespace ScriptVmContextStore {
// Bit i: context i runs an event of start kind 0 or 3 (kept by setScriptVmContext).
inline std::atomic<uint64_t> holding{0};
}  // namespace ScriptVmContextStore
// Any context runs an event of start kind 0 or 3. Inline: every time-scale
// query of a character asks it.
inline bool isEventScriptRunning() { return ScriptVmContextStore::holding.load(std::memory_order_acquire) != 0; }
