#include "engine/render/gpu/effect.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/cluster/cluster.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/reflection_test_fixtures.h"

namespace Radad::PRendering {
namespace {

TEST(EffectTest, MaterialsGetAParameterBufferSizedForTheirEffect) {
  Fixtures::initializeTestRegistry();
  PCluster cluster;
  PEffect effect;
  effect.m_parameterBufferSize = 100;
  PMaterial* first = PEffect::createMaterial(effect, cluster);
  PMaterial* second = PEffect::createMaterial(effect, cluster);
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(&effect, first->m_effect);
  EXPECT_EQ(100u, first->m_parameterBufferSize);
  ASSERT_NE(nullptr, first->m_parameterBuffer);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(first->m_parameterBuffer) % 16);
  // Each material has its own zeroed buffer inside the cluster's storage.
  EXPECT_NE(first->m_parameterBuffer, second->m_parameterBuffer);
  uint8_t zeros[100] = {};
  EXPECT_EQ(0, std::memcmp(zeros, second->m_parameterBuffer, 100));
  std::memset(first->m_parameterBuffer, 0xAB, 100);
  EXPECT_EQ(0, std::memcmp(zeros, second->m_parameterBuffer, 100));
  // Both are objects of the cluster.
  uint32_t found = 0;
  for (PClusterObjectIterator it(cluster, PMaterial::staticClassDescriptor()); it.valid(); it.next()) {
    ++found;
  }
  EXPECT_EQ(2u, found);
  EXPECT_EQ(kResultOk, cluster.deleteObject(first));

  PEffect empty;
  PMaterial* bare = PEffect::createMaterial(empty, cluster);
  ASSERT_NE(nullptr, bare);
  EXPECT_EQ(nullptr, bare->m_parameterBuffer);
}

} // namespace
} // namespace Radad::PRendering
