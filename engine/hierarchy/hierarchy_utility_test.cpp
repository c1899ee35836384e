#include "engine/hierarchy/hierarchy_utility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "engine/cluster/cluster.h"
#include "engine/container/freelist.h"
#include "engine/gameplay/spawner.h"
#include "engine/hierarchy/octree.h"

namespace Radad::PHierarchy {
namespace {

class SphereMesh : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(buildSphereMesh(m_mesh)); }
  void TearDown() override { freeSphereMesh(m_mesh); }
  PSphereMesh m_mesh;
};

TEST_F(SphereMesh, UnitVerticesAndEveryIndexInRange) {
  for (uint32_t v = 0; v < kSphereVertexCount; ++v) {
    const float* p = m_mesh.m_vertices[v];
    EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.0f, 1e-6f) << "vertex " << v;
    EXPECT_EQ(p[3], 1.0f) << "vertex " << v;
  }
  uint32_t uses[kSphereVertexCount] = {};
  for (uint32_t i = 0; i < kSphereIndexCount; ++i) {
    ASSERT_LT(m_mesh.m_indices[i], kSphereVertexCount);
    ++uses[m_mesh.m_indices[i]];
  }
  // Every vertex is used: 6 + 24 + 96 vertices for 128 triangles.
  for (uint32_t v = 0; v < kSphereVertexCount; ++v) {
    EXPECT_GT(uses[v], 0u) << "vertex " << v;
  }
  EXPECT_EQ(kSphereVertexCount, 6u + 24u + 96u);
  EXPECT_EQ(kSphereIndexCount, 128u * 3u);
}

TEST_F(SphereMesh, MidpointsAreNotShared) {
  // Midpoints of the second pass: each belongs to one parent triangle, so
  // equal positions appear under different numbers.
  std::map<std::tuple<float, float, float>, uint32_t> positions;
  for (uint32_t v = 0; v < kSphereVertexCount; ++v) {
    ++positions[{m_mesh.m_vertices[v][0], m_mesh.m_vertices[v][1], m_mesh.m_vertices[v][2]}];
  }
  EXPECT_LT(positions.size(), static_cast<size_t>(kSphereVertexCount));
  // An edge midpoint of the octahedron is made twice in the first pass (once
  // per triangle beside the edge): (0,3) gives vertex 6 from (0,3,4) and a
  // later vertex from (0,2,3).
  const float* first = m_mesh.m_vertices[6];
  uint32_t copies = 0;
  for (uint32_t v = 6; v < 30; ++v) {
    if (std::memcmp(m_mesh.m_vertices[v], first, sizeof(float) * 4) == 0) {
      ++copies;
    }
  }
  EXPECT_EQ(copies, 2u);
}

TEST_F(SphereMesh, FirstTriangleIsRewrittenInPlace) {
  // After two passes triangle 0 is the middle of the middle of (0, 3, 4).
  // Pass 1 appends u = 6: (6, 8, 7); pass 2 splits that one first, u = 30.
  EXPECT_EQ(m_mesh.m_indices[0], 30u);
  EXPECT_EQ(m_mesh.m_indices[1], 32u);
  EXPECT_EQ(m_mesh.m_indices[2], 31u);
  // Pass 1's vertex 6 is the normalised sum of vertices 0 and 3.
  const float s = 0.70710677f;
  const float length = std::sqrt(s * s + s * s + 1.0f);
  EXPECT_NEAR(m_mesh.m_vertices[6][0], s / length, 1e-6f);
  EXPECT_NEAR(m_mesh.m_vertices[6][1], -s / length, 1e-6f);
  EXPECT_NEAR(m_mesh.m_vertices[6][2], 1.0f / length, 1e-6f);
}

TEST(HierarchyUtility, InitializeAndTerminate) {
  PUtilityHierarchy utility;
  EXPECT_STREQ(utility.m_name, "Hierarchy");
  EXPECT_EQ(utility.m_priority, 255);
  const uint32_t registrations = octreeClassRegistrationCount();
  const uint32_t clears = octreePoolClearCount();

  EXPECT_EQ(utility.initialize(), kResultOk);
  EXPECT_EQ(octreeClassRegistrationCount(), registrations + 1);
  ASSERT_NE(utility.sphereMesh().m_vertices, nullptr);
  ASSERT_NE(utility.sphereMesh().m_indices, nullptr);
  ASSERT_NE(utility.octreeChildPool(), nullptr);
  EXPECT_STREQ(utility.octreeChildPool()->name(), "POctreeChildren");
  void* child = utility.octreeChildPool()->allocate();
  EXPECT_NE(child, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(child) % 16, 0u);
  utility.octreeChildPool()->free(child);

  // The spawner's state goes at terminate, while the heaps still exist.
  using PGameplay::PSpawner;
  PCluster cluster;
  alignas(16) unsigned char material[16];
  auto* registered = reinterpret_cast<PRendering::PMaterial*>(material);
  PSpawner::setInstantiationCluster(&cluster);
  PSpawner::RegisterMaterialForInstantiation(registered);

  EXPECT_EQ(utility.terminate(), kResultOk);
  EXPECT_EQ(PSpawner::getInstantiationCluster(), nullptr);
  EXPECT_FALSE(PSpawner::isMaterialRegistered(registered));
  EXPECT_EQ(octreePoolClearCount(), clears + 1);
  EXPECT_EQ(utility.sphereMesh().m_vertices, nullptr);
  EXPECT_EQ(utility.sphereMesh().m_indices, nullptr);
  EXPECT_EQ(utility.octreeChildPool(), nullptr);
}

} // namespace
} // namespace Radad::PHierarchy
