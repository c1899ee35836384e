// The process under which a game is played ("GameMainProc"). It starts the
// field, waits while the game main runs (on its own micro-thread) and, once
// the game main is back in mode 0, stops the sound, finishes the game by its
// end code and switches to the next process. Runs on the process manager's
// micro-thread on the main thread, so the mode bytes are read between yields.
#pragma once

#include <cstdint>

#include "system/proc/sys_proc.h"

class CGameMainProc : public sysProc {
public:
  CGameMainProc();
  void run(MTCB* block) override;
};

// The process an end code leads to: "Title" (0-3 and 8-255),
// "CharaCreate" (4), "MatchingProc " (5-7).
const char* gameNextProcessName(uint8_t endCode);
// The finishing step of an end code: 2 clears the story (storyClear), 7
// saves and waits until the save micro-thread has ended; others nothing.
void finishGameByEndCode(uint8_t endCode);
// Stops music, ambient and sound effects and the voice when the game ends.
void stopGameSound();
// The title's reset before it shows: map environment, black screen, UI modes'
// state, the title's script globals. Yields while an event script runs.
void resetGameForTitle();

// Starts a save (counter value, reason, write-map flag) and returns the id of
// the save micro-thread, -1 when none started. The save job's startGameSave
// by default; tests put their own in (null puts the default back).
using GameSaveStarter = int32_t (*)(int32_t counter, int32_t reason, int32_t writeMapData);
void setGameSaveStarter(GameSaveStarter starter);
// The save mode byte code 7 sets (2).
uint8_t gameSaveMode();

// The installed save starter (never null).
GameSaveStarter gameSaveStarter();
// Sets the screen fade fully black at once: no step, state 1 at level 255
// unless it is already covered and still.
void setScreenFadeBlack();
