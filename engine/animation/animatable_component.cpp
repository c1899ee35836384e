#include "engine/animation/animatable_component.h"

#include <cstring>

#include "engine/animation/animation_event_data.h"
#include "engine/cluster/cluster.h"
#include "engine/events/event.h"
#include "engine/memory/allocation.h"
#include "engine/reflection/class_templates.h"
#include "engine/script/callers.h"

namespace Radad {

// A script value gives its slots as a copy, never shared storage.
template <>
struct PReflectionAssign<PAnimation::PAnimatableComponent> {
  static void assign(PAnimation::PAnimatableComponent& destination, const PAnimation::PAnimatableComponent& source) {
    if (&destination != &source) {
      destination.copySlotsFrom(source);
    }
  }
};

namespace PAnimation {

PAnimatableComponent::~PAnimatableComponent() {
  engineFree(m_slots);
}

PResult PAnimatableComponent::resizeSlots(uint32_t oldCount, uint32_t newCount) {
  if (oldCount != m_slotCount) {
    return kResultOutOfRange;
  }
  if (newCount == oldCount) {
    return kResultOk;
  }
  PAnimationSlot* slots = nullptr;
  if (newCount != 0) {
    slots = static_cast<PAnimationSlot*>(engineAllocate(sizeof(PAnimationSlot) * newCount, alignof(PAnimationSlot), -1));
    if (slots == nullptr) {
      return kResultOutOfMemory;
    }
    const uint32_t kept = newCount < oldCount ? newCount : oldCount;
    if (kept != 0) {
      std::memcpy(slots, m_slots, sizeof(PAnimationSlot) * kept);
    }
    for (uint32_t i = kept; i < newCount; ++i) {
      slots[i] = PAnimationSlot{};
    }
  }
  engineFree(m_slots);
  m_slots = slots;
  m_slotCount = newCount;
  return kResultOk;
}

PResult PAnimatableComponent::copySlotsFrom(const PAnimatableComponent& source) {
  const PResult result = resizeSlots(m_slotCount, source.m_slotCount);
  if (result != kResultOk) {
    return result;
  }
  m_animationSet = source.m_animationSet;
  for (uint32_t i = 0; i < m_slotCount; ++i) {
    m_slots[i].m_weight = source.m_slots[i].m_weight;
    m_slots[i].m_index = source.m_slots[i].m_index;
    m_slots[i].m_animation = source.m_slots[i].m_animation;
  }
  return kResultOk;
}

void PAnimatableComponent::addEventTypes(PEvent::PEventHandlerList* list, PCluster* cluster) {
  // No animation event lists are held, so no names are added.
  (void)list;
  (void)cluster;
}

PResult PAnimatableComponent::submitAnimationJob(PAnimationJobRing& ring) {
  if (m_animationSet == nullptr) {
    return kResultMissing;
  }
  return ring.submit(&m_job);
}

PResult PAnimatableComponent::processAnimationEvent(const char* name) {
  PEvent::PEventConnectorComponent* connector = PEvent::PEventConnectorComponent::findOnEntity(m_entity);
  if (connector == nullptr) {
    return kResultOk;
  }
  PAnimationEventData event;
  event.setEventName(name != nullptr && name[0] != '\0' ? name : "Animation Event");
  event.m_eventEntity = m_entity;
  return connector->queueEvent(event);
}

namespace {
void registerAnimatableComponent(PClassDescriptor& d) {
  static PMethodCallerConcrete<decltype(&PAnimatableComponent::addEventTypes)> addEventTypes(
      &PAnimatableComponent::addEventTypes);
  static PClassCallable record;
  d.addMethod(record, "addEventTypes", &addEventTypes);
}
} // namespace

PClassDescriptor& PAnimatableComponent::staticClassDescriptor() {
  static PClassDescriptorConcrete<PAnimatableComponent, PComponent> descriptor("PAnimatableComponent",
                                                                              registerAnimatableComponent);
  return descriptor;
}

// ---- Animation event data ----

PAnimationEventData::PAnimationEventData() { m_eventClass = &staticClassDescriptor(); }

PEvent::PEventData* PAnimationEventData::constructInPlace(void* memory) const {
  return memory != nullptr ? ::new (memory) PAnimationEventData() : nullptr;
}

PResult PAnimationEventData::copyTo(PEvent::PEventData& destination) const { return PEventData::copyTo(destination); }

PClassDescriptor& PAnimationEventData::staticClassDescriptor() {
  static PClassDescriptorConcrete<PAnimationEventData, PEvent::PEventData> descriptor("PAnimationEventData",
                                                                                     [](PClassDescriptor&) {});
  return descriptor;
}

} // namespace PAnimation
} // namespace Radad
