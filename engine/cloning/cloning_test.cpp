#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "engine/cloning/clone_history.h"
#include "engine/cloning/clone_set.h"
#include "engine/cloning/cloner.h"
#include "engine/cloning/map_pair.h"
#include "engine/cluster/asset_reference.h"
#include "engine/cluster/cluster.h"
#include "engine/physics/physics_objects.h"
#include "engine/reflection/class_templates.h"
#include "engine/render/gpu/effect.h"
#include "engine/scene/camera.h"
#include "engine/scene/node.h"
#include "engine/scene/world_matrix.h"

namespace Radad::PCloning {
namespace {

template <class T>
T* make(PCluster& cluster) {
  const PTypedObject object = cluster.create(&T::staticClassDescriptor());
  return object.m_base != nullptr ? static_cast<T*>(static_cast<PBase*>(object.m_base)) : nullptr;
}

uint32_t liveObjects(const PCluster& cluster, const PClassDescriptor& cls) {
  uint32_t count = 0;
  for (PClusterObjectIterator it(cluster, cls); it.valid(); it.next()) {
    ++count;
  }
  return count;
}

template <class T>
PTypedObject typed(T* object) {
  return PTypedObject{static_cast<PBase*>(object), &T::staticClassDescriptor()};
}

void registerCameras() {
  for (PClassDescriptor* cls : {&PCamera::staticClassDescriptor(), &PCameraProjection::staticClassDescriptor(),
                                &PCameraPerspective::staticClassDescriptor(),
                                &PCameraOrthographic::staticClassDescriptor()}) {
    cls->registerClass();
    cls->computeOffsets();
  }
}

// ---- PMapPair maps ----

TEST(MapPairTest, AgreesWithAnOrderedMapUnderChurn) {
  static_assert(sizeof(PMapPairNode) == 40);
  PMapPairMap map;
  std::map<uintptr_t, uintptr_t> reference;
  std::mt19937 random(7);
  for (int32_t step = 0; step < 4000; ++step) {
    const uintptr_t key = (random() % 300 + 1) * 8;
    if (random() % 3 == 0) {
      EXPECT_EQ(map.remove(reinterpret_cast<void*>(key)), reference.erase(key) == 1);
    } else {
      const bool fresh = reference.emplace(key, key * 3).second;
      EXPECT_EQ(map.insert(reinterpret_cast<void*>(key), reinterpret_cast<void*>(key * 3)),
                fresh ? kResultOk : kResultDuplicate);
    }
  }
  ASSERT_EQ(map.count(), reference.size());
  auto expected = reference.begin();
  for (PMapPairNode* node = map.first(); node != nullptr; node = map.next(node), ++expected) {
    ASSERT_NE(expected, reference.end());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(node->m_key), expected->first);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(map.value(node->m_key)), expected->second);
  }
  EXPECT_EQ(expected, reference.end());
  map.clear();
  EXPECT_EQ(map.count(), 0u);
  EXPECT_EQ(map.first(), nullptr);
  EXPECT_EQ(map.value(reinterpret_cast<void*>(8)), nullptr);
  // Usable again after being cleared.
  EXPECT_EQ(map.insert(nullptr, &map), kResultOk);
  EXPECT_EQ(map.value(nullptr), &map);
}

// ---- Clone histories ----

