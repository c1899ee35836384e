#include "game/ui/hud_panel_records.h"

#include <atomic>

namespace {
HudPanelList g_list;
std::atomic<uint32_t> g_applied{0};
HudPanelRecord g_last;
} // namespace

HudPanelList& hudPanelList() { return g_list; }

void applyHudPanelRecord(const HudPanelRecord& record) {
  g_last = record;
  g_applied.fetch_add(1, std::memory_order_relaxed);
}

uint32_t hudPanelRecordsApplied() { return g_applied.load(std::memory_order_relaxed); }
const HudPanelRecord& lastHudPanelRecord() { return g_last; }

void stepHudPanelList(HudPanelList& list) {
  for (const HudPanelRecord& record : list.records) {
    if (record.entryCount <= 0)
      continue;
    if (list.historyCount < HudPanelList::kHistoryCount)
      list.history[list.historyCount++] = record;
    applyHudPanelRecord(record);
    if (list.historyCount > 5)
      applyHudPanelRecord(list.history[0]);
  }
}
