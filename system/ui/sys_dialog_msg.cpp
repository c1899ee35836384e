#include "system/ui/sys_dialog_msg.h"

bool CSysDialogMsg::open(const char* text, int32_t buttons) {
  if (text == nullptr || buttons < 1 || buttons > 2) {
    return false;
  }
  m_text = text;
  m_buttons = buttons;
  m_open = true;
  return true;
}

void CSysDialogMsg::finish(int32_t result) {
  if (!m_open || m_finished) {
    return;
  }
  m_result = result;
  m_finished = true;
}
