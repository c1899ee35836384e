#include "game/data/message_format.h"

#include <string>

#include "game/data/message_table.h"
#include "system/text/utf_text.h"

bool formatMessageValues(const MessageFormatDescriptor& descriptor, const int32_t values[kMessageFormatValueCount],
                         char16_t* out, int32_t capacity) {
  if (out == nullptr || capacity <= 0)
    return false;
  out[0] = u'\0';
  const char* text = getMessageText(descriptor.messageId);
  if (text[0] == '\0')
    return false;

  // placed[n]: the value shown at "{n}".
  bool hasValue[kMessageFormatValueCount] = {};
  int32_t placed[kMessageFormatValueCount] = {};
  for (int32_t i = 0; i < kMessageFormatValueCount; ++i) {
    const int32_t slot = descriptor.slots[i];
    if (slot >= 0 && slot < kMessageFormatValueCount && values != nullptr) {
      placed[slot] = values[i];
      hasValue[slot] = true;
    }
  }

  std::string formatted;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '{' && p[1] >= '0' && p[1] <= '7' && p[2] == '}' && hasValue[p[1] - '0']) {
      formatted += std::to_string(placed[p[1] - '0']);
      p += 2;
    } else {
      formatted += *p;
    }
  }
  // The units needed with the terminator, then the text when it fits.
  if (utf8ToUtf16(nullptr, formatted.c_str(), 0) > capacity)
    return false;
  utf8ToUtf16(out, formatted.c_str(), capacity);
  return true;
}
