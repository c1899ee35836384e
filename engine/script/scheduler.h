// Radad::PScripting::PScheduler: calls named functions of script assets for
// an owner object, every N frames (periodic entries, spread over frames by a
// 256-slot phase table), once (run-once queues) or at once (executeNow). Each
// entry runs in the private state its owner prepared, or in a context from
// the scheduler's pool: a prepared state whose whole memory lives in one arena
// and is restored from its snapshot before every run. The pool is a setting
// and empty by default, so entries without a private state do not run unless
// a pool is configured; each such entry is reported once.
//
// Main thread only: the scheduler, its lists, and the process-wide current
// scheduler, current entry and frame counter have no locks.
#pragma once

#include <cstdint>

#include "engine/cluster/cluster.h"
#include "engine/core/result.h"
#include "engine/reflection/type.h"
#include "engine/script/async_process.h"

struct lua_State;

namespace Radad {
class PClassDescriptor;
}

namespace Radad::PScripting {

class PScript;

// One scheduled call ("PScheduledScript", 56 bytes, from blocks of 100).
struct PScheduledScript {
  PScheduledScript* m_next;
  PScript* m_script;
  void* m_object;                 // the owner's PBase part
  PClassDescriptor* m_class;      // the owner's class
  int32_t m_entryPoint;           // index into the script's names; -1 in the pool
  uint16_t m_interval;            // periodic: every interval frames; 0 never
  uint16_t m_phase;               // periodic: frame offset
  uint32_t m_removalPending;      // bit 0: removed during a run; bit 1: reported as unable to run
  lua_State* m_privateState;      // the owner's state; null runs in a pooled context
};
static_assert(sizeof(PScheduledScript) == 56);

// One pooled context: an arena holding a prepared state, and the snapshot of
// the arena taken right after the preparation.
struct PScriptContext {
  uint8_t* m_arena = nullptr;
  uint8_t* m_snapshot = nullptr;
  lua_State* m_state = nullptr;
  uint32_t m_arenaSize = 0;
  uint32_t m_snapshotSize = 0;
};

class PScheduler : public PBase {
public:
  static constexpr uint32_t kEntriesPerBlock = 100;
  static constexpr uint32_t kPhaseSlots = 256;

  PScheduler();
  virtual ~PScheduler();
  PScheduler(const PScheduler&) = delete;
  PScheduler& operator=(const PScheduler&) = delete;

  // Adds a periodic entry (interval below 2 runs every frame) at the head of
  // the periodic list with the least-loaded phase: 0; 1 for a null name; 19
  // when the script has no function of that name; 13 when the pool cannot grow.
  PResult addScript(PScript* script, void* object, PClassDescriptor* cls, const char* entryPoint, uint32_t interval,
                    lua_State* privateState);
  // Queues a run-once entry at the head of queue B: 0, 1, 19 or 13.
  PResult queueScript(PScript* script, void* object, PClassDescriptor* cls, const char* entryPoint,
                      lua_State* privateState);
  // Removes the matching periodic entries (only flagged while a scheduler
  // runs): 0 when one matched, else 19. An empty or null name matches any.
  PResult removeScript(const PScript* script, const void* object, const char* entryPoint);
  // Sets the interval of the matching periodic entries (the phase stays): 0 or 19.
  PResult setScriptInterval(const PScript* script, const void* object, const char* entryPoint, uint32_t interval);

  // Runs and frees every entry of a queue: 0, or 23 when a scheduler is running.
  virtual PResult runQueue(PScheduledScript** queue);
  // Runs the due periodic entries for a frame: 0, or 23 when a scheduler is running.
  virtual PResult runPeriodic(uint32_t frame);
  // Drops every entry, frees the entry blocks, drops the asynchronous
  // buffer's storage (under its lock), closes the lock's event and frees the
  // context pool.
  virtual void clear();
  // Runs one function now (the first periodic entry of the script and object
  // lends its private state): the run's result; 19 when the name is not a
  // function of the script or no context is free. The current scheduler is
  // neither tested nor set: a run from inside another run is allowed.
  virtual PResult executeNow(PScript* script, void* object, PClassDescriptor* cls, const char* entryPoint,
                             lua_State* privateState);

  // Once a frame: advances the frame counter (never to 0), runs queue A,
  // queue B and the periodic list, frees flagged entries, then lets every
  // batch registered with the asynchronous buffer process its headers and
  // empties its list; the first non-zero result, else 0.
  PResult update();

  // Makes count pooled contexts of arenaBytes each (replacing any pool); 0,
  // 13 when memory runs out, 9 when a state cannot be prepared in its arena.
  PResult setContextPool(uint32_t count, uint32_t arenaBytes);
  uint32_t contextCount() const { return m_contextCount; }
  // The asynchronous process buffer (no storage until setStorage).
  PAsyncProcessBuffer& asyncProcessBuffer() { return m_asyncBuffer; }

  // Inspection for tools and tests.
  const PScheduledScript* periodicEntries() const { return m_periodic; }
  const PScheduledScript* queuedEntries() const { return m_queueB; }
  uint16_t phaseLoad(uint32_t slot) const { return m_phaseLoad[slot]; }

  // The scheduler running a queue or its periodic list, or null.
  static PScheduler* GetCurrentScheduler();
  // The script of the entry being run, or null.
  static PScript* GetCurrentScript();
  // The process-wide frame counter.
  static uint32_t frameCounter();
  // Sets it (tools and tests: stamps near the wrap).
  static void setFrameCounter(uint32_t frame);

  // Script methods: the owner is any object value, kept with its class.
  PResult addScriptFromScript(PScript* script, PTypedObject object, const char* entryPoint, uint32_t interval);
  PResult removeScriptFromScript(PScript* script, PTypedObject object, const char* entryPoint);

  // The descriptor ("PScheduler").
  static PClassDescriptor& staticClassDescriptor();

private:
  PScheduledScript* takeEntry();
  void freeEntry(PScheduledScript* entry);
  void addPhaseLoad(const PScheduledScript& entry, int32_t delta);
  PResult run(PScheduledScript& entry);
  PResult runOnOwnState(PScheduledScript& entry);
  PResult runOnSharedContext(PScheduledScript& entry);
  void freeFlagged();
  void reportUnrunnable(PScheduledScript& entry, const char* what);
  void freeContexts();

  PScheduledScript* m_free = nullptr;
  void* m_blocks = nullptr;
  PScheduledScript* m_queueA = nullptr;
  PScheduledScript* m_queueB = nullptr;
  PScheduledScript* m_periodic = nullptr;
  PScriptContext* m_contexts = nullptr;
  uint32_t m_contextCount = 0;
  uint32_t m_contextsInUse = 0;
  uint16_t m_phaseLoad[kPhaseSlots] = {};
  PAsyncProcessBuffer m_asyncBuffer;
};

} // namespace Radad::PScripting
