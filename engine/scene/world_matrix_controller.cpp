#include "engine/scene/world_matrix_controller.h"

#include <cmath>
#include <cstring>

#include "engine/reflection/class_templates.h"
#include "engine/scene/world_matrix.h"

namespace Radad {

namespace {

constexpr float kTwoPi = 6.2831855f;

float* row(PMatrix4& m, int i) { return &m.m_elements[4 * i]; }

void normalize3(float* v) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length > 0.0f) {
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
  }
}

void cross3(const float* a, const float* b, float* out) {
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

float wrapTurn(float angle) {
  if (angle < 0.0f) {
    angle += kTwoPi;
  } else if (angle > kTwoPi) {
    angle -= kTwoPi;
  }
  return angle;
}

} // namespace

PWorldMatrixController::PWorldMatrixController() {
  for (uint32_t i = 0; i < 16; ++i) {
    m_workMatrix.m_elements[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  }
}

void PWorldMatrixController::reset() {
  for (uint32_t i = 0; i < 16; ++i) {
    m_workMatrix.m_elements[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  }
}

void PWorldMatrixController::setMatrix(const float (&rows)[4][4]) {
  std::memcpy(m_workMatrix.m_elements, rows, sizeof m_workMatrix.m_elements);
  pack();
}

void PWorldMatrixController::getMatrix(float (&rows)[4][4]) const {
  PWorldMatrix packed;
  std::memcpy(packed.m_matrix, m_transform, sizeof m_transform);
  packed.getMatrix(rows);
}

void PWorldMatrixController::unpack() {
  float rows[4][4];
  getMatrix(rows);
  std::memcpy(m_workMatrix.m_elements, rows, sizeof rows);
}

void PWorldMatrixController::pack() {
  float rows[4][4];
  std::memcpy(rows, m_workMatrix.m_elements, sizeof rows);
  PWorldMatrix packed;
  packed.setMatrix(rows);
  std::memcpy(m_transform, packed.m_matrix, sizeof m_transform);
}

PClassDescriptor& PWorldMatrixController::staticClassDescriptor() {
  // Only the class lookup and the namespace know it: no members.
  static PClassDescriptorAbstract<PWorldMatrixController> d("PWorldMatrixController", nullptr);
  return d;
}

PWorldMatrixOrbitController::~PWorldMatrixOrbitController() = default;

void PWorldMatrixFlyController::moveForward(float distance) {
  unpack();
  float* z = row(m_workMatrix, 2);
  float* t = row(m_workMatrix, 3);
  for (int i = 0; i < 3; ++i) {
    t[i] -= distance * z[i];
  }
  pack();
}

void PWorldMatrixFlyController::movePerpendicular(float a, float b) {
  unpack();
  const float* x = row(m_workMatrix, 0);
  const float* y = row(m_workMatrix, 1);
  float* t = row(m_workMatrix, 3);
  for (int i = 0; i < 3; ++i) {
    t[i] += a * x[i] + b * y[i];
  }
  pack();
}

void PWorldMatrixFlyController::rotate(float a, float b) {
  unpack();
  float z[3] = {row(m_workMatrix, 2)[0], row(m_workMatrix, 2)[1], row(m_workMatrix, 2)[2]};
  normalize3(z);
  const float pitch = wrapTurn(std::asin(z[1]) - b);
  const float yaw = wrapTurn(std::atan2(z[0], z[2]) + a);
  const float sy = std::sin(yaw);
  const float cy = std::cos(yaw);
  const float sp = std::sin(pitch);
  const float cp = std::cos(pitch);
  const float newZ[3] = {sy * cp, sp, cy * cp};
  const float newX[3] = {cy, 0.0f, -sy};
  float newY[3];
  cross3(newZ, newX, newY);
  normalize3(newY);
  std::memcpy(row(m_workMatrix, 0), newX, sizeof newX);
  std::memcpy(row(m_workMatrix, 1), newY, sizeof newY);
  std::memcpy(row(m_workMatrix, 2), newZ, sizeof newZ);
  pack();
}

void PWorldMatrixFlyController::lookAt(const float* point) {
  unpack();
  const float* t = row(m_workMatrix, 3);
  float z[3] = {t[0] - point[0], t[1] - point[1], t[2] - point[2]};
  normalize3(z);
  const float up[3] = {0.0f, std::fabs(z[1]) > 0.999f ? 0.0f : 1.0f, std::fabs(z[1]) > 0.999f ? 1.0f : 0.0f};
  float x[3];
  cross3(up, z, x);
  normalize3(x);
  float y[3];
  cross3(z, x, y);
  std::memcpy(row(m_workMatrix, 0), x, sizeof x);
  std::memcpy(row(m_workMatrix, 1), y, sizeof y);
  std::memcpy(row(m_workMatrix, 2), z, sizeof z);
  pack();
}

void PWorldMatrixFlyController::setPosition(const float* point) {
  unpack();
  std::memcpy(row(m_workMatrix, 3), point, 3 * sizeof(float));
  pack();
}

PClassDescriptor& PWorldMatrixFlyController::staticClassDescriptor() {
  static PClassDescriptorConcrete<PWorldMatrixFlyController, PWorldMatrixController> d("PWorldMatrixFlyController",
                                                                                       nullptr);
  return d;
}

} // namespace Radad
