#include "engine/renderer/dynamic_mesh.h"

#include <atomic>

namespace Radad::PRendering {

namespace {
std::atomic<bool> g_alphaBlending{true};
}

void setAlphaBlendingEnabled(bool enabled) { g_alphaBlending.store(enabled, std::memory_order_relaxed); }
bool alphaBlendingEnabled() { return g_alphaBlending.load(std::memory_order_relaxed); }

void PDynamicMeshInstance::selectBlendState(PRendererBase& renderer) {
  renderer.setBlendState(alphaBlendingEnabled() ? kBlendStateAlpha : kBlendStateOpaque);
}

void PDynamicMeshInstance::bindTexture(PRendererBase& renderer, const PMaterialState* material, const void* texture) {
  const uint32_t format = material != nullptr ? material->textureFormat(texture) : 0;
  renderer.bindTexture(texture, format == 8 ? kSamplerFormat8 : kSamplerDefault);
}

} // namespace Radad::PRendering

namespace Radad::PGeometry {

PResult PDynamicMesh::prepareStreams(const uint8_t*, PDynamicStream*, uint32_t, uint32_t*) { return 0; }

PResult PDynamicMesh::fillStreamsAndCount(const uint8_t* data, PDynamicStream* streams, uint32_t streamCount,
                                          PDynamicIndices* indices, uint32_t* indexCount) {
  const PResult result = fillStreams(data, streams, streamCount, indices);
  if (indexCount != nullptr && indices != nullptr)
    *indexCount = indices->m_count;
  return result;
}

} // namespace Radad::PGeometry
