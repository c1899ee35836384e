#include "engine/gameplay/timer_component.h"

#include <lua5.2/lua.hpp>

#include "engine/events/event.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/script/callers.h"
#include "engine/script/scheduler.h"
#include "engine/script/script.h"

namespace Radad::PGameplay {

namespace {

constexpr const char* kTimerElapsed = "TimerElapsed";

} // namespace

PTimerComponent::PTimerComponent() { m_componentType = &staticClassDescriptor(); }

PTimerComponent::PTimerComponent(const PTimerComponent& other)
    : PScriptableComponent(other), m_timeOut(other.m_timeOut), m_timeRemaining(other.m_timeRemaining) {}

PTimerComponent& PTimerComponent::operator=(const PTimerComponent& other) {
  if (this != &other) {
    closeOwnedState();
    PScriptableComponent::operator=(other);
    m_timeOut = other.m_timeOut;
    m_timeRemaining = other.m_timeRemaining;
  }
  return *this;
}

PTimerComponent::~PTimerComponent() { closeOwnedState(); }

void PTimerComponent::closeOwnedState() {
  if (m_ownsContext && m_privateState != nullptr) {
    lua_close(m_privateState);
    m_privateState = nullptr;
  }
  m_ownsContext = false;
}

PResult PTimerComponent::start(PScripting::PScheduler* scheduler, PScripting::PScript* script, lua_State* state) {
  m_timeRemaining = m_timeOut;
  return PScriptableComponent::start(scheduler, script, state);
}

void PTimerComponent::stop() { closeOwnedState(); }

PResult PTimerComponent::setContextFromScriptableComponent(PScriptableComponent* other) {
  if (other == nullptr) {
    return kResultNullArgument;
  }
  closeOwnedState();
  setScriptState(other->getScriptState());
  return kResultOk;
}

void PTimerComponent::addEventTypes(PEvent::PEventHandlerList* list, PCluster* cluster) {
  if (list != nullptr && cluster != nullptr) {
    list->addEventType(kTimerElapsed, *cluster);
  }
}

PResult PTimerComponent::update(float timeStep) {
  if (!(m_timeRemaining > 0.0f)) {
    return kResultOk;
  }
  if (m_timeRemaining > timeStep) {
    m_timeRemaining -= timeStep;
    return kResultOk;
  }
  if (PEvent::PEventConnectorComponent* connector = PEvent::PEventConnectorComponent::findOnEntity(m_entity)) {
    m_timeRemaining = 0.0f;
    PEvent::PEventData event;
    event.setEventName(kTimerElapsed);
    event.m_eventEntity = m_entity;
    connector->triggerEvent(event);
  }
  if (m_scheduler == nullptr || m_script == nullptr) {
    return kResultOk;
  }
  m_timeRemaining = 0.0f;
  if (m_privateState == nullptr && m_script->m_isPersistent) {
    lua_State* fresh = lua_newstate(PScripting::scriptAllocator, nullptr);
    lua_State* prepared = fresh != nullptr ? PScripting::RunScriptForRequire(m_script, fresh) : nullptr;
    if (prepared == nullptr) {
      return kResultBadFormat;
    }
    m_privateState = prepared;
    m_ownsContext = true;
  }
  if (m_script->findEntryPoint(m_entryPoint.c_str()) < 0) {
    return kResultNotFound;
  }
  return m_scheduler->queueScript(m_script, ownerBase(), m_componentType, m_entryPoint.c_str(), m_privateState);
}

namespace {

void timerReset(PTimerComponent& t) { t.reset(); }
void timerCancel(PTimerComponent& t) { t.cancel(); }
PResult timerSetContext(PTimerComponent& t, PScriptableComponent* other) {
  return t.setContextFromScriptableComponent(other);
}
void timerAddEventTypes(PTimerComponent& t, PEvent::PEventHandlerList* list, PCluster* cluster) {
  t.addEventTypes(list, cluster);
}

void addMethodOnce(PClassDescriptor& d, PClassCallable& record, const char* name, PCaller* caller) {
  if (d.findOwnMethod(name) == nullptr) {
    d.addMethod(record, name, caller);
  }
}

void registerTimer(PClassDescriptor& d) {
  static PClassDataMember timeOut(d, PTypeDefault<float>::getType(), "m_timeOut",
                                  compiledMemberOffset<PTimerComponent, float>(&PTimerComponent::m_timeOut), 0);
  static PMethodCallerConcrete<decltype(&timerReset)> resetCaller(&timerReset);
  static PMethodCallerConcrete<decltype(&timerCancel)> cancelCaller(&timerCancel);
  static PMethodCallerConcrete<decltype(&timerSetContext), true> contextCaller(&timerSetContext);
  static PMethodCallerConcrete<decltype(&timerAddEventTypes)> eventTypesCaller(&timerAddEventTypes);
  static PClassCallable records[4];
  addMethodOnce(d, records[0], "reset", &resetCaller);
  addMethodOnce(d, records[1], "cancel", &cancelCaller);
  addMethodOnce(d, records[2], "setContextFromScriptableComponent", &contextCaller);
  addMethodOnce(d, records[3], "addEventTypes", &eventTypesCaller);
}

} // namespace

PClassDescriptor& PTimerComponent::staticClassDescriptor() {
  static PClassDescriptorConcrete<PTimerComponent, PScriptableComponent> descriptor("PTimerComponent", registerTimer);
  return descriptor;
}

} // namespace Radad::PGameplay
