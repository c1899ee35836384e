// Formatting of a numbered message with values, into UTF-16 text.
//
// Until the UI toolkit's formatter with its tag expansion exists, this is a
// plain form: the message's text (the message table, no substitution) with
// every "{n}" (n = 0-7) replaced by the decimal value placed at n; other
// characters are copied, tags are left as they are.
#pragma once

#include <cstdint>

constexpr int32_t kMessageFormatValueCount = 8;

// Which message, and where each value goes: value i is placed at
// slots[i] (0-7), or nowhere when slots[i] is -1.
struct MessageFormatDescriptor {
  int32_t messageId = 0;
  int32_t slots[kMessageFormatValueCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

// Formats into out (at most capacity units with the terminating 0). False, with
// out empty when there is room, when the message has no text or the result
// does not fit.
bool formatMessageValues(const MessageFormatDescriptor& descriptor, const int32_t values[kMessageFormatValueCount],
                         char16_t* out, int32_t capacity);
