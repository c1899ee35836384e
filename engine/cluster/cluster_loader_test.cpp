#include "engine/cluster/cluster_loader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/cluster/cluster.h"
#include "engine/container/string_helpers.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/reflection/dynamic_class.h"
#include "engine/reflection/reflection_test_fixtures.h"
#include "engine/stream/stream_reader_memory.h"
#include "engine/testsupport/cluster_writer.h"
#include "engine/world/world.h"

namespace Radad {
namespace {

using namespace Fixtures;
using namespace TestSupport;
using PSerialization::PUtilitySerialization;
using PSerialization::PBinary::loadCluster;
using PSerialization::PBinary::loadClusterFromImage;
using PSerialization::PBinary::loadClustersFromImage;

struct LoaderRoot : PBase {
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<LoaderRoot> d("LoaderRoot", [](PClassDescriptor&) {});
    return d;
  }
};

struct LoaderVec : PBase {
  float m_x = -1.0f;
  float m_y = -2.0f;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<LoaderVec> d("LoaderVec", [](PClassDescriptor& cls) {
      static PClassDataMember x(cls, PTypeDefault<float>::getType(), "m_x", offsetof(LoaderVec, m_x), 0);
      static PClassDataMember y(cls, PTypeDefault<float>::getType(), "m_y", offsetof(LoaderVec, m_y), 0);
    });
    return d;
  }
};

struct LoaderNode : LoaderRoot {
  int32_t m_value = -1;
  float m_weight = 9.5f;
  uint16_t m_tag = 0xEEEE;
  uint8_t m_flag = 0xEE;
  int32_t m_wide = 77;
  int32_t m_onlyRuntime = 55;
  int32_t m_fixed[4] = {41, 42, 43, 44};
  int32_t m_same[3] = {61, 62, 63};
  LoaderVec m_vec;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<LoaderNode, LoaderRoot> d("LoaderNode", [](PClassDescriptor& cls) {
      static PClassDataMember value(cls, PTypeDefault<PInt32>::getType(), "m_value", offsetof(LoaderNode, m_value), 0);
      static PClassDataMember weight(cls, PTypeDefault<float>::getType(), "m_weight", offsetof(LoaderNode, m_weight), 0);
      static PClassDataMember tag(cls, PTypeDefault<PUInt16>::getType(), "m_tag", offsetof(LoaderNode, m_tag), 0);
      static PClassDataMember flag(cls, PTypeDefault<PUInt8>::getType(), "m_flag", offsetof(LoaderNode, m_flag), 0);
      static PClassDataMember wide(cls, PTypeDefault<PInt32>::getType(), "m_wide", offsetof(LoaderNode, m_wide), 0);
      static PClassDataMember only(cls, PTypeDefault<PInt32>::getType(), "m_onlyRuntime",
                                   offsetof(LoaderNode, m_onlyRuntime), 0);
      static PClassDataMemberArrayFixedSize fixed(cls, PTypeDefault<PInt32>::getType(), "m_fixed",
                                                  offsetof(LoaderNode, m_fixed), 0, 4, 4);
      static PClassDataMemberArrayFixedSize same(cls, PTypeDefault<PInt32>::getType(), "m_same",
                                                 offsetof(LoaderNode, m_same), 0, 4, 3);
      static PClassDataMember vec(cls, LoaderVec::staticClassDescriptor(), "m_vec", offsetof(LoaderNode, m_vec), 0);
    });
    return d;
  }
};

template <class T>
void put(std::vector<uint8_t>& bytes, size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

template <class T>
T get(const void* base, const PClassDataMember* member) {
  T value;
  std::memcpy(&value, member->fieldAddress(base), sizeof value);
  return value;
}

// The file layout of LoaderNode differs from the run-time one: other member
// order, m_wide stored as PInt16, m_fixed with 6 elements elsewhere, m_same
// with 2 elements at its run-time offset, m_vec with y before x, and a member
// the program does not have.
constexpr uint32_t kFileNodeSize = 76;

ClusterPlan nodeSpec(uint32_t count = 3) {
  ClusterPlan plan;
  ClusterClassSpec root;
  root.m_name = "LoaderRoot";
  plan.m_classes.push_back(root);

  ClusterClassSpec vec;
  vec.m_name = "LoaderVec";
  vec.m_size = 8;
  vec.m_members = {{"m_y", "float", 0, 4, 0, 0}, {"m_x", "float", 4, 4, 0, 0}};
  plan.m_classes.push_back(vec);

  ClusterClassSpec node;
  node.m_name = "LoaderNode";
  node.m_super = "LoaderRoot";
  node.m_size = kFileNodeSize;
  const auto sameOffset = static_cast<uint32_t>(offsetof(LoaderNode, m_same));
  node.m_members = {
      {"m_flag", "PUInt8", 0, 1, 0, 0},       {"m_tag", "PUInt16", 2, 2, 0, 0},
      {"m_value", "PInt32", 4, 4, 0, 0},      {"m_weight", "float", 8, 4, 0, 0},
      {"m_wide", "PInt16", 12, 2, 0, 0},      {"m_extra", "PInt32", 16, 4, 0, 0},
      {"m_same", "PInt32", sameOffset, 4, 0, 2}, {"m_vec", "LoaderVec", 44, 8, 0, 0},
      {"m_fixed", "PInt32", 52, 4, 0, 6},
  };
  plan.m_classes.push_back(node);

  ClusterListSpec list;
  list.m_class = "LoaderNode";
  list.m_count = count;
  list.m_objects.assign(size_t{count} * kFileNodeSize, 0);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t o = size_t{i} * kFileNodeSize;
    list.m_objects[o] = static_cast<uint8_t>(i);
    put<uint16_t>(list.m_objects, o + 2, static_cast<uint16_t>(0x1234 + i));
    put<int32_t>(list.m_objects, o + 4, 100 + static_cast<int32_t>(i));
    put<float>(list.m_objects, o + 8, 0.5f * static_cast<float>(i));
    put<int16_t>(list.m_objects, o + 12, static_cast<int16_t>(-5 - static_cast<int32_t>(i)));
    put<int32_t>(list.m_objects, o + 16, 999);
    put<int32_t>(list.m_objects, o + sameOffset, 7);
    put<int32_t>(list.m_objects, o + sameOffset + 4, 8);
    put<float>(list.m_objects, o + 44, 2.0f + static_cast<float>(i));  // y
    put<float>(list.m_objects, o + 48, 1.0f + static_cast<float>(i));  // x
    for (int32_t e = 0; e < 6; ++e) {
      put<int32_t>(list.m_objects, o + 52 + 4 * e, 10 * static_cast<int32_t>(i) + e);
    }
  }
  plan.m_lists.push_back(list);
  return plan;
}

std::vector<uint8_t> writeFile(const ClusterPlan& plan, const ClusterWriteOptions& options = {}) {
  std::vector<uint8_t> file;
  writeCluster(file, plan, options);
  return file;
}

PResult load(const std::vector<uint8_t>& file, PCluster& cluster) {
  return loadClustersFromImage(file.data(), file.size(), cluster);
}

class ClusterLoaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    initializeTestRegistry();
    static std::once_flag once;
    std::call_once(once, [] {
      MessageLog quiet;
      for (PClassDescriptor* cls : {&LoaderRoot::staticClassDescriptor(), &LoaderVec::staticClassDescriptor(),
                                    &LoaderNode::staticClassDescriptor()}) {
        cls->registerClass();
        cls->makeReady();
      }
    });
    PUtilitySerialization::initialise();
  }

  static PInstanceList* onlyList(PCluster& cluster) {
    PInstanceList* list = cluster.firstList();
    EXPECT_NE(nullptr, list);
    EXPECT_EQ(nullptr, list != nullptr ? cluster.nextList(list) : nullptr);
    return list;
  }
};

// A loader test whose class Loaded is registered and made ready once per process.
template <class Loaded>
class ClusterLoaderTestWith : public ClusterLoaderTest {
protected:
  void SetUp() override {
    ClusterLoaderTest::SetUp();
    static std::once_flag once;
    std::call_once(once, [] {
      MessageLog quiet;
      Loaded::staticClassDescriptor().registerClass();
      Loaded::staticClassDescriptor().makeReady();
    });
  }
};

// Checks the three objects written by nodeSpec after loading.
void expectLoadedNodes(PCluster& cluster) {
  PInstanceList* list = cluster.firstList();
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(&LoaderNode::staticClassDescriptor(), list->m_class);
  ASSERT_EQ(3u, list->m_capacity);
  EXPECT_EQ(1, list->m_objectsConstructed);
  for (uint32_t i = 0; i < 3; ++i) {
    const auto* node = reinterpret_cast<const LoaderNode*>(list->m_storage + size_t{i} * sizeof(LoaderNode));
    SCOPED_TRACE(i);
    EXPECT_EQ(100 + static_cast<int32_t>(i), node->m_value);
    EXPECT_EQ(0.5f * static_cast<float>(i), node->m_weight);
    EXPECT_EQ(0x1234 + i, node->m_tag);
    EXPECT_EQ(i, node->m_flag);
    EXPECT_EQ(-5 - static_cast<int32_t>(i), node->m_wide);  // PInt16 -> PInt32
    EXPECT_EQ(55, node->m_onlyRuntime);                    // the program's default
    for (int32_t e = 0; e < 4; ++e) {                      // 4 of the file's 6
      EXPECT_EQ(10 * static_cast<int32_t>(i) + e, node->m_fixed[e]);
    }
    // Same offset and flags, changed length: the default stays.
    EXPECT_EQ(61, node->m_same[0]);
    EXPECT_EQ(63, node->m_same[2]);
    EXPECT_EQ(1.0f + static_cast<float>(i), node->m_vec.m_x);
    EXPECT_EQ(2.0f + static_cast<float>(i), node->m_vec.m_y);
  }
}

