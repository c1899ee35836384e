#include "system/model/sys_pcluster.h"

#include <gtest/gtest.h>

#include "engine/core/result.h"

namespace {

TEST(SysPCluster, LoadsReportNotFoundUntilTheClusterLoaderExists) {
  Radad::sysPCluster cluster;
  const char image[4] = {};
  EXPECT_EQ(Radad::sysPCluster::loadFromMemory(&cluster, image, 4, "a", 0), Radad::kResultNotFound);
  EXPECT_EQ(Radad::sysPCluster::loadFromMemory(&cluster, image, 4, nullptr, 0), Radad::kResultNullArgument);
  EXPECT_EQ(Radad::sysPCluster::loadFromMemory(nullptr, image, 4, "a", 0), Radad::kResultNullArgument);
  uint32_t result = 0;
  EXPECT_EQ(Radad::sysPCluster::loadFile("/x.radad", &result), nullptr);
  EXPECT_EQ(result, Radad::kResultNotFound);
}

TEST(SysPCluster, ClearObjectsWalksTheChainAndStopsOnALoop) {
  Radad::sysPCluster a;
  Radad::sysPCluster b;
  Radad::sysPCluster c;
  a.objectCount = 3;
  b.instanceListCount = 2;
  c.objectCount = 1;
  a.chained = &b;
  b.chained = &c;
  c.chained = &a; // a damaged chain must not hang the clear
  Radad::sysPCluster::clearObjects(&a);
  EXPECT_EQ(a.objectCount, 0);
  EXPECT_EQ(b.instanceListCount, 0);
  EXPECT_EQ(c.objectCount, 0);
  EXPECT_EQ(c.chained, nullptr);
  Radad::sysPCluster::clearObjects(nullptr);
  const char* name = "tex";
  EXPECT_EQ(Radad::sysPCluster::nameKey(name), name);
}

} // namespace
