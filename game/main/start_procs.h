// The game's first process and its fixed starting points: "InitProc" hands
// over to the boot screen ("BumperProc"); the replay and test starts prepare a
// new game with a fixed party, script state and first map and switch to
// "GameMainProc"; "Title202001" and "GameStart " go to the title. They are
// reached by name only (the developer process menu).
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

class CReplayGameBossStart : public sysProc {
public:
  CReplayGameBossStart();
  // New game for the boss replay: character 2 alone with weapon (1, 10), map 510800.
  void run(MTCB* block) override;
};

class CReplayGameStart202001 : public sysProc {
public:
  CReplayGameStart202001();
  // The demonstration start on map 301000; the party depends on flag 1023
  // as it was before the reset.
  void run(MTCB* block) override;
};

class CTitle202001 : public sysProc {
public:
  CTitle202001();
  // Sets script flag 1025 and goes to "Title".
  void run(MTCB* block) override;
};

class CTestEntryvsArac : public sysProc {
public:
  CTestEntryvsArac();
  // New game with character 2 alone, map 106000 at a fixed position.
  void run(MTCB* block) override;
};

class CGameStart : public sysProc {
public:
  CGameStart();
  // Covers the screen at once and goes to "Title".
  void run(MTCB* block) override;
};

// Installs the factories of "InitProc", the start processes and
// "GameMainProc" for the game modules' start-up pass (call before it runs).
void registerGameMainProcesses();
