#include "game/event/script_contexts.h"

#include <atomic>
#include <bit>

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

namespace {
// The leading number of text up to the separator (0 when it starts otherwise).
int32_t leadingNumber(const char* text, size_t length) {
  int32_t value = 0;
  for (size_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + (text[i] - '0');
  return value;
}
} // namespace

bool isEarlyEventRunning() {
  const uint64_t holding = g_holding.load(std::memory_order_acquire);
  if (holding == 0)
    return false;
  const CScriptVmContextState& s = g_contexts[std::countr_zero(holding)];
  size_t length = 0;
  while (length < sizeof s.eventId && s.eventId[length] != '\0')
    ++length;
  size_t separator = 0;
  while (separator < length && s.eventId[separator] != '_')
    ++separator;
  const int32_t chapter = leadingNumber(s.eventId, separator);
  const int32_t number = separator < length ? leadingNumber(s.eventId + separator + 1, length - separator - 1) : 0;
  return chapter == 0 && number <= 49;
}
