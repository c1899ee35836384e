// Radad::PGameplay::PCameraControllerComponent: a scripted component that owns
// a free-flight matrix controller and a collision-aware follow camera. Scripts
// move and turn the controller through the methods below. Each frame the world
// update steps every camera controller without a script of its own: with a
// follow target the follow camera places the controller behind it, otherwise
// the application's fly-camera input drives the controller. Main thread only.
#pragma once

#include <cstdint>

#include "engine/gameplay/scripted_component.h"
#include "engine/physics/character_camera.h"
#include "engine/scene/world_matrix_controller.h"

namespace Radad {
class PCameraProjection;
class PNode;
class PWorldMatrix;
} // namespace Radad

namespace Radad::PGameplay {

// Where a controller was linked into another object: the slot it went into
// and the value it replaced there.
struct PCameraControllerLink {
  PWorldMatrixController** m_slot = nullptr;
  PWorldMatrixController* m_replaced = nullptr;
};

class PCameraControllerComponent : public PScriptedComponent {
public:
  PCameraControllerComponent();
  PCameraControllerComponent(const PCameraControllerComponent&) = delete;
  // A value copy (out of a script) copies nothing: the controller, the
  // follow camera and the link stay this component's own.
  PCameraControllerComponent& operator=(const PCameraControllerComponent&) { return *this; }
  // When the link names a slot that still holds this controller, the slot
  // gets back the value the controller replaced; then the scripted component
  // goes.
  ~PCameraControllerComponent() override;

  // The follow step: the target's z axis becomes the follow camera's
  // reference direction, the follow camera updates for the target's position
  // and the time step (without a physics world it keeps its last eye), and
  // the controller moves to its eye and looks at its look-at point. Nothing
  // without a follow target.
  void updateFollow(float timeStep);

  PWorldMatrix* getFollowTarget() const { return m_followTarget; }
  // Null returns the component to free flight.
  void setFollowTarget(PWorldMatrix* target) { m_followTarget = target; }

  static PClassDescriptor& staticClassDescriptor();

  PCameraProjection* m_camera = nullptr;  // data for scripts
  PWorldMatrixFlyController m_controller;
  bool m_isMainCamera = false;            // data for scripts
  PWorldMatrix* m_followTarget = nullptr;
  PNode* m_nodeToUpdate = nullptr;        // data for scripts
  PPhysics::PPhysicsCharacterCamera m_followPhysics;
  PCameraControllerLink* m_link = nullptr;  // not owned
};

} // namespace Radad::PGameplay
