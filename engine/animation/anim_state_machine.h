// The animation state machine as the gameplay layer meets it: a machine steps
// its transitions against bindable variables and tells its state event handler
// when the state changes (the old state's exit first, then the new state's
// entry); a clip state plays one clip whose live instance keeps a time
// controller, a speed and a time offset. Machines built from animation data
// derive from PAnimStateMachine. Main thread only.
#pragma once

#include <cstdint>

#include "engine/container/array.h"
#include "engine/core/result.h"
#include "engine/reflection/type.h"

namespace Radad {
class PClassDescriptor;
class PBindableVariable;
} // namespace Radad

namespace Radad::PAnimation {

// The clock of a playing clip: elapsed seconds scaled by the instance's speed,
// plus its time offset.
class PTimeController {
public:
  virtual ~PTimeController() = default;
  // The current time of a clip instance of that speed and offset.
  virtual float getCurrentTime(float speed, float timeOffset) const { return m_elapsed * speed + timeOffset; }

  float m_elapsed = 0.0f;  // seconds since the clip started
};

} // namespace Radad::PAnimation

namespace Radad::PAnimationStateMachine {

class PAnimationStateMachineState : public PBase {
public:
  virtual ~PAnimationStateMachineState() = default;
  static PClassDescriptor& staticClassDescriptor();
};

// The live data of a playing clip state.
struct PAnimationStateMachineStateClipInstance {
  PAnimation::PTimeController* m_timeController = nullptr;
  float m_speed = 1.0f;
  float m_timeOffset = 0.0f;
  // The clip's current time (0 without a time controller).
  float currentTime() const {
    return m_timeController != nullptr ? m_timeController->getCurrentTime(m_speed, m_timeOffset) : 0.0f;
  }
};

class PAnimationStateMachineStateClip : public PAnimationStateMachineState {
public:
  // Script method "setSpeed": stores the speed; a playing clip takes it without
  // a jump of its current time (the time offset absorbs the difference).
  void setSpeed(float speed);

  static PClassDescriptor& staticClassDescriptor();

  float m_speed = 1.0f;
  PAnimationStateMachineStateClipInstance* m_instance = nullptr;  // null while not playing
};

class PAnimationStateMachineStateEventHandler {
public:
  virtual ~PAnimationStateMachineStateEventHandler() = default;
  virtual void onStateEntered(PAnimationStateMachineState* state) = 0;
  virtual void onStateExited(PAnimationStateMachineState* state) = 0;
};

class PAnimStateMachine : public PBase {
public:
  virtual ~PAnimStateMachine() = default;
  // Evaluates the transitions against the variables and moves the time: 21
  // without instance data, else 0. The base has no transitions.
  virtual PResult update(PArray<PBindableVariable*>* variables, float timeStep);
  // Makes the state current; on a change the handler hears the old state's
  // exit, then the new state's entry.
  virtual void setState(PAnimationStateMachineState* state);

  PAnimationStateMachineState* m_currentState = nullptr;
  PAnimationStateMachineStateEventHandler* m_stateEventHandler = nullptr;
  void* m_instanceData = nullptr;  // the machine's live data; null until it is bound
};

} // namespace Radad::PAnimationStateMachine