TEST(CloneHistoryTest, NullHistoryFindsNothingAndRecordingHistoryKeepsTheFirstCopy) {
  int32_t source = 0;
  int32_t copy = 0;
  int32_t later = 0;
  PCloneHistoryNull& none = PCloneHistoryNull::instance();
  EXPECT_EQ(&none, &PCloneHistoryNull::instance());
  EXPECT_EQ(&historyOrNull(nullptr), &none);
  none.addClone(&source, &copy, &PBase::staticClassDescriptor());
  EXPECT_EQ(none.findClone(&source), nullptr);
  EXPECT_EQ(none.findClone(nullptr), nullptr);
  EXPECT_EQ(none.findCloneSecondary(&source), nullptr);

  PCloneHistory history;
  EXPECT_EQ(&historyOrNull(&history), &history);
  history.addClone(&source, &copy, &PWorldMatrix::staticClassDescriptor());
  history.addClone(&source, &later, &PBase::staticClassDescriptor());
  EXPECT_EQ(history.findClone(&source), &copy);
  EXPECT_EQ(history.findCloneClass(&source), &PWorldMatrix::staticClassDescriptor());
  EXPECT_EQ(history.findClone(&copy), nullptr);
  // The second operations record and find nothing.
  history.addCloneSecondary(&copy, &later, nullptr);
  EXPECT_EQ(history.findClone(&copy), nullptr);
  EXPECT_EQ(history.findCloneSecondary(&source), nullptr);
  EXPECT_EQ(history.count(), 1u);

  // Reflected as abstract classes under PBase.
  EXPECT_STREQ(PCloneHistory::staticClassDescriptor().m_name, "PCloneHistory");
  EXPECT_EQ(PCloneHistory::staticClassDescriptor().m_parent, &PCloneHistoryBase::staticClassDescriptor());
  EXPECT_EQ(PCloneHistoryBase::staticClassDescriptor().m_parent, &PBase::staticClassDescriptor());
  EXPECT_TRUE(PCloneHistory::staticClassDescriptor().hasFlags(kClassAbstract));
}

// ---- The cloner ----

class ClonerTest : public ::testing::Test {
protected:
  void SetUp() override { registerCameras(); }
  PCluster m_cluster;
};

TEST_F(ClonerTest, WorldMatricesAreSharedThroughARecordingHistoryOnly) {
  auto* source = make<PWorldMatrix>(m_cluster);
  const float rows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {4, 5, 6, 1}};
  source->setMatrix(rows);
  struct Case {
    bool recording;
    bool same;
  };
  for (const Case& c : {Case{false, false}, Case{true, true}}) {
    PCloneHistory history;
    PCloneHistoryBase* h = c.recording ? &history : nullptr;
    PCloneRecord first;
    PCloneRecord second;
    PWorldMatrix* a = cloneWorldMatrix(m_cluster, first, h, source);
    PWorldMatrix* b = cloneWorldMatrix(m_cluster, second, h, source);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_NE(a, source);
    EXPECT_EQ(a == b, c.same);
    EXPECT_EQ(std::memcmp(a->m_matrix, source->m_matrix, 48), 0);
  }
  // A prepared matrix is used and receives the source's values.
  auto* prepared = make<PWorldMatrix>(m_cluster);
  PCloneRecord record;
  record.m_newMatrix = prepared;
  EXPECT_EQ(cloneWorldMatrix(m_cluster, record, nullptr, source), prepared);
  EXPECT_EQ(prepared->position()[0], 4.0f);
  // Without a source a default matrix is made.
  PCloneRecord empty;
  PWorldMatrix* fresh = cloneWorldMatrix(m_cluster, empty, nullptr, nullptr);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(std::memcmp(fresh->m_matrix, PWorldMatrix().m_matrix, 48), 0);
}

// The same camera twice, and two cameras sharing one matrix: one copy and one
// matrix with a recording history, two of each with the null history.
TEST_F(ClonerTest, CopiesOfOneSourceFollowTheHistory) {
  auto* matrix = make<PWorldMatrix>(m_cluster);
  auto* camera = make<PCameraPerspective>(m_cluster);
  auto* other = make<PCameraPerspective>(m_cluster);
  camera->m_localToWorldMatrix = matrix;
  other->m_localToWorldMatrix = matrix;
  camera->m_FOV = 0.5f;
  PClassDescriptor& cls = PCameraPerspective::staticClassDescriptor();
  for (bool recording : {false, true}) {
    PCloneHistory history;
    PCloneHistoryBase* h = recording ? &history : nullptr;
    PCloneRecord records[3];
    ASSERT_EQ(cloneObjectWithMatrix(m_cluster, cls, static_cast<PBase*>(camera), cameraMatrixSlot, records[0], h), kResultOk);
    ASSERT_EQ(cloneObjectWithMatrix(m_cluster, cls, static_cast<PBase*>(camera), cameraMatrixSlot, records[1], h), kResultOk);
    ASSERT_EQ(cloneObjectWithMatrix(m_cluster, cls, static_cast<PBase*>(other), cameraMatrixSlot, records[2], h), kResultOk);
    EXPECT_EQ(records[0].m_copy == records[1].m_copy, recording);
    EXPECT_EQ(records[0].m_newMatrix == records[2].m_newMatrix, recording);
    EXPECT_EQ(records[0].m_sourceMatrix, matrix);
    auto* copy = static_cast<PCameraPerspective*>(static_cast<PBase*>(records[0].m_copy));
    EXPECT_EQ(copy->m_FOV, 0.5f);
    EXPECT_EQ(copy->m_localToWorldMatrix, records[0].m_newMatrix);
    EXPECT_NE(copy->m_localToWorldMatrix, matrix);
  }
  PCloneRecord none;
  EXPECT_EQ(cloneObjectWithMatrix(m_cluster, cls, nullptr, cameraMatrixSlot, none, nullptr), kResultNullArgument);
}

