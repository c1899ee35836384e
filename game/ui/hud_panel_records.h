// The field HUD's panel record list: four records the frame applies once per
// frame (after the characters' movement), and the history of applied ones.
#pragma once

#include <cstdint>

struct HudPanelRecord {
  int32_t panelId = -1;
  int32_t entryCount = 0; // 0: nothing to apply
  int32_t value = 0;
};

struct HudPanelList {
  static constexpr int32_t kRecordCount = 4;
  static constexpr int32_t kHistoryCount = 256;
  HudPanelRecord records[kRecordCount];
  HudPanelRecord history[kHistoryCount];
  int32_t historyCount = 0;
};

// The process-wide list the field HUD fills.
HudPanelList& hudPanelList();

// Applies one record to its panel. No panel draws it yet: the application is
// counted and the record kept as the last one applied.
void applyHudPanelRecord(const HudPanelRecord& record);
uint32_t hudPanelRecordsApplied();
const HudPanelRecord& lastHudPanelRecord();

// The frame's step: every record holding entries is appended to the history
// while it has room, and applied; with more than 5 history entries the
// history's first record is applied too.
void stepHudPanelList(HudPanelList& list);

// The player's status-5 follow-up; nothing to follow up yet.
inline void updateStatus5FollowUp() {}
