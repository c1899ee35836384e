#include "game/event/script_contexts.h"

#include <atomic>

namespace {
CScriptVmContextState g_contexts[kScriptVmContextCount];
std::atomic<uint64_t>& g_holding = ScriptVmContextStore::holding;

bool holdsTime(const CScriptVmContextState& s) { return s.running != 0 && (s.startKind == 0 || s.startKind == 3); }

// The decimal value of text[begin, end); 0 when the part is empty or holds
// anything but digits (or is too long to be a chapter or event number).
int32_t readIdPart(const char* text, int32_t begin, int32_t end) {
  if (begin >= end || end - begin > 9)
    return 0;
  int32_t value = 0;
  for (int32_t i = begin; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return 0;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}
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
// Chapter and number of the first running context of start kind 0 or 3;
// false when none runs.
bool firstEventId(int32_t* chapter, int32_t* number) {
  const uint64_t holding = g_holding.load(std::memory_order_acquire);
  if (holding == 0)
    return false;
  const CScriptVmContextState& c = g_contexts[__builtin_ctzll(holding)];
  constexpr int32_t kLength = static_cast<int32_t>(sizeof(c.eventId));
  int32_t end = 0;
  while (end < kLength && c.eventId[end] != '\0')
    ++end;
  int32_t split = 0;
  while (split < end && c.eventId[split] != '_')
    ++split;
  *chapter = readIdPart(c.eventId, 0, split);
  *number = split < end ? readIdPart(c.eventId, split + 1, end) : 0;
  return true;
}
} // namespace

bool isEarlyEventRunning() {
  int32_t chapter = 0, number = 0;
  return firstEventId(&chapter, &number) && chapter == 0 && number <= 49;
}

bool isFirstEventRunning(int32_t chapter, int32_t number) {
  int32_t c = 0, n = 0;
  return firstEventId(&c, &n) && c == chapter && n == number;
}

bool isEventGroupRunning(bool skipFieldEvent) {
  int32_t chapter = 0, number = 0;
  if (!firstEventId(&chapter, &number))
    return false;
  if (skipFieldEvent && chapter == 31 && number == 5155)
    return false;
  return (chapter >= 30 && chapter <= 39) || (chapter >= 60 && chapter <= 69);
}