// Built only with arguments.
struct Fixed : PBase {
  explicit Fixed(int32_t v) : m_value(v) {}
  int32_t m_value;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorWithoutDefaultConstructor<Fixed> d("ClonerTestFixed", [](PClassDescriptor&) {});
    return d;
  }
};

TEST_F(ClonerTest, AClassWithoutDefaultConstructorIsRefused) {
  const PTypedObject object = createObject(m_cluster, Fixed::staticClassDescriptor());
  EXPECT_EQ(object.m_base, nullptr);
  EXPECT_EQ(object.m_class, nullptr);
  EXPECT_EQ(liveObjects(m_cluster, Fixed::staticClassDescriptor()), 0u);
}

TEST_F(ClonerTest, FiltersAndTheDefaultFilter) {
  using PRendering::PEffect;
  using PRendering::PMaterial;
  static const PRendering::PShaderParameterDefinition withLightmap[] = {{"Diffuse", 0, 16}, {"LightmapSampler", 16, 4}};
  static const PRendering::PShaderParameterDefinition plain[] = {{"Diffuse", 0, 16}, {"Lightmap", 16, 4}};
  auto* lit = make<PEffect>(m_cluster);
  auto* unlit = make<PEffect>(m_cluster);
  lit->m_parameterDefinitions = withLightmap;
  lit->m_parameterDefinitionCount = 2;
  unlit->m_parameterDefinitions = plain;
  unlit->m_parameterDefinitionCount = 2;
  EXPECT_EQ(lit->findShaderParameterDefinition("LightmapSampler"), &withLightmap[1]);
  EXPECT_EQ(unlit->findShaderParameterDefinition("LightmapSampler"), nullptr);
  EXPECT_EQ(lit->findShaderParameterDefinition(nullptr), nullptr);
  auto* lightmapped = make<PMaterial>(m_cluster);
  auto* shaded = make<PMaterial>(m_cluster);
  auto* bare = make<PMaterial>(m_cluster);
  lightmapped->m_effect = lit;
  shaded->m_effect = unlit;
  auto* node = make<PNode>(m_cluster);

  ASSERT_EQ(PAssetReference::createRegistryLocks() == kResultOk || PAssetReference::registryLocksCreated(), true);
  auto* asset = make<PNode>(m_cluster);
  PAssetReference* reference = PAssetReference::create("ClonerTestAsset", static_cast<PBase*>(asset),
                                                       &PNode::staticClassDescriptor(), &m_cluster);
  ASSERT_NE(reference, nullptr);

  struct Case {
    PTypedObject object;
    bool copied;
  };
  const Case cases[] = {
      {typed(lightmapped), true}, {typed(shaded), false}, {typed(bare), false},
      {typed(node), true},        {typed(asset), false},  {PTypedObject{}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(defaultCloneFilter(c.object), c.copied);
  }
  PAssetReference::unregisterReference(*reference);

  PCloneFilter empty;
  EXPECT_FALSE(empty.copies(typed(node)));  // no callback: share
  empty.defaultIfEmpty();
  EXPECT_EQ(empty.m_decide, &defaultCloneFilter);
  PCloneFilter withData;
  withData.m_decideWithData = [](const PTypedObject&, uintptr_t data) { return data == 3; };
  withData.m_userData = 3;
  withData.defaultIfEmpty();  // a set callback stays
  EXPECT_EQ(withData.m_decide, nullptr);
  EXPECT_TRUE(withData.copies(typed(asset)));
}

// A set of materials without "LightmapSampler" stays shared; one such
// material makes the set copied, with only that material copied.
TEST_F(ClonerTest, MaterialSetsCopyOnlyTheLightmappedMaterials) {
  using PRendering::PEffect;
  using PRendering::PMaterial;
  using PRendering::PMaterialSet;
  static const PRendering::PShaderParameterDefinition withLightmap[] = {{"LightmapSampler", 0, 4}};
  auto* lit = make<PEffect>(m_cluster);
  auto* unlit = make<PEffect>(m_cluster);
  lit->m_parameterDefinitions = withLightmap;
  lit->m_parameterDefinitionCount = 1;
  lit->m_parameterBufferSize = 8;
  PMaterial* lightmapped = PEffect::createMaterial(*lit, m_cluster);
  PMaterial* plain = PEffect::createMaterial(*unlit, m_cluster);
  ASSERT_TRUE(lightmapped != nullptr && plain != nullptr);
  lightmapped->m_parameterBuffer[3] = 9;
  auto* plainSet = make<PMaterialSet>(m_cluster);
  auto* mixedSet = make<PMaterialSet>(m_cluster);
  ASSERT_EQ(plainSet->m_materials.append(plain), kResultOk);
  ASSERT_EQ(plainSet->m_materials.append(nullptr), kResultOk);
  for (PMaterial* m : {plain, lightmapped, static_cast<PMaterial*>(nullptr), lightmapped}) {
    ASSERT_EQ(mixedSet->m_materials.append(m), kResultOk);
  }
  EXPECT_FALSE(defaultCloneFilter(typed(plainSet)));
  EXPECT_TRUE(defaultCloneFilter(typed(mixedSet)));

  for (bool recording : {false, true}) {
    PCloneHistory history;
    PMaterialSet* copy = nullptr;
    PCloneFilter filter;
    ASSERT_EQ(cloneMaterialSet(mixedSet, m_cluster, &copy, recording ? &history : nullptr, &filter), kResultOk);
    EXPECT_EQ(filter.m_decide, &defaultCloneFilter);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->m_materials.count(), 4u);
    EXPECT_EQ(copy->m_materials[0], plain);
    EXPECT_EQ(copy->m_materials[2], nullptr);
    PMaterial* made = copy->m_materials[1];
    ASSERT_NE(made, lightmapped);
    EXPECT_EQ(made->m_effect, lit);
    EXPECT_EQ(made->m_parameterBuffer[3], 9);
    // The material used twice is copied once only through a recording history.
    EXPECT_EQ(copy->m_materials[3] == made, recording);
    if (recording) {
      EXPECT_EQ(history.findClone(static_cast<PBase*>(mixedSet)), static_cast<PBase*>(copy));
    }
  }
  // A prepared set is filled in place.
  auto* prepared = make<PMaterialSet>(m_cluster);
  PMaterialSet* inOut = prepared;
  ASSERT_EQ(cloneMaterialSet(plainSet, m_cluster, &inOut, nullptr, nullptr), kResultOk);
  EXPECT_EQ(inOut, prepared);
  ASSERT_EQ(prepared->m_materials.count(), 2u);
  EXPECT_EQ(prepared->m_materials[0], plain);
  EXPECT_EQ(cloneMaterialSet(nullptr, m_cluster, &inOut, nullptr, nullptr), kResultNullArgument);
}

