// The engine's full-screen post effects as far as their owners configure them
// before anything is drawn: each class holds its tunable values with the
// engine's defaults and the render targets it will own (none until made).
// Objects are built and read on the thread that records render commands.
#pragma once

#include <cstdint>

#include "engine/math/vector_types.h"
#include "engine/reflection/type.h"

namespace Radad::PRendering {
class PRenderTarget;
}

namespace Radad::PPostProcessing {

// The base of every post effect; owners destroy effects through it.
class PPostEffectBase : public PBase {
public:
  virtual ~PPostEffectBase();
};

// Bright parts of the image bleed into their surroundings through a chain of
// blurred levels.
class PGlow : public PPostEffectBase {
public:
  PGlow();
  ~PGlow() override;

  int32_t m_blurLevelCount = 3;           // at most 3 levels are used
  float m_glowAmountScale = 1.0f;         // strength of the final composite
  float m_glowLuminanceThreshold = 0.4f;
  float m_glowLuminanceScale = 0.2f;
  float m_glowLuminanceBias = 0.8f;
  Vector3 m_glowSpecScale;                // 0.18 in every lane
  uint32_t m_fullWidth = 1920;            // the size the targets are made at
  uint32_t m_fullHeight = 1080;
};

// Fast approximate anti-aliasing in one full-screen pass.
class PFXAA : public PPostEffectBase {
public:
  ~PFXAA() override;

  // On: luminance is computed from the colour; off: green stands for it.
  bool m_calculateLuminance = true;
};

// Blur by distance from a focus plane, in layers.
class PDepthOfField : public PPostEffectBase {
public:
  ~PDepthOfField() override;

  float m_focusPlaneDistance = 5.0f;
  float m_focusRange = 2.0f;
  float m_focusBlurRange = 0.5f;
  // Near, Near 2, Blur, Blur 2; made by the owner.
  PRendering::PRenderTarget* m_layerTargets[4] = {nullptr, nullptr, nullptr, nullptr};
};

// Screen-space ambient occlusion from the depth buffer.
class PScreenSpaceAmbientOcclusion : public PPostEffectBase {
public:
  PScreenSpaceAmbientOcclusion();
  ~PScreenSpaceAmbientOcclusion() override;

  bool m_enableBlur = true;
  bool m_onlySSAO = false;  // compute the occlusion only, without the composite
  float m_zbias = 0.01f;
  float m_sampleMaxDistance = 7.0f;  // sampling radius
  float m_filterEdgeSharpness = 1.0f;
  Vector4 m_SsaoColor;  // (0.2, 0.2, 0.2, 1.0)
};

// Blur along the screen-space motion of the camera.
class PMotionBlur : public PPostEffectBase {
public:
  ~PMotionBlur() override;

  float m_velocityScale = 10.0f;
};

// Sky and aerial perspective from precomputed scattering tables.
class PAtmospherics : public PPostEffectBase {
public:
  ~PAtmospherics() override;
};

} // namespace Radad::PPostProcessing
