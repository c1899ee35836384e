// Radad::PGameplay::PTimerComponent: a one-shot countdown on an entity. When
// its time runs out it raises "TimerElapsed" through the entity's event
// connector at once and queues its script's entry point on its scheduler (the
// call runs when the scheduler next runs). The world update steps every timer
// once per frame with the frame's time step. Main thread only.
#pragma once

#include <cstdint>

#include "engine/gameplay/scriptable_component.h"

namespace Radad {
class PCluster;
namespace PEvent {
class PEventHandlerList;
}
} // namespace Radad

namespace Radad::PGameplay {

class PTimerComponent : public PScriptableComponent {
public:
  PTimerComponent();
  // A value copy takes the base (entry point duplicated, script, scheduler and
  // state shared) and the time-out and remaining time, but never ownership of
  // the other's private state: only the timer that made it closes it.
  PTimerComponent(const PTimerComponent& other);
  PTimerComponent& operator=(const PTimerComponent& other);
  // Closes an owned private state, then the base forgets the rest.
  ~PTimerComponent() override;

  // Arms the timer (remaining = time-out), then stores each argument that is
  // not null: 0.
  PResult start(PScripting::PScheduler* scheduler, PScripting::PScript* script, lua_State* state) override;
  // Closes an owned private state; script and scheduler stay.
  void stop() override;
  // A timer never reports itself running.
  bool getIsRunning() const override { return false; }
  // 1 for null; otherwise closes an owned state and takes the other's state
  // (a null state leaves the timer without one): 0.
  virtual PResult setContextFromScriptableComponent(PScriptableComponent* other);

  // Re-arms with the full time-out (also while armed).
  void reset() { m_timeRemaining = m_timeOut; }
  // Disarms without firing.
  void cancel() { m_timeRemaining = 0.0f; }
  // Declares "TimerElapsed" in the list for the cluster (nothing when either is null).
  void addEventTypes(PEvent::PEventHandlerList* list, PCluster* cluster);

  // Counts down by the time step; when the remaining time is not above it
  // the timer fires: "TimerElapsed" through the entity's exact event
  // connector, then the entry point queued on the scheduler. Excess time is
  // dropped. Without connector, scheduler or script it stays armed (and so
  // fires at the first step after a connector appears); with a connector or
  // with both scheduler and script it disarms. 0; 7 when a persistent
  // script's private state cannot be made, 19 when the entry point is none of
  // the script's functions, else the queueing's result.
  PResult update(float timeStep);

  bool ownsContext() const { return m_ownsContext; }

  static PClassDescriptor& staticClassDescriptor();

  float m_timeOut = 0.0f;
  float m_timeRemaining = 0.0f;  // armed while above 0

private:
  void closeOwnedState();

  bool m_ownsContext = false;
};

} // namespace Radad::PGameplay
