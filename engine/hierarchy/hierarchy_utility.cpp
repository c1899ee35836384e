#include "engine/hierarchy/hierarchy_utility.h"

#include <cmath>
#include <new>

#include "engine/container/freelist.h"
#include "engine/gameplay/spawner.h"
#include "engine/hierarchy/octree.h"
#include "engine/memory/allocation.h"

namespace Radad::PHierarchy {

namespace {

constexpr float kHalfSqrt2 = 0.70710677f;
constexpr float kOctahedron[6][4] = {{0, 0, 1, 1},
                                     {0, 0, -1, 1},
                                     {-kHalfSqrt2, -kHalfSqrt2, 0, 1},
                                     {kHalfSqrt2, -kHalfSqrt2, 0, 1},
                                     {kHalfSqrt2, kHalfSqrt2, 0, 1},
                                     {-kHalfSqrt2, kHalfSqrt2, 0, 1}};
constexpr uint32_t kOctahedronTriangles[8][3] = {{0, 3, 4}, {0, 4, 5}, {0, 5, 2}, {0, 2, 3},
                                                 {1, 4, 3}, {1, 5, 4}, {1, 2, 5}, {1, 3, 2}};

// Pool of octree child blocks.
constexpr uint32_t kOctreeChildSize = 656;
constexpr uint32_t kOctreeChildrenPerBlock = 10;
constexpr uint32_t kOctreeChildAlignment = 16;

// Writes the normalised sum of two vertices with w = 1.
void midpoint(const float* a, const float* b, float* out) {
  const float x = a[0] + b[0];
  const float y = a[1] + b[1];
  const float z = a[2] + b[2];
  const float length = std::sqrt(x * x + y * y + z * z);
  out[0] = x / length;
  out[1] = y / length;
  out[2] = z / length;
  out[3] = 1.0f;
}

} // namespace

bool buildSphereMesh(PSphereMesh& mesh) {
  auto* vertices = static_cast<float(*)[4]>(engineAllocate(sizeof(float[4]) * kSphereVertexCount, 16, -1));
  auto* indices = static_cast<uint32_t*>(engineAllocate(sizeof(uint32_t) * kSphereIndexCount, 16, -1));
  if (vertices == nullptr || indices == nullptr) {
    engineFree(vertices);
    engineFree(indices);
    return false;
  }
  uint32_t vertexCount = 6;
  uint32_t triangleCount = 8;
  for (uint32_t v = 0; v < 6; ++v) {
    for (uint32_t c = 0; c < 4; ++c) {
      vertices[v][c] = kOctahedron[v][c];
    }
  }
  for (uint32_t t = 0; t < 8; ++t) {
    for (uint32_t c = 0; c < 3; ++c) {
      indices[t * 3 + c] = kOctahedronTriangles[t][c];
    }
  }
  for (int32_t pass = 0; pass < 2; ++pass) {
    const uint32_t present = triangleCount;
    for (uint32_t t = 0; t < present; ++t) {
      uint32_t* triangle = indices + t * 3;
      const uint32_t a = triangle[0];
      const uint32_t b = triangle[1];
      const uint32_t c = triangle[2];
      const uint32_t u = vertexCount;
      midpoint(vertices[a], vertices[b], vertices[u]);
      midpoint(vertices[c], vertices[a], vertices[u + 1]);
      midpoint(vertices[c], vertices[b], vertices[u + 2]);
      vertexCount += 3;
      const uint32_t replaced[4][3] = {{u, u + 2, u + 1}, {a, u, u + 1}, {u, b, u + 2}, {u + 1, u + 2, c}};
      for (uint32_t k = 0; k < 3; ++k) {
        triangle[k] = replaced[0][k];
      }
      for (uint32_t n = 1; n < 4; ++n) {
        for (uint32_t k = 0; k < 3; ++k) {
          indices[triangleCount * 3 + k] = replaced[n][k];
        }
        ++triangleCount;
      }
    }
  }
  mesh.m_vertices = vertices;
  mesh.m_indices = indices;
  return true;
}

void freeSphereMesh(PSphereMesh& mesh) {
  engineFree(mesh.m_vertices);
  engineFree(mesh.m_indices);
  mesh = PSphereMesh{};
}

PResult PUtilityHierarchy::initialize() {
  registerOctreeClasses();
  if (m_sphere.m_vertices == nullptr) {
    buildSphereMesh(m_sphere);
  }
  if (m_octreeChildren == nullptr) {
    // Without memory for the pool's header the slot stays null.
    if (void* header = engineAllocate(sizeof(PFreelist), alignof(PFreelist), -1)) {
      m_octreeChildren =
          ::new (header) PFreelist("POctreeChildren", kOctreeChildSize, kOctreeChildrenPerBlock, kOctreeChildAlignment);
    }
  }
  return kResultOk;
}

PResult PUtilityHierarchy::terminate() {
  if (m_octreeChildren != nullptr) {
    m_octreeChildren->~PFreelist();
    engineFree(m_octreeChildren);
    m_octreeChildren = nullptr;
  }
  freeSphereMesh(m_sphere);
  // The module's further array is the spawner's range cache. The spawner's
  // maps, records and node pools go with it, while the heaps they came from
  // still exist; the instances' objects are left to their clusters.
  PGameplay::PSpawner::releaseAll();
  clearOctreePools();
  return kResultOk;
}

PUtilityHierarchy& PUtilityHierarchy::instance() {
  static PUtilityHierarchy utility;
  return utility;
}

} // namespace Radad::PHierarchy