TEST_F(ClusterLoaderTest, ConvertsObjectsMemberByMemberAndReportsEveryDifference) {
  const std::vector<uint8_t> file = writeFile(nodeSpec());
  MessageLog log;
  PCluster cluster;
  ASSERT_EQ(kResultOk, load(file, cluster));
  expectLoadedNodes(cluster);
  EXPECT_TRUE(log.contains("1:Data member LoaderNode::m_extra exists in file but does not exist in runtime\n"));
  EXPECT_TRUE(log.contains("1:Data member LoaderNode::m_onlyRuntime exists in runtime but does not exist in file\n"));
  EXPECT_TRUE(log.contains(
      "1:Data member 'LoaderNode::m_wide' has changed type from 'PInt16' (in file) to 'PInt32' (in runtime)\n"));
  EXPECT_TRUE(log.contains(
      "1:Data member array LoaderNode::m_fixed has changed size from 6 elements (in file) to 4 elements (in runtime)\n"));
  EXPECT_TRUE(log.contains(
      "1:Data member array LoaderNode::m_same has changed size from 2 elements (in file) to 3 elements (in runtime)\n"));
  EXPECT_FALSE(log.contains("m_value"));
  EXPECT_FALSE(log.contains("super class"));
}

TEST_F(ClusterLoaderTest, EveryFileVariantLoadsTheSameObjects) {
  struct Case {
    const char* name;
    ClusterWriteOptions options;
  };
  const Case cases[] = {
      {"native", {false, false}},
      {"byte-swapped", {true, false}},
      {"72-byte header", {false, true}},
      {"byte-swapped, 72-byte header", {true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageLog quiet;
    PCluster cluster;
    ASSERT_EQ(kResultOk, load(writeFile(nodeSpec(), c.options), cluster));
    expectLoadedNodes(cluster);
  }
}

TEST_F(ClusterLoaderTest, TwoLoadsOfOneFileGiveTheSameObjects) {
  const std::vector<uint8_t> file = writeFile(nodeSpec(), {true, false});
  MessageLog quiet;
  PCluster first;
  PCluster second;
  ASSERT_EQ(kResultOk, load(file, first));
  ASSERT_EQ(kResultOk, load(file, second));
  EXPECT_EQ(0, std::memcmp(first.firstList()->m_storage, second.firstList()->m_storage, 3 * sizeof(LoaderNode)));
}

TEST_F(ClusterLoaderTest, ARenamedMemberIsReportedOnBothSidesAndKeepsItsDefault) {
  ClusterPlan plan = nodeSpec();
  plan.m_classes[2].m_members[2].m_name = "m_oldValue";
  MessageLog log;
  PCluster cluster;
  ASSERT_EQ(kResultOk, load(writeFile(plan), cluster));
  EXPECT_TRUE(log.contains("Data member LoaderNode::m_oldValue exists in file but does not exist in runtime\n"));
  EXPECT_TRUE(log.contains("Data member LoaderNode::m_value exists in runtime but does not exist in file\n"));
  const auto* node = reinterpret_cast<const LoaderNode*>(cluster.firstList()->m_storage);
  EXPECT_EQ(-1, node->m_value);
  EXPECT_EQ(0x1234, node->m_tag);
}

TEST_F(ClusterLoaderTest, AFixedArrayMovedAndGrownCopiesOnlyWhatTheFileHas) {
  ClusterPlan plan = nodeSpec();
  plan.m_classes[2].m_members[8].m_elementCount = 2;  // m_fixed: 2 in the file, 4 at run time
  MessageLog quiet;
  PCluster cluster;
  ASSERT_EQ(kResultOk, load(writeFile(plan), cluster));
  const auto* node = reinterpret_cast<const LoaderNode*>(cluster.firstList()->m_storage + sizeof(LoaderNode));
  EXPECT_EQ(10, node->m_fixed[0]);
  EXPECT_EQ(11, node->m_fixed[1]);
  EXPECT_EQ(43, node->m_fixed[2]);
  EXPECT_EQ(44, node->m_fixed[3]);
}

TEST_F(ClusterLoaderTest, ChangedSuperClassesAreReported) {
  ClusterPlan plan = nodeSpec();
  plan.m_classes[2].m_super = "LoaderVec";
  MessageLog log;
  PCluster cluster;
  ASSERT_EQ(kResultOk, load(writeFile(plan), cluster));
  EXPECT_TRUE(log.contains(
      "1:Class 'LoaderNode' has changed super class from 'LoaderVec' (in file) to 'LoaderRoot' (in runtime)\n"));

  plan.m_classes[2].m_super.clear();
  MessageLog log2;
  PCluster cluster2;
  ASSERT_EQ(kResultOk, load(writeFile(plan), cluster2));
  EXPECT_TRUE(log2.contains(
      "1:Class 'LoaderNode' now has a super class 'LoaderRoot' (in runtime). It had no super class in the file.\n"));
}

// An unknown class: its list is skipped unless the file marks it dynamic.
ClusterPlan dynamicSpec(bool dynamic) {
  ClusterPlan plan;
  ClusterClassSpec root;
  root.m_name = "LoaderRoot";
  plan.m_classes.push_back(root);
  // The child comes before its (also dynamic) super class: it is made in a later pass.
  ClusterClassSpec child;
  child.m_name = dynamic ? "LoaderDynChild" : "LoaderGhostChild";
  child.m_super = dynamic ? "LoaderDynBase" : "LoaderGhostBase";
  child.m_size = 8;
  child.m_flags = dynamic ? kPackedClassDynamic : 0;
  child.m_members = {{"m_b", "PUInt16", 4, 2, 0, 0}};
  child.m_defaults.assign(8, 0);
  put<int32_t>(child.m_defaults, 0, 31);
  put<uint16_t>(child.m_defaults, 4, 0x1717);
  plan.m_classes.push_back(child);
  ClusterClassSpec base;
  base.m_name = dynamic ? "LoaderDynBase" : "LoaderGhostBase";
  base.m_super = "LoaderRoot";
  base.m_size = 4;
  base.m_flags = dynamic ? kPackedClassDynamic : 0;
  base.m_members = {{"m_a", "PInt32", 0, 4, 0, 0}};
  plan.m_classes.push_back(base);

  ClusterListSpec list;
  list.m_class = child.m_name;
  list.m_count = 2;
  list.m_objects.assign(16, 0);
  put<int32_t>(list.m_objects, 0, 5);
  put<uint16_t>(list.m_objects, 4, 6);
  put<int32_t>(list.m_objects, 8, -7);
  put<uint16_t>(list.m_objects, 12, 0xBEEF);
  plan.m_lists.push_back(list);
  ClusterPlan nodes = nodeSpec(1);
  plan.m_classes.insert(plan.m_classes.end(), nodes.m_classes.begin() + 1, nodes.m_classes.end());
  plan.m_lists.push_back(nodes.m_lists[0]);
  return plan;
}

TEST_F(ClusterLoaderTest, AnUnknownClassWithoutTheDynamicFlagIsSkipped) {
  MessageLog log;
  PCluster cluster;
  ASSERT_EQ(kResultOk, load(writeFile(dynamicSpec(false)), cluster));
  EXPECT_TRUE(log.contains("1:File refers to compiled class 'LoaderGhostChild' which does not exist"));
  EXPECT_TRUE(log.contains("2:Class LoaderGhostChild is unknown by the runtime - skipping\n"));
  PInstanceList* list = onlyList(cluster);
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(&LoaderNode::staticClassDescriptor(), list->m_class);
  EXPECT_EQ(100, reinterpret_cast<const LoaderNode*>(list->m_storage)->m_value);
}

TEST_F(ClusterLoaderTest, DynamicClassesAreCreatedWithTheFilesMembersAndDefaults) {
  for (const bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "byte-swapped" : "native");
    MessageLog log;
    PCluster cluster;
    ASSERT_EQ(kResultOk, load(writeFile(dynamicSpec(true), {swapped, false}), cluster));
    PClassDescriptor* child = cluster.getClassDescriptor("LoaderDynChild");
    PClassDescriptor* base = cluster.getClassDescriptor("LoaderDynBase");
    ASSERT_NE(nullptr, child);
    ASSERT_NE(nullptr, base);
    EXPECT_TRUE(child->hasFlags(kClassDynamic));
    EXPECT_EQ(base, child->m_parent);
    EXPECT_EQ(&LoaderRoot::staticClassDescriptor(), base->m_parent);
    const PClassDataMember* a = child->findDataMember("m_a");
    const PClassDataMember* b = child->findDataMember("m_b");
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(&PTypeDefault<PUInt16>::getType(), b->m_type);

    PInstanceList* list = cluster.firstList();
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(child, list->m_class);
    ASSERT_EQ(2u, list->m_capacity);
    EXPECT_EQ(5, get<int32_t>(list->getObject(0), a));
    EXPECT_EQ(6, get<uint16_t>(list->getObject(0), b));
    EXPECT_EQ(-7, get<int32_t>(list->getObject(1), a));
    EXPECT_EQ(0xBEEF, get<uint16_t>(list->getObject(1), b));
    // The file's default values, in host order whatever the file's order.
    const uint8_t* defaults = child->getDefaultBuffer() + child->m_offsetToBaseInAllocatedBlock;
    EXPECT_EQ(0x1717, get<uint16_t>(defaults, b));
    EXPECT_EQ(100, reinterpret_cast<const LoaderNode*>(cluster.nextList(list)->m_storage)->m_value);
  }
}

TEST_F(ClusterLoaderTest, AFlaggedClassThatCannotBeCreatedFailsTheLoad) {
  ClusterPlan plan = dynamicSpec(true);
  plan.m_classes[2].m_super = "LoaderGhost";  // the base's super class is neither in the file nor flagged
  ClusterClassSpec ghost;
  ghost.m_name = "LoaderGhost";
  plan.m_classes.push_back(ghost);
  MessageLog quiet;
  PCluster cluster;
  EXPECT_EQ(kResultNotFound, load(writeFile(plan), cluster));
}

TEST_F(ClusterLoaderTest, SeveralClustersOfOneFileFormAChain) {
  std::vector<uint8_t> file;
  writeCluster(file, nodeSpec());
  writeCluster(file, dynamicSpec(false), {true, false});
  MessageLog quiet;
  PCluster cluster;
  ASSERT_EQ(kResultOk, load(file, cluster));
  expectLoadedNodes(cluster);
  ASSERT_NE(nullptr, cluster.m_nextInChain);
  PInstanceList* second = cluster.m_nextInChain->firstList();
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(100, reinterpret_cast<const LoaderNode*>(second->m_storage)->m_value);
  EXPECT_EQ(nullptr, cluster.m_nextInChain->m_nextInChain);
}

TEST_F(ClusterLoaderTest, RefusedFiles) {
  struct Case {
    const char* name;
    void (*change)(ClusterPlan& plan, std::vector<uint8_t>& file, const ClusterLayout& layout);
    PResult expected;
    const char* message;
  };
  const Case cases[] = {
      {"a list without objects", [](ClusterPlan&, std::vector<uint8_t>& file, const ClusterLayout& layout) {
         // m_count 0 in the list header; the objects stay behind as data the loader never reads.
         pokeWord(file, layout.m_listHeaders + 4, 0);
         pokeWord(file, layout.m_listHeaders + 12, 0);
         pokeWord(file, layout.m_listHeaders + 16, peekWord(file, layout.m_listHeaders + 8));
       },
       kResultOutOfMemory, "1:Instance list 0 of class 'LoaderNode' has no objects\n"},
      {"a class id beyond the class table",
       [](ClusterPlan&, std::vector<uint8_t>& file, const ClusterLayout& layout) {
         pokeWord(file, layout.m_listHeaders, 99);
       },
       kResultInvalidData, nullptr},
      {"a truncated file",
       [](ClusterPlan&, std::vector<uint8_t>& file, const ClusterLayout&) { file.resize(file.size() - 20); },
       kResultFailed, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClusterPlan plan = nodeSpec();
    std::vector<uint8_t> file;
    const ClusterLayout layout = writeCluster(file, plan);
    c.change(plan, file, layout);
    MessageLog log;
    PCluster cluster;
    EXPECT_EQ(c.expected, load(file, cluster));
    if (c.message != nullptr) {
      EXPECT_TRUE(log.contains(c.message));
    }
  }
}

TEST_F(ClusterLoaderTest, StreamsAndTheSerializationState) {
  const std::vector<uint8_t> file = writeFile(nodeSpec());
  MessageLog quiet;
  {
    PSerialization::PStreamReaderMemory stream(file.data(), file.size());
    PCluster cluster;
    ASSERT_EQ(kResultOk, loadCluster(stream, cluster));
    expectLoadedNodes(cluster);
  }
  {
    PSerialization::PStreamReaderMemory closed;
    PCluster cluster;
    EXPECT_EQ(kResultNotOpen, loadCluster(closed, cluster));
  }
  PUtilitySerialization::getUtility().terminate();
  PCluster cluster;
  EXPECT_EQ(kResultMissing, load(file, cluster));
  EXPECT_EQ(nullptr, cluster.firstList());
  PUtilitySerialization::initialise();
  EXPECT_EQ(kResultOk, load(file, cluster));
}

} // namespace
} // namespace Radad

