// The proc manager: one micro-thread ("ProcManager") that runs exactly one proc
// at a time and starts the next when the current one ends. Any code switches the
// proc by name; the last four procs are kept for going back.
#pragma once

#include <cstdint>

#include "system/mt/mt.h"

class sysProc;

class sysProcManager : public sysMtClass {
public:
  static constexpr int32_t kHistorySize = 4;

  // The first manager registers itself and starts its micro-thread with `first`
  // as the proc to run; later ones stay inert.
  explicit sysProcManager(sysProc* first);
  // The registered manager kills the current proc and its own micro-thread.
  ~sysProcManager() override;

  void run(MTCB* block) override;

  // The registered manager, or null.
  static sysProcManager* instance();
  // Makes the named proc (null when unknown) the next one and pushes the current one
  // onto the history. Nothing without a manager.
  static void changeProc(const char* name);
  static void changeProcTo(sysProc* proc);
  static void changeProcToMenu();
  // Makes the newest history entry the next proc (null when the history is empty).
  static void changeProcBack();
  // The registered proc with exactly that name, or null.
  static sysProc* findProc(const char* name);
  static const char* getCurrentName();
  static const char* getPreviousName();
  static bool wasPrevious(const char* name);
  // Called on the manager's micro-thread each time it starts a proc (null: none).
  using StartHook = void (*)(const sysProc* proc);
  static void setStartHook(StartHook hook);

  int32_t result[4];
  int32_t historyCount;
  sysProc* previous;
  sysProc* history[kHistorySize]; // oldest first
  sysProc* current;               // null between procs
  sysProc* next;                  // started when current is null

private:
  // Runs on the ending proc's fiber: remembers it and frees the manager for the next.
  static void procEnded(MTCB* block);
};
