// The boot screen ("BumperProc") and the title ("Title"), as far as a run
// reaches them before their screens exist. The boot screen finishes the
// sys-data load (the game-data loads run as its hook once the tables are
// ready) and then switches to the start process, "Title" unless the
// command line named another. The title resets the game for a new start.
// A headless run has nothing to show after either: the boot screen with no
// data and the title ask the application to close through the close hook.
#pragma once

#include "system/proc/sys_proc.h"

class CBumperProc : public sysProc {
public:
  CBumperProc();
  // Steps the sys-data load once per frame until it ends; state 2: the start
  // process; state 3: names the files looked for, closes (headless) and stays.
  void run(MTCB* block) override;
};

class CTitleProc : public sysProc {
public:
  CTitleProc();
  // resetGameForTitle, then (headless) the close hook; stays current.
  void run(MTCB* block) override;
};

// The process the boot screen switches to (null or empty: "Title").
void gameSetStartProcess(const char* name);
const char* gameStartProcess();
// What a headless run does where a screen would wait for the player: ask
// the application to close (null: nothing, the screens wait).
using GameCloseHook = void (*)();
void gameSetHeadlessClose(GameCloseHook hook);

// Installs the factories of "BumperProc" and "Title" (before the start-up pass).
void registerFrontEndProcesses();
