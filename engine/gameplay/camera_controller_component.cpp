#include "engine/gameplay/camera_controller_component.h"

#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/scene/camera.h"
#include "engine/scene/node.h"
#include "engine/scene/world_matrix.h"
#include "engine/script/callers.h"

namespace Radad::PGameplay {

PCameraControllerComponent::PCameraControllerComponent() { m_componentType = &staticClassDescriptor(); }

PCameraControllerComponent::~PCameraControllerComponent() {
  if (m_link != nullptr && m_link->m_slot != nullptr && *m_link->m_slot == &m_controller) {
    *m_link->m_slot = m_link->m_replaced;
  }
  m_link = nullptr;
}

void PCameraControllerComponent::updateFollow(float timeStep) {
  if (m_followTarget == nullptr) {
    return;
  }
  float target[4][4];
  m_followTarget->getMatrix(target);
  for (int i = 0; i < 3; ++i) {
    m_followPhysics.m_referenceDirection[i] = target[2][i];
  }
  // Without a physics world the follow camera keeps its last eye (result 21);
  // the controller is placed there all the same.
  m_followPhysics.update(target[3], timeStep);
  m_controller.setPosition(m_followPhysics.m_eyePosition);
  m_controller.lookAt(m_followPhysics.m_lookAtPoint);
}

namespace {

using C = PCameraControllerComponent;

PWorldMatrix* scriptGetFollowTarget(C& c) { return c.getFollowTarget(); }
void scriptSetFollowTarget(C& c, PWorldMatrix* target) { c.setFollowTarget(target); }
void scriptLookAt(C& c, Vector3& point) { c.m_controller.lookAt(point.m_elements); }
void scriptSetPosition(C& c, Vector3& point) { c.m_controller.setPosition(point.m_elements); }
void scriptReset(C& c) { c.m_controller.reset(); }
void scriptMoveForward(C& c, float distance) { c.m_controller.moveForward(distance); }
void scriptMovePerpendicular(C& c, float a, float b) { c.m_controller.movePerpendicular(a, b); }
void scriptRotate(C& c, float a, float b) { c.m_controller.rotate(a, b); }

void addMethodOnce(PClassDescriptor& d, PClassCallable& record, const char* name, PCaller* caller) {
  if (d.findOwnMethod(name) == nullptr) {
    d.addMethod(record, name, caller);
  }
}

void registerCameraController(PClassDescriptor& d) {
  static PClassDataMember camera(d, PCameraProjection::staticClassDescriptor(), "m_camera",
                                 compiledMemberOffset<C, PCameraProjection*>(&C::m_camera), kMemberPointer);
  static PClassDataMember controller(d, PWorldMatrixFlyController::staticClassDescriptor(), "m_controller",
                                     compiledMemberOffset<C, PWorldMatrixFlyController>(&C::m_controller), 0);
  static PClassDataMember mainCamera(d, PTypeDefault<bool>::getType(), "m_isMainCamera",
                                     compiledMemberOffset<C, bool>(&C::m_isMainCamera), 0);
  static PClassDataMember follow(d, PWorldMatrix::staticClassDescriptor(), "m_followTarget",
                                 compiledMemberOffset<C, PWorldMatrix*>(&C::m_followTarget), kMemberPointer);
  static PClassDataMember node(d, PNode::staticClassDescriptor(), "m_nodeToUpdate",
                               compiledMemberOffset<C, PNode*>(&C::m_nodeToUpdate), kMemberPointer);
  static PMethodCallerConcrete<decltype(&scriptGetFollowTarget)> getFollow(&scriptGetFollowTarget);
  static PMethodCallerConcrete<decltype(&scriptSetFollowTarget)> setFollow(&scriptSetFollowTarget);
  static PMethodCallerConcrete<decltype(&scriptLookAt)> lookAt(&scriptLookAt);
  static PMethodCallerConcrete<decltype(&scriptSetPosition)> setPosition(&scriptSetPosition);
  static PMethodCallerConcrete<decltype(&scriptReset)> reset(&scriptReset);
  static PMethodCallerConcrete<decltype(&scriptMoveForward)> moveForward(&scriptMoveForward);
  static PMethodCallerConcrete<decltype(&scriptMovePerpendicular)> movePerpendicular(&scriptMovePerpendicular);
  static PMethodCallerConcrete<decltype(&scriptRotate)> rotate(&scriptRotate);
  static PClassCallable records[8];
  addMethodOnce(d, records[0], "getFollowTarget", &getFollow);
  addMethodOnce(d, records[1], "setFollowTarget", &setFollow);
  addMethodOnce(d, records[2], "lookAt", &lookAt);
  addMethodOnce(d, records[3], "setPosition", &setPosition);
  addMethodOnce(d, records[4], "reset", &reset);
  addMethodOnce(d, records[5], "moveForward", &moveForward);
  addMethodOnce(d, records[6], "movePerpendicular", &movePerpendicular);
  addMethodOnce(d, records[7], "rotate", &rotate);
}

} // namespace

PClassDescriptor& PCameraControllerComponent::staticClassDescriptor() {
  static PClassDescriptorConcrete<PCameraControllerComponent, PScriptedComponent> descriptor(
      "PCameraControllerComponent", registerCameraController);
  return descriptor;
}

} // namespace Radad::PGameplay
