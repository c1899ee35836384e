#include "engine/scene/camera.h"

#include <cmath>
#include <cstring>

#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/scene/world_matrix.h"
#include "engine/script/callers.h"
#include "system/math/vec_math.h"

namespace Radad {

namespace {

void setIdentity(Matrix4& matrix) {
  for (uint32_t i = 0; i < 16; ++i) {
    matrix.m_elements[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  }
}

void registerCamera(PClassDescriptor& d) {
  PType& f32 = PTypeDefault<float>::getType();
  PClassDescriptor& matrix4 = PClassDescriptorWrapper<Matrix4>::getInstance();
  static PClassDataMemberArrayFixedSize view(d, f32, "m_viewMatrix", compiledMemberOffset(&PCamera::m_viewMatrix), 0, 4, 12);
  static PClassDataMember projection(d, matrix4, "m_projectionMatrix", compiledMemberOffset(&PCamera::m_projectionMatrix), 0);
  static PClassDataMember viewProjection(d, matrix4, "m_viewProjectionMatrix",
                                         compiledMemberOffset(&PCamera::m_viewProjectionMatrix), 0);
  static PClassDataMember localToWorld(d, PWorldMatrix::staticClassDescriptor(), "m_localToWorldMatrix",
                                       compiledMemberOffset(&PCamera::m_localToWorldMatrix), kMemberPointer);
  static PClassDataMember nearPlane(d, f32, "m_nearPlane", compiledMemberOffset(&PCamera::m_nearPlane), 0);
  static PClassDataMember farPlane(d, f32, "m_farPlane", compiledMemberOffset(&PCamera::m_farPlane), 0);
}

void registerCameraProjection(PClassDescriptor& d) {
  static PClassDataMember aspect(d, PTypeDefault<float>::getType(), "m_aspect",
                                 compiledMemberOffset<PCameraProjection, float>(&PCameraProjection::m_aspect), 0);
}

void registerCameraPerspective(PClassDescriptor& d) {
  static PClassDataMember fov(d, PTypeDefault<float>::getType(), "m_FOV",
                              compiledMemberOffset<PCameraPerspective, float>(&PCameraPerspective::m_FOV),
                              kMemberReadOnly);
}

void orthoFromAnimation(PCameraOrthographic& camera, Vector4* attributes) {
  camera.setOrthoAttributesFromAnimation(attributes);
}

void registerCameraOrthographic(PClassDescriptor& d) {
  static PClassDataMember height(d, PTypeDefault<float>::getType(), "m_height",
                                 compiledMemberOffset<PCameraOrthographic, float>(&PCameraOrthographic::m_height),
                                 kMemberReadOnly);
  static PMethodCallerConcrete<decltype(&orthoFromAnimation)> fromAnimation(&orthoFromAnimation);
  static PClassCallable record;
  if (d.findOwnMethod("setOrthoAttributesFromAnimation") == nullptr) {
    d.addMethod(record, "setOrthoAttributesFromAnimation", &fromAnimation);
  }
}

} // namespace

PCamera::PCamera() {
  setIdentity(m_projectionMatrix);
  setIdentity(m_viewProjectionMatrix);
  setIdentity(m_previousViewProjectionMatrix);
}

PCameraPerspective::PCameraPerspective() { updateProjection(); }

void PCameraPerspective::updateProjection() {
  const float n = m_nearPlane;
  const float f = m_farPlane;
  const float scale = 1.0f / std::tan(0.5f * m_FOV);
  const float depth = 1.0f / (n - f);
  const float columns[16] = {scale / m_aspect, 0.0f, 0.0f, 0.0f,  0.0f, scale, 0.0f, 0.0f,
                             0.0f, 0.0f, (n + f) * depth, -1.0f, 0.0f, 0.0f, 2.0f * n * f * depth, 0.0f};
  std::memcpy(m_projectionMatrix.m_elements, columns, sizeof columns);
}

PCameraOrthographic::PCameraOrthographic() { updateProjection(); }

void PCameraOrthographic::updateProjection() {
  const float h = m_height;
  const float a = m_aspect;
  mat44 projection;
  orthographicProjection(&projection, -h * a, h * a, -h, h, m_nearPlane, m_farPlane);
  std::memcpy(m_projectionMatrix.m_elements, &projection, sizeof projection);
}

void PCameraOrthographic::setOrthoAttributesFromAnimation(const Vector4* attributes) {
  if (attributes == nullptr) {
    return;
  }
  const float x = attributes->m_elements[0];
  m_height = x;
  const float aspect = x / x;
  if (std::isfinite(aspect)) {
    m_aspect = aspect;
  }
  updateProjection();
}

PClassDescriptor& PCamera::staticClassDescriptor() {
  static PClassDescriptorConcrete<PCamera> d("PCamera", registerCamera);
  return d;
}

PClassDescriptor& PCameraProjection::staticClassDescriptor() {
  static PClassDescriptorAbstract<PCameraProjection, PCamera> d("PCameraProjection", registerCameraProjection);
  return d;
}

PClassDescriptor& PCameraPerspective::staticClassDescriptor() {
  static PClassDescriptorConcrete<PCameraPerspective, PCameraProjection> d("PCameraPerspective",
                                                                           registerCameraPerspective);
  return d;
}

PClassDescriptor& PCameraOrthographic::staticClassDescriptor() {
  static PClassDescriptorConcrete<PCameraOrthographic, PCameraProjection> d("PCameraOrthographic",
                                                                            registerCameraOrthographic);
  return d;
}

} // namespace Radad
