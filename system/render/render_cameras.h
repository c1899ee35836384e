// The render system's orthographic cameras: the 2D camera and the camera of
// off-screen passes. Both are the engine's orthographic camera; its projection
// update is the engine's.
#pragma once

#include "engine/scene/camera.h"

namespace sysRender {

class alignas(16) COrthoCamera : public Radad::PCameraOrthographic {
public:
  ~COrthoCamera() override;
};

} // namespace sysRender

class alignas(16) COffsCamera : public Radad::PCameraOrthographic {
public:
  ~COffsCamera() override;
};
