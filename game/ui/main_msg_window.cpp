#include "game/ui/main_msg_window.h"

#include "system/thread/locked_record.h"

namespace {
LockedRecord<MainMessageText>& shownTexts() {
  static LockedRecord<MainMessageText> record;
  return record;
}
} // namespace

void showMainMessageTimedText(const char16_t* text, int32_t frames) {
  if (text == nullptr)
    return;
  shownTexts().append(MainMessageText{std::u16string(text), frames});
}

std::vector<MainMessageText> shownMainMessageTexts() { return shownTexts().items(); }

void clearMainMessageTexts() { shownTexts().clear(); }
