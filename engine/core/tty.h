// Message output of the engine: printf-style text at a level, handed to the
// current sink. Levels: 0 information, 1 warnings and errors, 2 diagnostic
// reports (crash traces), 3 application failures, 4 fatal.
#pragma once

#include <cstdint>

namespace Radad {

// A message sink. The base class is the default sink: it writes to the debug
// output, accepts every level and, at level 4 with a debugger attached, breaks.
class PTTYCallback {
public:
  // Destroying the current sink makes the default sink current again.
  virtual ~PTTYCallback();
  // Prints one formatted message; the result is returned by ttyPrintf.
  virtual int32_t print(uint32_t level, const char* text);
  // Whether messages of the level are wanted; rejected ones are not formatted.
  virtual bool isLevelEnabled(uint32_t level);
};

// Formats the message (cut to 16,383 characters) and hands it to the current
// sink; returns the sink's result, 0 when the level is rejected.
int32_t ttyPrintf(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The current sink (the default sink unless one is installed).
PTTYCallback* ttyGetCallback();
// Makes the sink current; null makes the default sink current.
void ttySetCallback(PTTYCallback* sink);
// The default sink.
PTTYCallback* ttyDefaultCallback();

} // namespace Radad
