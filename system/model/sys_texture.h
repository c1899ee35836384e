// A texture object built from an engine cluster. Only the life cycle that the
// shared effect textures go through is here so far: drop the data, bind a
// cluster, create, release. Creation needs the renderer's texture upload,
// which does not exist yet, so it fails and callers take their release path.
#pragma once

#include <cstdint>

namespace Radad {
class sysPCluster;
}

class sysTexture {
public:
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

private:
  Radad::sysPCluster* m_cluster = nullptr;
  int32_t m_releases = 0;
  int32_t m_creates = 0;
  bool m_created = false;
};
