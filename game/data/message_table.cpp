#include "game/data/message_table.h"

const char* getMessageText(int32_t id) {
  if (id == kMessageSystemError) {
    return "A system error has occurred.";
  }
  return "";
}