namespace Radad {
namespace {

struct LoaderLink : PBase {
  int32_t m_id = -3;
  LoaderLink* m_next = nullptr;
  LoaderVec* m_vecPtr = nullptr;
  PArray<uint8_t> m_bytes;
  LoaderLink** m_others = nullptr;
  uint32_t m_otherCount = 0;

  static uint32_t otherCount(const LoaderLink* link) { return link->m_otherCount; }
  static void* others(LoaderLink* link) { return link->m_others; }
  static PResult setOthers(LoaderLink* link, void* elements, int32_t count) {
    link->m_others = static_cast<LoaderLink**>(elements);
    link->m_otherCount = static_cast<uint32_t>(count);
    return kResultOk;
  }
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<LoaderLink> d("LoaderLink", [](PClassDescriptor& cls) {
      static PClassDataMember id(cls, PTypeDefault<PInt32>::getType(), "m_id", offsetof(LoaderLink, m_id), 0);
      static PClassDataMember next(cls, LoaderLink::staticClassDescriptor(), "m_next", offsetof(LoaderLink, m_next),
                                   kMemberPointer);
      static PClassDataMember vec(cls, LoaderVec::staticClassDescriptor(), "m_vecPtr", offsetof(LoaderLink, m_vecPtr),
                                  kMemberPointer);
      static PClassDataMemberRadadArray bytes(cls, byteArrayDescriptor(), PTypeDefault<PUInt8>::getType(), "m_bytes",
                                              offsetof(LoaderLink, m_bytes), 0, 1);
      static PClassDataMemberArrayDynamic<LoaderLink> othersMember(
          cls, LoaderLink::staticClassDescriptor(), "m_others", offsetof(LoaderLink, m_others), kMemberPointer, 8,
          otherCount, others, setOthers);
    });
    return d;
  }
};

// File member indices of the link class (after LoaderVec's 2 and LoaderNode's 9).
constexpr uint32_t kLinkNext = 12;
constexpr uint32_t kLinkVecPtr = 13;
constexpr uint32_t kLinkBytes = 14;
constexpr uint32_t kLinkOthers = 15;

// List 0: three nodes; list 1: two links with 3 bytes of array data and room for 3 pointers.
ClusterPlan linkSpec() {
  ClusterPlan plan = nodeSpec();
  ClusterClassSpec link;
  link.m_name = "LoaderLink";
  link.m_size = 48;
  link.m_members = {
      {"m_id", "PInt32", 0, 4, 0, 0},
      {"m_next", "LoaderLink", 8, 8, kMemberPointer, 0},
      {"m_vecPtr", "LoaderVec", 16, 8, kMemberPointer, 0},
      {"m_bytes", "PArray<PUInt8>", 24, 16, 0, 0},
      {"m_others", "LoaderLink", 40, 8, kMemberPointer, 0},
  };
  plan.m_classes.push_back(link);
  ClusterListSpec links;
  links.m_class = "LoaderLink";
  links.m_count = 2;
  links.m_objects.assign(96, 0xCD);  // pointer bytes in the file are never taken over
  put<int32_t>(links.m_objects, 0, 1);
  put<int32_t>(links.m_objects, 48, 2);
  links.appendArrayData("abc", 3, 1);
  links.m_pointersInArrays = 3;
  links.m_pointerArrayFixups = 1;
  links.m_pointerFixups = 4;
  links.m_arrayFixups = 1;
  plan.m_lists.push_back(links);

  // Explicit-record groups (kind 5); the member is stored rotated (index N as 2N).
  plan.m_pointerArrayFixups = {0x05, 2 * kLinkOthers, 1, /*object*/ 0, /*count*/ 3, /*offset*/ 0};
  plan.m_pointerArrayFixupCount = 1;
  plan.m_pointerFixups = {
      // link 0 .m_next -> link 1
      0x15, 2 * kLinkNext, 1, 0, /*target object*/ 1, /*list*/ 1, /*offset*/ 0, /*element*/ 0,
      // link 1 .m_vecPtr -> node 2 .m_vec (offset 44 in the file's node)
      0x15, 2 * kLinkVecPtr, 1, 1, 2, 0, 44, 0,
      // link 0 .m_others[0] -> link 1, [2] -> link 0
      0x15, 2 * kLinkOthers, 2, 0, 1, 1, 0, 0, 0, 0, 1, 0, 2,
  };
  plan.m_pointerFixupCount = 4;
  plan.m_arrayFixups = {0x05, 2 * kLinkBytes, 1, /*object*/ 1, /*count*/ 3, /*offset*/ 0};
  plan.m_arrayFixupCount = 1;
  return plan;
}

using ClusterFixupTest = ClusterLoaderTestWith<LoaderLink>;

TEST_F(ClusterFixupTest, PointersArraysAndPointerArraysAreRestored) {
  for (const bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "byte-swapped" : "native");
    MessageLog log;
    PCluster cluster;
    ASSERT_EQ(kResultOk, load(writeFile(linkSpec(), {swapped, false}), cluster));
    PInstanceList* nodes = cluster.firstList();
    PInstanceList* links = cluster.nextList(nodes);
    ASSERT_NE(nullptr, links);
    auto* link0 = reinterpret_cast<LoaderLink*>(links->m_storage);
    auto* link1 = link0 + 1;
    auto* node2 = reinterpret_cast<LoaderNode*>(nodes->m_storage) + 2;
    EXPECT_EQ(1, link0->m_id);
    EXPECT_EQ(link1, link0->m_next);
    EXPECT_EQ(nullptr, link1->m_next);
    // A pointer into the middle of another object gets the member's address.
    EXPECT_EQ(&node2->m_vec, link1->m_vecPtr);
    EXPECT_EQ(nullptr, link0->m_vecPtr);
    // Three consecutive slots of the list's pointer area, one left null.
    ASSERT_EQ(3u, link0->m_otherCount);
    ASSERT_NE(nullptr, link0->m_others);
    EXPECT_EQ(link1, link0->m_others[0]);
    EXPECT_EQ(nullptr, link0->m_others[1]);
    EXPECT_EQ(link0, link0->m_others[2]);
    EXPECT_EQ(0u, link1->m_otherCount);
    ASSERT_EQ(3u, link1->m_bytes.count());
    EXPECT_EQ(0, std::memcmp(link1->m_bytes.data(), "abc", 3));
    EXPECT_EQ(0u, link0->m_bytes.count());
    EXPECT_TRUE(cluster.inPooledBlock(link1->m_bytes.data()) ||
                (link1->m_bytes.data() > links->m_storage && link1->m_bytes.data() < links->m_storage + 256));
  }
}

