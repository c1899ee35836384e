// The render system's objects that exist from load on: the post effects with
// their starting values, the main render target, the orthographic cameras, the
// free-camera orbit controller and the texture and cluster slots. They live
// together in one function-local static, built by sysRenderInitObjects from
// the system layer's ordered start-up (or by the first accessor called), and
// are destroyed at process end, after the application object they outlive.
// Used from the main and render-recording threads, never concurrently.
#pragma once

#include <cstdint>

namespace Radad {
class PWorldMatrixOrbitController;
class sysPCluster;
}
namespace Radad::PPostProcessing {
class PDepthOfField;
class PScreenSpaceAmbientOcclusion;
}
namespace sysRender {
class COrthoCamera;
}
class sysMotionBlur;
class sysGlow;
class sysFXAA;
class sysRadadAtmospherics;
class CRenderTarget;
class COffsCamera;
class sysTexture;

constexpr int32_t kSysRenderTextureSlotCount = 1;
constexpr int32_t kSysRenderClusterSlotCount = 2;
constexpr int32_t kSysRenderOcclusionParamCount = 3;

// Builds the objects (once) and makes their atmospherics the current one.
void sysRenderInitObjects();

Radad::PPostProcessing::PDepthOfField& sysRenderDepthOfField();
sysMotionBlur& sysRenderMotionBlur();
sysGlow& sysRenderGlow();
sysFXAA& sysRenderFXAA();
Radad::PPostProcessing::PScreenSpaceAmbientOcclusion& sysRenderAmbientOcclusion();
// Three further occlusion parameters the lighting reads beside the effect's own
// (0.7, 0.019 and 0.1 at load); kSysRenderOcclusionParamCount values.
float* sysRenderOcclusionParams();
sysRadadAtmospherics& sysRenderAtmospherics();
// The atmospherics the sky and time-of-day code drive: the render system's own
// from load on; null before the objects exist. Set replaces it (null clears it).
sysRadadAtmospherics* sysRenderCurrentAtmospherics();
void sysRenderSetCurrentAtmospherics(sysRadadAtmospherics* atmospherics);
// The render target with its colour and depth buffers, none made at load.
CRenderTarget& sysRenderMainTarget();
sysRender::COrthoCamera& sysRenderOrthoCamera();
COffsCamera& sysRenderOffsCamera();
// Layout width of the off-screen camera in screen units: 1920.
float sysRenderOffsCameraWidth();
// The render system's single orbit controller, which drives the free camera.
Radad::PWorldMatrixOrbitController& getOrbitController();
// The texture slots (kSysRenderTextureSlotCount) and cluster slots
// (kSysRenderClusterSlotCount), empty at load.
sysTexture* sysRenderTextureSlots();
Radad::sysPCluster* sysRenderClusterSlots();
