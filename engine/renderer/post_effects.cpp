#include "engine/renderer/post_effects.h"

namespace Radad::PPostProcessing {

PPostEffectBase::~PPostEffectBase() = default;

PGlow::PGlow() {
  for (float& lane : m_glowSpecScale.m_elements) {
    lane = 0.18f;
  }
}
PGlow::~PGlow() = default;

PFXAA::~PFXAA() = default;

PDepthOfField::~PDepthOfField() = default;

PScreenSpaceAmbientOcclusion::PScreenSpaceAmbientOcclusion() {
  m_SsaoColor.setX(0.2f).setY(0.2f).setZ(0.2f).setW(1.0f);
}
PScreenSpaceAmbientOcclusion::~PScreenSpaceAmbientOcclusion() = default;

PMotionBlur::~PMotionBlur() = default;

PAtmospherics::~PAtmospherics() = default;

} // namespace Radad::PPostProcessing