TEST_F(ClusterFixupTest, RecordsOutsideTheirObjectsOrTablesFailTheLoad) {
  struct Case {
    const char* name;
    void (*change)(ClusterPlan& plan);
    PResult expected;
  };
  const Case cases[] = {
      {"a source object beyond the list", [](ClusterPlan& s) { s.m_pointerFixups[3] = 5; }, kResultNotFound},
      {"a target object beyond its list", [](ClusterPlan& s) { s.m_pointerFixups[4] = 7; }, kResultNotFound},
      {"a target list beyond the lists", [](ClusterPlan& s) { s.m_pointerFixups[5] = 9; }, kResultNotFound},
      {"an element past a single pointer", [](ClusterPlan& s) { s.m_pointerFixups[7] = 1; }, kResultInvalidData},
      {"an element past a pointer array", [](ClusterPlan& s) { s.m_pointerFixups[28] = 3; }, kResultInvalidData},
      {"more pointers than the list reserved", [](ClusterPlan& s) { s.m_pointerArrayFixups[4] = 4; },
       kResultInvalidData},
      {"array data past the list's", [](ClusterPlan& s) { s.m_arrayFixups[5] = 1; }, kResultInvalidData},
      {"an array count past the list's", [](ClusterPlan& s) { s.m_arrayFixups[4] = 4; }, kResultInvalidData},
      {"a table that ends early", [](ClusterPlan& s) { s.m_arrayFixups.pop_back(); }, kResultInvalidData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClusterPlan plan = linkSpec();
    c.change(plan);
    MessageLog quiet;
    PCluster cluster;
    EXPECT_EQ(c.expected, load(writeFile(plan), cluster));
  }
}

TEST_F(ClusterFixupTest, UnknownMembersAreReportedAndSkipped) {
  ClusterPlan plan = linkSpec();
  plan.m_classes.back().m_members[1].m_name = "m_gone";  // m_next only in the file
  plan.m_pointerFixups[1] = 2 * 4 + 1;                    // byte offset 4 of the link: padding
  plan.m_pointerFixups[9] = 2 * kLinkNext;                 // the member only the file has
  MessageLog log;
  PCluster cluster;
  ASSERT_EQ(kResultOk, load(writeFile(plan), cluster));
  EXPECT_TRUE(log.contains("1:Unable to find a pointer data member in class 'LoaderLink' offset at 4 bytes (of 48 bytes).\n"));
  EXPECT_TRUE(log.contains("1:Pointer fixup refers to array 'LoaderLink::m_gone' not in current runtime\n"));
  auto* link0 = reinterpret_cast<LoaderLink*>(cluster.nextList(cluster.firstList())->m_storage);
  EXPECT_EQ(nullptr, link0->m_next);
  EXPECT_EQ(nullptr, link0[1].m_vecPtr);
  EXPECT_EQ(link0, link0->m_others[2]);
}

TEST_F(ClusterFixupTest, AMemberFoundByOffsetResolvesLikeItsIndex) {
  ClusterPlan plan = linkSpec();
  plan.m_pointerFixups[1] = 2 * 8 + 1;  // byte offset 8: m_next
  MessageLog quiet;
  PCluster cluster;
  ASSERT_EQ(kResultOk, load(writeFile(plan), cluster));
  auto* link0 = reinterpret_cast<LoaderLink*>(cluster.nextList(cluster.firstList())->m_storage);
  EXPECT_EQ(link0 + 1, link0->m_next);
}

TEST_F(ClusterFixupTest, AUserFixupResolvingToNullIsDumpedAndLoadingGoesOn) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool dumped;
  };
  const Case cases[] = {{{'a', 'b', 1}, true}, {std::vector<uint8_t>(32, 'x'), false}};
  for (const Case& c : cases) {
    ClusterPlan plan = linkSpec();
    plan.m_userFixups.push_back({"LoaderVec", c.bytes});
    MessageLog log;
    PCluster cluster;
    ASSERT_EQ(kResultOk, load(writeFile(plan), cluster));
    EXPECT_TRUE(log.contains("1:Resolving fixup for 'LoaderVec' returned NULL pointer\n"));
    EXPECT_EQ(c.dumped, log.contains("1:\t61 62 01 \n"));
    EXPECT_EQ(c.dumped, log.contains("1:\t a  b  ? \n"));
  }
}

} // namespace
} // namespace Radad

namespace Radad {
namespace {

// ---- The stored header, read through the file's description of it ----

TEST_F(ClusterLoaderTest, SerializationRegistersTheHeaderClassesUntilTerminated) {
  const char* const names[] = {"PClusterHeaderBase", "PClusterHeaderD3D11", "PClusterHeader", "PInstanceListHeader"};
  for (const char* name : names) {
    EXPECT_NE(nullptr, findClassByName(name)) << name;
    EXPECT_NE(nullptr, GetGlobalNamespace().getClassDescriptor(name)) << name;
  }
  EXPECT_EQ(84u, PClusterHeader::staticClassDescriptor().m_size);
  EXPECT_NE(nullptr, PClusterHeader::staticClassDescriptor().findDataMember("m_radadMarker"));
  EXPECT_NE(nullptr, PClusterHeader::staticClassDescriptor().findDataMember("m_maxTextureBufferSize"));
  PClassDescriptor* const classes[] = {&PClusterHeaderBase::staticClassDescriptor(),
                                       &PClusterHeaderD3D11::staticClassDescriptor(),
                                       &PClusterHeader::staticClassDescriptor(),
                                       &PInstanceListHeader::staticClassDescriptor()};
  PUtilitySerialization::getUtility().terminate();
  for (const char* name : names) {
    EXPECT_EQ(nullptr, findClassByName(name)) << name;
    EXPECT_EQ(nullptr, GetGlobalNamespace().getClassDescriptor(name)) << name;
  }
  // Own member records per class: 18, 3, none, 9.
  const uint32_t memberCounts[] = {18, 3, 0, 9};
  auto ownMembers = [](const PClassDescriptor& cls) {
    uint32_t count = 0;
    for (const PClassDataMember* m = cls.firstDataMember(); m != nullptr; m = cls.nextDataMember(m)) {
      ++count;
    }
    return count;
  };
  for (PClassDescriptor* cls : classes) {
    EXPECT_FALSE(cls->hasFlags(kClassRegistered)) << cls->m_name;
    // Freed with the registration (the leak checker sees any record kept unreachable).
    EXPECT_EQ(0u, ownMembers(*cls)) << cls->m_name;
  }
  MessageLog quiet;
  // Registered again (twice, as repeated start-ups do): the members come back once.
  PUtilitySerialization::initialise();
  PUtilitySerialization::initialise();
  for (const char* name : names) {
    EXPECT_NE(nullptr, findClassByName(name)) << name;
  }
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(classes[i]->hasFlags(kClassRegistered)) << classes[i]->m_name;
    EXPECT_EQ(memberCounts[i], ownMembers(*classes[i])) << classes[i]->m_name;
  }
  EXPECT_NE(nullptr, PClusterHeader::staticClassDescriptor().findDataMember("m_maxTextureBufferSize"));
  PCluster cluster;
  EXPECT_EQ(kResultOk, load(writeFile(nodeSpec()), cluster));
}

TEST_F(ClusterLoaderTest, TheHeaderIsReadThroughTheFilesDescription) {
  // The header classes follow the plan's classes; their members follow the plan's 11.
  constexpr uint32_t kHeaderMembers = 11;
  struct Move {
    uint32_t member;  // header member whose stored offset is changed
    uint32_t offset;
  };
  struct Case {
    const char* name;
    std::vector<Move> moves;
    bool withoutHeaderClass;
    PResult expected;
  };
  const Case cases[] = {
      {"as written", {}, false, kResultOk},
      {"no description of the header", {}, true, kResultNotFound},
      {"platform id read from another field", {{3, 4}}, false, kResultInvalidData},
      {"header size read from another field", {{1, 8}}, false, kResultInvalidData},
      // Fields the loader does not use trading places change nothing.
      {"two unused fields trade places", {{11, 56}, {14, 44}}, false, kResultOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool swapped : {false, true}) {
      ClusterWriteOptions options;
      options.m_byteSwapped = swapped;
      options.m_withoutHeaderClass = c.withoutHeaderClass;
      std::vector<uint8_t> file;
      const ClusterLayout layout = writeCluster(file, nodeSpec(), options);
      for (const Move& m : c.moves) {
        pokeWord(file, layout.m_memberTable + 24 * (kHeaderMembers + m.member) + 8, m.offset, swapped);
      }
      MessageLog log;
      PCluster cluster;
      EXPECT_EQ(c.expected, load(file, cluster));
      if (c.expected == kResultOk) {
        expectLoadedNodes(cluster);
      }
    }
  }
}

// ---- Pooled storage ----

TEST_F(ClusterLoaderTest, ListsOfALoadShareOnePooledBlock) {
  ClusterPlan plan = nodeSpec();
  plan.m_lists.push_back(plan.m_lists[0]);
  MessageLog quiet;
  PCluster cluster;
  ASSERT_EQ(kResultOk, load(writeFile(plan), cluster));
  ASSERT_NE(nullptr, cluster.m_pooledBlocks);
  EXPECT_EQ(nullptr, cluster.m_pooledBlocks->m_next);
  PInstanceList* first = cluster.firstList();
  PInstanceList* second = cluster.nextList(first);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(0, first->m_ownsStorage);
  EXPECT_EQ(0, second->m_ownsStorage);
  EXPECT_TRUE(cluster.inPooledBlock(first->m_storage));
  EXPECT_TRUE(cluster.inPooledBlock(second->m_storage));
  expectLoadedNodes(cluster);
  // A pooled, compiled list stays when emptied.
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(kResultOk, cluster.deleteObject(second->m_firstBase + size_t{i} * sizeof(LoaderNode)));
  }
  EXPECT_EQ(second, cluster.nextList(first));
}

