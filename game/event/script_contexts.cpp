#include "game/event/script_contexts.h"

#include <atomic>

namespace {
CScriptVmContextState g_contexts[kScriptVmContextCount];
std::atomic<uint64_t>& g_holding = ScriptVmContextStore::holding;

bool holdsTime(const CScriptVmContextState& s) { return s.running != 0 && (s.startKind == 0 || s.startKind == 3); }
} // namespace

void setScriptVmContext(int32_t index, const CScriptVmContextState& state) {
  if (index < 0 || index >= kScriptVmContextCount)
    return;
  g_contexts[index] = state;
  const uint64_t bit = uint64_t{1} << index;
  if (holdsTime(state))
    g_holding.fetch_or(bit, std::memory_order_release);
  else
    g_holding.fetch_and(~bit, std::memory_order_release);
}

CScriptVmContextState getScriptVmContext(int32_t index) {
  return index >= 0 && index < kScriptVmContextCount ? g_contexts[index] : CScriptVmContextState{};
}

void resetScriptVmContexts() {
  for (CScriptVmContextState& c : g_contexts)
    c = CScriptVmContextState{};
  g_holding.store(0, std::memory_order_release);
}
