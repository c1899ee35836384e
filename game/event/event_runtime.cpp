#include "game/event/event_runtime.h"

#include <mutex>

namespace EventRuntime {
namespace {

struct State {
  std::mutex lock;
  EventRun runs[kEventRunCapacity];
  uint32_t speaker = 0;
  bool trackedEnabled = false;
  TrackedEvent tracked[kTrackedEventCapacity];
};

State& state() {
  static State s;
  return s;
}

bool sameRun(const EventRun& r, uint32_t key, int32_t chapter, int32_t number) {
  return r.state != 0 && r.key == key && r.chapter == chapter && r.number == number;
}

// Chara id (bits 16-31), owner peer (bits 0-7) and key bit 14 name a character.
constexpr uint32_t kChrIdentityMask = 0xFFFF40FFu;

} // namespace

bool beginEventFor(uint32_t key, int32_t chapter, int32_t number) {
  State& s = state();
  std::lock_guard guard(s.lock);
  EventRun* free = nullptr;
  for (EventRun& r : s.runs) {
    if (sameRun(r, key, chapter, number)) {
      r.state = kRunRunning;
      return true;
    }
    if (r.state == 0 && free == nullptr)
      free = &r;
  }
  if (free == nullptr)
    return false;
  *free = EventRun{key, chapter, number, kRunRunning};
  return true;
}

bool isEventRunningFor(uint32_t key, int32_t chapter, int32_t number) {
  State& s = state();
  std::lock_guard guard(s.lock);
  for (const EventRun& r : s.runs)
    if (sameRun(r, key, chapter, number) && r.state == kRunRunning)
      return true;
  return false;
}

void stopEventFor(uint32_t key, int32_t chapter, int32_t number) {
  State& s = state();
  std::lock_guard guard(s.lock);
  for (EventRun& r : s.runs)
    if (sameRun(r, key, chapter, number) && r.state == kRunRunning)
      r.state = kRunStopped;
}

EventRun findEventRun(uint32_t key, int32_t chapter, int32_t number) {
  State& s = state();
  std::lock_guard guard(s.lock);
  for (const EventRun& r : s.runs)
    if (sameRun(r, key, chapter, number))
      return r;
  return EventRun{};
}

void setEventSpeaker(uint32_t key) {
  State& s = state();
  std::lock_guard guard(s.lock);
  s.speaker = key;
}

uint32_t eventSpeaker() {
  State& s = state();
  std::lock_guard guard(s.lock);
  return s.speaker;
}

bool hasTrackedEvents() {
  State& s = state();
  std::lock_guard guard(s.lock);
  return s.trackedEnabled;
}

void setTrackedEventsEnabled(bool enabled) {
  State& s = state();
  std::lock_guard guard(s.lock);
  s.trackedEnabled = enabled;
}

bool addTrackedEvent(uint32_t key) {
  State& s = state();
  std::lock_guard guard(s.lock);
  if (!s.trackedEnabled)
    return false;
  for (TrackedEvent& e : s.tracked) {
    if (e.live == 0) {
      e = TrackedEvent{key, 1, 0};
      return true;
    }
  }
  return false;
}

TrackedEvent trackedEvent(int32_t index) {
  State& s = state();
  std::lock_guard guard(s.lock);
  return index >= 0 && index < kTrackedEventCapacity ? s.tracked[index] : TrackedEvent{};
}

bool flagTrackedEventOf(uint32_t key, uint8_t flags) {
  State& s = state();
  std::lock_guard guard(s.lock);
  if (!s.trackedEnabled)
    return false;
  for (TrackedEvent& e : s.tracked) {
    if (e.live != 0 && (e.key & kChrIdentityMask) == (key & kChrIdentityMask)) {
      e.flags = static_cast<uint8_t>(e.flags | flags);
      return true;
    }
  }
  return false;
}

void resetEventRuntime() {
  State& s = state();
  std::lock_guard guard(s.lock);
  for (EventRun& r : s.runs)
    r = EventRun{};
  s.speaker = 0;
  s.trackedEnabled = false;
  for (TrackedEvent& e : s.tracked)
    e = TrackedEvent{};
}

} // namespace EventRuntime
