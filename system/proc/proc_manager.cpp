#include "system/proc/proc_manager.h"

#include <cstring>

#include "system/proc/sys_proc.h"

namespace {

constexpr int32_t kManagerStack = 1024;
constexpr int32_t kManagerPriority = 26;
constexpr int32_t kProcPriority = 128;

sysProcManager* g_manager = nullptr;
sysProcManager::StartHook g_startHook = nullptr;

} // namespace

sysProcManager::sysProcManager(sysProc* first)
    : sysMtClass(true), result{}, historyCount(0), previous(nullptr), history{}, current(nullptr), next(nullptr) {
  if (g_manager != nullptr) {
    return;
  }
  g_manager = this;
  start("ProcManager", kManagerStack, kManagerPriority);
  next = first;
}

sysProcManager::~sysProcManager() {
  if (g_manager != this) {
    return;
  }
  if (current != nullptr) {
    MtKill(current->mtId);
    current->mtId = -1;
    current = nullptr;
  }
  kill();
  g_manager = nullptr;
}

void sysProcManager::run(MTCB* /*block*/) {
  while (!isStopped()) {
    if (current == nullptr && next != nullptr) {
      current = next;
      if (current->mtId < 0) {
        current->start(current->name, current->stackSize, kProcPriority);
      }
      current->endHook = procEnded;
      if (g_startHook != nullptr) {
        g_startHook(current);
      }
    }
    MtWait(0);
  }
}

void sysProcManager::procEnded(MTCB* block) {
  sysProcManager* manager = g_manager;
  if (manager != nullptr) {
    manager->previous = manager->current;
    std::memcpy(manager->result, block->result, sizeof manager->result);
    manager->current = nullptr;
  }
  if (block->user != nullptr) {
    static_cast<sysProc*>(block->user)->mtId = -1;
  }
}

sysProcManager* sysProcManager::instance() { return g_manager; }

void sysProcManager::setStartHook(StartHook hook) { g_startHook = hook; }

void sysProcManager::changeProc(const char* name) {
  if (g_manager == nullptr) {
    return;
  }
  changeProcTo(findProc(name));
}

void sysProcManager::changeProcTo(sysProc* proc) {
  sysProcManager* m = g_manager;
  if (m == nullptr) {
    return;
  }
  m->next = proc;
  if (m->historyCount == kHistorySize) {
    for (int32_t i = 1; i < kHistorySize; ++i) {
      m->history[i - 1] = m->history[i];
    }
    m->history[kHistorySize - 1] = m->current;
  } else {
    m->history[m->historyCount++] = m->current;
  }
}

void sysProcManager::changeProcToMenu() { changeProc("ProcMenu"); }

void sysProcManager::changeProcBack() {
  sysProcManager* m = g_manager;
  if (m == nullptr) {
    return;
  }
  if (m->historyCount > 0) {
    --m->historyCount;
    m->next = m->history[m->historyCount];
  } else {
    m->next = nullptr;
  }
}

sysProc* sysProcManager::findProc(const char* name) {
  if (name == nullptr) {
    return nullptr;
  }
  for (sysProc* p = sysProc::registryHead(); p != nullptr; p = p->registryNext) {
    if (p->name != nullptr && std::strcmp(p->name, name) == 0) {
      return p;
    }
  }
  return nullptr;
}

const char* sysProcManager::getCurrentName() {
  return g_manager != nullptr && g_manager->current != nullptr ? g_manager->current->name : nullptr;
}

const char* sysProcManager::getPreviousName() {
  return g_manager != nullptr && g_manager->previous != nullptr ? g_manager->previous->name : nullptr;
}

bool sysProcManager::wasPrevious(const char* name) {
  const char* previousName = getPreviousName();
  return previousName != nullptr && name != nullptr && std::strcmp(previousName, name) == 0;
}
