// The game main's back job: the per-frame upkeep that need not run inside the
// frame update. It is both a micro-thread and a job of the render-mixing
// worker pool. Each frame its micro-thread "GameMainBack" (64 KB, priority
// 127, one ahead of "game main mt") pushes the job into the pool's filling
// batch and runs a few steps of its own on the main thread; the render step
// releases the batch, so the job runs on a worker after the update has joined
// the bullets' phases and before the next frame's first jobs go out
// (startFrameJobs). That window is what makes the bullet manager's link and
// destruction passes and the character selection safe beside the frame; the
// job asserts it on the game main's frame-phase word.
//
// Embedded in CGameMain; never allocated by itself. Steps of modules that do
// not exist yet are hooks (null: skipped).
#pragma once

#include <cstdint>

#include "system/mt/mt.h"
#include "system/thread/worker_thread_pool.h"

class CChrBase;

// The neighbours' steps the back job runs, in its order; each may be null.
struct GameMainBackSteps {
  // On the micro-thread.
  void (*eventBackStep)() = nullptr;  // the event runtime's back step
  void (*effectBackStep)() = nullptr; // the effect manager's back step
  void (*soundStep)() = nullptr;      // the BGM step and the motion and weapon sound banks
  // On the worker.
  void (*eventWorkerStep)() = nullptr;
  void (*loaderStep)() = nullptr;     // the character loader and model manager steps
  void (*coopSyncStep)() = nullptr;   // the networked characters' synchronisation
  void (*hateStep)() = nullptr;       // the hate manager's requests and second step
  void (*obstacleGaugeStep)() = nullptr;
  void (*recordingStep)() = nullptr;  // the technical-recording save requests
  void (*hazardAvoidStep)() = nullptr;
  // The characters of selection group 0 or 1 around the player (at most max); their number.
  int32_t (*selectionGroup)(int32_t group, CChrBase** out, int32_t max) = nullptr;
  // Sets a character's per-frame selection byte.
  void (*markSelected)(CChrBase* chr) = nullptr;
  void (*mapAssetStep)() = nullptr;
};
// Installs the steps (at start-up or by tests, not while the back job runs).
void setGameMainBackSteps(const GameMainBackSteps& steps);

// Marks `count` members of the sorted list in turn from cursor, wrapping over
// the list (each member at most once per call); the cursor just past the last
// one marked. An empty list keeps the cursor.
int32_t markInTurn(CChrBase** list, int32_t size, int32_t count, int32_t cursor, void (*mark)(CChrBase* chr));

class CGameMainBack final : public sysMtClass, public Utility::Core::WorkerThreadJob {
public:
  static constexpr int32_t kStackSize = 0x10000;
  static constexpr int32_t kPriority = 127;
  static constexpr int32_t kSelectionGroups = 2;
  static constexpr int32_t kSelectionCounts[kSelectionGroups] = {6, 2};
  static constexpr int32_t kSelectionListMax = 200;

  CGameMainBack() : sysMtClass(false) {}
  // Ends the micro-thread; a job still queued in the pool is run out first.
  ~CGameMainBack() override;

  // Starts "GameMainBack" when the back job has none; false when it cannot be made.
  bool startThread();
  // The micro-thread: push the job, the main-thread steps, one frame's wait;
  // until the game main or its world goes, or a stop is requested.
  void run(MTCB* block) override;
  // The job (on a worker): the worker steps, the bullet passes, the selection.
  void execute(int index, int indexEnd) override;

  int32_t selectionCursors[kSelectionGroups] = {0, 0};
  // What ran, for the frame's traces and tests.
  uint32_t rounds = 0;        // micro-thread rounds
  uint32_t indexRebuilds = 0; // command drain and index rebuild (modes 1, 5, 6 and above)
  uint32_t executes = 0;      // job runs that found a game main

private:
  Utility::Core::WorkerThreadPool* m_pool = nullptr; // where the job was pushed last
};
