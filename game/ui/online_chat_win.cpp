#include "game/ui/online_chat_win.h"

#include <atomic>

namespace {
std::atomic<CUiOnlineChatWin*> gPanel{nullptr};
} // namespace

void CUiOnlineChatWin::addLine(int32_t sender, const char* text) {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_lines.push_back(Line{sender, text != nullptr ? text : ""});
}

std::vector<CUiOnlineChatWin::Line> CUiOnlineChatWin::lines() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_lines;
}

CUiOnlineChatWin* CUiOnlineChatWin::instance() { return gPanel.load(std::memory_order_acquire); }
void CUiOnlineChatWin::setInstance(CUiOnlineChatWin* panel) { gPanel.store(panel, std::memory_order_release); }
