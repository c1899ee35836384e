#include "engine/gameplay/scripted_component.h"

#include <lua5.2/lua.hpp>

#include <cstring>

#include "engine/container/string_helpers.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/script/callers.h"
#include "engine/script/scheduler.h"

namespace Radad::PGameplay {

namespace {

void copyName(PString& destination, const PString& source) {
  uintptr_t copy = 0;
  assignString(&copy, source.m_buffer);
  releaseString(&destination.m_buffer);
  destination.m_buffer = copy;
}

void clearName(PString& name) {
  releaseString(&name.m_buffer);
  name.m_buffer = 0;
}

bool isEmpty(const PString& name) { return name.c_str() == nullptr || name.c_str()[0] == '\0'; }

// Equal as text, or both empty.
bool sameName(const PString& a, const PString& b) {
  if (isEmpty(a) || isEmpty(b)) {
    return isEmpty(a) && isEmpty(b);
  }
  return std::strcmp(a.c_str(), b.c_str()) == 0;
}

} // namespace

PScriptedComponent::PScriptedComponent() { m_componentType = &staticClassDescriptor(); }

PScriptedComponent::PScriptedComponent(const PScriptedComponent& other) : PScriptableComponent(other) {
  m_componentType = other.m_componentType;
  *this = other;
}

PScriptedComponent& PScriptedComponent::operator=(const PScriptedComponent& other) {
  if (this != &other) {
    PScriptableComponent::operator=(other);
    copyName(m_onLoadEntryPoint, other.m_onLoadEntryPoint);
    copyName(m_onUnloadEntryPoint, other.m_onUnloadEntryPoint);
    m_executionInterval = other.m_executionInterval;
    m_isRunning = other.m_isRunning;
    m_ownsContext = false;
    m_suspendOnInitialization = other.m_suspendOnInitialization;
  }
  return *this;
}

PScriptedComponent::~PScriptedComponent() {
  unloadScript();
  m_script = nullptr;
  m_scheduler = nullptr;
  m_privateState = nullptr;
  clearName(m_onLoadEntryPoint);
  clearName(m_onUnloadEntryPoint);
}

bool PScriptedComponent::namesFunction(const PString& name) const {
  return !isEmpty(name) && m_script != nullptr && m_script->findEntryPoint(name.c_str()) >= 0;
}

PResult PScriptedComponent::start(PScripting::PScheduler* scheduler, PScripting::PScript* script, lua_State* state) {
  PScriptableComponent::start(scheduler, script, state);
  return loadScript(state);
}

void PScriptedComponent::stop() {
  unloadScript();
  m_script = nullptr;
  m_scheduler = nullptr;
  m_privateState = nullptr;
}

PResult PScriptedComponent::setScript(PScripting::PScript* script) {
  PScripting::PScript* old = getScript();
  m_script = script;
  if (old != nullptr && old != script) {
    if (sameName(m_entryPoint, old->m_defaultEntryPoint)) {
      clearName(m_entryPoint);
    }
    if (sameName(m_onLoadEntryPoint, old->m_onLoadEntryPoint)) {
      clearName(m_onLoadEntryPoint);
    }
    if (sameName(m_onUnloadEntryPoint, old->m_onUnloadEntryPoint)) {
      clearName(m_onUnloadEntryPoint);
    }
  }
  return kResultOk;
}

PResult PScriptedComponent::loadScript(lua_State* state) {
  PResult result = kResultBadFormat;
  if (m_scheduler != nullptr && m_script != nullptr) {
    if (state != nullptr) {
      m_privateState = state;
    } else if (m_script->m_isPersistent) {
      if (m_ownsContext && m_privateState != nullptr) {
        return kResultOk;  // already loaded in its own state
      }
      lua_State* created = lua_newstate(&PScripting::scriptAllocator, nullptr);
      lua_State* prepared = created != nullptr ? PScripting::RunScriptForRequire(m_script, created) : nullptr;
      if (prepared == nullptr) {
        return kResultBadFormat;
      }
      m_privateState = prepared;
      m_ownsContext = true;
    } else {
      m_privateState = nullptr;
    }
    if (namesFunction(m_entryPoint)) {
      result = m_scheduler->addScript(m_script, ownerBase(), m_componentType, m_entryPoint.c_str(), m_executionInterval,
                                      m_privateState);
    }
    if (namesFunction(m_onLoadEntryPoint)) {
      const PResult queued = m_scheduler->queueScript(m_script, ownerBase(), m_componentType,
                                                      m_onLoadEntryPoint.c_str(), m_privateState);
      if (queued != kResultOk) {
        return queued;
      }
    }
    if (result == kResultOk) {
      m_isRunning = true;
    }
  }
  if (m_suspendOnInitialization) {
    suspendScript();
  }
  return result;
}

PResult PScriptedComponent::unloadScript() {
  if (m_scheduler == nullptr || m_script == nullptr) {
    return kResultOk;
  }
  PResult result = kResultOk;
  if (namesFunction(m_onUnloadEntryPoint)) {
    result = m_scheduler->executeNow(m_script, ownerBase(), m_componentType, m_onUnloadEntryPoint.c_str(),
                                     m_privateState);
  }
  // The on-unload function may have changed script or scheduler.
  PScripting::PScript* script = m_script;
  PScripting::PScheduler* scheduler = m_scheduler;
  if (script != nullptr && scheduler != nullptr) {
    const int32_t entryIndex = isEmpty(m_entryPoint) ? -1 : script->findEntryPoint(m_entryPoint.c_str());
    for (const PScripting::PScheduledScript* entry = scheduler->periodicEntries(); entry != nullptr;
         entry = entry->m_next) {
      if ((entry->m_removalPending & 1u) != 0 || entry->m_script != script || entry->m_object != ownerBase()) {
        continue;
      }
      if (!isEmpty(m_entryPoint) && entry->m_entryPoint != entryIndex) {
        continue;
      }
      result = scheduler->removeScript(script, ownerBase(), m_entryPoint.c_str());
      break;
    }
  }
  if (m_ownsContext && m_privateState != nullptr) {
    lua_close(m_privateState);
    m_privateState = nullptr;
    m_ownsContext = false;
  }
  m_isRunning = false;
  return result;
}

PResult PScriptedComponent::suspendScript() {
  if (m_scheduler == nullptr || m_script == nullptr || !m_isRunning) {
    return kResultBadFormat;
  }
  const PResult result = m_scheduler->setScriptInterval(m_script, ownerBase(), m_entryPoint.c_str(), 0);
  m_isRunning = false;
  return result;
}

PResult PScriptedComponent::resumeScript() {
  if (m_scheduler == nullptr || m_script == nullptr || m_isRunning) {
    return kResultBadFormat;
  }
  const PResult result =
      m_scheduler->setScriptInterval(m_script, ownerBase(), m_entryPoint.c_str(), m_executionInterval);
  m_isRunning = true;
  return result;
}

bool PScriptedComponent::getIsPersistent() const {
  if (m_privateState != nullptr) {
    return true;
  }
  return m_script != nullptr && m_script->m_isPersistent;
}

namespace {

PResult scriptSuspend(PScriptedComponent& c) { return c.suspendScript(); }
PResult scriptResume(PScriptedComponent& c) { return c.resumeScript(); }
bool scriptIsRunning(PScriptedComponent& c) { return c.getIsRunning(); }
bool scriptIsPersistent(PScriptedComponent& c) { return c.getIsPersistent(); }

void addMethodOnce(PClassDescriptor& d, PClassCallable& record, const char* name, PCaller* caller) {
  if (d.findOwnMethod(name) == nullptr) {
    d.addMethod(record, name, caller);
  }
}

void registerScripted(PClassDescriptor& d) {
  using S = PScriptedComponent;
  static PClassDataMember onLoad(d, stringClassDescriptor(), "m_onLoadEntryPoint",
                                 compiledMemberOffset(&S::m_onLoadEntryPoint), 0);
  static PClassDataMember onUnload(d, stringClassDescriptor(), "m_onUnloadEntryPoint",
                                   compiledMemberOffset(&S::m_onUnloadEntryPoint), 0);
  static PClassDataMember interval(d, PTypeDefault<PUInt32>::getType(), "m_executionInterval",
                                   compiledMemberOffset(&S::m_executionInterval), 0);
  static PClassDataMember suspend(d, PTypeDefault<bool>::getType(), "m_suspendOnInitialization",
                                  compiledMemberOffset(&S::m_suspendOnInitialization), 0);
  static PMethodCallerConcrete<decltype(&scriptSuspend), true> suspendCaller(&scriptSuspend);
  static PMethodCallerConcrete<decltype(&scriptResume), true> resumeCaller(&scriptResume);
  static PMethodCallerConcrete<decltype(&scriptIsRunning)> runningCaller(&scriptIsRunning);
  static PMethodCallerConcrete<decltype(&scriptIsPersistent)> persistentCaller(&scriptIsPersistent);
  static PClassCallable records[4];
  addMethodOnce(d, records[0], "suspendScript", &suspendCaller);
  addMethodOnce(d, records[1], "resumeScript", &resumeCaller);
  addMethodOnce(d, records[2], "getIsRunning", &runningCaller);
  addMethodOnce(d, records[3], "getIsPersistent", &persistentCaller);
}

} // namespace

PClassDescriptor& PScriptedComponent::staticClassDescriptor() {
  static PClassDescriptorConcrete<PScriptedComponent, PScriptableComponent> descriptor("PScriptedComponent",
                                                                                      registerScripted);
  return descriptor;
}

} // namespace Radad::PGameplay
