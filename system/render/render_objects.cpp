#include "system/render/render_objects.h"

#include "engine/renderer/post_effects.h"
#include "engine/scene/world_matrix_controller.h"
#include "system/model/sys_pcluster.h"
#include "system/model/sys_texture.h"
#include "system/render/render_cameras.h"
#include "system/render/render_target.h"
#include "system/render/sys_post_effects.h"

namespace {

constinit sysRadadAtmospherics* g_currentAtmospherics = nullptr;

struct RenderObjects {
  RenderObjects() { g_currentAtmospherics = &atmospherics; }
  ~RenderObjects() {
    if (g_currentAtmospherics == &atmospherics) {
      g_currentAtmospherics = nullptr;
    }
  }

  Radad::PPostProcessing::PDepthOfField depthOfField;
  sysMotionBlur motionBlur;
  sysGlow glow;
  sysFXAA fxaa;
  Radad::PPostProcessing::PScreenSpaceAmbientOcclusion ambientOcclusion;
  float occlusionParams[kSysRenderOcclusionParamCount] = {0.7f, 0.019f, 0.1f};
  sysRadadAtmospherics atmospherics;
  CRenderTarget mainTarget;
  sysRender::COrthoCamera orthoCamera;
  COffsCamera offsCamera;
  float offsCameraWidth = 1920.0f;
  Radad::PWorldMatrixOrbitController orbitController;
  sysTexture textures[kSysRenderTextureSlotCount];
  Radad::sysPCluster clusters[kSysRenderClusterSlotCount];
};

// Built on first use, so a caller from any static initialiser finds it ready.
RenderObjects& objects() {
  static RenderObjects instance;
  return instance;
}

} // namespace

void sysRenderInitObjects() { objects(); }

Radad::PPostProcessing::PDepthOfField& sysRenderDepthOfField() { return objects().depthOfField; }
sysMotionBlur& sysRenderMotionBlur() { return objects().motionBlur; }
sysGlow& sysRenderGlow() { return objects().glow; }
sysFXAA& sysRenderFXAA() { return objects().fxaa; }
Radad::PPostProcessing::PScreenSpaceAmbientOcclusion& sysRenderAmbientOcclusion() { return objects().ambientOcclusion; }
float* sysRenderOcclusionParams() { return objects().occlusionParams; }
sysRadadAtmospherics& sysRenderAtmospherics() { return objects().atmospherics; }
sysRadadAtmospherics* sysRenderCurrentAtmospherics() { return g_currentAtmospherics; }
void sysRenderSetCurrentAtmospherics(sysRadadAtmospherics* atmospherics) { g_currentAtmospherics = atmospherics; }
CRenderTarget& sysRenderMainTarget() { return objects().mainTarget; }
sysRender::COrthoCamera& sysRenderOrthoCamera() { return objects().orthoCamera; }
COffsCamera& sysRenderOffsCamera() { return objects().offsCamera; }
float sysRenderOffsCameraWidth() { return objects().offsCameraWidth; }
Radad::PWorldMatrixOrbitController& getOrbitController() { return objects().orbitController; }
sysTexture* sysRenderTextureSlots() { return objects().textures; }
Radad::sysPCluster* sysRenderClusterSlots() { return objects().clusters; }
