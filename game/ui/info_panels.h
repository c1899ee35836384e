// The panels that info messages write to, headless: each records
// what it was given, so the routing can be seen (and tested) before the field
// HUD exists. The battle-log panel has three lanes and can be absent or
// suspended; the message-line panel and the log-history panel take a text.
//
// Each panel lives in one process-wide slot (null: the panel does not exist).
// A panel's add operations are not locked: the info-message service calls them
// only while it holds its "InfoMsgSync" mutex, and readers of the records do so
// when no post runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kBattleLogLaneCount = 3;

// One text added to the battle log.
struct BattleLogEntry {
  std::string text;
  float displayTime = 0.0f;
  int32_t lane = 0;
  bool hasIcon = false;
  std::string iconText;
};

class CBattleLogPanel {
public:
  // Adds a text to lane 0-2 for displayTime; iconText null: no icon.
  void addText(const char* text, float displayTime, int32_t lane, const char* iconText);
  bool isSuspended() const { return m_suspended; }
  void setSuspended(bool suspended) { m_suspended = suspended; }
  const std::vector<BattleLogEntry>& entries() const { return m_entries; }

private:
  std::vector<BattleLogEntry> m_entries;
  bool m_suspended = false;
};

// One text added to the message line.
struct MessageLineEntry {
  std::string text;
  int32_t infoId = 0;
};

class CMessageLinePanel {
public:
  void addText(const char* text, int32_t infoId);
  const std::vector<MessageLineEntry>& entries() const { return m_entries; }

private:
  std::vector<MessageLineEntry> m_entries;
};

class CLogHistoryPanel {
public:
  void addText(const char* text);
  const std::vector<std::string>& entries() const { return m_entries; }

private:
  std::vector<std::string> m_entries;
};

// The panel slots (null: absent). Set by their owners or by tests.
CBattleLogPanel* battleLogPanel();
void setBattleLogPanel(CBattleLogPanel* panel);
CMessageLinePanel* messageLinePanel();
void setMessageLinePanel(CMessageLinePanel* panel);
CLogHistoryPanel* logHistoryPanel();
void setLogHistoryPanel(CLogHistoryPanel* panel);

// The UI controller's mode as the info-message code reads it: the current mode
// while the controller runs, -1 when it does not (the default).
constexpr int32_t kUiModeRaid = 4;
int32_t uiCtrlRunningMode();
void setUiCtrlRunningMode(int32_t mode);
