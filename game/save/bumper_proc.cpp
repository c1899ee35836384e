#include "game/save/bumper_proc.h"

#include <new>
#include <string>

#include "engine/core/tty.h"
#include "game/data/module_globals.h"
#include "game/data/sys_data_loader.h"
#include "game/main/game_main_proc.h"
#include "game/main/game_startup.h"
#include "system/proc/proc_manager.h"

namespace {

std::string g_startProcess = "Title";
GameCloseHook g_closeHook = nullptr;

template <typename Proc>
sysProc* makeProcOnce() {
  static Proc* proc = new (std::nothrow) Proc();
  return proc;
}

// Where a screen would wait for the player: a headless run closes; the
// process stays current either way (until it is stopped).
void closeWhenHeadlessAndStay(sysProc* proc) {
  if (g_closeHook != nullptr) {
    g_closeHook();
  }
  while (!proc->isStopped()) {
    MtWait(0);
  }
}

} // namespace

CBumperProc::CBumperProc() : sysProc("BumperProc", 0x10000, false, 0, 0) {}

void CBumperProc::run(MTCB* /*block*/) {
  setSysDataGameLoadHook(gameDataLoads);
  int32_t state = runSysDataLoadStep();
  while (state == kSysTableNotStarted || state == kSysTableLoading) {
    MtWait(0);
    state = runSysDataLoadStep();
  }
  if (state != kSysTableReady) {
    Radad::ttyPrintf(0,
                     "boot: the sys tables did not load (looked for /sys/sys, /sys/sys_data/<table>, /sys/sysp "
                     "and /sys/sysp_lang under the mounted data folder)\n");
    closeWhenHeadlessAndStay(this);
    return;
  }
  sysProcManager::changeProc(gameStartProcess());
}

CTitleProc::CTitleProc() : sysProc("Title", 0x10000, false, 0, 0) {}

void CTitleProc::run(MTCB* /*block*/) {
  resetGameForTitle();
  closeWhenHeadlessAndStay(this);
}

void gameSetStartProcess(const char* name) { g_startProcess = name != nullptr && name[0] != '\0' ? name : "Title"; }
const char* gameStartProcess() { return g_startProcess.c_str(); }
void gameSetHeadlessClose(GameCloseHook hook) { g_closeHook = hook; }

void registerFrontEndProcesses() {
  gameSetProcessFactory(gameProcessPosition("BumperProc"), makeProcOnce<CBumperProc>);
  gameSetProcessFactory(gameProcessPosition("Title"), makeProcOnce<CTitleProc>);
}
