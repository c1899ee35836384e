// The back end's tuning data as the character data set reads it: a pending
// container delivered by the back end, parsed on request into the tuning
// byte array (its section 2: parameter records of 760 bytes). The state byte
// carries the pending bit (value 4); the array and the bit change under the
// tuning spin lock.
//
// The back-end delivery does not exist yet: the container arrives through
// deliver (tests and tools). Main thread, between frames.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

class CTuningData {
public:
  static constexpr uint8_t kPendingBit = 4;

  // Takes a new container and sets the pending bit.
  void deliver(std::vector<uint8_t> container);
  bool isPending() const { return (m_state.load(std::memory_order_acquire) & kPendingBit) != 0; }
  // The spin lock around parsePending and the data set's view change.
  void lock();
  void unlock();
  // Under the lock: section 2 of the pending container becomes the tuning
  // byte array (empty when the container does not parse or lacks it) and the
  // pending bit is cleared.
  void parsePending();
  // The tuning byte array (null and 0 when empty).
  const uint8_t* paramBytes() const { return m_array.empty() ? nullptr : m_array.data(); }
  int32_t paramSize() const { return static_cast<int32_t>(m_array.size()); }
  // Drops everything (tests).
  void reset();

private:
  std::atomic<uint8_t> m_state{0};
  std::atomic_flag m_lock = ATOMIC_FLAG_INIT;
  std::vector<uint8_t> m_pending;
  std::vector<uint8_t> m_array;
};

// The process's tuning service.
CTuningData& tuningData();
