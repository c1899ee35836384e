#include "engine/script/scheduler.h"

#include <atomic>

#include <cstring>
#include <lua5.2/lua.hpp>

#include "engine/core/tty.h"
#include "engine/memory/allocation.h"
#include "engine/reflection/class_templates.h"
#include "engine/script/callers.h"
#include "engine/script/script.h"
#include "engine/script/scripting.h"

namespace Radad::PScripting {

namespace {

// Read by producers of the asynchronous buffer on other threads.
std::atomic<uint32_t> g_frameCounter{0};
PScheduler* g_currentScheduler = nullptr;
PScheduledScript* g_currentEntry = nullptr;

// A block of entries: the link to the next block, then the entries.
struct EntryBlock {
  EntryBlock* m_next;
  PScheduledScript m_entries[PScheduler::kEntriesPerBlock];
};

const char* sourceNameOf(const PScript* script) {
  const char* name = script != nullptr ? script->m_sourceName.c_str() : nullptr;
  return name != nullptr ? name : "";
}

bool sameName(const PScript& script, int32_t entryPoint, const char* name) {
  if (name == nullptr || name[0] == '\0') {
    return true;
  }
  if (entryPoint < 0 || static_cast<uint32_t>(entryPoint) >= script.m_functionNames.count()) {
    return false;
  }
  const char* own = script.m_functionNames[static_cast<uint32_t>(entryPoint)].c_str();
  return own == name || (own != nullptr && std::strcmp(own, name) == 0);
}

// The arena allocator of pooled contexts: a bump allocator whose offset lives
// in the arena's first bytes, so restoring the arena from its snapshot also
// restores the allocator. Frees are ignored: a run's garbage goes with the
// next restore.
struct ArenaHeader {
  uint64_t m_used;
  uint64_t m_size;
};

void* arenaAllocate(void* user, void* block, size_t oldSize, size_t newSize) {
  auto* arena = static_cast<uint8_t*>(user);
  auto* header = reinterpret_cast<ArenaHeader*>(arena);
  if (newSize == 0) {
    return nullptr;
  }
  if (block != nullptr && newSize <= oldSize) {
    return block;
  }
  const uint64_t start = (header->m_used + 15) & ~uint64_t{15};
  if (start + newSize > header->m_size) {
    return nullptr;
  }
  header->m_used = start + newSize;
  void* fresh = arena + start;
  if (block != nullptr) {
    std::memcpy(fresh, block, oldSize);
  }
  return fresh;
}

// Calls the entry's function with the owner as its one argument.
void callEntry(lua_State* state, const PScheduledScript& entry, bool withSource) {
  const char* name = entry.m_script->m_functionNames[static_cast<uint32_t>(entry.m_entryPoint)].c_str();
  lua_checkstack(state, 3);
  lua_getglobal(state, name != nullptr ? name : "");
  pushRadadObject(state, entry.m_object, entry.m_class);
  const int status = lua_pcall(state, 1, 0, 0);
  if (status != LUA_OK) {
    if (withSource) {
      ttyPrintf(3, "execute: lua_pcall failed - error code: %d\n%s (%s)\n", status, lua_tostring(state, -1),
                sourceNameOf(entry.m_script));
    } else {
      ttyPrintf(3, "execute: lua_pcall failed - error code: %d\n%s\n", status, lua_tostring(state, -1));
    }
    lua_settop(state, -2);
  }
}

// Sets and clears the current entry around one run.
struct CurrentEntry {
  explicit CurrentEntry(PScheduledScript* entry) { g_currentEntry = entry; }
  ~CurrentEntry() { g_currentEntry = nullptr; }
};

} // namespace

PScheduler::PScheduler() = default;

PScheduler::~PScheduler() { clear(); }

PScheduledScript* PScheduler::takeEntry() {
  if (m_free == nullptr) {
    auto* block = static_cast<EntryBlock*>(engineAllocate(sizeof(EntryBlock), 8, -1));
    if (block == nullptr) {
      return nullptr;
    }
    block->m_next = static_cast<EntryBlock*>(m_blocks);
    m_blocks = block;
    for (PScheduledScript& entry : block->m_entries) {
      entry = PScheduledScript{m_free, nullptr, nullptr, nullptr, -1, 0, 0, 0, nullptr};
      m_free = &entry;
    }
  }
  PScheduledScript* entry = m_free;
  m_free = entry->m_next;
  return entry;
}

void PScheduler::freeEntry(PScheduledScript* entry) {
  *entry = PScheduledScript{m_free, nullptr, nullptr, nullptr, -1, 0, 0, 0, nullptr};
  m_free = entry;
}

void PScheduler::addPhaseLoad(const PScheduledScript& entry, int32_t delta) {
  if (entry.m_interval == 0) {
    return;
  }
  for (uint32_t slot = entry.m_phase; slot < kPhaseSlots; slot += entry.m_interval) {
    m_phaseLoad[slot] = static_cast<uint16_t>(m_phaseLoad[slot] + delta);
  }
}

PResult PScheduler::addScript(PScript* script, void* object, PClassDescriptor* cls, const char* entryPoint,
                              uint32_t interval, lua_State* privateState) {
  if (entryPoint == nullptr) {
    return kResultNullArgument;
  }
  const int32_t index = script != nullptr ? script->findEntryPoint(entryPoint) : -1;
  if (index < 0) {
    return kResultNotFound;
  }
  PScheduledScript* entry = takeEntry();
  if (entry == nullptr) {
    return kResultOutOfMemory;
  }
  const uint32_t every = interval < 2 ? 1 : interval;
  uint32_t phase = 0;
  if (every >= 2 && every <= kPhaseSlots) {
    const uint32_t window = kPhaseSlots - kPhaseSlots % every;
    uint32_t best = UINT32_MAX;
    for (uint32_t candidate = 0; candidate < every; ++candidate) {
      uint32_t load = 0;
      for (uint32_t slot = candidate; slot < window; slot += every) {
        load += m_phaseLoad[slot];
      }
      if (load < best) {
        best = load;
        phase = candidate;
      }
    }
  }
  *entry = PScheduledScript{m_periodic, script, object, cls, index, static_cast<uint16_t>(every),
                            static_cast<uint16_t>(phase), 0, privateState};
  addPhaseLoad(*entry, 1);
  m_periodic = entry;
  return kResultOk;
}

PResult PScheduler::queueScript(PScript* script, void* object, PClassDescriptor* cls, const char* entryPoint,
                                lua_State* privateState) {
  const int32_t index = script != nullptr ? script->findEntryPoint(entryPoint) : -1;
  if (index < 0) {
    return kResultNotFound;
  }
  PScheduledScript* entry = takeEntry();
  if (entry == nullptr) {
    return kResultOutOfMemory;
  }
  *entry = PScheduledScript{m_queueB, script, object, cls, index, 0, 0, 0, privateState};
  m_queueB = entry;
  return kResultOk;
}

PResult PScheduler::removeScript(const PScript* script, const void* object, const char* entryPoint) {
  bool matched = false;
  for (PScheduledScript** link = &m_periodic; *link != nullptr;) {
    PScheduledScript* entry = *link;
    if (entry->m_script == script && entry->m_object == object && (entry->m_removalPending & 1) == 0 &&
        sameName(*entry->m_script, entry->m_entryPoint, entryPoint)) {
      matched = true;
      addPhaseLoad(*entry, -1);
      if (g_currentScheduler != nullptr) {
        entry->m_removalPending |= 1;  // freed after the running pass
      } else {
        *link = entry->m_next;
        freeEntry(entry);
        continue;
      }
    }
    link = &entry->m_next;
  }
  return matched ? kResultOk : kResultNotFound;
}

PResult PScheduler::setScriptInterval(const PScript* script, const void* object, const char* entryPoint,
                                      uint32_t interval) {
  bool matched = false;
  for (PScheduledScript* entry = m_periodic; entry != nullptr; entry = entry->m_next) {
    if (entry->m_script == script && entry->m_object == object &&
        sameName(*entry->m_script, entry->m_entryPoint, entryPoint)) {
      matched = true;
      addPhaseLoad(*entry, -1);
      entry->m_interval = static_cast<uint16_t>(interval);
      addPhaseLoad(*entry, 1);
    }
  }
  return matched ? kResultOk : kResultNotFound;
}

PResult PScheduler::runOnOwnState(PScheduledScript& entry) {
  if (entry.m_script == nullptr) {
    return kResultBadFormat;
  }
  CurrentEntry current(&entry);
  callEntry(entry.m_privateState, entry, true);
  // A full collection after every run keeps private states small between frames.
  lua_gc(entry.m_privateState, LUA_GCCOLLECT, 0);
  return kResultOk;
}

PResult PScheduler::runOnSharedContext(PScheduledScript& entry) {
  if (entry.m_script == nullptr) {
    return kResultBadFormat;
  }
  if (m_contextsInUse >= m_contextCount) {
    return kResultNullArgument;
  }
  const uint32_t index = m_contextsInUse++;
  PScriptContext& context = m_contexts[index];
  std::memcpy(context.m_arena, context.m_snapshot, context.m_snapshotSize);
  lua_State* state = context.m_state;
  PResult result = kResultOk;
  CurrentEntry current(&entry);
  if (!loadScriptChunk(state, *entry.m_script)) {
    result = kResultFailed;
  } else {
    lua_pushlightuserdata(state, entry.m_script);
    lua_setglobal(state, "radad_pscript");
    const int status = lua_pcall(state, 0, 0, 0);
    if (status != LUA_OK) {
      ttyPrintf(3, "execute: lua_pcall failed - error code: %d\n%s (%s)\n", status, lua_tostring(state, -1),
                sourceNameOf(entry.m_script));
      lua_settop(state, -2);
    } else if (entry.m_entryPoint < 0) {
      ttyPrintf(3, "execute: no valid script entryPoint set (%s)\n", sourceNameOf(entry.m_script));
    } else {
      callEntry(state, entry, false);
    }
  }
  if (index + 1 == m_contextsInUse) {
    --m_contextsInUse;
  }
  return result;
}

void PScheduler::reportUnrunnable(PScheduledScript& entry, const char* what) {
  if ((entry.m_removalPending & 2) != 0) {
    return;
  }
  entry.m_removalPending |= 2;
  const char* name = entry.m_entryPoint >= 0 && entry.m_script != nullptr
                         ? entry.m_script->m_functionNames[static_cast<uint32_t>(entry.m_entryPoint)].c_str()
                         : nullptr;
  ttyPrintf(1, "PScheduler: no script context free for '%s' (%s); %s\n", name != nullptr ? name : "",
            sourceNameOf(entry.m_script), what);
}

PResult PScheduler::run(PScheduledScript& entry) {
  if (entry.m_privateState != nullptr) {
    return runOnOwnState(entry);
  }
  return runOnSharedContext(entry);
}

PResult PScheduler::runQueue(PScheduledScript** queue) {
  if (g_currentScheduler != nullptr) {
    return kResultNotSupported;
  }
  g_currentScheduler = this;
  while (*queue != nullptr) {
    PScheduledScript* entry = *queue;
    if (entry->m_privateState != nullptr || m_contextsInUse < m_contextCount) {
      run(*entry);
    } else {
      reportUnrunnable(*entry, "the run is dropped");
    }
    // Entries queued by the run landed at the head, in front of this one.
    PScheduledScript** link = queue;
    while (*link != entry) {
      link = &(*link)->m_next;
    }
    *link = entry->m_next;
    freeEntry(entry);
  }
  freeFlagged();
  g_currentScheduler = nullptr;
  return kResultOk;
}

PResult PScheduler::runPeriodic(uint32_t frame) {
  if (g_currentScheduler != nullptr) {
    return kResultNotSupported;
  }
  g_currentScheduler = this;
  for (PScheduledScript* entry = m_periodic; entry != nullptr; entry = entry->m_next) {
    if ((entry->m_removalPending & 1) != 0 || entry->m_interval == 0 ||
        (frame + entry->m_phase) % entry->m_interval != 0) {
      continue;
    }
    if (entry->m_privateState == nullptr && m_contextsInUse >= m_contextCount) {
      reportUnrunnable(*entry, "the entry does not run");
      continue;
    }
    if (run(*entry) != kResultOk) {
      entry->m_interval = 0;
    }
  }
  freeFlagged();
  g_currentScheduler = nullptr;
  return kResultOk;
}

void PScheduler::freeFlagged() {
  for (PScheduledScript** link = &m_periodic; *link != nullptr;) {
    PScheduledScript* entry = *link;
    if ((entry->m_removalPending & 1) != 0) {
      *link = entry->m_next;
      freeEntry(entry);
    } else {
      link = &entry->m_next;
    }
  }
}

PResult PScheduler::executeNow(PScript* script, void* object, PClassDescriptor* cls, const char* entryPoint,
                               lua_State* privateState) {
  const char* name = entryPoint != nullptr && entryPoint[0] != '\0' ? entryPoint : nullptr;
  PScheduledScript temporary{nullptr, script, object, cls, -1, 0, 0, 0, privateState};
  for (PScheduledScript* entry = m_periodic; entry != nullptr; entry = entry->m_next) {
    if (entry->m_script == script && entry->m_object == object) {
      temporary.m_privateState = entry->m_privateState;
      break;
    }
  }
  temporary.m_entryPoint = script != nullptr ? script->findEntryPoint(name) : -1;
  if (temporary.m_entryPoint < 0) {
    return kResultNotFound;
  }
  if (temporary.m_privateState == nullptr && m_contextsInUse >= m_contextCount) {
    return kResultNotFound;
  }
  return run(temporary);
}

PResult PScheduler::update() {
  const uint32_t previous = g_frameCounter.load(std::memory_order_relaxed);
  g_frameCounter.store(previous == UINT32_MAX ? 1 : previous + 1, std::memory_order_release);
  PResult result = runQueue(&m_queueA);
  if (result == kResultOk) {
    result = runQueue(&m_queueB);
  }
  if (result == kResultOk) {
    result = runPeriodic(g_frameCounter.load(std::memory_order_relaxed));
  }
  if (result != kResultOk) {
    return result;
  }
  freeFlagged();
  return m_asyncBuffer.processBatches();
}

void PScheduler::clear() {
  for (PScheduledScript** list : {&m_periodic, &m_queueA, &m_queueB}) {
    *list = nullptr;
  }
  while (m_blocks != nullptr) {
    auto* block = static_cast<EntryBlock*>(m_blocks);
    m_blocks = block->m_next;
    engineFree(block);
  }
  m_free = nullptr;
  std::memset(m_phaseLoad, 0, sizeof m_phaseLoad);
  // Only this scheduler's update expires the stamps, so waiting for busy
  // blocks here would never end: dropping the storage under the ring's lock
  // waits for a producer in the middle of an allocation instead.
  m_asyncBuffer.dropStorage();
  m_asyncBuffer.closeLock();
  freeContexts();
}

void PScheduler::freeContexts() {
  for (uint32_t i = 0; i < m_contextCount; ++i) {
    // The state's memory is the arena: freeing the arena ends it.
    engineFree(m_contexts[i].m_arena);
    engineFree(m_contexts[i].m_snapshot);
  }
  engineFree(m_contexts);
  m_contexts = nullptr;
  m_contextCount = 0;
  m_contextsInUse = 0;
}

PResult PScheduler::setContextPool(uint32_t count, uint32_t arenaBytes) {
  freeContexts();
  if (count == 0) {
    return kResultOk;
  }
  m_contexts = static_cast<PScriptContext*>(engineAllocate(sizeof(PScriptContext) * count, 8, -1));
  if (m_contexts == nullptr) {
    return kResultOutOfMemory;
  }
  for (uint32_t i = 0; i < count; ++i) {
    m_contexts[i] = PScriptContext{};
  }
  m_contextCount = count;
  for (uint32_t i = 0; i < count; ++i) {
    PScriptContext& context = m_contexts[i];
    context.m_arena = static_cast<uint8_t*>(engineAllocate(arenaBytes, 16, -1));
    if (context.m_arena == nullptr) {
      freeContexts();
      return kResultOutOfMemory;
    }
    context.m_arenaSize = arenaBytes;
    auto* header = reinterpret_cast<ArenaHeader*>(context.m_arena);
    header->m_used = sizeof(ArenaHeader);
    header->m_size = arenaBytes;
    context.m_state = lua_newstate(arenaAllocate, context.m_arena);
    if (context.m_state == nullptr || RunScriptForRequire(nullptr, context.m_state) == nullptr) {
      freeContexts();
      return kResultFailed;
    }
    lua_gc(context.m_state, LUA_GCSTOP, 0);  // the restore discards garbage; collecting would only cost time
    context.m_snapshotSize = static_cast<uint32_t>(header->m_used);
    context.m_snapshot = static_cast<uint8_t*>(engineAllocate(context.m_snapshotSize, 16, -1));
    if (context.m_snapshot == nullptr) {
      freeContexts();
      return kResultOutOfMemory;
    }
    std::memcpy(context.m_snapshot, context.m_arena, context.m_snapshotSize);
  }
  return kResultOk;
}

PScheduler* PScheduler::GetCurrentScheduler() { return g_currentScheduler; }
PScript* PScheduler::GetCurrentScript() { return g_currentEntry != nullptr ? g_currentEntry->m_script : nullptr; }
uint32_t PScheduler::frameCounter() { return g_frameCounter.load(std::memory_order_acquire); }

void PScheduler::setFrameCounter(uint32_t frame) { g_frameCounter.store(frame, std::memory_order_release); }

PResult PScheduler::addScriptFromScript(PScript* script, PTypedObject object, const char* entryPoint,
                                        uint32_t interval) {
  return addScript(script, object.m_base, object.m_class, entryPoint, interval, nullptr);
}

PResult PScheduler::removeScriptFromScript(PScript* script, PTypedObject object, const char* entryPoint) {
  return removeScript(script, object.m_base, entryPoint);
}

namespace {

void registerScheduler(PClassDescriptor& d) {
  static PFunctionCallerConcrete<decltype(&PScheduler::GetCurrentScheduler)> current(&PScheduler::GetCurrentScheduler);
  static PClassCallable currentRecord;
  d.addFunction(currentRecord, "GetCurrentScheduler", &current);
  static PFunctionCallerConcrete<decltype(&PScheduler::GetCurrentScript)> script(&PScheduler::GetCurrentScript);
  static PClassCallable scriptRecord;
  d.addFunction(scriptRecord, "GetCurrentScript", &script);
  static PMethodCallerConcrete<decltype(&PScheduler::addScriptFromScript), true> add(&PScheduler::addScriptFromScript);
  static PClassCallable addRecord;
  d.addMethod(addRecord, "addScript", &add);
  static PMethodCallerConcrete<decltype(&PScheduler::removeScriptFromScript), true> remove(
      &PScheduler::removeScriptFromScript);
  static PClassCallable removeRecord;
  d.addMethod(removeRecord, "removeScript", &remove);
}

} // namespace

PClassDescriptor& PScheduler::staticClassDescriptor() {
  static PClassDescriptorWithoutDefaultConstructor<PScheduler> d("PScheduler", registerScheduler);
  return d;
}

} // namespace Radad::PScripting
