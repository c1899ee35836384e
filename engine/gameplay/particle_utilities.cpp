#include "engine/gameplay/particle_utilities.h"

#include "engine/reflection/class_templates.h"
#include "engine/scene/world_matrix.h"

namespace Radad::PParticle {

float hashedRandom(uint32_t& counter) { ++counter; return 0.0f; }
Vector4 randomPointInBox(uint32_t&, const Vector4&, const Vector4&) { return {}; }
Vector4 randomVec4InRange(uint32_t&, const Vector4&, const Vector4&) { return {}; }
void axisAngleRotation(Matrix3&, float, const Vector3&) {}
bool emitsFromMesh(const PEmitter&) { return false; }

PEmitterInstance::PEmitterInstance(PEmitter* emitter) : m_emitter(emitter) {}
PResult PEmitterInstance::setUpFromMesh(PEmitterInstance&, PCluster*, const PRendering::PMesh*, PWorldMatrix*,
                                        const PEmitterInstance&) {
  return kResultOk;
}
PResult PEmitterInstance::setUpWithMaterial(PEmitterInstance&, PCluster*, PRendering::PMaterial*, PWorldMatrix*,
                                            const PEmitterInstance&) {
  return kResultOk;
}

PResult PEmitterList::add(PEmitterList&, PEmitterInstance*) { return kResultOk; }
PResult PEmitterList::remove(PEmitterList&, PEmitterInstance*) { return kResultOk; }
void PEmitterList::beginUpdate() {}
void PEmitterList::endUpdate() {}

void copyEmitterInstancePortions(PEmitterInstancePortion*, const PEmitterInstancePortion*, uint32_t) {}
void copyNamedArrayObject(PEmitter&, const PEmitter&) {}

namespace {
void registerNothing(PClassDescriptor&) {}
} // namespace

PClassDescriptor& PEmitter::staticClassDescriptor() {
  static PClassDescriptorConcrete<PEmitter> descriptor("PEmitter", registerNothing);
  return descriptor;
}
PClassDescriptor& PEmitterInstance::staticClassDescriptor() {
  static PClassDescriptorConcrete<PEmitterInstance> descriptor("PEmitterInstance", registerNothing);
  return descriptor;
}

} // namespace Radad::PParticle

namespace Radad::PRendering {

PResult unmapCurrentBuffer(PDynamicBufferSet&) { return kResultOk; }

} // namespace Radad::PRendering
