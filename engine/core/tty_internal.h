// Message output into a caller-supplied buffer, for the crash path: a crash may
// happen inside ttyPrintf while the calling thread's own buffer is in use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Radad {

int32_t ttyPrintfInto(char* buffer, size_t size, uint32_t level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

} // namespace Radad
