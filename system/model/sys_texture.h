// sysTexture: the game's wrapper of one engine texture for two-dimensional
// draws, built from an engine cluster. A wrapper is empty until a texture is
// bound to it: no texture, no cluster and no size. Only the life cycle that the
// shared effect textures go through is here so far: drop the data, bind a
// cluster, create, release. Creation needs the renderer's texture upload, which
// does not exist yet, so it fails and callers take their release path. Owners
// build and use it on the render-recording thread.
#pragma once

#include <cstdint>

namespace Radad {
class sysPCluster;
}
namespace Radad::PRendering {
class PTexture2D;
}

class sysTexture {
public:
  // An empty wrapper: nothing bound, size 0 x 0.
  sysTexture() = default;
  sysTexture(const sysTexture&) = delete;
  sysTexture& operator=(const sysTexture&) = delete;

  // Drops the texture's shared data (nothing when it has none).
  void releaseData();
  // Binds the engine cluster the texture is built from (null: none).
  void bindCluster(Radad::sysPCluster* cluster) { m_cluster = cluster; }
  // Builds the texture from its cluster; false on failure (always, for now).
  bool create();

  Radad::sysPCluster* cluster() const { return m_cluster; }
  bool isCreated() const { return m_created; }
  // Calls seen, for the code that drives the life cycle.
  int32_t releaseCount() const { return m_releases; }
  int32_t createCount() const { return m_creates; }

  // The bound engine texture (not owned); "bound" means this is set.
  Radad::PRendering::PTexture2D* texture = nullptr;
  // Copied from the engine texture when it is bound.
  uint32_t width = 0;
  uint32_t height = 0;

private:
  Radad::sysPCluster* m_cluster = nullptr;
  int32_t m_releases = 0;
  int32_t m_creates = 0;
  bool m_created = false;
};
