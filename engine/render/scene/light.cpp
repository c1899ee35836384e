#include "engine/render/scene/light.h"

#include "engine/reflection/builtin_types.h"
#include "engine/reflection/caller.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/scene/world_matrix.h"
#include "engine/script/callers.h"

namespace Radad::PRendering {

namespace {

PWorldMatrix* scriptLocalToWorldMatrix(PLight& light) { return light.m_localToWorldMatrix; }

void registerLight(PClassDescriptor& d) {
  using T = PLight;
  static PMethodCallerConcrete<decltype(&scriptLocalToWorldMatrix)> matrixCaller(&scriptLocalToWorldMatrix);
  static PClassCallable record;
  if (d.findOwnMethod("getLocalToWorldMatrix") == nullptr) {
    d.addMethod(record, "getLocalToWorldMatrix", &matrixCaller);
  }
  PType& f32 = PTypeDefault<float>::getType();
  static PClassDataMemberArrayFixedSize color(d, f32, "m_color", compiledMemberOffset(&T::m_color), 0, 4, 4);
  static PClassDataMember matrix(d, PWorldMatrix::staticClassDescriptor(), "m_localToWorldMatrix",
                                 compiledMemberOffset(&T::m_localToWorldMatrix), kMemberPointer);
  static PClassDataMember inner(d, f32, "m_innerConeAngle", compiledMemberOffset(&T::m_innerConeAngle), 0);
  static PClassDataMember outer(d, f32, "m_outerConeAngle", compiledMemberOffset(&T::m_outerConeAngle), 0);
  static PClassDataMember intensity(d, f32, "m_intensity", compiledMemberOffset(&T::m_intensity), 0);
  static PClassDataMember innerRange(d, f32, "m_innerRange", compiledMemberOffset(&T::m_innerRange), 0);
  static PClassDataMember outerRange(d, f32, "m_outerRange", compiledMemberOffset(&T::m_outerRange), 0);
  static PClassDataMember scattering(d, f32, "m_scatteringIntensity", compiledMemberOffset(&T::m_scatteringIntensity), 0);
  static PClassDataMember radius(d, f32, "m_areaRadius", compiledMemberOffset(&T::m_areaRadius), 0);
  static PClassDataMember width(d, f32, "m_areaHalfWidth", compiledMemberOffset(&T::m_areaHalfWidth), 0);
  static PClassDataMember height(d, f32, "m_areaHalfHeight", compiledMemberOffset(&T::m_areaHalfHeight), 0);
  static PClassDataMember depth(d, f32, "m_areaHalfDepth", compiledMemberOffset(&T::m_areaHalfDepth), 0);
}

} // namespace

PClassDescriptor& PLight::staticClassDescriptor() {
  static PClassDescriptorConcrete<PLight> d("PLight", registerLight);
  return d;
}

void registerLightClasses() { PLight::staticClassDescriptor().registerClass(); }

} // namespace Radad::PRendering
