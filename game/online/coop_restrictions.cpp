#include "game/online/coop_restrictions.h"

#include <atomic>
#include <cstdio>

#include "game/event/script_contexts.h"

namespace {

std::atomic<bool> gChatRestricted{false};

struct StoryEvent {
  int chapter;
  int number;
};
constexpr StoryEvent kBlockingEvents[] = {{32, 1320}, {32, 3640}, {32, 3670}, {32, 4360}, {39, 9508}};

} // namespace

namespace NetMatching {
bool isChatRestricted() { return gChatRestricted.load(std::memory_order_acquire); }
void setChatRestricted(bool restricted) { gChatRestricted.store(restricted, std::memory_order_release); }
} // namespace NetMatching

bool isCoopBlockingEvent() {
  if (!isEventScriptRunning())
    return false;
  for (int32_t i = 0; i < kScriptVmContextCount; ++i) {
    const CScriptVmContextState state = getScriptVmContext(i);
    if (state.running == 0 || (state.startKind != 0 && state.startKind != 3))
      continue;
    int chapter = -1;
    int number = -1;
    char name[sizeof state.eventId + 1] = {};
    for (size_t c = 0; c < sizeof state.eventId && state.eventId[c] != '\0'; ++c)
      name[c] = state.eventId[c];
    if (std::sscanf(name, "%d_%d", &chapter, &number) != 2)
      continue;
    for (const StoryEvent& event : kBlockingEvents)
      if (event.chapter == chapter && event.number == number)
        return true;
  }
  return false;
}
