// The system error dialog: a message with buttons that a micro-thread of the
// UI waits on. Nothing draws it yet; it ends when its result is given.
#pragma once

#include <cstdint>

class CSysDialogMsg {
public:
  CSysDialogMsg() = default;
  CSysDialogMsg(const CSysDialogMsg&) = delete;
  CSysDialogMsg& operator=(const CSysDialogMsg&) = delete;

  // Opens the dialog with its text and number of buttons (1 or 2); false on a
  // null text or another button count.
  bool open(const char* text, int32_t buttons);
  bool isOpen() const { return m_open; }
  // Ends the dialog with the chosen result (0 the first button).
  void finish(int32_t result);
  bool isFinished() const { return m_finished; }
  // The dialog's result once finished, -1 before.
  int32_t result() const { return m_result; }
  // The micro-thread to resume while the dialog shows (0 when none).
  int32_t threadId = 0;
  const char* text() const { return m_text; }

private:
  const char* m_text = nullptr;
  int32_t m_buttons = 0;
  int32_t m_result = -1;
  bool m_open = false;
  bool m_finished = false;
};
