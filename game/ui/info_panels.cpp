#include "game/ui/info_panels.h"

#include <atomic>

namespace {
// Constant-initialised: read from any thread, whatever order statics start in.
std::atomic<CBattleLogPanel*> g_battleLog{nullptr};
std::atomic<CMessageLinePanel*> g_messageLine{nullptr};
std::atomic<CLogHistoryPanel*> g_logHistory{nullptr};
std::atomic<int32_t> g_uiMode{-1};
} // namespace

void CBattleLogPanel::addText(const char* text, float displayTime, int32_t lane, const char* iconText) {
  BattleLogEntry entry;
  entry.text = text != nullptr ? text : "";
  entry.displayTime = displayTime;
  entry.lane = lane;
  entry.hasIcon = iconText != nullptr;
  if (iconText != nullptr)
    entry.iconText = iconText;
  m_entries.push_back(std::move(entry));
}

void CMessageLinePanel::addText(const char* text, int32_t infoId) {
  m_entries.push_back(MessageLineEntry{text != nullptr ? text : "", infoId});
}

void CLogHistoryPanel::addText(const char* text) { m_entries.emplace_back(text != nullptr ? text : ""); }

CBattleLogPanel* battleLogPanel() { return g_battleLog.load(std::memory_order_acquire); }
void setBattleLogPanel(CBattleLogPanel* panel) { g_battleLog.store(panel, std::memory_order_release); }
CMessageLinePanel* messageLinePanel() { return g_messageLine.load(std::memory_order_acquire); }
void setMessageLinePanel(CMessageLinePanel* panel) { g_messageLine.store(panel, std::memory_order_release); }
CLogHistoryPanel* logHistoryPanel() { return g_logHistory.load(std::memory_order_acquire); }
void setLogHistoryPanel(CLogHistoryPanel* panel) { g_logHistory.store(panel, std::memory_order_release); }
int32_t uiCtrlRunningMode() { return g_uiMode.load(std::memory_order_acquire); }
void setUiCtrlRunningMode(int32_t mode) { g_uiMode.store(mode, std::memory_order_release); }
