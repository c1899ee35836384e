// The game's first process and its fixed starting points: "InitProc" hands
// over to the boot screen ("BumperProc"); "ReplayStart" prepares a new game
// with a fixed first map and switches to "GameMainProc".
#pragma once

#include "system/proc/init_proc.h"

class CGameInitProc : public CInitProc {
public:
  // Switches to "BumperProc" and ends.
  void run(MTCB* block) override;
};

class CReplayGameStart : public sysProc {
public:
  CReplayGameStart();
  // New game, fixed script state, map 201009 at a fixed position, then "GameMainProc".
  void run(MTCB* block) override;
};

// Installs the factories of "InitProc", "ReplayStart" and "GameMainProc" for
// the game modules' start-up pass (call before it runs).
void registerGameMainProcesses();
