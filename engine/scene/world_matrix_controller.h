// Radad::PWorldMatrixController: the base of the interactive transform
// controllers; it holds the controlled transform (packed like PWorldMatrix)
// and an expanded working copy. Reflected without members.
// Radad::PWorldMatrixOrbitController: the controller that turns a camera
// around a target point; the render system keeps one for its free camera.
// Radad::PWorldMatrixFlyController: the free-flight controller of cameras; it
// moves and turns the packed transform, unpacking it into the working copy and
// packing it again for every operation.
// Main thread only.
#pragma once

#include "engine/math/vector_types.h"
#include "engine/reflection/type.h"

namespace Radad {

class PClassDescriptor;

class alignas(16) PWorldMatrixController : public PBase {
public:
  PWorldMatrixController();
  virtual ~PWorldMatrixController() = default;
  static PClassDescriptor& staticClassDescriptor();

  // The working copy becomes the identity (the packed transform stays).
  virtual void reset();
  // Hands the transform to whatever the controller drives; nothing in the base.
  virtual void apply() {}
  // Takes a 4x4 transform given as rows X, Y, Z, T.
  virtual void setMatrix(const float (&rows)[4][4]);
  // Moves along the view direction (the camera looks along -Z); nothing in the base.
  virtual void moveForward(float) {}
  // Moves in the view plane along X and Y; nothing in the base.
  virtual void movePerpendicular(float, float) {}
  // Turns by yaw and pitch (radians); nothing in the base.
  virtual void rotate(float, float) {}

  // The packed transform expanded into rows X, Y, Z, T.
  void getMatrix(float (&rows)[4][4]) const;

  alignas(16) float m_transform[3][4] = {{0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
  PMatrix4 m_workMatrix;
  void* m_reserved[2] = {nullptr, nullptr};

protected:
  // Expands the packed transform into the working copy, and packs it back.
  void unpack();
  void pack();
};

class alignas(16) PWorldMatrixOrbitController : public PWorldMatrixController {
public:
  ~PWorldMatrixOrbitController() override;
};

class alignas(16) PWorldMatrixFlyController : public PWorldMatrixController {
public:
  // T -= d Z.
  void moveForward(float distance) override;
  // T += a X + b Y.
  void movePerpendicular(float a, float b) override;
  // Pitch and yaw from the normalised Z axis (asin Z.y, atan2(Z.x, Z.z)),
  // pitch -= b and yaw += a, each wrapped into 0..2 pi by one whole turn;
  // then Z = (sin yaw cos pitch, sin pitch, cos yaw cos pitch),
  // X = (cos yaw, 0, -sin yaw), Y = normalise(Z x X). T stays.
  void rotate(float a, float b) override;
  // Z = normalise(T - p); up (0, 1, 0), or (0, 0, 1) when |Z.y| > 0.999;
  // X = normalise(up x Z), Y = Z x X. T stays.
  void lookAt(const float* point);
  // T = p; the axes stay.
  void setPosition(const float* point);

  static PClassDescriptor& staticClassDescriptor();
};

} // namespace Radad
