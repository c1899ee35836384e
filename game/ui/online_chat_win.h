// The online chat panel, headless: it records every chat line it is
// given (sender member index and text), so the co-op receipts can be seen and
// tested before the field HUD draws them. One process-wide slot (null: the
// panel does not exist). Lines are added from the characters' phase jobs, so
// the record is locked.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CUiOnlineChatWin {
public:
  struct Line {
    int32_t sender = 0;
    std::string text;
  };

  // Shows a chat line for member sender (0-3).
  void addLine(int32_t sender, const char* text);
  std::vector<Line> lines() const;

  // The panel of the running game (null: none).
  static CUiOnlineChatWin* instance();
  static void setInstance(CUiOnlineChatWin* panel);

private:
  mutable std::mutex m_mutex;
  std::vector<Line> m_lines;
};
