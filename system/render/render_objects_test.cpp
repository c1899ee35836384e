#include "system/render/render_objects.h"

#include <gtest/gtest.h>

#include "engine/renderer/post_effects.h"
#include "engine/scene/world_matrix_controller.h"
#include "system/app/default_lights.h"
#include "system/model/sys_pcluster.h"
#include "system/model/sys_texture.h"
#include "system/render/render_cameras.h"
#include "system/render/render_target.h"
#include "system/render/sys_post_effects.h"

namespace {

float isSet(const void* pointer) { return pointer != nullptr ? 1.0f : 0.0f; }

TEST(RenderObjects, StartWithTheirLoadValues) {
  sysRenderInitObjects();
  const Radad::PPostProcessing::PDepthOfField& dof = sysRenderDepthOfField();
  const sysGlow& glow = sysRenderGlow();
  const Radad::PPostProcessing::PScreenSpaceAmbientOcclusion& ao = sysRenderAmbientOcclusion();
  const float* aoParams = sysRenderOcclusionParams();
  const sysRadadAtmospherics& atmos = sysRenderAtmospherics();
  const CRenderTarget& target = sysRenderMainTarget();
  const float* ambient = sysLightDefaultAmbient();
  const Radad::PWorldMatrixOrbitController& orbit = getOrbitController();
  const sysTexture& texture = sysRenderTextureSlots()[0];
  const Radad::sysPCluster* clusters = sysRenderClusterSlots();

  struct Row {
    const char* what;
    float actual;
    float expected;
  };
  const Row rows[] = {
      {"dof focus plane distance", dof.m_focusPlaneDistance, 5.0f},
      {"dof focus range", dof.m_focusRange, 2.0f},
      {"dof focus blur range", dof.m_focusBlurRange, 0.5f},
      {"dof targets", isSet(dof.m_layerTargets[0]) + isSet(dof.m_layerTargets[1]) + isSet(dof.m_layerTargets[2]) +
                          isSet(dof.m_layerTargets[3]), 0.0f},
      {"motion blur velocity scale", sysRenderMotionBlur().m_velocityScale, 1.0f},
      {"glow levels", static_cast<float>(glow.m_blurLevelCount), 3.0f},
      {"glow amount scale", glow.m_glowAmountScale, 1.0f},
      {"glow luminance threshold", glow.m_glowLuminanceThreshold, 0.4f},
      {"glow luminance scale", glow.m_glowLuminanceScale, 0.2f},
      {"glow luminance bias", glow.m_glowLuminanceBias, 0.8f},
      {"glow specular scale x", glow.m_glowSpecScale.m_elements[0], 0.18f},
      {"glow specular scale y", glow.m_glowSpecScale.m_elements[1], 0.18f},
      {"glow specular scale z", glow.m_glowSpecScale.m_elements[2], 0.18f},
      {"glow specular scale w", glow.m_glowSpecScale.m_elements[3], 0.18f},
      {"glow width", static_cast<float>(glow.m_fullWidth), 1920.0f},
      {"glow height", static_cast<float>(glow.m_fullHeight), 1080.0f},
      {"fxaa calculates luminance", sysRenderFXAA().m_calculateLuminance ? 1.0f : 0.0f, 1.0f},
      {"ao blur", ao.m_enableBlur ? 1.0f : 0.0f, 1.0f},
      {"ao only", ao.m_onlySSAO ? 1.0f : 0.0f, 0.0f},
      {"ao z bias", ao.m_zbias, 0.01f},
      {"ao sample max distance", ao.m_sampleMaxDistance, 7.0f},
      {"ao filter edge sharpness", ao.m_filterEdgeSharpness, 1.0f},
      {"ao colour r", ao.m_SsaoColor.m_elements[0], 0.2f},
      {"ao colour g", ao.m_SsaoColor.m_elements[1], 0.2f},
      {"ao colour b", ao.m_SsaoColor.m_elements[2], 0.2f},
      {"ao colour a", ao.m_SsaoColor.m_elements[3], 1.0f},
      {"ao parameter 0", aoParams[0], 0.7f},
      {"ao parameter 1", aoParams[1], 0.019f},
      {"ao parameter 2", aoParams[2], 0.1f},
      {"atmospherics planet x", atmos.planetPosition.m_elements[0], 0.0f},
      {"atmospherics planet y", atmos.planetPosition.m_elements[1], 6296.45f},
      {"atmospherics planet z", atmos.planetPosition.m_elements[2], 0.0f},
      {"atmospherics planet w", atmos.planetPosition.m_elements[3], 0.0f},
      {"atmospherics ground tint r", atmos.rayleighColorGround.m_elements[0], 1.0f},
      {"atmospherics ground tint g", atmos.rayleighColorGround.m_elements[1], 1.0f},
      {"atmospherics ground tint b", atmos.rayleighColorGround.m_elements[2], 1.0f},
      {"atmospherics ground tint a", atmos.rayleighColorGround.m_elements[3], 1.0f},
      {"atmospherics sky tint r", atmos.rayleighColorSky.m_elements[0], 1.0f},
      {"atmospherics sky tint g", atmos.rayleighColorSky.m_elements[1], 1.0f},
      {"atmospherics sky tint b", atmos.rayleighColorSky.m_elements[2], 1.0f},
      {"atmospherics sky tint a", atmos.rayleighColorSky.m_elements[3], 1.0f},
      {"atmospherics is current", sysRenderCurrentAtmospherics() == &atmos ? 1.0f : 0.0f, 1.0f},
      {"render target colour", isSet(target.colorTarget), 0.0f},
      {"render target depth", isSet(target.depthTarget), 0.0f},
      {"ambient r", ambient[0], 0.2f},
      {"ambient g", ambient[1], 0.2f},
      {"ambient b", ambient[2], 0.2f},
      {"ortho camera half height", sysRenderOrthoCamera().m_height, 1.0f},
      {"offset camera half height", sysRenderOffsCamera().m_height, 1.0f},
      {"offset camera width", sysRenderOffsCameraWidth(), 1920.0f},
      {"orbit controller attached", isSet(orbit.m_reserved[0]) + isSet(orbit.m_reserved[1]), 0.0f},
      {"orbit controller transform trace", orbit.m_workMatrix.m_elements[0] + orbit.m_workMatrix.m_elements[5] +
                                               orbit.m_workMatrix.m_elements[10] + orbit.m_workMatrix.m_elements[15], 4.0f},
      {"texture bound", isSet(texture.texture), 0.0f},
      {"texture width", static_cast<float>(texture.width), 0.0f},
      {"texture height", static_cast<float>(texture.height), 0.0f},
      {"cluster 0 objects", static_cast<float>(clusters[0].objectCount + clusters[0].instanceListCount), 0.0f},
      {"cluster 0 loaded", isSet(clusters[0].engineCluster) + isSet(clusters[0].chained), 0.0f},
      {"cluster 1 objects", static_cast<float>(clusters[1].objectCount + clusters[1].instanceListCount), 0.0f},
      {"cluster 1 loaded", isSet(clusters[1].engineCluster) + isSet(clusters[1].chained), 0.0f},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.actual, row.expected) << row.what;
  }
}

} // namespace
