#include "game/data/message_table.h"

namespace {
MessageTextLookup g_lookup = nullptr;
}

void setMessageTextLookup(MessageTextLookup lookup) { g_lookup = lookup; }

const char* getMessageText(int32_t id) {
  if (g_lookup != nullptr) {
    if (const char* text = g_lookup(id))
      return text;
  }
  if (id == kMessageSystemError) {
    return "A system error has occurred.";
  }
  return "";
}
