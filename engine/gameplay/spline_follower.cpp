#include "engine/gameplay/spline_follower.h"

#include <cstring>

#include "engine/gameplay/spline.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/scene/components.h"
#include "engine/scene/node.h"

namespace Radad::PGameplay {

void PSplineFollowerComponent::update(float timeStep) {
  if (m_spline == nullptr || !m_autoUpdate) {
    return;
  }
  m_distanceTravelled += timeStep * m_speed;
  Matrix4 frame;
  m_spline->getSplinePointAndRotation(m_distanceTravelled, frame, false);
  if (m_entity == nullptr) {
    return;
  }
  // The entity's first component of exactly the instances class.
  for (PComponent* c = m_entity->m_firstComponent; c != nullptr; c = c->m_next) {
    if (c->m_componentType == &PInstancesComponent::staticClassDescriptor()) {
      if (PNode* node = static_cast<PInstancesComponent*>(c)->getFirstNode()) {
        std::memcpy(node->m_localMatrix, frame.m_elements, sizeof node->m_localMatrix);
      }
      return;
    }
  }
}

namespace {

void registerFollower(PClassDescriptor& d) {
  using F = PSplineFollowerComponent;
  static PClassDataMember spline(d, PSpline::staticClassDescriptor(), "m_spline",
                                 compiledMemberOffset<F, PSpline*>(&F::m_spline), kMemberPointer);
  static PClassDataMember speed(d, PTypeDefault<float>::getType(), "m_speed",
                                compiledMemberOffset<F, float>(&F::m_speed), 0);
  static PClassDataMember travelled(d, PTypeDefault<float>::getType(), "m_distanceTravelled",
                                    compiledMemberOffset<F, float>(&F::m_distanceTravelled), 0);
  static PClassDataMember offset(d, PTypeDefault<float>::getType(), "m_offset",
                                 compiledMemberOffset<F, float>(&F::m_offset), 0);
  static PClassDataMember autoUpdate(d, PTypeDefault<bool>::getType(), "m_autoUpdate",
                                     compiledMemberOffset<F, bool>(&F::m_autoUpdate), 0);
}

// In-place destruction of a follower: it forgets the spline, leaves its
// entity's component list (when it is in it) and its entity.
class PSplineFollowerDescriptor final : public PClassDescriptorConcrete<PSplineFollowerComponent, PComponent> {
public:
  PSplineFollowerDescriptor() : PClassDescriptorConcrete("PSplineFollowerComponent", registerFollower) {}
  void destructInPlace(void* base) override {
    auto* follower = static_cast<PSplineFollowerComponent*>(static_cast<PComponent*>(static_cast<PBase*>(base)));
    follower->m_spline = nullptr;
    if (follower->m_entity != nullptr) {
      follower->m_entity->removeComponent(*follower);
    }
    follower->m_entity = nullptr;
  }
};

} // namespace

PClassDescriptor& PSplineFollowerComponent::staticClassDescriptor() {
  static PSplineFollowerDescriptor descriptor;
  return descriptor;
}

} // namespace Radad::PGameplay
