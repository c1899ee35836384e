#include "game/ui/sub_msg_window.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<CSubMsgWindow*> g_window{nullptr};
std::atomic<bool> g_uiClosing{false};
}  // namespace

bool CSubMsgWindow::add(const char16_t* text, const void* character, int32_t duration, uint8_t peer, bool line) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_refusing || text == nullptr)
    return false;
  m_shown.push_back(Shown{std::u16string(text), character, duration, peer, line});
  if (std::find(m_open.begin(), m_open.end(), character) == m_open.end())
    m_open.push_back(character);
  return true;
}

bool CSubMsgWindow::showText(const char16_t* text, const void* character, int32_t duration, uint8_t peer) {
  return add(text, character, duration, peer, false);
}

bool CSubMsgWindow::showLine(const char16_t* text, const void* character) {
  return add(text, character, 0, 0xFF, true);
}

void CSubMsgWindow::close(const void* character) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_open.erase(std::remove(m_open.begin(), m_open.end(), character), m_open.end());
}

CSubMsgWindow* CSubMsgWindow::findByCharacter(CSubMsgWindow* window, const void* character) {
  if (window == nullptr)
    return nullptr;
  std::lock_guard<std::mutex> lock(window->m_mutex);
  return std::find(window->m_open.begin(), window->m_open.end(), character) != window->m_open.end() ? window
                                                                                                     : nullptr;
}

std::vector<CSubMsgWindow::Shown> CSubMsgWindow::shown() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_shown;
}

void CSubMsgWindow::clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_shown.clear();
  m_open.clear();
}

void CSubMsgWindow::setRefusing(bool refusing) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_refusing = refusing;
}

CSubMsgWindow* CSubMsgWindow::get() {
  return g_uiClosing.load(std::memory_order_acquire) ? nullptr : g_window.load(std::memory_order_acquire);
}

CSubMsgWindow* CSubMsgWindow::install(CSubMsgWindow* window) {
  return g_window.exchange(window, std::memory_order_acq_rel);
}

void CSubMsgWindow::setUiClosing(bool closing) { g_uiClosing.store(closing, std::memory_order_release); }
