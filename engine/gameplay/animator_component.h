// Radad::PGameplay::PAnimatorComponent: puts an animator (an animation set,
// state machines and bindable variables) on an entity. Each frame the world
// update steps the component's state machines with its variables and then
// evaluates its animation network as an animation job. A state change reaches
// the embedded handler, which raises "StateExited" and "StateEntered"
// (PAnimatorEventData, carrying the state) through the entity's event
// connector at once.
// Which code fills the component's machine list and sets the handler's entity
// is left to whoever builds the component (loaders, tests). Main thread only;
// the network evaluation runs on the thread pool and is waited for.
#pragma once

#include <cstdint>

#include "engine/animation/anim_state_machine.h"
#include "engine/animation/animation_jobs.h"
#include "engine/container/array.h"
#include "engine/events/event.h"
#include "engine/scene/entity.h"

namespace Radad {
class PBindableVariable;
class PCluster;
} // namespace Radad

namespace Radad::PGameplay {

// The animation data an animator component plays.
class PAnimator : public PBase {
public:
  static PClassDescriptor& staticClassDescriptor();

  PBase* m_animationSet = nullptr;  // the animation set; without one the component is not stepped
  PArray<PAnimationStateMachine::PAnimStateMachine*> m_stateMachines;
  PArray<PBindableVariable*> m_variables;
};

// Turns state changes into events on its entity.
class PAnimatorComponentEventHandler final : public PAnimationStateMachine::PAnimationStateMachineStateEventHandler {
public:
  // "StateEntered" / "StateExited" with the state, through the entity's
  // first component of exactly PEventConnectorComponent; nothing without
  // entity or connector.
  void onStateEntered(PAnimationStateMachine::PAnimationStateMachineState* state) override;
  void onStateExited(PAnimationStateMachine::PAnimationStateMachineState* state) override;

  PEntity* m_entity = nullptr;

private:
  void raise(const char* name, PAnimationStateMachine::PAnimationStateMachineState* state);
};

// A weighted blend of the network's inputs (no weights are kept yet).
struct PAnimationWeightedBlenderController {
  // Forgets the blend.
  void reset() {}
};

class PAnimatorEventData : public PEvent::PEventData {
public:
  // Empty name, no entity, class PAnimatorEventData, no state.
  PAnimatorEventData();
  PEvent::PEventData* constructInPlace(void* memory) const override;
  // Name, class and entity always; the state only when this event's class is
  // PAnimatorEventData or derives from it, else 5.
  PResult copyTo(PEvent::PEventData& destination) const override;

  static PClassDescriptor& staticClassDescriptor();

  PAnimationStateMachine::PAnimationStateMachineState* m_state = nullptr;
};
static_assert(sizeof(PAnimatorEventData) == 64);

class PAnimatorComponent : public PComponent {
public:
  PAnimatorComponent() { m_componentType = &staticClassDescriptor(); }
  // A value copy takes the handler's entity, the animator, both arrays, the
  // network instance and the controllers; the component links stay.
  PAnimatorComponent(const PAnimatorComponent& other);
  PAnimatorComponent& operator=(const PAnimatorComponent& other);
  // Resets the controllers and releases the arrays; leaves the entity.
  virtual ~PAnimatorComponent();

  // The frame's step: nothing without an animator with an animation set;
  // otherwise each state machine's update with m_variables and the time
  // step, then the network's evaluation through the ring (a full ring is
  // flushed and the submission retried while the ring holds jobs; any other
  // refusal skips it), and the ring is drained before the step returns.
  void update(float timeStep, PAnimation::PAnimationJobRing& ring);
  // Declares "StateEntered" and "StateExited" in the list for the cluster
  // (nothing when either is null).
  void addEventTypes(PEvent::PEventHandlerList* list, PCluster* cluster);

  static PClassDescriptor& staticClassDescriptor();

  PAnimatorComponentEventHandler m_stateEventHandler;
  PAnimator* m_animator = nullptr;
  PArray<PAnimationStateMachine::PAnimStateMachine*> m_stateMachines;
  PArray<PBindableVariable*> m_variables;
  PAnimation::PAnimationNetworkInstance m_networkInstance;
  PAnimation::PTimeController m_timeController;
  PAnimationWeightedBlenderController m_blender;
};

} // namespace Radad::PGameplay
