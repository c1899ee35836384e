// Leaving a map: stops what still runs on it, waits for the workers that hold
// its data and only then releases that data, so the next map starts clean.
#include "game/battle/blt_manager.h"
#include "game/event/script_globals.h"
#include "game/main/field_wait.h"
#include "game/main/field_world.h"
#include "game/main/game_spine.h"
#include "game/map/field_map_set.h"

namespace {
constexpr int32_t kFlagArrangementCarry = 1006;
} // namespace

void CGameMain::leaveMap() {
  CFieldNeighbours* n = fieldNeighbours();
  CFieldWorld* field = fieldWorld;
  const uint8_t kind = requestRecord != nullptr ? requestRecord->kind : 0;
  const bool kindKeepsPeople = kind >= 3 && kind <= 6;
  n->note("leave map");

  // 1-2.
  fullUpdateRequest = false;
  startJobsGate = 0;
  n->note("play time counted");
  clearDefeatWatch();
  returnState = 0;
  // 3. Events of start kind 0 and 3 go on into the next map.
  n->abortEvents();
  n->waitFrame();
  // 4-8.
  n->note("gimmick set released");
  n->note("physics bodies removed");
  n->note("recorders stopped");
  n->note("vector save cancelled");
  if (startMapFlag == 0) {
    n->note("characters leave");
  }
  n->note("ui map leave");
  // 9. Stop requests to the workers.
  n->note("skill sequences stopping");
  n->note("character loader flagged");
  // 10. The loader and the model thread finish before the loader is reset.
  fieldWaitWhile("the character loader and model thread", [n] { return n->loaderPending() || n->modelThreadBusy(); });
  n->note("loader reset");
  // 11.
  fieldWaitWhile("the skill sequences", [n] { return n->saManagerActive(); });
  // 12.
  n->note("part physics joined");
  // 13. Hands and hug managers.
  n->note("hands released", kindKeepsPeople ? 0 : 1);
  n->note("hug released", kindKeepsPeople ? 0 : 1);
  // 14. Characters and bullets.
  n->note("characters released");
  if (bltManager != nullptr) {
    bltManager->removeAllNow();
  }
  n->note("bullets removed");
  // 15-18.
  n->note("teams dropped");
  n->note("quests dropped");
  n->note("gather left");
  // 19-21.
  cancelDrawModeRequest();
  n->note("effects killed");
  n->note("map sounds released");
  resetBlurObjects();
  n->note("blur reset");
  // 22-23.
  n->note("characters leave 2");
  n->note("sections left");
  // 24. The arrangement queue goes with kinds 3-6, with either map's area
  // flag, or when flag 1006 asks; otherwise it carries over.
  {
    const int32_t oldMapId = fieldMapSet != nullptr ? fieldMapSet->firstMapId() : -1;
    const int32_t newMapId = requestRecord != nullptr ? requestRecord->mapId : -1;
    const bool clear = kindKeepsPeople || MapInfo::byteAt(n->mapInfo(newMapId), MapInfo::kAreaFlag) != 0 ||
                       MapInfo::byteAt(n->mapInfo(oldMapId), MapInfo::kAreaFlag) != 0 ||
                       getScriptFlag(kFlagArrangementCarry);
    if (field != nullptr) {
      ++(clear ? field->arrangementClears : field->arrangementCarryOvers);
    }
    n->note(clear ? "arrangement queue cleared" : "arrangement carried over");
  }
  // 25-26.
  n->note("map models removed");
  releaseWeatherInstances();
  // 27. Pending vector saves run out.
  fieldWaitWhile("the vector save requests", [n] { return n->trVectorJobs() > 0; });
  // 28. The asset manager drains before the map's data goes.
  fieldWaitWhile("the map asset manager", [n] { return n->assetManagerBusy(); });
  n->note("field data released");
  // 29.
  n->note("cloth removed");
}
