// A drawable instance of a mesh, built in storage its cluster has allocated.
#pragma once

namespace Radad::PRendering {

class PMesh;

class PMeshInstance {
public:
  // Builds the instance over the mesh it draws; the storage belongs to the caller.
  explicit PMeshInstance(const PMesh* mesh) : m_mesh(mesh) {}

  const PMesh* mesh() const { return m_mesh; }

private:
  const PMesh* m_mesh;
};

} // namespace Radad::PRendering
