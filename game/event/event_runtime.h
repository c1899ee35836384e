// What the event runtime tells the characters about the events it runs for
// them: whether an event (chapter, number) runs for a character key, the stop
// of such an event, the speaker of the event being started, and the game
// main's list of tracked events (kind-3 events of characters), whose entries
// a character flags when its event ends. Events are named "%02d_%04d" by
// chapter and number.
//
// Threads: the game-main micro-thread and the script machine; every call locks.
#pragma once

#include <cstdint>

namespace EventRuntime {

// A run of event (chapter, number) for a character key.
struct EventRun {
  uint32_t key = 0;
  int32_t chapter = -1;
  int32_t number = -1;
  // 1 running, 4 stopped (kept until the script machine drops it).
  uint8_t state = 0;
};
inline constexpr uint8_t kRunRunning = 1, kRunStopped = 4;
inline constexpr int32_t kEventRunCapacity = 44;

// The script machine's side: event (chapter, number) runs for key (false:
// no free run left).
bool beginEventFor(uint32_t key, int32_t chapter, int32_t number);
// Whether event (chapter, number) runs for key in state 1.
bool isEventRunningFor(uint32_t key, int32_t chapter, int32_t number);
// Stops event (chapter, number) for key (state 4); nothing when it does not run.
void stopEventFor(uint32_t key, int32_t chapter, int32_t number);
// The run of (key, chapter, number) in any state (state 0: none).
EventRun findEventRun(uint32_t key, int32_t chapter, int32_t number);
// Marks key as the speaker of the event being started; the key marked last.
void setEventSpeaker(uint32_t key);
uint32_t eventSpeaker();

// An entry of the game main's tracked-event list.
struct TrackedEvent {
  uint32_t key = 0;
  uint8_t live = 0;
  uint8_t flags = 0;
};
inline constexpr int32_t kTrackedEventCapacity = 16;
inline constexpr uint8_t kTrackedEventEnded = 0x80;
// Whether the game main keeps the list (it does while a field world exists).
bool hasTrackedEvents();
void setTrackedEventsEnabled(bool enabled);
// Adds a live entry for key; false when the list is full or absent.
bool addTrackedEvent(uint32_t key);
// Entry i (all zero outside the list).
TrackedEvent trackedEvent(int32_t index);
// Sets flags on the first live entry whose key names the same character
// (chara id, owner peer, key bit 14); false when none does.
bool flagTrackedEventOf(uint32_t key, uint8_t flags);

// Everything back to the start: no runs, no speaker, no list (tests).
void resetEventRuntime();

} // namespace EventRuntime