TEST_F(ClusterLoaderTest, ListSizesBeyond32BitsAreInvalid) {
  // LoaderVec objects described as taking no bytes in the file; 8 at run time.
  struct Case {
    const char* name;
    std::vector<uint32_t> counts;
  };
  const Case cases[] = {
      {"one list past 4 GiB", {0x80000000u}},
      {"lists adding up past 4 GiB", {0x18000000u, 0x18000000u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClusterPlan plan = nodeSpec();
    plan.m_lists.clear();
    plan.m_classes[1].m_size = 0;
    plan.m_classes[1].m_members.clear();
    for (const uint32_t count : c.counts) {
      ClusterListSpec list;
      list.m_class = "LoaderVec";
      list.m_count = count;
      plan.m_lists.push_back(list);
    }
    MessageLog quiet;
    PCluster cluster;
    EXPECT_EQ(kResultInvalidData, load(writeFile(plan), cluster));
    EXPECT_EQ(nullptr, cluster.firstList());
    EXPECT_EQ(nullptr, cluster.m_pooledBlocks);
  }
}

// ---- Header classes ----

// A header object: its single instance carries child objects and values
// behind it. LoaderPackedHeader packs them right behind the run-time object.
struct LoaderHeader : PBase {
  int32_t m_count = -7;
  int32_t m_kind = -8;
  template <class T>
  static PClassDescriptor& describe(const char* name, uint32_t flags) {
    static PClassDescriptorConcrete<T> d(name, [](PClassDescriptor& cls) {
      static PClassDataMember count(cls, PTypeDefault<PInt32>::getType(), "m_count", offsetof(T, m_count), 0);
      static PClassDataMember kind(cls, PTypeDefault<PInt32>::getType(), "m_kind", offsetof(T, m_kind), 0);
    });
    d.setFlags(flags);
    return d;
  }
  static PClassDescriptor& staticClassDescriptor() { return describe<LoaderHeader>("LoaderHeader", kClassHeader); }
};

struct LoaderPackedHeader : LoaderHeader {
  static PClassDescriptor& staticClassDescriptor() {
    return describe<LoaderPackedHeader>("LoaderPackedHeader", kClassHeader | kClassPackedHeader);
  }
};

// File layout of a header object: m_kind at 4, m_count at 8, a file-only
// member at 16; children: two LoaderVec (16 bytes each in the file, m_y
// first) at 24, three PInt32 at 56, and 8 bytes no child describes at 68.
constexpr uint32_t kHeaderObjectBytes = 76;
constexpr uint32_t kHeaderLinkVecPtr = 9;  // file member index of LoaderLink::m_vecPtr

ClusterPlan headerSpec() {
  ClusterPlan plan;
  ClusterClassSpec vec;
  vec.m_name = "LoaderVec";
  vec.m_size = 16;
  vec.m_members = {{"m_y", "float", 0, 4, 0, 0}, {"m_x", "float", 4, 4, 0, 0}};
  plan.m_classes.push_back(vec);
  for (const char* name : {"LoaderHeader", "LoaderPackedHeader"}) {
    ClusterClassSpec header;
    header.m_name = name;
    header.m_size = 24;
    header.m_flags = kPackedClassHeader;
    header.m_members = {{"m_kind", "PInt32", 4, 4, 0, 0},
                        {"m_count", "PInt32", 8, 4, 0, 0},
                        {"m_fileOnly", "PInt64", 16, 8, 0, 0}};
    plan.m_classes.push_back(header);

    ClusterListSpec list;
    list.m_class = name;
    list.m_count = 1;
    list.m_objects.assign(kHeaderObjectBytes, 0);
    put<int32_t>(list.m_objects, 4, 11);
    put<int32_t>(list.m_objects, 8, 22);
    put<int64_t>(list.m_objects, 16, 0x77);
    const float values[4] = {1.5f, 2.5f, 3.5f, 4.5f};  // vec[0] y, x; vec[1] y, x
    for (uint32_t i = 0; i < 4; ++i) {
      put<float>(list.m_objects, 24 + 16 * (i / 2) + 4 * (i % 2), values[i]);
    }
    for (int32_t i = 0; i < 3; ++i) {
      put<int32_t>(list.m_objects, 56 + 4 * static_cast<size_t>(i), 7 + i);
    }
    plan.m_lists.push_back(list);
    plan.m_headerChildren.push_back({{"LoaderVec", 24, 0, 2}, {"PInt32", 56, 0, 3}});
  }
  ClusterClassSpec link;
  link.m_name = "LoaderLink";
  link.m_size = 48;
  link.m_members = {{"m_id", "PInt32", 0, 4, 0, 0}, {"m_vecPtr", "LoaderVec", 16, 8, kMemberPointer, 0}};
  plan.m_classes.push_back(link);
  ClusterListSpec links;
  links.m_class = "LoaderLink";
  links.m_count = 2;
  links.m_objects.assign(96, 0);
  links.m_pointerFixups = 2;
  plan.m_lists.push_back(links);
  // Header 0's 8 undescribed bytes at 68 -> link 1 (written at the raw offset);
  // link 0 .m_vecPtr -> header 0's vec[1]; link 1 .m_vecPtr -> header 1's vec[1].m_x.
  plan.m_lists[0].m_pointerFixups = 1;
  // Members are stored rotated (offset N as 2N + 1): 137 is the number 0x89 0x01;
  // a list of one object stores no object index.
  plan.m_pointerFixups = {0x15, 0x89, 0x01, 1, /*target*/ 1, 2, 0, 0,
                          0x15, 2 * kHeaderLinkVecPtr, 2, 0, 0, 0, 40, 0, 1, 0, 1, 44, 0};
  plan.m_pointerFixupCount = 3;
  return plan;
}

class ClusterHeaderClassTest : public ClusterFixupTest {
protected:
  void SetUp() override {
    ClusterFixupTest::SetUp();
    static std::once_flag once;
    std::call_once(once, [] {
      MessageLog quiet;
      for (PClassDescriptor* cls : {&LoaderHeader::staticClassDescriptor(), &LoaderPackedHeader::staticClassDescriptor()}) {
        cls->registerClass();
        cls->makeReady();
      }
    });
  }
};

TEST_F(ClusterHeaderClassTest, ChildrenAreConvertedInPlaceOrPackedAndFoundByPointers) {
  for (const bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "byte-swapped" : "native");
    MessageLog log;
    PCluster cluster;
    ASSERT_EQ(kResultOk, load(writeFile(headerSpec(), {swapped, false}), cluster));
    PInstanceList* plain = cluster.firstList();
    PInstanceList* packed = cluster.nextList(plain);
    PInstanceList* links = cluster.nextList(packed);
    ASSERT_NE(nullptr, links);
    EXPECT_EQ(1, plain->m_objectsConstructed);
    struct Expect {
      PInstanceList* list;
      uint32_t vecs;  // where the children are at run time
      uint32_t ints;
    };
    for (const Expect& e : {Expect{plain, 24, 56}, Expect{packed, 8, 24}}) {
      const auto* header = reinterpret_cast<const LoaderHeader*>(e.list->m_storage);
      EXPECT_EQ(22, header->m_count);
      EXPECT_EQ(11, header->m_kind);
      const auto* vecs = reinterpret_cast<const LoaderVec*>(e.list->m_storage + e.vecs);
      EXPECT_EQ(2.5f, vecs[0].m_x);
      EXPECT_EQ(1.5f, vecs[0].m_y);
      EXPECT_EQ(4.5f, vecs[1].m_x);
      EXPECT_EQ(3.5f, vecs[1].m_y);
      int32_t ints[3];
      std::memcpy(ints, e.list->m_storage + e.ints, sizeof ints);
      EXPECT_EQ(7, ints[0]);
      EXPECT_EQ(8, ints[1]);
      EXPECT_EQ(9, ints[2]);
    }
    auto* link = reinterpret_cast<LoaderLink*>(links->m_storage);
    // A pointer to a child object (the second of its record: run-time
    // elements follow each other), and one into the middle of a packed child.
    EXPECT_EQ(reinterpret_cast<const LoaderVec*>(plain->m_storage + 32), link[0].m_vecPtr);
    EXPECT_EQ(static_cast<const void*>(&reinterpret_cast<const LoaderVec*>(packed->m_storage + 16)->m_x),
              static_cast<const void*>(link[1].m_vecPtr));
    // Bytes of a header object no member describes take the pointer at their offset.
    LoaderLink* raw = nullptr;
    std::memcpy(&raw, plain->m_storage + 68, sizeof raw);
    EXPECT_EQ(&link[1], raw);
    EXPECT_TRUE(log.contains("1:Data member LoaderHeader::m_fileOnly exists in file but does not exist in runtime\n"));
  }
}

TEST_F(ClusterHeaderClassTest, HeaderDataThatCannotBeLaidOutFailsTheLoad) {
  struct Case {
    const char* name;
    void (*change)(ClusterPlan& plan);
    PResult expected;
    const char* message;
  };
  const Case cases[] = {
      {"a header class the program lacks",
       [](ClusterPlan& p) { p.m_classes[1].m_name = p.m_lists[0].m_class = "LoaderNoHeader"; },
       kResultInvalidData, nullptr},
      {"a child class larger at run time",
       [](ClusterPlan& p) {
         p.m_classes[0].m_size = 4;
         p.m_classes[0].m_members.pop_back();
       },
       kResultFailed, "1:Class 'LoaderVec' is larger at runtime than stored in the file (8 vs 4 bytes)\n"},
      {"a header object larger at run time",
       [](ClusterPlan& p) {
         p.m_classes[1].m_size = 4;
         p.m_classes[1].m_members = {{"m_count", "PInt32", 0, 4, 0, 0}};
       },
       kResultFailed, "1:Header class 'LoaderHeader' is larger at runtime than stored in the file (8 vs 4 bytes)\n"},
      {"a child of no type", [](ClusterPlan& p) { p.m_headerChildren[0][1].m_type.clear(); }, kResultNotFound, nullptr},
      {"values past the header object", [](ClusterPlan& p) { p.m_headerChildren[0][1].m_elementCount = 6; },
       kResultInvalidData, nullptr},
      {"a raw pointer past the header object", [](ClusterPlan& p) { p.m_pointerFixups[1] = 0x91; },  // offset 72
       kResultInvalidData, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClusterPlan plan = headerSpec();
    c.change(plan);
    MessageLog log;
    PCluster cluster;
    EXPECT_EQ(c.expected, load(writeFile(plan), cluster));
    if (c.message != nullptr) {
      EXPECT_TRUE(log.contains(c.message));
    }
  }
}

TEST_F(ClusterHeaderClassTest, UntouchedAndUnknownChildrenStayAsStored) {
  ClusterPlan plan = headerSpec();
  plan.m_headerChildren[1][1].m_flags = kHeaderChildUntouched;  // the packed header's values
  ClusterClassSpec unknown;
  unknown.m_name = "LoaderNoSuchChild";
  unknown.m_size = 16;
  plan.m_classes.push_back(unknown);
  plan.m_headerChildren[0][0].m_type = "LoaderNoSuchChild";
  MessageLog log;
  PCluster cluster;
  ASSERT_EQ(kResultOk, load(writeFile(plan), cluster));
  EXPECT_TRUE(log.contains(
      "1:Skipping fix up of header class child object 'LoaderNoSuchChild' since there is no runtime version\n"));
  PInstanceList* plain = cluster.firstList();
  PInstanceList* packed = cluster.nextList(plain);
  EXPECT_EQ(1.5f, *reinterpret_cast<const float*>(plain->m_storage + 24));  // still in the file layout
  int32_t ints[3];
  std::memcpy(ints, packed->m_storage + 56, sizeof ints);  // still at its file offset, unswapped
  EXPECT_EQ(7, ints[0]);
  EXPECT_EQ(9, ints[2]);
  // The pointer to header 0's vec[1] finds no object of the class there.
  auto* link = reinterpret_cast<LoaderLink*>(cluster.nextList(packed)->m_storage);
  EXPECT_EQ(nullptr, link[0].m_vecPtr);
}

} // namespace
} // namespace Radad

