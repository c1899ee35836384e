#include "engine/gameplay/animator_component.h"

#include <new>

#include "engine/reflection/array_descriptor.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/script/callers.h"
#include "engine/script/reflected_records.h"

namespace Radad::PGameplay {

using PAnimationStateMachine::PAnimationStateMachineState;

void PAnimatorComponentEventHandler::onStateEntered(PAnimationStateMachineState* state) { raise("StateEntered", state); }

void PAnimatorComponentEventHandler::onStateExited(PAnimationStateMachineState* state) { raise("StateExited", state); }

void PAnimatorComponentEventHandler::raise(const char* name, PAnimationStateMachineState* state) {
  PEvent::PEventConnectorComponent* connector = PEvent::PEventConnectorComponent::findOnEntity(m_entity);
  if (connector == nullptr) {
    return;
  }
  PAnimatorEventData event;
  event.setEventName(name);
  event.m_eventEntity = m_entity;
  event.m_state = state;
  connector->triggerEvent(event);
}

PAnimatorEventData::PAnimatorEventData() { m_eventClass = &staticClassDescriptor(); }

PEvent::PEventData* PAnimatorEventData::constructInPlace(void* memory) const {
  return memory != nullptr ? ::new (memory) PAnimatorEventData() : nullptr;
}

PResult PAnimatorEventData::copyTo(PEvent::PEventData& destination) const {
  PEventData::copyTo(destination);
  if (m_eventClass == nullptr || !m_eventClass->isTypeOf(staticClassDescriptor())) {
    return kResultOutOfRange;
  }
  static_cast<PAnimatorEventData&>(destination).m_state = m_state;
  return kResultOk;
}

PAnimatorComponent::PAnimatorComponent(const PAnimatorComponent& other) : PComponent(other) { *this = other; }

PAnimatorComponent& PAnimatorComponent::operator=(const PAnimatorComponent& other) {
  if (this != &other) {
    m_stateEventHandler.m_entity = other.m_stateEventHandler.m_entity;
    m_animator = other.m_animator;
    m_stateMachines = other.m_stateMachines;
    m_variables = other.m_variables;
    m_networkInstance = other.m_networkInstance;
    m_timeController = other.m_timeController;
    m_blender = other.m_blender;
  }
  return *this;
}

PAnimatorComponent::~PAnimatorComponent() {
  m_blender.reset();
  m_timeController = PAnimation::PTimeController();
  m_stateMachines.releaseStorage();
  m_variables.releaseStorage();
}

void PAnimatorComponent::update(float timeStep, PAnimation::PAnimationJobRing& ring) {
  if (m_animator == nullptr || m_animator->m_animationSet == nullptr) {
    return;
  }
  for (uint32_t i = 0; i < m_stateMachines.count(); ++i) {
    if (m_stateMachines[i] != nullptr) {
      m_stateMachines[i]->update(&m_variables, timeStep);
    }
  }
  if (ring.pending() >= 8) {
    ring.flush();
  }
  PResult submitted = m_networkInstance.submit(ring);
  while (submitted == kResultOutOfMemory && ring.pending() > 0) {
    ring.flush();
    submitted = m_networkInstance.submit(ring);
  }
  // The component's jobs are waited for before the next component steps.
  ring.drain();
}

void PAnimatorComponent::addEventTypes(PEvent::PEventHandlerList* list, PCluster* cluster) {
  if (list != nullptr && cluster != nullptr) {
    list->addEventType("StateEntered", *cluster);
    list->addEventType("StateExited", *cluster);
  }
}

namespace {

void animatorAddEventTypes(PAnimatorComponent& c, PEvent::PEventHandlerList* list, PCluster* cluster) {
  c.addEventTypes(list, cluster);
}

PTypedObject eventGetState(PAnimatorEventData& e) {
  if (e.m_state == nullptr) {
    return PTypedObject{nullptr, &PBase::staticClassDescriptor()};
  }
  // The state's own class: a clip state is the one kind built here.
  PClassDescriptor* cls = dynamic_cast<PAnimationStateMachine::PAnimationStateMachineStateClip*>(e.m_state) != nullptr
                              ? &PAnimationStateMachine::PAnimationStateMachineStateClip::staticClassDescriptor()
                              : &PAnimationStateMachineState::staticClassDescriptor();
  return PTypedObject{static_cast<PBase*>(e.m_state), cls};
}

void registerAnimator(PClassDescriptor& d) {
  static PClassDataMember set(d, PBase::staticClassDescriptor(), "m_animationSet",
                              compiledMemberOffset<PAnimator, PBase*>(&PAnimator::m_animationSet), kMemberPointer);
}

PClassDescriptor& variableArrayDescriptor() {
  return PClassDescriptorConcrete<PArray<PBindableVariable*>>::getInstance("PArray<PBindableVariable *>");
}

void registerAnimatorComponent(PClassDescriptor& d) {
  using C = PAnimatorComponent;
  static PClassDataMember animator(d, PAnimator::staticClassDescriptor(), "m_animator",
                                   compiledMemberOffset<C, PAnimator*>(&C::m_animator), kMemberPointer);
  static PClassDataMember variables(d, variableArrayDescriptor(), "m_variables",
                                    compiledMemberOffset<C, PArray<PBindableVariable*>>(&C::m_variables), 0);
  static PMethodCallerConcrete<decltype(&animatorAddEventTypes)> addEventTypes(&animatorAddEventTypes);
  static PClassCallable record;
  if (d.findOwnMethod("addEventTypes") == nullptr) {
    d.addMethod(record, "addEventTypes", &addEventTypes);
  }
}

void registerAnimatorEvent(PClassDescriptor& d) {
  static PMethodCallerConcrete<decltype(&eventGetState)> getState(&eventGetState);
  static PClassCallable record;
  if (d.findOwnMethod("getState") == nullptr) {
    d.addMethod(record, "getState", &getState);
  }
}

} // namespace

PClassDescriptor& PAnimator::staticClassDescriptor() {
  static PClassDescriptorConcrete<PAnimator> descriptor("PAnimator", registerAnimator);
  return descriptor;
}

PClassDescriptor& PAnimatorComponent::staticClassDescriptor() {
  static PClassDescriptorConcrete<PAnimatorComponent, PComponent> descriptor("PAnimatorComponent",
                                                                            registerAnimatorComponent);
  return descriptor;
}

PClassDescriptor& PAnimatorEventData::staticClassDescriptor() {
  static PClassDescriptorConcrete<PAnimatorEventData, PEvent::PEventData> descriptor("PAnimatorEventData",
                                                                                    registerAnimatorEvent);
  return descriptor;
}

} // namespace Radad::PGameplay
