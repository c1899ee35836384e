// Failure injection: per-operation counters of calls that are to fail.
#include "platform/os/os_internal.h"

#include <atomic>
#include <cstdlib>
#include <unistd.h>
#include <cstring>

namespace Platform::Os {
namespace {

constexpr int32_t kFaultCount = static_cast<int32_t>(Fault::Count);
std::atomic<int32_t> g_pending[kFaultCount];

bool validFault(Fault fault) {
  const int32_t index = static_cast<int32_t>(fault);
  return index >= 0 && index < kFaultCount;
}

} // namespace

void injectFault(Fault fault, int32_t count) {
  if (!validFault(fault))
    return;
  g_pending[static_cast<int32_t>(fault)].store(count > 0 ? count : 0, std::memory_order_relaxed);
  if (count > 0)
    Internal::g_faultsInjected.store(true, std::memory_order_relaxed);
}

void clearFaults() {
  for (auto& pending : g_pending)
    pending.store(0, std::memory_order_relaxed);
  Internal::g_faultsInjected.store(false, std::memory_order_relaxed);
}

namespace Internal {

std::atomic<bool> g_faultsInjected{false};

bool takePendingFault(Fault fault) {
  if (!validFault(fault))
    return false;
  std::atomic<int32_t>& pending = g_pending[static_cast<int32_t>(fault)];
  int32_t left = pending.load(std::memory_order_relaxed);
  while (left > 0) {
    if (pending.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
      return true;
  }
  return false;
}

void fatal(const char* message) {
  // Straight to the descriptor: this runs where the state is already broken.
  const char prefix[] = "fatal: ";
  [[maybe_unused]] ssize_t ignored = ::write(2, prefix, sizeof(prefix) - 1);
  ignored = ::write(2, message, std::strlen(message));
  ignored = ::write(2, "\n", 1);
  std::abort();
}

} // namespace Internal
} // namespace Platform::Os
