// Unnamed OS event of the engine (the wake event of the recursive event lock).
#pragma once

#include <cstdint>

#include "engine/core/result.h"

namespace Platform::Os {
struct Event;
}

namespace Radad {

struct PEvent {
  static constexpr uint32_t kAutoReset = 1u;     // flag bit 0: auto-reset, else manual reset
  static constexpr uint32_t kInitiallySet = 2u;  // flag bit 1: starts signalled

  Platform::Os::Event* m_handle = nullptr;
  bool m_created = false; // set by create also on failure; cleared by close

  // Creates an unnamed event: 0, or 9 when it cannot be created.
  static PResult create(PEvent& record, uint32_t flags);
  // Signals the event; false when there is none or the call failed.
  bool set();
  // Clears the event; false when there is none or the call failed.
  bool reset();
  // Waits without time-out; returns at once when there is no event.
  void wait();
  // Waits up to timeoutMs: true when the event was signalled, false on
  // time-out or when there is no event.
  bool waitFor(uint32_t timeoutMs);
  // Closes the handle and clears the created flag.
  void close();
};

} // namespace Radad