// ---- Node trees and clone sets ----

// Builds a tree from a shape string: each digit is the child count of the
// next node in pre-order.
std::vector<PNode*> buildTree(PCluster& cluster, const char* shape) {
  std::vector<PNode*> nodes;
  std::vector<std::pair<PNode*, int32_t>> open;
  for (const char* at = shape; *at != '\0'; ++at) {
    PNode* node = make<PNode>(cluster);
    if (!open.empty()) {
      open.back().first->addChild(node);
      if (--open.back().second == 0) {
        open.pop_back();
      }
    }
    nodes.push_back(node);
    if (*at != '0') {
      open.emplace_back(node, *at - '0');
    }
  }
  return nodes;
}

TEST(NodeTreeTest, CountsAndPairsTheCommonShape) {
  PCluster cluster;
  struct Case {
    const char* a;
    const char* b;
    uint32_t countA;
    uint32_t common;
  };
  const Case cases[] = {
      {"0", "0", 1, 1},
      {"2000", "0", 3, 1},       // root with two children against a single node
      {"2100", "200", 4, 3},     // the first child's child has no counterpart
      {"3000", "2010", 4, 3},    // the shorter child list ends the pairing
      {"21100", "21100", 5, 5},
      {"21100", "22000", 5, 4},  // the grandchildren pair, the great-grandchild has no counterpart
  };
  for (const Case& c : cases) {
    const std::vector<PNode*> a = buildTree(cluster, c.a);
    const std::vector<PNode*> b = buildTree(cluster, c.b);
    EXPECT_EQ(countSubtree(a[0]), c.countA) << c.a;
    EXPECT_EQ(countCommonShape(a[0], b[0]), c.common) << c.a << " " << c.b;
    std::vector<PNode*> outA(c.common);
    std::vector<PNode*> outB(c.common);
    EXPECT_EQ(pairNodes(a[0], b[0], outA.data(), outB.data(), 0), c.common);
    for (uint32_t i = 0; i < c.common; ++i) {
      // Pre-order pairs: each pair's nodes have counterpart parents.
      if (i == 0) {
        EXPECT_EQ(outA[0], a[0]);
        EXPECT_EQ(outB[0], b[0]);
        continue;
      }
      const auto parentIndex = [&](const std::vector<PNode*>& list, PNode* parent) {
        for (uint32_t j = 0; j < i; ++j) {
          if (list[j] == parent) {
            return static_cast<int32_t>(j);
          }
        }
        return -1;
      };
      EXPECT_EQ(parentIndex(outA, outA[i]->m_parent), parentIndex(outB, outB[i]->m_parent));
    }
  }
  EXPECT_EQ(countSubtree(nullptr), 0u);
  EXPECT_EQ(countCommonShape(nullptr, nullptr), 0u);

  const std::vector<PNode*> tree = buildTree(cluster, "200");
  tree[1]->unlink();
  EXPECT_EQ(tree[0]->m_firstChild, tree[2]);
  EXPECT_EQ(tree[1]->m_parent, nullptr);
  EXPECT_EQ(tree[0]->childCount(), 1u);
  EXPECT_TRUE(tree[2]->setName("leaf"));
  PNode copy(*tree[2]);
  EXPECT_STREQ(copy.name(), "leaf");
  EXPECT_NE(copy.name(), tree[2]->name());
  EXPECT_EQ(copy.m_parent, nullptr);
}