namespace Radad {
namespace {

// Every single-byte corruption of a file with header classes, children and
// fix-ups, in both byte orders, is either loaded or refused, never read or
// written out of bounds (run under ASan).
TEST_F(ClusterHeaderClassTest, CorruptedBytesNeverReachOutsideTheirData) {
  for (const bool swapped : {false, true}) {
    const std::vector<uint8_t> original = writeFile(headerSpec(), {swapped, false});
    for (size_t at = 0; at < original.size(); ++at) {
      for (const uint8_t change : {uint8_t{0xFF}, uint8_t{0x01}}) {
        std::vector<uint8_t> file = original;
        file[at] ^= change;
        MessageLog quiet;
        PCluster cluster;
        const PResult result = load(file, cluster);
        EXPECT_TRUE(result == kResultOk || result == kResultInvalidData || result == kResultFailed ||
                    result == kResultNotFound || result == kResultOutOfMemory || result == kResultNoStorage ||
                    result == kResultNotSupported || result == kResultBadFormat)
            << "byte " << at << " result " << result;
      }
    }
  }
}

} // namespace
} // namespace Radad

namespace Radad {
namespace {

// ---- Words that hold addresses at run time ----

// Strings and a pointer that loaded objects own; destroying an object frees
// its strings' owned characters.
struct LoaderText : PBase {
  int32_t m_id = -1;
  PString m_name;
  LoaderText* m_self = nullptr;
  PString m_names[2];
  ~LoaderText() {
    releaseString(&m_name.m_buffer);
    for (PString& name : m_names) {
      releaseString(&name.m_buffer);
    }
  }
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<LoaderText> d("LoaderText", [](PClassDescriptor& cls) {
      static PClassDataMember id(cls, PTypeDefault<PInt32>::getType(), "m_id", offsetof(LoaderText, m_id), 0);
      static PClassDataMember name(cls, stringClassDescriptor(), "m_name", offsetof(LoaderText, m_name), 0);
      static PClassDataMember self(cls, LoaderText::staticClassDescriptor(), "m_self", offsetof(LoaderText, m_self),
                                   kMemberPointer);
      static PClassDataMemberArrayFixedSize names(cls, stringClassDescriptor(), "m_names",
                                                  offsetof(LoaderText, m_names), 0, 8, 2);
    });
    return d;
  }
};

// A word that would be taken for owned characters (even, non-zero).
constexpr uint8_t kGarbage = 0x40;

// Two LoaderText objects and two objects of a dynamic class with a string,
// every byte of objects and default values garbage but the ids; no fix-ups.
ClusterPlan garbageWordsPlan() {
  ClusterPlan plan;
  ClusterClassSpec root;
  root.m_name = "LoaderRoot";
  plan.m_classes.push_back(root);
  ClusterClassSpec string;
  string.m_name = "PString";
  string.m_size = 8;
  string.m_members = {{"m_buffer", "PUInt64", 0, 8, 0, 0}};
  plan.m_classes.push_back(string);
  ClusterClassSpec text;
  text.m_name = "LoaderText";
  text.m_size = 40;
  text.m_members = {{"m_id", "PInt32", 0, 4, 0, 0},
                    {"m_name", "PString", 8, 8, 0, 0},
                    {"m_self", "LoaderText", 16, 8, kMemberPointer, 0},
                    {"m_names", "PString", 24, 8, 0, 2}};
  plan.m_classes.push_back(text);
  ClusterClassSpec dynamic;
  dynamic.m_name = "LoaderTextDyn";
  dynamic.m_super = "LoaderRoot";
  dynamic.m_size = 16;
  dynamic.m_flags = kPackedClassDynamic;
  dynamic.m_members = {{"m_id", "PInt32", 0, 4, 0, 0}, {"m_name", "PString", 8, 8, 0, 0}};
  dynamic.m_defaults.assign(16, kGarbage);
  put<int32_t>(dynamic.m_defaults, 0, 9);
  plan.m_classes.push_back(dynamic);

  ClusterListSpec texts;
  texts.m_class = "LoaderText";
  texts.m_count = 2;
  texts.m_objects.assign(80, kGarbage);
  put<int32_t>(texts.m_objects, 0, 1);
  put<int32_t>(texts.m_objects, 40, 2);
  plan.m_lists.push_back(texts);
  ClusterListSpec dynamics;
  dynamics.m_class = "LoaderTextDyn";
  dynamics.m_count = 2;
  dynamics.m_objects.assign(32, kGarbage);
  put<int32_t>(dynamics.m_objects, 0, 3);
  put<int32_t>(dynamics.m_objects, 16, 4);
  plan.m_lists.push_back(dynamics);
  return plan;
}

using ClusterAddressWordTest = ClusterLoaderTestWith<LoaderText>;

TEST_F(ClusterAddressWordTest, FileBytesNeverBecomePointersOrStringBuffers) {
  for (const bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "byte-swapped" : "native");
    MessageLog quiet;
    {
      PCluster cluster;
      ASSERT_EQ(kResultOk, load(writeFile(garbageWordsPlan(), {swapped, false}), cluster));
      PInstanceList* texts = cluster.firstList();
      ASSERT_NE(nullptr, texts);
      ASSERT_EQ(&LoaderText::staticClassDescriptor(), texts->m_class);
      for (uint32_t i = 0; i < 2; ++i) {
        const auto* text = static_cast<const LoaderText*>(texts->getObject(i));
        EXPECT_EQ(static_cast<int32_t>(i + 1), text->m_id);
        EXPECT_EQ(0u, text->m_name.m_buffer);
        EXPECT_EQ(nullptr, text->m_self);
        EXPECT_EQ(0u, text->m_names[0].m_buffer);
        EXPECT_EQ(0u, text->m_names[1].m_buffer);
      }
      PInstanceList* dynamics = cluster.nextList(texts);
      ASSERT_NE(nullptr, dynamics);
      PClassDescriptor* dynamic = cluster.getClassDescriptor("LoaderTextDyn");
      ASSERT_EQ(dynamic, dynamics->m_class);
      const PClassDataMember* id = dynamic->findDataMember("m_id");
      const PClassDataMember* name = dynamic->findDataMember("m_name");
      ASSERT_NE(nullptr, id);
      ASSERT_NE(nullptr, name);
      // The file's default values keep their number but not their string word.
      const uint8_t* defaults = dynamic->getDefaultBuffer() + dynamic->m_offsetToBaseInAllocatedBlock;
      EXPECT_EQ(9, get<int32_t>(defaults, id));
      EXPECT_EQ(0u, get<uint64_t>(defaults, name));
      for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(static_cast<int32_t>(i + 3), get<int32_t>(dynamics->getObject(i), id));
        EXPECT_EQ(0u, get<uint64_t>(dynamics->getObject(i), name));
      }
    }  // destroying the objects frees nothing that came from the file
  }
}

} // namespace
} // namespace Radad

