// Counting semaphore of the system layer.
#pragma once

#include <cstdint>

#include "engine/core/semaphore.h"

class sysSemaphore {
public:
  sysSemaphore() = default;
  ~sysSemaphore() = default; // closed explicitly with close()
  sysSemaphore(const sysSemaphore&) = delete;
  sysSemaphore& operator=(const sysSemaphore&) = delete;

  // Creates the semaphore (named when name is given); valid afterwards even
  // when creation failed (waits then return at once). Returns whether the
  // semaphore exists.
  bool create(int32_t initialCount, int32_t maxCount, const char* name = nullptr);
  // Waits count times without time-out; false when not valid.
  bool wait(int32_t count = 1);
  // Adds count (a refused release is ignored); false when not valid.
  bool post(int32_t count = 1);
  // Closes the handle and clears the flags.
  void close();
  bool isValid() const { return m_valid; }

private:
  Radad::PSemaphore m_semaphore;
  bool m_valid = false;
};