TEST(CloneSetTest, PrepareAndCloneAllWithinOneCluster) {
  registerCameras();
  PCluster cluster;
  const std::vector<PNode*> nodes = buildTree(cluster, "200");  // nodes 1 and 2 carry no matrix of their own yet
  for (PNode* node : nodes) {
    node->m_worldMatrix = make<PWorldMatrix>(cluster);
  }
  auto* camera = make<PCameraOrthographic>(cluster);
  camera->m_localToWorldMatrix = nodes[2]->m_worldMatrix;
  camera->m_height = 3.0f;

  PCloneSet set;
  PCloneFilter filter;
  EXPECT_EQ(set.prepare(nullptr, &cluster, &filter), kResultNullArgument);
  ASSERT_EQ(set.prepare(nodes[0], &cluster, &filter), kResultOk);
  EXPECT_EQ(filter.m_decide, &defaultCloneFilter);  // the caller sees the default
  ASSERT_EQ(set.m_newNodes.count(), 3u);
  ASSERT_EQ(set.m_orthographicCameraRecords.count(), 1u);
  EXPECT_EQ(set.m_orthographicCameraRecords[0].m_newMatrix, set.m_newNodes[2]->m_worldMatrix);
  EXPECT_EQ(set.m_orthographicCameraRecords[0].m_copy, nullptr);
  ASSERT_EQ(set.cloneAll(&cluster, &filter), kResultOk);
  auto* copy = static_cast<PCameraOrthographic*>(static_cast<PBase*>(set.m_orthographicCameraRecords[0].m_copy));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->m_height, 3.0f);
  EXPECT_EQ(copy->m_localToWorldMatrix, set.m_newNodes[2]->m_worldMatrix);
  EXPECT_EQ(set.copyOf(static_cast<PBase*>(camera)).m_base, static_cast<PBase*>(copy));
  EXPECT_EQ(set.copyOf(static_cast<PBase*>(nodes[1])).m_base, static_cast<PBase*>(set.m_newNodes[1]));
  EXPECT_EQ(set.copyOf(nullptr).m_base, nullptr);

  // Collecting the new root: its nodes and the camera copy hanging on them,
  // each once; another object is added once with its class.
  PArray<PTypedObject> list;
  PArray<PWorldMatrix*> matrices;
  ASSERT_EQ(collectObjects(list, &cluster, static_cast<PBase*>(set.m_newNodes[0]), &PNode::staticClassDescriptor(),
                           matrices),
            kResultOk);
  ASSERT_EQ(list.count(), 4u);
  EXPECT_EQ(list[3].m_base, static_cast<PBase*>(copy));
  EXPECT_EQ(list[3].m_class, &PCameraOrthographic::staticClassDescriptor());
  ASSERT_EQ(collectObjects(list, &cluster, static_cast<PBase*>(copy), &PCameraOrthographic::staticClassDescriptor(),
                           matrices),
            kResultOk);
  EXPECT_EQ(list.count(), 4u);
  ASSERT_EQ(matrices.append(copy->m_localToWorldMatrix), kResultOk);
  EXPECT_EQ(collectPhysicsAndOccluders(list, &cluster, matrices), kResultOk);
  EXPECT_EQ(matrices.count(), 0u);
}

} // namespace
} // namespace Radad::PCloning

