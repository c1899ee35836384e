// Radad::PParticle::PParticleFxInstance: a placed particle effect. The effect
// runtime is not joined to the engine yet: the per-frame update only counts
// its runs, so the world update's particle pass can be checked.
#pragma once

#include <cstdint>

#include "engine/reflection/type.h"

namespace Radad {
class PClassDescriptor;
}

namespace Radad::PParticle {

class PParticleFxInstance : public PBase {
public:
  // Advances the effect by the time step.
  void update(float timeStep);

  static PClassDescriptor& staticClassDescriptor();

  uint32_t m_updateCount = 0;
  float m_time = 0.0f;  // seconds the effect has run
};

} // namespace Radad::PParticle
