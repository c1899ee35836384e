#include "system/model/sys_pcluster.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <mutex>
#include <vector>

#include "engine/cluster/cluster.h"
#include "engine/cluster/cluster_loader.h"
#include "engine/core/result.h"
#include "engine/core/tty.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/reflection/registry.h"
#include "engine/testsupport/cluster_writer.h"
#include "system/file/cri_fs.h"
#include "system/testsupport/data_folder.h"

namespace {

using namespace Radad;

struct SysClusterNode : PBase {
  int32_t m_value = -1;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<SysClusterNode> d("SysClusterNode", [](PClassDescriptor& cls) {
      static PClassDataMember value(cls, PTypeDefault<PInt32>::getType(), "m_value", offsetof(SysClusterNode, m_value),
                                    0);
    });
    return d;
  }
};

class Quiet : public PTTYCallback {
public:
  Quiet() { ttySetCallback(this); }
  ~Quiet() override { ttySetCallback(nullptr); }
  int32_t print(uint32_t, const char*) override { return 0; }
};

// A cluster file of count nodes whose values start at first.
void appendNodes(std::vector<uint8_t>& file, uint32_t count, int32_t first) {
  TestSupport::ClusterPlan plan;
  TestSupport::ClusterClassSpec node;
  node.m_name = "SysClusterNode";
  node.m_size = 4;
  node.m_members = {{"m_value", "PInt32", 0, 4, 0, 0}};
  plan.m_classes.push_back(node);
  TestSupport::ClusterListSpec list;
  list.m_class = "SysClusterNode";
  list.m_count = count;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t value = first + static_cast<int32_t>(i);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    list.m_objects.insert(list.m_objects.end(), bytes, bytes + 4);
  }
  plan.m_lists.push_back(list);
  TestSupport::writeCluster(file, plan);
}

int32_t firstValue(const PCluster* cluster) {
  const PInstanceList* list = cluster != nullptr ? cluster->firstList() : nullptr;
  return list != nullptr ? reinterpret_cast<const SysClusterNode*>(list->m_storage)->m_value : -999;
}

class SysPClusterLoadTest : public ::testing::Test {
protected:
  void SetUp() override {
    static std::once_flag once;
    std::call_once(once, [] {
      Quiet quiet;
      initializeClassRegistry();
      SysClusterNode::staticClassDescriptor().registerClass();
      SysClusterNode::staticClassDescriptor().makeReady();
    });
    PSerialization::PUtilitySerialization::initialise();
  }
};

TEST(SysPCluster, ArgumentsAndMissingFiles) {
  sysPCluster cluster;
  const char image[4] = {};
  EXPECT_EQ(sysPCluster::loadFromMemory(&cluster, image, 4, nullptr, 0), kResultNullArgument);
  EXPECT_EQ(sysPCluster::loadFromMemory(nullptr, image, 4, "a", 0), kResultNullArgument);
  EXPECT_EQ(sysPCluster::loadFromMemory(&cluster, nullptr, 4, "a", 0), kResultNullArgument);
  EXPECT_EQ(sysPCluster::loadFromMemory(&cluster, image, -1, "a", 0), kResultOutOfRange);
  // No archive layer: every file is missing.
  uint32_t result = 0;
  EXPECT_EQ(sysPCluster::loadFile("/x.radad", &result), nullptr);
  EXPECT_EQ(result, kResultCannotOpen);
  EXPECT_EQ(sysPCluster::loadFile(nullptr, &result), nullptr);
  EXPECT_EQ(result, kResultNullArgument);
  EXPECT_EQ(sysPCluster::loadFile("/x.radad", nullptr), nullptr);
}

