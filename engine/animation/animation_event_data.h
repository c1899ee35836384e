// Radad::PAnimation::PAnimationEventData: the record of an animation event,
// queued through the entity's event connector by the animatable component.
#pragma once

#include "engine/events/event.h"

namespace Radad::PAnimation {

class PAnimationEventData final : public PEvent::PEventData {
public:
  // Empty name, no entity, class PAnimationEventData.
  PAnimationEventData();
  PEvent::PEventData* constructInPlace(void* memory) const override;
  PResult copyTo(PEvent::PEventData& destination) const override;

  static PClassDescriptor& staticClassDescriptor();
};
static_assert(sizeof(PAnimationEventData) == 56);

} // namespace Radad::PAnimation
