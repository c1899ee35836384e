#include "engine/particle/particle_fx_instance.h"

#include "engine/reflection/class_templates.h"

namespace Radad::PParticle {

void PParticleFxInstance::update(float timeStep) {
  ++m_updateCount;
  m_time += timeStep;
}

PClassDescriptor& PParticleFxInstance::staticClassDescriptor() {
  static PClassDescriptorConcrete<PParticleFxInstance> descriptor("PParticleFxInstance", nullptr);
  return descriptor;
}

} // namespace Radad::PParticle