namespace Radad {
namespace {

// ---- Class descriptors stored as objects ----

// A dynamic class "LoaderDynShape" (derived from LoaderVec, no members of its
// own, file default values y 5, x 6) with two objects, and the same class
// stored as a PClassDescriptorDynamic object (its name through a string
// fix-up, its super class through a user fix-up) that replaces the class the
// load makes for the name.
constexpr uint32_t kDescriptorList = 0;
constexpr uint32_t kShapeList = 1;

ClusterPlan storedDescriptorPlan() {
  ClusterPlan plan;
  ClusterClassSpec classDescriptor;
  classDescriptor.m_name = "PClassDescriptor";
  classDescriptor.m_size = 8;
  plan.m_classes.push_back(classDescriptor);
  ClusterClassSpec string;
  string.m_name = "PString";
  string.m_size = 8;
  string.m_members = {{"m_buffer", "PUInt64", 0, 8, 0, 0}};
  plan.m_classes.push_back(string);
  ClusterClassSpec stored;
  stored.m_name = "PClassDescriptorDynamic";
  stored.m_size = 40;
  stored.m_members = {{"m_nameAsString", "PString", 0, 8, 0, 0},
                      {"m_parent", "PClassDescriptor", 8, 8, kMemberPointer, 0},
                      {"m_size", "PUInt32", 16, 4, 0, 0},
                      {"m_offsetFromParent", "PInt32", 20, 4, 0, 0},
                      {"m_offsetToBase", "PInt32", 24, 4, 0, 0},
                      {"m_offsetToBaseInAllocatedBlock", "PInt32", 28, 4, 0, 0},
                      {"m_actualSize", "PUInt32", 32, 4, 0, 0},
                      {"m_currentMemberCount", "PUInt16", 36, 2, 0, 0}};
  plan.m_classes.push_back(stored);
  ClusterClassSpec vec;
  vec.m_name = "LoaderVec";
  vec.m_size = 8;
  vec.m_members = {{"m_y", "float", 0, 4, 0, 0}, {"m_x", "float", 4, 4, 0, 0}};
  plan.m_classes.push_back(vec);
  ClusterClassSpec shape;
  shape.m_name = "LoaderDynShape";
  shape.m_super = "LoaderVec";
  shape.m_size = 8;
  shape.m_flags = kPackedClassDynamic;
  shape.m_defaults.assign(8, 0);
  put<float>(shape.m_defaults, 0, 5.0f);
  put<float>(shape.m_defaults, 4, 6.0f);
  plan.m_classes.push_back(shape);

  ClusterListSpec descriptors;
  descriptors.m_class = "PClassDescriptorDynamic";
  descriptors.m_count = 1;
  // The layout of a class derived from LoaderVec without members of its own.
  const PClassDescriptor& vecClass = LoaderVec::staticClassDescriptor();
  descriptors.m_objects.assign(40, 0xCD);
  put<uint32_t>(descriptors.m_objects, 16, vecClass.m_size);
  put<int32_t>(descriptors.m_objects, 20, -static_cast<int32_t>(vecClass.m_size));
  put<int32_t>(descriptors.m_objects, 24, vecClass.m_offsetToBase);
  put<int32_t>(descriptors.m_objects, 28, vecClass.m_offsetToBaseInAllocatedBlock);
  put<uint32_t>(descriptors.m_objects, 32, vecClass.m_size);
  put<uint16_t>(descriptors.m_objects, 36, 0);
  const uint32_t name = descriptors.appendString("LoaderDynShape");
  descriptors.m_pointerFixups = 2;
  plan.m_lists.push_back(descriptors);
  ClusterListSpec shapes;
  shapes.m_class = "LoaderDynShape";
  shapes.m_count = 2;
  shapes.m_objects.assign(16, 0);
  for (uint32_t i = 0; i < 2; ++i) {
    put<float>(shapes.m_objects, 8 * i, 20.0f + static_cast<float>(i));     // y
    put<float>(shapes.m_objects, 8 * i + 4, 10.0f + static_cast<float>(i));  // x
  }
  plan.m_lists.push_back(shapes);

  ClusterUserFixupSpec parent;
  parent.m_type = "PClassDescriptor";
  parent.m_bytes.assign("LoaderVec", "LoaderVec" + sizeof "LoaderVec");
  plan.m_userFixups.push_back(parent);
  appendPointerFixup(plan.m_pointerFixups, 1, 0, 0, 0, 0, kDescriptorList, name);  // m_nameAsString -> the text
  appendPointerFixup(plan.m_pointerFixups, 1, 8, 0, 1);                            // m_parent -> LoaderVec
  plan.m_pointerFixupCount = 2;
  return plan;
}

// The loaded descriptor, checked to be the cluster's class of its name.
PClassDescriptor* expectStoredDescriptor(PCluster& cluster) {
  PInstanceList* descriptors = cluster.firstList();
  EXPECT_NE(nullptr, descriptors);
  if (descriptors == nullptr) {
    return nullptr;
  }
  EXPECT_EQ(&PClassDescriptorDynamic::staticClassDescriptor(), descriptors->m_class);
  EXPECT_EQ(1, descriptors->m_objectsConstructed);
  auto* loaded = reinterpret_cast<PClassDescriptor*>(static_cast<uint8_t*>(descriptors->getObject(0)) -
                                                     PClassDescriptorDynamic::staticClassDescriptor().m_offsetToBase);
  EXPECT_EQ(loaded, cluster.getClassDescriptor("LoaderDynShape"));
  EXPECT_STREQ("LoaderDynShape", loaded->m_name);
  EXPECT_EQ(&LoaderVec::staticClassDescriptor(), loaded->m_parent);
  return loaded;
}

using ClusterStoredClassTest = ClusterLoaderTestWith<PClassDescriptorDynamic>;

TEST_F(ClusterStoredClassTest, StoredClassDescriptorsReplaceTheClassesMadeForTheLoad) {
  for (const bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "byte-swapped" : "native");
    MessageLog log;
    PCluster cluster;
    ASSERT_EQ(kResultOk, load(writeFile(storedDescriptorPlan(), {swapped, false}), cluster));
    PClassDescriptor* loaded = expectStoredDescriptor(cluster);
    ASSERT_NE(nullptr, loaded);
    EXPECT_TRUE(loaded->hasFlags(kClassDynamic));
    // The objects now belong to the loaded class.
    PInstanceList* shapes = cluster.nextList(cluster.firstList());
    ASSERT_NE(nullptr, shapes);
    EXPECT_EQ(loaded, shapes->m_class);
    EXPECT_EQ(1, shapes->m_objectsConstructed);
    for (uint32_t i = 0; i < 2; ++i) {
      const auto* shape = static_cast<const LoaderVec*>(shapes->getObject(i));
      EXPECT_EQ(10.0f + static_cast<float>(i), shape->m_x);
      EXPECT_EQ(20.0f + static_cast<float>(i), shape->m_y);
    }
    // The loaded class took the file's default values of its class.
    ASSERT_NE(nullptr, loaded->getDefaultBuffer());
    const auto* defaults =
        reinterpret_cast<const LoaderVec*>(loaded->getDefaultBuffer() + loaded->m_offsetToBaseInAllocatedBlock);
    EXPECT_EQ(6.0f, defaults->m_x);
    EXPECT_EQ(5.0f, defaults->m_y);
    EXPECT_FALSE(log.contains("no longer exists"));
  }
}

TEST_F(ClusterStoredClassTest, AStoredDescriptorOfAnotherSizeDropsTheListsOfItsClass) {
  ClusterPlan plan = storedDescriptorPlan();
  plan.m_userFixups[0].m_bytes.assign("LoaderRoot", "LoaderRoot" + sizeof "LoaderRoot");  // no members: smaller
  numberClasses();
  PWorld world;
  ASSERT_EQ(kResultOk, world.prepareClassTable());
  const PClassDescriptor& descriptorClass = PClassDescriptorDynamic::staticClassDescriptor();
  for (const bool inWorld : {false, true}) {
    SCOPED_TRACE(inWorld ? "in a world" : "alone");
    MessageLog log;
    {
      PCluster cluster;
      if (inWorld) {
        world.addCluster(cluster);
      }
      EXPECT_EQ(kResultNotFound, load(writeFile(plan), cluster));
      EXPECT_TRUE(log.contains("1:Instance list 1 of class 'LoaderDynShape' does not fit its loaded class\n"));
      PInstanceList* descriptors = cluster.firstList();
      ASSERT_NE(nullptr, descriptors);
      EXPECT_EQ(nullptr, cluster.nextList(descriptors));  // the shapes are gone, never destroyed through a dead class
      EXPECT_EQ(inWorld ? 1u : 0u, world.getInstanceCount(descriptorClass));
    }
    EXPECT_EQ(0u, world.getInstanceCount(descriptorClass));
  }
}

TEST_F(ClusterStoredClassTest, AnEarlierLoadsListWhoseClassALaterLoadReplacesIsDropped) {
  // The first load makes the class and its objects; the second only the descriptor.
  ClusterPlan first = storedDescriptorPlan();
  first.m_lists.erase(first.m_lists.begin() + kDescriptorList);
  first.m_userFixups.clear();
  first.m_pointerFixups.clear();
  first.m_pointerFixupCount = 0;
  ClusterPlan second = storedDescriptorPlan();
  second.m_lists.erase(second.m_lists.begin() + kShapeList);
  second.m_classes.pop_back();  // "LoaderDynShape"
  numberClasses();
  PWorld world;
  ASSERT_EQ(kResultOk, world.prepareClassTable());
  const PClassDescriptor& vec = LoaderVec::staticClassDescriptor();
  for (const bool inWorld : {false, true}) {
    SCOPED_TRACE(inWorld ? "in a world" : "alone");
    MessageLog log;
    {
      PCluster cluster;
      if (inWorld) {
        world.addCluster(cluster);
      }
      ASSERT_EQ(kResultOk, load(writeFile(first), cluster));
      EXPECT_EQ(inWorld ? 2u : 0u, world.getInstanceCount(vec));
      EXPECT_EQ(kResultNotFound, load(writeFile(second), cluster));
      EXPECT_TRUE(log.contains("1:An instance list refers to a dynamic class that no longer exists\n"));
      PInstanceList* descriptors = cluster.firstList();
      ASSERT_NE(nullptr, descriptors);
      EXPECT_EQ(&PClassDescriptorDynamic::staticClassDescriptor(), descriptors->m_class);
      EXPECT_EQ(nullptr, cluster.nextList(descriptors));
      EXPECT_EQ(0u, world.getInstanceCount(vec));
    }
    EXPECT_EQ(0u, world.getInstanceCount(PClassDescriptorDynamic::staticClassDescriptor()));
  }
}

TEST_F(ClusterStoredClassTest, AClusterInAWorldKeepsItsCountsWhenALoadReplacesAClass) {
  numberClasses();
  PWorld world;
  ASSERT_EQ(kResultOk, world.prepareClassTable());
  const PClassDescriptor& vec = LoaderVec::staticClassDescriptor();
  MessageLog quiet;
  {
    PCluster cluster;
    world.addCluster(cluster);
    ASSERT_EQ(kResultOk, load(writeFile(storedDescriptorPlan()), cluster));
    PClassDescriptor* loaded = expectStoredDescriptor(cluster);
    ASSERT_NE(nullptr, loaded);
    // Counted under the class the list ended with, and at its ancestors.
    EXPECT_EQ(2u, world.getInstanceCount(*loaded));
    EXPECT_EQ(2u, world.getInstanceCount(vec));
    EXPECT_EQ(1u, world.getInstanceCount(PClassDescriptorDynamic::staticClassDescriptor()));
    world.removeCluster(cluster);
    EXPECT_EQ(0u, world.getInstanceCount(vec));
    world.addCluster(cluster);
    EXPECT_EQ(2u, world.getInstanceCount(vec));
  }  // the cluster leaves the world
  EXPECT_EQ(0u, world.getInstanceCount(vec));
}

} // namespace
} // namespace Radad

