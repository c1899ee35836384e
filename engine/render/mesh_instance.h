// A drawable instance of a mesh, built in storage its cluster has allocated.
#pragma once

namespace Radad::PRendering {

class PMesh;

class PMeshInstance {
public:
  // Builds the instance over the mesh it draws; the storage belongs to the caller.
  explicit PMeshInstance(const PMesh* mesh) : m_mesh(mesh) {}

  const PMesh* mesh() const { return m_mesh; }
  // The 4x3 world matrix (four rows of three floats) the instance is drawn
  // at, owned by the instance's owner; null draws at the origin.
  const float* worldMatrix() const { return m_worldMatrix; }
  void setWorldMatrix(const float* matrix) { m_worldMatrix = matrix; }

private:
  const PMesh* m_mesh;
  const float* m_worldMatrix = nullptr;
};

} // namespace Radad::PRendering