TEST_F(SysPClusterLoadTest, LoadsFromMemoryAndClears) {
  std::vector<uint8_t> file;
  appendNodes(file, 3, 100);
  appendNodes(file, 2, 200);
  sysPCluster cluster;
  ASSERT_EQ(sysPCluster::loadFromMemory(&cluster, file.data(), static_cast<int64_t>(file.size()), "mem", 0), kResultOk);
  ASSERT_NE(cluster.engineCluster, nullptr);
  EXPECT_EQ(firstValue(cluster.engineCluster), 100);
  EXPECT_EQ(firstValue(cluster.engineCluster->m_nextInChain), 200);
  EXPECT_EQ(cluster.instanceListCount, 2);
  EXPECT_EQ(cluster.objectCount, 5);

  sysPCluster::clearObjects(&cluster);
  EXPECT_EQ(cluster.objectCount, 0);
  EXPECT_EQ(cluster.engineCluster->firstList(), nullptr);
  EXPECT_EQ(cluster.engineCluster->m_nextInChain->firstList(), nullptr);

  // A damaged image is refused, not read past its end.
  Quiet quiet;
  std::vector<uint8_t> cut(file.begin(), file.begin() + 40);
  EXPECT_NE(sysPCluster::loadFromMemory(&cluster, cut.data(), static_cast<int64_t>(cut.size()), "mem", 0), kResultOk);
  const char garbage[4] = {};
  EXPECT_NE(sysPCluster::loadFromMemory(&cluster, garbage, 4, "a", 0), kResultOk);
}

// The program folder the archive layer resolves bound folders against.
std::string g_base;
bool folderPath(char* out, const char* relative) {
  const int n = std::snprintf(out, CCriFs::kAbsolutePathSize, "%s/%s", g_base.c_str(), relative);
  return n >= 0 && n < CCriFs::kAbsolutePathSize;
}

TEST_F(SysPClusterLoadTest, LoadFileReadsThroughTheArchiveLayer) {
  sysTestDataFolder folder;
  std::vector<uint8_t> file;
  appendNodes(file, 2, 7);
  appendNodes(file, 1, 9);
  ASSERT_TRUE(folder.write("data/Shaders/Nodes.radad", file));
  std::vector<uint8_t> bad = file;
  bad.resize(bad.size() - 4);
  ASSERT_TRUE(folder.write("data/Shaders/Cut.radad", bad));
  g_base = folder.path();
  CCriFs::setAbsolutePathMaker(folderPath);
  ASSERT_TRUE(CCriFs::create());
  ASSERT_TRUE(CCriFs::instance()->initialize());
  ASSERT_NE(CCriFs::instance()->bindDirectory("data", 0, false), 0);

  uint32_t result = 99;
  sysPCluster* cluster = sysPCluster::loadFile("/Shaders/Nodes.radad", &result);
  EXPECT_EQ(result, kResultOk);
  ASSERT_NE(cluster, nullptr);
  EXPECT_EQ(firstValue(cluster->engineCluster), 7);
  EXPECT_EQ(firstValue(cluster->engineCluster->m_nextInChain), 9);
  EXPECT_EQ(cluster->objectCount, 3);
  delete cluster;

  EXPECT_EQ(sysPCluster::loadFile("/Shaders/None.radad", &result), nullptr);
  EXPECT_EQ(result, kResultCannotOpen);
  {
    Quiet quiet;
    EXPECT_EQ(sysPCluster::loadFile("/Shaders/Cut.radad", &result), nullptr);
  }
  EXPECT_NE(result, kResultOk);
  EXPECT_NE(result, kResultCannotOpen);

  CCriFs::destroy();
  CCriFs::setAbsolutePathMaker(nullptr);
}

TEST(SysPCluster, ClearObjectsWalksTheChainAndStopsOnALoop) {
  sysPCluster a;
  sysPCluster b;
  sysPCluster c;
  a.objectCount = 3;
  b.instanceListCount = 2;
  c.objectCount = 1;
  a.chained = &b;
  b.chained = &c;
  c.chained = &a; // a damaged chain must not hang the clear
  sysPCluster::clearObjects(&a);
  EXPECT_EQ(a.objectCount, 0);
  EXPECT_EQ(b.instanceListCount, 0);
  EXPECT_EQ(c.objectCount, 0);
  EXPECT_EQ(c.chained, nullptr);
  sysPCluster::clearObjects(nullptr);
  const char* name = "tex";
  EXPECT_EQ(sysPCluster::nameKey(name), name);
}

} // namespace
