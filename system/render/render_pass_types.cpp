#include "system/render/render_pass_types.h"

#include "engine/renderer/scene_render_pass_type.h"

namespace {

// Registration order: copies, stencil and post passes, fog, Gaussian blurs,
// scattering, decals and the effect views.
constexpr const char* kPassTypeNames[kSysSceneRenderPassTypeCount] = {
    "CopyBuffer",
    "CopyBufferResize",
    "CopyBufferFlip",
    "CopyBufferNoAlpha",
    "CopyBufferFlipNoAlpha",
    "CopyBufferMask",
    "CopyBufferLumAlpha",
    "CopyHDRRemap",
    "StencilPass",
    "PostOpaque",
    "PostZPrePass",
    "OcclusionFog",
    "AtmosFogCombine",
    "CubeFogBackside",
    "CubeFogFrontSide",
    "CubeFogOuter",
    "CubeFogOuterHeight",
    "GaussianBlurX4",
    "GaussianBlurX8",
    "GaussianBlurX16",
    "GaussianBlurX32",
    "GaussianBlurXSSS",
    "GaussianBlurY4",
    "GaussianBlurY8",
    "GaussianBlurY16",
    "GaussianBlurY32",
    "GaussianBlurYSSS",
    "CopyGaussianBlurToScreenBlend",
    "CopyGaussianBlurToScreenMaskBlend",
    "CopyGaussianBlurToScreenBlendSimple",
    "ScatteringFirstStep",
    "CompositeScattering",
    "CompositeScatteringToDiffuse",
    "Decal",
    "BlurBuffer",
    "AREffectView",
    "AREffectCombine",
    "PredictionalVision",
    "PredictionalCombine",
    "OutlineBuffer",
};

} // namespace

const char* sysSceneRenderPassTypeName(int32_t index) {
  return index >= 0 && index < kSysSceneRenderPassTypeCount ? kPassTypeNames[index] : nullptr;
}

int32_t sysRegisterSceneRenderPassTypes() {
  int32_t first = -1;
  for (int32_t i = 0; i < kSysSceneRenderPassTypeCount; ++i) {
    const int32_t index = Radad::PRendering::PSceneRenderPassType::registerType(kPassTypeNames[i]);
    if (index < 0) {
      return -1;
    }
    if (i == 0) {
      first = index;
    }
  }
  return first;
}
