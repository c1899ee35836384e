// Radad::PRendering::PLight: a light placed in a scene by its world matrix.
// It computes nothing; the renderer's light selection reads it. It does not
// own what its pointers name.
#pragma once

#include <cstdint>

#include "engine/reflection/type.h"

namespace Radad {
class PClassDescriptor;
class PWorldMatrix;
} // namespace Radad

namespace Radad::PRendering {

class alignas(16) PLight : public PBase {
public:
  static PClassDescriptor& staticClassDescriptor();

  alignas(16) float m_color[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  PWorldMatrix* m_localToWorldMatrix = nullptr;
  void* m_shadowCaster = nullptr;
  void* m_lightProbe = nullptr;
  void* m_radianceVolume = nullptr;
  const void* m_lightType = nullptr;  // null: a point light
  float m_innerConeAngle = 0.0f;
  float m_outerConeAngle = 0.39269908f;
  float m_intensity = 1.0f;
  float m_innerRange = 0.0f;
  float m_outerRange = 3.4028235e38f;
  float m_scatteringIntensity = 0.0f;
  float m_areaRadius = 1.0f;
  float m_areaHalfWidth = 1.0f;
  float m_areaHalfHeight = 1.0f;
  float m_areaHalfDepth = 1.0f;
};

// Registers the light class.
void registerLightClasses();

} // namespace Radad::PRendering
