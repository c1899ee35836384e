// Radad::PAnimation::PAnimatableComponent: a component that plays animations
// in weighted slots over one animation set.
#pragma once

#include <cstdint>

#include "engine/animation/animation_jobs.h"
#include "engine/core/result.h"
#include "engine/scene/entity.h"

namespace Radad {
class PCluster;
namespace PEvent {
class PEventHandlerList;
}
} // namespace Radad

namespace Radad::PAnimation {

// One playing slot: its blend weight, the index of the animation in the set
// and the animation object.
struct PAnimationSlot {
  float m_weight = 0.0f;
  uint32_t m_index = 0;
  PBase* m_animation = nullptr;
};
static_assert(sizeof(PAnimationSlot) == 16);

class PAnimatableComponent : public PComponent {
public:
  PAnimatableComponent() { m_componentType = &staticClassDescriptor(); }
  // Frees the slots.
  ~PAnimatableComponent();
  PAnimatableComponent(const PAnimatableComponent&) = delete;
  PAnimatableComponent& operator=(const PAnimatableComponent&) = delete;
  static PClassDescriptor& staticClassDescriptor();

  // Resizes the slot array from oldCount to newCount slots: the common slots
  // are kept, new ones start empty. 0, 5 when oldCount is not the current
  // count, 13 when memory is short (the slots are unchanged then).
  PResult resizeSlots(uint32_t oldCount, uint32_t newCount);
  // Takes the other component's animation set, slot count and every slot's
  // weight, index and animation; 13 when the slots cannot be resized.
  PResult copySlotsFrom(const PAnimatableComponent& source);
  uint32_t slotCount() const { return m_slotCount; }

  // Script method "addEventTypes": adds the name of every event of its
  // animation event lists to the list (none: the component holds no
  // animation event lists yet).
  void addEventTypes(PEvent::PEventHandlerList* list, PCluster* cluster);
  // The animation network's event processor entry, from any thread: queues a
  // PAnimationEventData (the name cut to 31 characters, "Animation Event"
  // for none) through the entity's exact PEventConnectorComponent. The
  // queue's result; 0 without entity or connector.
  PResult processAnimationEvent(const char* name);
  // Queues the component's evaluation in the ring: 0, 13 when the ring is
  // full, 21 without an animation set (nothing to evaluate).
  PResult submitAnimationJob(PAnimationJobRing& ring);
  PAnimationSlot* slots() { return m_slots; }
  const PAnimationSlot* slots() const { return m_slots; }

  PBase* m_animationSet = nullptr;
  PAnimationSlot* m_slots = nullptr;
  uint32_t m_slotCount = 0;
  PAnimationJob m_job;
};

} // namespace Radad::PAnimation