namespace Radad::PCloning {
namespace {

TEST(RigidBodyLookupTest, BodiesFollowTheirTargetNodeOrMatrix) {
  using PPhysics::PPhysicsRigidBody;
  PClassDescriptor& cls = PPhysicsRigidBody::staticClassDescriptor();
  cls.registerClass();
  cls.computeOffsets();
  PCluster cluster;
  const std::vector<PNode*> tree = buildTree(cluster, "110");  // root, child, grandchild
  PWorldMatrix* matrices[4];
  for (PWorldMatrix*& m : matrices) {
    m = make<PWorldMatrix>(cluster);
  }
  for (uint32_t i = 0; i < 3; ++i) {
    tree[i]->m_worldMatrix = matrices[i];
  }
  auto* byNode = make<PPhysicsRigidBody>(cluster);
  byNode->m_targetNode = tree[2];
  byNode->m_targetWorldMatrix = matrices[3];  // ignored while a target node is set
  auto* byMatrix = make<PPhysicsRigidBody>(cluster);
  byMatrix->m_targetWorldMatrix = matrices[3];
  struct Case {
    const PWorldMatrix* matrix;
    PPhysicsRigidBody* found;
  };
  for (const Case& c : {Case{matrices[0], byNode}, Case{matrices[2], byNode}, Case{matrices[3], byMatrix},
                        Case{nullptr, nullptr}}) {
    EXPECT_EQ(findRigidBodyForMatrix(c.matrix, cluster), c.found);
  }
  tree[2]->unlink();
  EXPECT_EQ(findRigidBodyForMatrix(matrices[0], cluster), nullptr);

  // Collecting by matrix list: the body on matrix 3 once; the list is released.
  PArray<PTypedObject> list;
  PArray<PWorldMatrix*> wanted;
  ASSERT_EQ(wanted.append(matrices[3]), kResultOk);
  ASSERT_EQ(collectPhysicsAndOccluders(list, &cluster, wanted), kResultOk);
  EXPECT_EQ(wanted.count(), 0u);
  ASSERT_EQ(wanted.append(matrices[3]), kResultOk);
  ASSERT_EQ(collectPhysicsAndOccluders(list, &cluster, wanted), kResultOk);
  ASSERT_EQ(list.count(), 2u);  // both bodies name matrix 3 as their target matrix
  EXPECT_EQ(list[0].m_class, &cls);
}

} // namespace
} // namespace Radad::PCloning
