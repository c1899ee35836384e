#include "game/main/start_procs.h"

#include <new>

#include "game/data/module_globals.h"
#include "game/data/system_data.h"
#include "game/event/script_globals.h"
#include "game/main/game_main_proc.h"
#include "game/main/game_progress.h"
#include "game/main/game_spine.h"
#include "system/proc/proc_manager.h"

namespace {

constexpr int32_t kReplayStartMap = 201009;
constexpr float kReplayStartPosition[4] = {-84.89f, 30.0f, -197.19f, 2.3212881f};

template <typename Proc>
sysProc* makeProcOnce() {
  static Proc* proc = new (std::nothrow) Proc();
  return proc;
}

} // namespace

void CGameInitProc::run(MTCB* /*block*/) { sysProcManager::changeProc("BumperProc"); }

CReplayGameStart::CReplayGameStart() : sysProc("ReplayStart", 1024, true, 0, 100) {}

void CReplayGameStart::run(MTCB* /*block*/) {
  resetSystemData();
  startNewGame();
  // (Party slots, the main character's level and equipment and the skill
  // lists belong to the character code, which does not exist yet.)
  setScriptFlag(1022, true);
  setScriptWorkByte(20, 40);
  setScriptWorkByte(21, 40);
  setScriptFlag(238, false);
  setScriptFlag(315, false);
  if (CGameMain* game = CGameMain::getInstance()) {
    game->setStartMap(kReplayStartMap, 1);
    for (int32_t i = 0; i < 4; ++i) {
      game->storedPosition[i] = kReplayStartPosition[i];
    }
    game->storedPositionFlag = 1;
  }
  sysProcManager::changeProc("GameMainProc");
}

void registerGameMainProcesses() {
  gameSetProcessFactory(gameProcessPosition("InitProc"), makeProcOnce<CGameInitProc>);
  gameSetProcessFactory(gameProcessPosition("ReplayStart"), makeProcOnce<CReplayGameStart>);
  gameSetProcessFactory(gameProcessPosition("GameMainProc"), makeProcOnce<CGameMainProc>);
}
