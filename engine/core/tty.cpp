#include "engine/core/tty.h"

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "engine/core/tty_internal.h"
#include "platform/os/os.h"

namespace Radad {

namespace {

constexpr size_t kMessageBufferSize = 16384;

// Formatting happens in a per-thread buffer, not on the caller's stack: engine
// code runs on micro-thread stacks of 32 KB.
thread_local char t_messageBuffer[kMessageBufferSize];

// The default sink lives in static storage and is never destroyed, so messages
// printed by other static destructors at exit still have a sink.
alignas(PTTYCallback) unsigned char g_defaultStorage[sizeof(PTTYCallback)];

PTTYCallback* makeDefault() {
  return new (g_defaultStorage) PTTYCallback();
}

std::atomic<PTTYCallback*>& currentSink() {
  static std::atomic<PTTYCallback*> current{makeDefault()};
  return current;
}

int32_t printVa(char* buffer, size_t size, uint32_t level, const char* format, va_list args) {
  PTTYCallback* sink = currentSink().load(std::memory_order_acquire);
  if (!sink->isLevelEnabled(level))
    return 0;
  std::vsnprintf(buffer, size, format, args); // cuts long texts, always terminated
  return sink->print(level, buffer);
}

} // namespace

PTTYCallback::~PTTYCallback() {
  PTTYCallback* self = this;
  currentSink().compare_exchange_strong(self, ttyDefaultCallback());
}

int32_t PTTYCallback::print(uint32_t level, const char* text) {
  Platform::Os::debugOutput(text);
  if (level == 4 && Platform::Os::debuggerAttached())
    std::raise(SIGTRAP);
  return 0;
}

bool PTTYCallback::isLevelEnabled(uint32_t) {
  return true;
}

PTTYCallback* ttyDefaultCallback() {
  currentSink(); // constructs the default sink
  return std::launder(reinterpret_cast<PTTYCallback*>(g_defaultStorage));
}

PTTYCallback* ttyGetCallback() {
  return currentSink().load(std::memory_order_acquire);
}

void ttySetCallback(PTTYCallback* sink) {
  currentSink().store(sink ? sink : ttyDefaultCallback(), std::memory_order_release);
}

int32_t ttyPrintf(uint32_t level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t result = printVa(t_messageBuffer, kMessageBufferSize, level, format, args);
  va_end(args);
  return result;
}

int32_t ttyPrintfInto(char* buffer, size_t size, uint32_t level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t result = printVa(buffer, size, level, format, args);
  va_end(args);
  return result;
}

} // namespace Radad
