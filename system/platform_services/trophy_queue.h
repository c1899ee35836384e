// The trophy queue and the trophy thread: the game's achievement requests wait
// here as numbers until the thread unlocks them on the platform.
//
// The queue holds 64 slots of achievement numbers (-1 free) under the named
// mutex "TrophyUnlockQue"; each number put in releases the semaphore
// "TrophyUnlock" once, which wakes the thread. The thread takes every pending
// number and unlocks it in the achievement client's numbered table (a number
// the table does not have, or has unlocked, is taken and forgotten).
//
// Any thread may push (the game-main micro-thread, script commands, character
// jobs); the queue, the thread and their teardown belong to start-up and exit
// on the main thread.
#pragma once

#include <cstdint>

namespace Platform::Os {
struct Mutex;
struct Semaphore;
struct Thread;
} // namespace Platform::Os

class CTrophyUnlockQueue {
public:
  static constexpr int32_t kSlotCount = 64;
  static constexpr int32_t kFreeSlot = -1;

  // Creates the queue when missing; null when its mutex cannot be made. A
  // semaphore that cannot be made leaves the queue without one (nothing wakes
  // the thread then, and no thread is started for it).
  static CTrophyUnlockQueue* create();
  // The queue, or null before create.
  static CTrophyUnlockQueue* getInstance();
  // Stops the thread when it runs, then frees the queue and its handles.
  static void destroy();

  // Puts n into the first free slot and releases the semaphore once; false
  // (the request dropped) when all slots are taken or the lock fails.
  bool push(int32_t n);
  // Takes the number of the first taken slot, freeing it; -1 when none.
  int32_t take();
  // Numbers waiting.
  int32_t pendingCount();
  bool hasSemaphore() const { return m_semaphore != nullptr; }

  // Starts the trophy thread when it does not run; false when it cannot
  // (no semaphore, or the thread is refused).
  bool startThread();
  // Wakes the thread, lets it finish its pass and waits for it to end.
  void stopThread();
  bool threadRunning() const { return m_thread != nullptr; }

private:
  CTrophyUnlockQueue() = default;
  ~CTrophyUnlockQueue();
  static uint32_t threadMain(void* argument);

  int32_t m_slots[kSlotCount];
  Platform::Os::Mutex* m_mutex = nullptr;
  Platform::Os::Semaphore* m_semaphore = nullptr;
  Platform::Os::Thread* m_thread = nullptr;
  bool m_stop = false; // written under m_mutex
};
