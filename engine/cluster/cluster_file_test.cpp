#include "engine/cluster/cluster_file.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/cluster/cluster.h"
#include "engine/cluster/cluster_loader.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/reflection/reflection_test_fixtures.h"
#include "engine/stream/stream_reader_memory.h"
#include "engine/testsupport/cluster_writer.h"

namespace Radad {
namespace {

using namespace TestSupport;

struct FileChainNode : PBase {
  int32_t m_value = -1;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<FileChainNode> d("FileChainNode", [](PClassDescriptor& cls) {
      static PClassDataMember value(cls, PTypeDefault<PInt32>::getType(), "m_value", offsetof(FileChainNode, m_value),
                                    0);
    });
    return d;
  }
};

// One list of two nodes whose values start at first.
ClusterPlan chainPlan(int32_t first) {
  ClusterPlan plan;
  ClusterClassSpec node;
  node.m_name = "FileChainNode";
  node.m_size = 4;
  node.m_members = {{"m_value", "PInt32", 0, 4, 0, 0}};
  plan.m_classes.push_back(node);
  ClusterListSpec list;
  list.m_class = "FileChainNode";
  list.m_count = 2;
  list.m_objects.resize(8);
  const int32_t values[2] = {first, first + 1};
  std::memcpy(list.m_objects.data(), values, sizeof values);
  plan.m_lists.push_back(list);
  return plan;
}

int32_t firstValue(const PCluster* cluster) {
  const PInstanceList* list = cluster != nullptr ? cluster->firstList() : nullptr;
  return list != nullptr ? reinterpret_cast<const FileChainNode*>(list->m_storage)->m_value : -999;
}

class ClusterFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    Fixtures::initializeTestRegistry();
    static std::once_flag once;
    std::call_once(once, [] {
      Fixtures::MessageLog quiet;
      FileChainNode::staticClassDescriptor().registerClass();
      FileChainNode::staticClassDescriptor().makeReady();
    });
    PSerialization::PUtilitySerialization::initialise();
    char pattern[] = "/tmp/cluster_file_testXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    m_path = m_dir + "/three.radad";
  }
  void TearDown() override {
    std::remove(m_path.c_str());
    rmdir(m_dir.c_str());
  }
  void save(const std::vector<uint8_t>& file) {
    FILE* f = std::fopen(m_path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  }
  // Three clusters (values 10, 20, 30), the second byte-swapped.
  static std::vector<uint8_t> threeClusters() {
    std::vector<uint8_t> file;
    writeCluster(file, chainPlan(10));
    writeCluster(file, chainPlan(20), {true, false});
    writeCluster(file, chainPlan(30));
    return file;
  }
  std::string m_dir;
  std::string m_path;
};

TEST_F(ClusterFileTest, LoadsEveryClusterOfAFileIntoAChain) {
  save(threeClusters());
  PCluster cluster;
  ASSERT_EQ(cluster.loadFromFile(m_path.c_str()), kResultOk);
  EXPECT_EQ(firstValue(&cluster), 10);
  ASSERT_NE(cluster.m_nextInChain, nullptr);
  EXPECT_EQ(firstValue(cluster.m_nextInChain), 20);
  ASSERT_NE(cluster.m_nextInChain->m_nextInChain, nullptr);
  EXPECT_EQ(firstValue(cluster.m_nextInChain->m_nextInChain), 30);
  EXPECT_EQ(cluster.m_nextInChain->m_nextInChain->m_nextInChain, nullptr);
}

TEST_F(ClusterFileTest, PathsThatCannotBeLoaded) {
  PCluster cluster;
  EXPECT_EQ(cluster.loadFromFile(nullptr), kResultNullArgument);
  EXPECT_EQ(cluster.loadFromFile((m_dir + "/missing.radad").c_str()), kResultCannotOpen);
  EXPECT_EQ(cluster.loadFromFile(m_dir.c_str()), kResultCannotOpen);  // a folder
  EXPECT_EQ(cluster.firstList(), nullptr);

  PSerialization::PStreamReaderMemory closed;
  EXPECT_EQ(loadClusterChain(closed, cluster), kResultNotOpen);
}

TEST_F(ClusterFileTest, AFailingLaterClusterDropsTheFurtherClustersOnly) {
  std::vector<uint8_t> file = threeClusters();
  file.resize(file.size() - 4);  // the third cluster runs past the end
  save(file);
  Fixtures::MessageLog quiet;
  PCluster cluster;
  EXPECT_NE(cluster.loadFromFile(m_path.c_str()), kResultOk);
  EXPECT_EQ(cluster.m_nextInChain, nullptr);
  EXPECT_EQ(firstValue(&cluster), 10);  // the first cluster keeps its own load
}

TEST_F(ClusterFileTest, AMemoryStreamLoadsFromItsPosition) {
  std::vector<uint8_t> file(5, 0xEE);  // bytes before the clusters
  writeCluster(file, chainPlan(40));
  writeCluster(file, chainPlan(50));
  PSerialization::PStreamReaderMemory stream(file.data(), file.size());
  stream.setPosition(5);
  PCluster cluster;
  ASSERT_EQ(loadClusterChain(stream, cluster), kResultOk);
  EXPECT_EQ(firstValue(&cluster), 40);
  EXPECT_EQ(firstValue(cluster.m_nextInChain), 50);
  EXPECT_EQ(stream.position(), static_cast<int64_t>(file.size()));
}

} // namespace
} // namespace Radad
