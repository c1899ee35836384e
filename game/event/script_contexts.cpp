#include "game/event/script_contexts.h"

namespace {
CScriptVmContextState g_contexts[kScriptVmContextCount];
} // namespace

CScriptVmContextState* scriptVmContexts() { return g_contexts; }

void resetScriptVmContexts() {
  for (CScriptVmContextState& c : g_contexts)
    c = CScriptVmContextState{};
}

bool isEventScriptRunning() {
  for (const CScriptVmContextState& c : g_contexts)
    if (c.running != 0 && (c.startKind == 0 || c.startKind == 3))
      return true;
  return false;
}
