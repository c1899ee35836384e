// The boot-time load of the sys tables and the UI entries.
//
// The bumper process calls runSysDataLoadStep once per frame: the first call
// starts the "SysDataLoad" micro-thread (CSysDataLoader) that reads "/sys/sys"
// and the loose files of the tables the pack lacks; the call that finds it
// done feeds the UI entries of "/sys/sysp" and "/sys/sysp_lang"
// to the shared layouts and effect clusters, and ends in state 2 (then the
// game-data loads run) or 3. All of it runs on the main thread: the loader on
// a micro-thread of the main list, the step on the bumper's micro-thread (or
// the main thread itself, whose yields run dispatch rounds).
#pragma once

#include <cstdint>

#include "game/data/sys_tables.h"
#include "system/mt/mt.h"

// The loader task. It owns nothing: the tables belong to the store, and its
// owner (the bumper step) deletes it after the load.
class CSysDataLoader : public sysMtClass {
public:
  CSysDataLoader() = default;
  ~CSysDataLoader() override = default;

  // Resets the store, loads the tables and resolves them; sets the hand-over
  // flags (done, then failed when the load or the resolve failed).
  void run(MTCB* block) override;

  // Reads "/sys/sys" into the store's pack image and the loose file of every
  // table the pack lacks. False only without the file service or when the pack
  // request cannot be queued: a missing or unparsable pack still returns true
  // (every table then looks for its loose file, and the resolve fails).
  static bool loadSysTables();
  // Reads the two UI packs and feeds the shared layouts (every entry), the
  // effect-cluster pack (entry 3) and layout slots 62 and 66 (entries 75, 79).
  // Nothing is fed when the base pack is missing, empty, unparsable or has
  // fewer than 92 entries, or when a language pack is present but unparsable
  // or short. Both packs are freed on every path.
  static void loadUiTables();
};

// Empties the store: pointers and sizes cleared, loose-file buffers and the
// pack image freed, hand-over flags cleared. The state is left as it is.
bool resetSysTables();
// Points every table into the pack or its loose-file buffer. False when there
// is no pack image, it does not parse or it has fewer than 117 entries.
bool resolveSysTables();

// The bumper's start-or-finish step, called once per frame until it leaves
// state 1: in state 0 it starts the loader (staying in 0 when the micro-thread
// cannot be made, so the next call tries again); in state 1 it returns at once
// while the loader works, and once it is done feeds the UI entries (yielding
// while files are read), deletes the loader and moves to 2, running the
// game-data loads, or 3. A call that finds state 2 runs the game-data loads
// again; in state 3 nothing happens. Returns the state.
int32_t runSysDataLoadStep();

// The game-data loads the step runs once the tables are ready (null: none).
using SysDataGameLoadHook = void (*)();
void setSysDataGameLoadHook(SysDataGameLoadHook hook);

// The loader of a running load, null otherwise.
CSysDataLoader* currentSysDataLoader();
// Frees the store, deletes a loader and returns the state to 0: the process's
// teardown, and a clean slate for tests.
void shutdownSysTables();
