#include "game/character/chr_game_view.h"

#include "game/data/info_message.h"
#include "game/ui/map_icon_list.h"

#include <atomic>

namespace {
CChrGameView& g_view = ChrGameViewStore::view;
} // namespace

void resetChrGameView() { g_view = CChrGameView{}; }

bool isChrHeldByGame(const CChrBase* chr) { return g_view.isChrHeldByGame != nullptr && g_view.isChrHeldByGame(chr); }

uint8_t getGameMainModeByte() { return g_view.gameMainMode; }
uint32_t* getDeferredIconWord() { return &g_view.deferredIconWord; }
bool isChrCurrentMapMarked() { return g_view.isCurrentMapMarked != nullptr && g_view.isCurrentMapMarked(); }
bool isFieldEventLocked() { return g_view.fieldEventLock != 0; }
const CChrFieldMapView* getCurrentFieldMap() { return g_view.fieldMap; }

int32_t postChrInfoMessage(int32_t infoId, const InfoMsgValues* values, const CChrBase* chr, int32_t logOverride,
                           int32_t lineOverride) {
  if (g_view.postInfoMessage != nullptr)
    return g_view.postInfoMessage(infoId, values, chr, logOverride, lineOverride);
  return postInfoMessageRecord(nullptr, infoId, values, chr, logOverride, lineOverride);
}

Gimmick::CGimmickMng* getFieldGimmickManager(const CChrFieldMapView* map) {
  return map != nullptr ? map->gimmickManager : nullptr;
}
CPlacementMng* getFieldPlacementManager(const CChrFieldMapView* map) {
  return map != nullptr ? map->placementManager : nullptr;
}

void requestMapIconRebuild() {
  const uint8_t mode = getGameMainModeByte();
  if (mode == 2 || mode == 3) {
    std::atomic_ref<uint32_t> word(*getDeferredIconWord());
    uint32_t seen = word.load(std::memory_order_relaxed);
    while (!word.compare_exchange_weak(seen, seen | 1u, std::memory_order_acq_rel, std::memory_order_relaxed)) {
    }
  } else {
    rebuildMapIconList();
  }
}
