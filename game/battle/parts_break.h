// The parts-break presentation the game main owns: one presentation at a time
// for all characters. A requester takes the lock word (0 free, 1 taken) with a
// compare-and-swap, then asks for state (0, 0); an accepted request stores the
// target, member index, value and the two request bytes, and the presentation
// frees the lock in its last step.
//
// Threads: the lock word is shared by every character's job; everything else
// is written by the requester holding the lock or by the presentation.
#pragma once

#include <atomic>
#include <cstdint>

#include "game/battle/util_handle.h"

class CPartsBreak {
public:
  static constexpr uint32_t kFree = 0;
  static constexpr uint32_t kTaken = 1;

  // 0 -> 1; true when this caller took the lock.
  bool tryLock() {
    uint32_t expected = kFree;
    return m_lock.compare_exchange_strong(expected, kTaken, std::memory_order_acq_rel, std::memory_order_acquire);
  }
  void unlock() { m_lock.store(kFree, std::memory_order_release); }
  uint32_t lockWord() const { return m_lock.load(std::memory_order_acquire); }

  // Whether a presentation runs.
  bool isActive() const { return m_active; }
  // Requests the presentation's state; refused while one runs or when the
  // refusal is injected. An accepted request makes it active.
  bool requestState(uint8_t state, uint8_t subState);
  // The presentation's last step: ends it and frees the lock.
  void finish();

  ChrHandle target;
  int32_t value = -1;
  int32_t memberIndex = -1;
  uint8_t requestBytes[2] = {0, 0};
  uint8_t state = 0;
  uint8_t subState = 0;
  // Requests made so far (accepted or not).
  int32_t requests = 0;
  // Refuses every request (presentation data missing, tests).
  bool refuseRequests = false;

  // The game main's presentation (null: none).
  static CPartsBreak* instance();
  // Installs it (null removes it); answers the previous one. Not while frames run.
  static CPartsBreak* install(CPartsBreak* partsBreak);

private:
  std::atomic<uint32_t> m_lock{kFree};
  bool m_active = false;
};
