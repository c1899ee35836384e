#include "engine/scene/camera.h"

#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/scene/world_matrix.h"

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
                              compiledMemberOffset<PCameraPerspective, float>(&PCameraPerspective::m_FOV), 0);
}

void registerCameraOrthographic(PClassDescriptor& d) {
  static PClassDataMember height(d, PTypeDefault<float>::getType(), "m_height",
                                 compiledMemberOffset<PCameraOrthographic, float>(&PCameraOrthographic::m_height), 0);
}

} // namespace

PCamera::PCamera() {
  setIdentity(m_projectionMatrix);
  setIdentity(m_viewProjectionMatrix);
  setIdentity(m_previousViewProjectionMatrix);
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
