#include "engine/animation/anim_state_machine.h"

#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/script/callers.h"

namespace Radad::PAnimationStateMachine {

void PAnimationStateMachineStateClip::setSpeed(float speed) {
  m_speed = speed;
  if (m_instance == nullptr) {
    return;
  }
  const float before = m_instance->currentTime();
  m_instance->m_speed = speed;
  const float after = m_instance->currentTime();
  m_instance->m_timeOffset += before - after;
}

PResult PAnimStateMachine::update(PArray<PBindableVariable*>*, float) {
  return m_instanceData != nullptr ? kResultOk : kResultMissing;
}

void PAnimStateMachine::setState(PAnimationStateMachineState* state) {
  if (state == m_currentState) {
    return;
  }
  PAnimationStateMachineState* old = m_currentState;
  m_currentState = state;
  if (m_stateEventHandler != nullptr) {
    m_stateEventHandler->onStateExited(old);
    m_stateEventHandler->onStateEntered(state);
  }
}

namespace {

void clipSetSpeed(PAnimationStateMachineStateClip& clip, float speed) { clip.setSpeed(speed); }

void registerClip(PClassDescriptor& d) {
  static PClassDataMember speed(d, PTypeDefault<float>::getType(), "m_speed",
                                compiledMemberOffset<PAnimationStateMachineStateClip, float>(
                                    &PAnimationStateMachineStateClip::m_speed),
                                0);
  static PMethodCallerConcrete<decltype(&clipSetSpeed)> setSpeedCaller(&clipSetSpeed);
  static PClassCallable record;
  if (d.findOwnMethod("setSpeed") == nullptr) {
    d.addMethod(record, "setSpeed", &setSpeedCaller);
  }
}

} // namespace

PClassDescriptor& PAnimationStateMachineState::staticClassDescriptor() {
  static PClassDescriptorAbstract<PAnimationStateMachineState> descriptor("PAnimationStateMachineState", nullptr);
  return descriptor;
}

PClassDescriptor& PAnimationStateMachineStateClip::staticClassDescriptor() {
  static PClassDescriptorConcrete<PAnimationStateMachineStateClip, PAnimationStateMachineState> descriptor(
      "PAnimationStateMachineStateClip", registerClip);
  return descriptor;
}

} // namespace Radad::PAnimationStateMachine
