// The save job: one process-wide micro-thread, "Save" or "Load", that writes
// or reads the game's save and leaves a result code. Starting a job ends a
// running one first. The job here runs for a set number of frames and ends
// with a set result code (setGameSaveJobScript), which is what the game main
// and the game-main process wait on; the file work itself is the save
// storage's ("SaveThread", system/save).
#pragma once

#include <cstdint>

// What a started job was asked to do.
struct GameSaveJobStart {
  int32_t kind = 0;        // 1 save, 2 load
  int32_t counter = -1;    // save: the progress counter passed on (-1 none)
  int32_t reason = 0;      // save: the caller's reason code
  int32_t writeMapData = 0;
  int32_t slot = -1;       // load: the save slot
};

// Starts "Save" (32 KB stack, priority 128) after ending a running job; the
// micro-thread's id, -1 when none could be made (the job then ends at once
// with its result).
int32_t startGameSave(int32_t counter, int32_t reason, int32_t writeMapData);
// Starts "Load" for slot the same way (the three flags are the load screen's).
int32_t startGameLoad(int32_t slot, bool flag1 = false, bool flag2 = false, bool flag3 = false);
// A save or load job exists.
bool gameSaveJobRunning();
// The id of the running job, -1 when none.
int32_t gameSaveJobId();
// The result code of the last job that ended (0 before any).
int32_t gameSaveJobResult();
// The frames a job runs and the code it ends with (defaults 1 and 0).
void setGameSaveJobScript(int32_t frames, int32_t result);
// The last job started and the number of saves and loads started.
const GameSaveJobStart& lastGameSaveJob();
int32_t gameSaveJobsStarted(int32_t kind);
// The save slot in use (0 at start).
int32_t gameSaveSlot();
void setGameSaveSlot(int32_t slot);
// Ends a running job and forgets the counts and the script (tests).
void resetGameSaveJobs();