namespace Radad {
namespace {

// ---- Containers embedded as plain members ----

// A byte array and a string sharray held as plain class-typed members (not
// array members): their count words lie in the object's file bytes.
struct LoaderBoxes : PBase {
  int32_t m_id = -1;
  PArray<uint8_t> m_bytes;
  PSharray<PString> m_names;
  ~LoaderBoxes() { releaseStrings(m_names); }
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<LoaderBoxes> d("LoaderBoxes", [](PClassDescriptor& cls) {
      static PClassDataMember id(cls, PTypeDefault<PInt32>::getType(), "m_id", offsetof(LoaderBoxes, m_id), 0);
      static PClassDataMember bytes(cls, byteArrayDescriptor(), "m_bytes", offsetof(LoaderBoxes, m_bytes), 0);
      static PClassDataMember names(cls, stringSharrayDescriptor(), "m_names", offsetof(LoaderBoxes, m_names), 0);
    });
    return d;
  }
};

// File layout of LoaderBoxes: m_id at 0, m_bytes at 8 (count word 8, storage
// 16), m_names at 24 (count word 24, storage 32).
constexpr uint32_t kFileBoxesSize = 40;
constexpr uint32_t kBoxesBytesCount = 8;
constexpr uint32_t kBoxesBytesStorage = 16;
constexpr uint32_t kBoxesNamesCount = 24;
constexpr uint32_t kBoxesNamesStorage = 32;

// Two objects whose every byte is garbage but the ids and the count words
// (which claim elements: plain, borrowed-flagged, the largest, one inline).
// With fix-ups, object 1's containers get 3 bytes and 2 (null) strings; object 0 gets none.
ClusterPlan containerWordsPlan(bool withFixups) {
  ClusterPlan plan;
  ClusterClassSpec string;
  string.m_name = "PString";
  string.m_size = 8;
  string.m_members = {{"m_buffer", "PUInt64", 0, 8, 0, 0}};
  plan.m_classes.push_back(string);
  ClusterClassSpec bytes;
  bytes.m_name = "PArray<PUInt8>";
  bytes.m_size = 16;
  bytes.m_members = {{"m_count", "PUInt32", 0, 4, 0, 0}, {"m_els", "PUInt8", 8, 1, 0, 0}};
  plan.m_classes.push_back(bytes);
  ClusterClassSpec names;
  names.m_name = "PSharray<PString>";
  names.m_size = 16;
  names.m_members = {{"m_count", "PUInt32", 0, 4, 0, 0}, {"m_u", "PString", 8, 8, 0, 0}};
  plan.m_classes.push_back(names);
  ClusterClassSpec boxes;
  boxes.m_name = "LoaderBoxes";
  boxes.m_size = kFileBoxesSize;
  boxes.m_members = {{"m_id", "PInt32", 0, 4, 0, 0},
                     {"m_bytes", "PArray<PUInt8>", kBoxesBytesCount, 16, 0, 0},
                     {"m_names", "PSharray<PString>", kBoxesNamesCount, 16, 0, 0}};
  plan.m_classes.push_back(boxes);

  ClusterListSpec list;
  list.m_class = "LoaderBoxes";
  list.m_count = 2;
  list.m_objects.assign(2 * kFileBoxesSize, kGarbage);
  put<int32_t>(list.m_objects, 0, 1);
  put<uint32_t>(list.m_objects, kBoxesNamesCount, kBorrowedStorageBit | 5u);
  put<int32_t>(list.m_objects, kFileBoxesSize, 2);
  put<uint32_t>(list.m_objects, kFileBoxesSize + kBoxesBytesCount, kCountMask);
  put<uint32_t>(list.m_objects, kFileBoxesSize + kBoxesNamesCount, 1u);  // one inline string of garbage
  if (withFixups) {
    const uint32_t byteData = list.appendArrayData("abc", 3, 1);
    const uint8_t nullStrings[16] = {};
    const uint32_t stringData = list.appendArrayData(nullStrings, 16, 8);
    list.m_arrayFixups = 2;
    // Explicit-record groups (kind 5) naming the storage members by byte
    // offset (stored rotated: offset N as 2N + 1).
    plan.m_arrayFixups = {0x05, 2 * kBoxesBytesStorage + 1, 1, /*object*/ 1, /*count*/ 3,
                          static_cast<uint8_t>(byteData),
                          0x05, 2 * kBoxesNamesStorage + 1, 1, /*object*/ 1, /*count*/ 2,
                          static_cast<uint8_t>(stringData)};
    plan.m_arrayFixupCount = 2;
  }
  plan.m_lists.push_back(list);
  return plan;
}

class ClusterEmbeddedContainerTest : public ClusterLoaderTestWith<LoaderBoxes> {
protected:
  static void expectEmpty(LoaderBoxes& boxes) {
    EXPECT_EQ(0u, boxes.m_bytes.countWord());
    EXPECT_EQ(nullptr, boxes.m_bytes.data());
    EXPECT_EQ(0u, boxes.m_names.countWord());
    EXPECT_EQ(nullptr, stringElements(boxes.m_names));
    uint64_t storage = 1;
    std::memcpy(&storage, boxes.m_names.inlineArea(), sizeof storage);
    EXPECT_EQ(0u, storage);
  }
};

TEST_F(ClusterEmbeddedContainerTest, FileCountWordsNeverDescribeElementsTheContainerLacks) {
  for (const bool withFixups : {false, true}) {
    for (const bool swapped : {false, true}) {
      SCOPED_TRACE(std::string(withFixups ? "object 1 filled by fix-ups, " : "no fix-ups, ") +
                   (swapped ? "byte-swapped" : "native"));
      MessageLog quiet;
      PCluster cluster;
      ASSERT_EQ(kResultOk, load(writeFile(containerWordsPlan(withFixups), {swapped, false}), cluster));
      PInstanceList* list = cluster.firstList();
      ASSERT_NE(nullptr, list);
      ASSERT_EQ(&LoaderBoxes::staticClassDescriptor(), list->m_class);
      auto* boxes = static_cast<LoaderBoxes*>(list->getObject(0));
      auto* filled = static_cast<LoaderBoxes*>(list->getObject(1));
      EXPECT_EQ(1, boxes->m_id);
      EXPECT_EQ(2, filled->m_id);
      expectEmpty(*boxes);
      if (!withFixups) {
        expectEmpty(*filled);
        continue;
      }
      ASSERT_EQ(3u, filled->m_bytes.count());
      EXPECT_TRUE(filled->m_bytes.isBorrowed());  // the list's array data, never freed by the array
      EXPECT_EQ(0, std::memcmp(filled->m_bytes.data(), "abc", 3));
      ASSERT_EQ(2u, filled->m_names.count());
      EXPECT_TRUE(filled->m_names.isBorrowed());
      PString* strings = stringElements(filled->m_names);
      ASSERT_NE(nullptr, strings);
      EXPECT_EQ(0u, strings[0].m_buffer);
      EXPECT_EQ(0u, strings[1].m_buffer);
    }  // destroying the objects frees nothing that came from the file
  }
}

} // namespace
} // namespace Radad
