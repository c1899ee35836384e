#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/cloning/clone_history.h"
#include "engine/cloning/clone_set.h"
#include "engine/cloning/cloner.h"
#include "engine/cluster/asset_reference.h"
#include "engine/cluster/cluster.h"
#include "engine/container/string_helpers.h"
#include "engine/physics/physics_objects.h"
#include "engine/reflection/class_templates.h"
#include "engine/render/gpu/effect.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/scene/light.h"
#include "engine/render/scene/lod_group.h"
#include "engine/render/scene/occluder.h"
#include "engine/scene/node.h"
#include "engine/scene/world_matrix.h"

namespace Radad::PCloning {
namespace {

using PGeometry::PMesh;
using PLOD::PLODGroup;
using PRendering::PEffect;
using PRendering::PLight;
using PRendering::PMaterial;
using PRendering::PMaterialSet;
using PRendering::PMeshInstance;
using PRendering::PMeshInstanceAttachPoint;
using PRendering::PMeshInstanceBounds;
using PRendering::PMeshInstanceSegmentStreamBinding;
using POccluderGeometry::POccluderGeometryInstance;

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

void registerClasses() {
  PRendering::registerMeshInstanceClasses();
  PLOD::registerLODClasses();
  PRendering::registerLightClasses();
  POccluderGeometry::registerOccluderClasses();
  using namespace PPhysics;
  for (PClassDescriptor* cls :
       {&PPhysicsMaterial::staticClassDescriptor(), &PPhysicsShape::staticClassDescriptor(),
        &PPhysicsBox::staticClassDescriptor(), &PPhysicsCapsule::staticClassDescriptor(),
        &PPhysicsCylinder::staticClassDescriptor(), &PPhysicsPlane::staticClassDescriptor(),
        &PPhysicsSphere::staticClassDescriptor(), &PPhysicsTaperedCapsule::staticClassDescriptor(),
        &PPhysicsTaperedCylinder::staticClassDescriptor(), &PPhysicsMesh::staticClassDescriptor(),
        &PPhysicsRigidBodyBase::staticClassDescriptor(), &PPhysicsRigidBody::staticClassDescriptor(),
        &PPhysicsModel::staticClassDescriptor()}) {
    cls->registerClass();
    cls->computeOffsets();
  }
}

void placeAt(PWorldMatrix& matrix, float x, float y, float z) {
  const float rows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}};
  matrix.setMatrix(rows);
}

PMatrix4 translation(float x, float y, float z) { return PMatrix4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}}; }

// A mesh of `segments` segments (each 3 indices) and a skeleton with the
// given parents, bone i translated by (i + 1, 0, 0) from its parent.
std::unique_ptr<PMesh> makeMesh(uint32_t segments, std::vector<int32_t> parents) {
  auto mesh = std::make_unique<PMesh>();
  EXPECT_EQ(mesh->resizeSegments(segments), kResultOk);
  for (uint32_t i = 0; i < segments; ++i) {
    mesh->segment(i)->m_indexData.m_indexCount = 3;
  }
  EXPECT_EQ(mesh->resizeSkeleton(static_cast<uint32_t>(parents.size())), kResultOk);
  for (uint32_t i = 0; i < parents.size(); ++i) {
    mesh->m_matrixParents[i] = parents[i];
    mesh->m_defaultPose[i] = translation(static_cast<float>(i + 1), 0, 0);
  }
  return mesh;
}

// The model the cloner tests copy: a lightmapped and a plain material (one
// effect each), a mesh of two segments and a three-bone chain, and
// instances of it made by the tests.
class MeshClonerTest : public ::testing::Test {
protected:
  void SetUp() override {
    registerClasses();
    m_lit = make<PEffect>(m_cluster);
    m_plainEffect = make<PEffect>(m_cluster);
    m_lit->m_parameterDefinitions = kLit;
    m_lit->m_parameterDefinitionCount = 1;
    m_lit->m_parameterBufferSize = 16;
    m_plainEffect->m_parameterBufferSize = 16;
    m_lightmapped = PEffect::createMaterial(*m_lit, m_cluster);
    m_plain = PEffect::createMaterial(*m_plainEffect, m_cluster);
    m_lightmapped->m_parameterBuffer[0] = 42;
    m_mesh = makeMesh(2, {-1, 0, 1});
  }

  PMeshInstance* instanceAt(PWorldMatrix* matrix, PMaterialSet* set) {
    PMeshInstance* instance = m_cluster.createMeshInstance(m_mesh.get());
    instance->m_localToWorldMatrix = matrix;
    instance->m_materialSet = set;
    return instance;
  }

  PMaterialSet* setOf(std::vector<PMaterial*> materials) {
    PMaterialSet* set = PRendering::createMaterialSet(m_cluster);
    EXPECT_EQ(set->m_materials.resize(static_cast<uint32_t>(materials.size())), kResultOk);
    for (uint32_t i = 0; i < materials.size(); ++i) {
      set->m_materials[i] = materials[i];
    }
    return set;
  }

  static constexpr PRendering::PShaderParameterDefinition kLit[] = {{"LightmapSampler", 0, 4, 18}};
  PCluster m_cluster;
  PEffect* m_lit = nullptr;
  PEffect* m_plainEffect = nullptr;
  PMaterial* m_lightmapped = nullptr;
  PMaterial* m_plain = nullptr;
  std::unique_ptr<PMesh> m_mesh;
};

TEST_F(MeshClonerTest, MaterialSetsAreCopiedOnlyForLightmappedMaterials) {
  struct Case {
    std::vector<PMaterial*> materials;
    bool setCopied;
  };
  const Case cases[] = {{{nullptr, nullptr}, false},
                        {{m_plain, m_plain}, false},
                        {{m_plain, m_lightmapped}, true}};
  for (const Case& c : cases) {
    PMaterialSet* set = setOf(c.materials);
    PMeshInstance* source = instanceAt(make<PWorldMatrix>(m_cluster), set);
    PMeshInstanceCloneRecord record;
    ASSERT_EQ(cloneMeshInstance(nullptr, source, m_cluster, nullptr, record, nullptr, nullptr), kResultOk);
    PMeshInstance* copy = record.m_copy;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_mesh, m_mesh.get());
    EXPECT_EQ(copy->m_materialSet != set, c.setCopied);
    for (uint32_t i = 0; i < c.materials.size(); ++i) {
      PMaterial* material = copy->m_materialSet->m_materials[i];
      if (c.materials[i] == m_lightmapped) {
        ASSERT_NE(material, m_lightmapped);
        EXPECT_EQ(material->m_effect, m_lit);
        EXPECT_EQ(material->m_parameterBuffer[0], 42);
      } else {
        EXPECT_EQ(material, c.materials[i]);  // shared
      }
    }
  }
  // A source without set draws with the mesh's own.
  PMeshInstance* bare = instanceAt(nullptr, nullptr);
  PMeshInstanceCloneRecord record;
  ASSERT_EQ(cloneMeshInstance(nullptr, bare, m_cluster, nullptr, record, nullptr, nullptr), kResultOk);
  EXPECT_EQ(record.m_copy->m_materialSet, &m_mesh->m_defaultMaterials);
}

TEST_F(MeshClonerTest, TheCopyHasItsOwnMatrixBoundsPoseAndBindings) {
  auto* matrix = make<PWorldMatrix>(m_cluster);
  placeAt(*matrix, 1, 2, 3);
  PMeshInstance* source = instanceAt(matrix, nullptr);
  auto* bounds = make<PMeshInstanceBounds>(m_cluster);
  bounds->initForInstance(*source);
  bounds->m_min[0] = -1.0f;
  bounds->m_size[2] = 5.0f;
  source->m_bounds = bounds;
  source->m_currentPose[2] = translation(9, 9, 9);
  auto* binding = make<PMeshInstanceSegmentStreamBinding>(m_cluster);
  ASSERT_EQ(setStringMember(&binding->m_name.m_buffer, "Color1"), 0u);
  binding->m_nameHash = 77;
  ASSERT_EQ(source->m_segmentContext[1].m_streamBindings.resize(1), kResultOk);
  *source->m_segmentContext[1].m_streamBindings.element(0) = binding;

  PMeshInstanceCloneRecord record;
  ASSERT_EQ(cloneMeshInstance(nullptr, source, m_cluster, nullptr, record, nullptr, nullptr), kResultOk);
  PMeshInstance* copy = record.m_copy;
  EXPECT_EQ(record.m_sourceMatrix, matrix);
  EXPECT_EQ(record.m_newMatrix, copy->m_localToWorldMatrix);
  EXPECT_NE(copy->m_localToWorldMatrix, matrix);
  EXPECT_EQ(std::memcmp(copy->m_localToWorldMatrix->m_matrix, matrix->m_matrix, 48), 0);
  ASSERT_NE(copy->m_bounds, nullptr);
  EXPECT_NE(copy->m_bounds, bounds);
  EXPECT_EQ(record.m_bounds, copy->m_bounds);
  EXPECT_EQ(copy->m_bounds->m_meshInstance, copy);
  EXPECT_EQ(copy->m_bounds->m_worldMatrix, copy->m_localToWorldMatrix);
  EXPECT_EQ(copy->m_bounds->m_min[0], -1.0f);
  EXPECT_EQ(copy->m_bounds->m_size[2], 5.0f);
  // The pose is the mesh's (bound anew), in storage of the copy's own.
  ASSERT_EQ(copy->m_currentPose.count(), 3u);
  EXPECT_NE(copy->m_currentPose.data(), source->m_currentPose.data());
  EXPECT_EQ(copy->m_currentPose[2].m_elements[12], 3.0f);
  ASSERT_EQ(copy->segmentContextCount(), 2u);
  EXPECT_EQ(copy->m_segmentContext[0].m_streamBindings.count(), 0u);
  ASSERT_EQ(copy->m_segmentContext[1].m_streamBindings.count(), 1u);
  PMeshInstanceSegmentStreamBinding* copied = *copy->m_segmentContext[1].m_streamBindings.element(0);
  ASSERT_NE(copied, binding);
  EXPECT_STREQ(copied->m_name.c_str(), "Color1");
  EXPECT_NE(copied->m_name.c_str(), binding->m_name.c_str());
  EXPECT_EQ(copied->m_nameHash, 77);

  // Deleting the copy takes what was made for it along.
  const uint32_t bindings = liveObjects(m_cluster, PMeshInstanceSegmentStreamBinding::staticClassDescriptor());
  deleteMeshInstanceCopy(m_cluster, copy, source->m_materialSet);
  EXPECT_EQ(liveObjects(m_cluster, PMeshInstanceSegmentStreamBinding::staticClassDescriptor()), bindings - 1);
  EXPECT_EQ(liveObjects(m_cluster, PMeshInstanceBounds::staticClassDescriptor()), 1u);
  EXPECT_EQ(liveObjects(m_cluster, PMeshInstance::staticClassDescriptor()), 1u);
  EXPECT_EQ(cloneMeshInstance(nullptr, nullptr, m_cluster, nullptr, record, nullptr, nullptr), kResultNullArgument);
}

// Cloning the same source twice: one copy through a recording history, two
// with the null history; a world matrix shared by two sources likewise.
TEST_F(MeshClonerTest, CopiesFollowTheHistory) {
  auto* matrix = make<PWorldMatrix>(m_cluster);
  PMeshInstance* a = instanceAt(matrix, nullptr);
  PMeshInstance* b = instanceAt(matrix, nullptr);
  for (bool recording : {false, true}) {
    PCloneHistory history;
    PCloneHistoryBase* h = recording ? &history : nullptr;
    PMeshInstanceCloneRecord first;
    PMeshInstanceCloneRecord again;
    PMeshInstanceCloneRecord other;
    ASSERT_EQ(cloneMeshInstance(nullptr, a, m_cluster, nullptr, first, h, nullptr), kResultOk);
    ASSERT_EQ(cloneMeshInstance(nullptr, a, m_cluster, nullptr, again, h, nullptr), kResultOk);
    ASSERT_EQ(cloneMeshInstance(nullptr, b, m_cluster, nullptr, other, h, nullptr), kResultOk);
    EXPECT_EQ(first.m_copy == again.m_copy, recording);
    EXPECT_EQ(first.m_newMatrix == other.m_newMatrix, recording);
    EXPECT_NE(first.m_copy, other.m_copy);
  }
}

// An asset's mesh instance is copied when passed itself; objects reached
// through the filter that are assets (here its material set) are shared.
TEST_F(MeshClonerTest, AnAssetInstanceIsCopiedButAssetsItReachesAreShared) {
  PMaterialSet* set = setOf({m_lightmapped});
  PMeshInstance* source = instanceAt(nullptr, set);
  ASSERT_TRUE(PAssetReference::createRegistryLocks() == kResultOk || PAssetReference::registryLocksCreated());
  PAssetReference* asInstance = PAssetReference::create("MeshClonerTestInstance", static_cast<PBase*>(source),
                                                        &PMeshInstance::staticClassDescriptor(), &m_cluster);
  PAssetReference* asSet = PAssetReference::create("MeshClonerTestSet", static_cast<PBase*>(set),
                                                   &PMaterialSet::staticClassDescriptor(), &m_cluster);
  ASSERT_TRUE(asInstance != nullptr && asSet != nullptr);
  PMeshInstanceCloneRecord record;
  PCloneFilter assetsShared;
  assetsShared.m_decide = [](const PTypedObject& object) {
    return object.m_base == nullptr || GetAssetReferenceByAsset(object.m_base) == nullptr;
  };
  ASSERT_EQ(cloneMeshInstance(nullptr, source, m_cluster, nullptr, record, nullptr, &assetsShared), kResultOk);
  EXPECT_NE(record.m_copy, source);
  EXPECT_EQ(record.m_copy->m_materialSet, set);
  // The default filter asks about the set's materials first: a lightmapped
  // one copies the set even when the set is an asset.
  PMeshInstanceCloneRecord byDefault;
  PCloneFilter empty;
  ASSERT_EQ(cloneMeshInstance(nullptr, source, m_cluster, nullptr, byDefault, nullptr, &empty), kResultOk);
  EXPECT_EQ(empty.m_decide, &defaultCloneFilter);
  EXPECT_NE(byDefault.m_copy->m_materialSet, set);
  PAssetReference::unregisterReference(*asInstance);
  PAssetReference::unregisterReference(*asSet);
}

// A source without bounds takes them from the first other instance of its
// mesh with bounds in the cloner's cluster; with none, the bounds keep
// their constructed values.
TEST_F(MeshClonerTest, BoundsOfAnotherInstanceOfTheMesh) {
  PCluster other;
  PInstanceCloner cloner(&other);
  PMeshInstance* source = instanceAt(nullptr, nullptr);
  struct Case {
    bool withInstance;
    float min;
  };
  for (const Case& c : {Case{false, 0.0f}, Case{true, 4.0f}}) {
    if (c.withInstance) {
      PMeshInstance* unbounded = other.createMeshInstance(m_mesh.get());
      (void)unbounded;
      PMeshInstance* bounded = other.createMeshInstance(m_mesh.get());
      auto* bounds = make<PMeshInstanceBounds>(other);
      bounds->m_min[1] = 4.0f;
      bounded->m_bounds = bounds;
      auto mesh = makeMesh(1, {});
      PMeshInstance* otherMesh = other.createMeshInstance(mesh.get());
      otherMesh->m_bounds = make<PMeshInstanceBounds>(other);
      otherMesh->m_bounds->m_min[1] = 8.0f;
      other.deleteObject(static_cast<PBase*>(otherMesh));
    }
    PMeshInstanceCloneRecord record;
    ASSERT_EQ(cloneMeshInstance(&cloner, source, m_cluster, nullptr, record, nullptr, nullptr), kResultOk);
    EXPECT_EQ(record.m_copy->m_bounds->m_min[1], c.min);
  }
}

// Two instances of one LOD group whose meshes have the same joint parents
// share one pose storage after the copy, and the group has one matrix.
TEST_F(MeshClonerTest, LODGroupCopiesShareOneMatrixAndMatchingPoses) {
  auto lower = makeMesh(1, {-1, 0});       // the first two joints of m_mesh's chain
  auto unrelated = makeMesh(1, {-1, -1});  // another skeleton
  PLODGroup* group = PLOD::createLODGroup(m_cluster, 3);
  ASSERT_NE(group, nullptr);
  group->m_blendRange = 2.5f;
  group->m_lodMetricType = 1;
  auto* matrix = make<PWorldMatrix>(m_cluster);
  PMeshInstance* levels[3] = {instanceAt(matrix, nullptr), m_cluster.createMeshInstance(lower.get()),
                              m_cluster.createMeshInstance(unrelated.get())};
  for (uint32_t l = 0; l < 3; ++l) {
    levels[l]->m_localToWorldMatrix = matrix;
    levels[l]->m_lodLevel = group->m_levels[l];
    group->m_levels[l]->m_minimumThreshold = static_cast<float>(l);
    ASSERT_EQ(group->m_levels[l]->m_meshInstances.append(levels[l]), kResultOk);
  }
  EXPECT_EQ(group->firstInstanceMatrix(), matrix);

  PLODGroupCloneRecord record;
  ASSERT_EQ(cloneLODGroup(group, m_cluster, record, nullptr, nullptr), kResultOk);
  PLODGroup* copy = record.m_copy;
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, group);
  EXPECT_EQ(record.m_sourceMatrix, matrix);
  EXPECT_EQ(copy->m_blendRange, 2.5f);
  EXPECT_EQ(copy->m_lodMetricType, 1u);
  ASSERT_EQ(copy->m_levels.count(), 3u);
  PMeshInstance* copies[3];
  for (uint32_t l = 0; l < 3; ++l) {
    ASSERT_EQ(copy->m_levels[l]->m_meshInstances.count(), 1u);
    copies[l] = copy->m_levels[l]->m_meshInstances[0];
    EXPECT_NE(copies[l], levels[l]);
    EXPECT_EQ(copies[l]->m_lodLevel, copy->m_levels[l]);
    EXPECT_EQ(copy->m_levels[l]->m_group, copy);
    EXPECT_EQ(copy->m_levels[l]->m_minimumThreshold, static_cast<float>(l));
    EXPECT_EQ(copies[l]->m_localToWorldMatrix, record.m_sharedMatrix);
    EXPECT_EQ(copies[l]->m_bounds->m_worldMatrix, record.m_sharedMatrix);
  }
  EXPECT_NE(record.m_sharedMatrix, matrix);
  EXPECT_EQ(record.m_firstMeshInstance, copies[0]);
  EXPECT_EQ(copy->firstInstanceMatrix(), record.m_sharedMatrix);
  EXPECT_EQ(copies[1]->m_currentPose.data(), copies[0]->m_currentPose.data());
  EXPECT_TRUE(copies[1]->m_currentPose.isBorrowed());
  EXPECT_NE(copies[2]->m_currentPose.data(), copies[0]->m_currentPose.data());
  // The new levels are the record's dynamic objects.
  uint32_t levelsListed = 0;
  for (const PTypedObject& object : record.m_dynamicObjects) {
    levelsListed += object.m_class == &PLOD::PLODLevel::staticClassDescriptor() ? 1 : 0;
  }
  EXPECT_EQ(levelsListed, 3u);
  // One list of three instances and one of three bounds served the copies.
  EXPECT_EQ(liveObjects(m_cluster, PMeshInstance::staticClassDescriptor()), 6u);
  EXPECT_EQ(liveObjects(m_cluster, PWorldMatrix::staticClassDescriptor()), 2u);
  // The borrower goes before the owner without freeing the shared pose (ASan watches).
  m_cluster.deleteObject(static_cast<PBase*>(copies[1]));
  m_cluster.deleteObject(static_cast<PBase*>(copies[0]));
}

// The rigid body of the source matrix is copied with its shapes: kinds 0 to
// 7 by class, other kinds (negative ones too) leave a null slot; destroying
// the copy removes its shapes, material copy and model.
TEST_F(MeshClonerTest, RigidBodiesAreCopiedWithTheirShapes) {
  using namespace PPhysics;
  auto* matrix = make<PWorldMatrix>(m_cluster);
  PMeshInstance* source = instanceAt(matrix, nullptr);
  auto* body = make<PPhysicsRigidBody>(m_cluster);
  body->m_targetWorldMatrix = matrix;
  body->m_mass = 3.0f;
  body->m_rigidBodyType = kRigidBodyDynamic;
  body->m_linearDamping = 0.25f;
  body->m_massFrameTransform[2][0] = 6.0f;  // translation x
  auto* material = make<PPhysicsMaterial>(m_cluster);
  material->m_restitution = 0.75f;
  body->m_material = material;
  const int32_t kinds[] = {0, 7, 9, -1, 4};
  ASSERT_EQ(body->m_shapes.resize(6), kResultOk);  // the last slot stays null
  for (uint32_t i = 0; i < 5; ++i) {
    auto* shape = make<PPhysicsBox>(m_cluster);
    shape->m_shapeKind = kinds[i];
    shape->m_dimensions[0] = static_cast<float>(i + 1);
    *body->m_shapes.element(i) = shape;
  }
  PCluster target;
  PMeshInstanceCloneRecord record;
  ASSERT_EQ(cloneMeshInstance(nullptr, source, target, &m_cluster, record, nullptr, nullptr), kResultOk);
  PPhysicsRigidBody* copy = record.m_rigidBody;
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->m_targetWorldMatrix, record.m_newMatrix);
  EXPECT_EQ(copy->m_targetNode, nullptr);
  EXPECT_EQ(copy->m_mass, 3.0f);
  EXPECT_EQ(copy->m_rigidBodyType, kRigidBodyDynamic);
  EXPECT_EQ(copy->m_linearDamping, 0.25f);
  EXPECT_EQ(copy->m_massFrameTransform[2][0], 6.0f);
  ASSERT_NE(copy->m_material, nullptr);
  EXPECT_NE(copy->m_material, material);
  EXPECT_EQ(copy->m_material->m_restitution, 0.75f);
  ASSERT_NE(copy->m_model, nullptr);
  ASSERT_EQ(copy->m_shapes.count(), 6u);
  struct Expected {
    const PClassDescriptor* cls;
  };
  const Expected expected[] = {{&PPhysicsBox::staticClassDescriptor()}, {&PPhysicsMesh::staticClassDescriptor()},
                               {nullptr}, {nullptr}, {&PPhysicsSphere::staticClassDescriptor()}, {nullptr}};
  for (uint32_t i = 0; i < 6; ++i) {
    PPhysicsShape* shape = *copy->m_shapes.element(i);
    if (expected[i].cls == nullptr) {
      EXPECT_EQ(shape, nullptr) << i;
      continue;
    }
    ASSERT_NE(shape, nullptr) << i;
    EXPECT_EQ(shape->m_dimensions[0], static_cast<float>(i + 1));
    EXPECT_EQ(liveObjects(target, *expected[i].cls), 1u);
  }
  destroyClonedRigidBody(target, copy);
  for (const PClassDescriptor* cls : {&PPhysicsShape::staticClassDescriptor(), &PPhysicsModel::staticClassDescriptor(),
                                      &PPhysicsRigidBody::staticClassDescriptor(),
                                      &PPhysicsMaterial::staticClassDescriptor()}) {
    EXPECT_EQ(liveObjects(target, *cls), 0u) << cls->m_name;
  }
}

// With a source cluster: the attach point placing the source matrix is
// copied onto the copy's matrix, and occluders on the source's node and the
// nodes below it follow the copy's matrix.
TEST_F(MeshClonerTest, AttachPointsAndAttachedOccluders) {
  auto* matrix = make<PWorldMatrix>(m_cluster);
  auto* childMatrix = make<PWorldMatrix>(m_cluster);
  PMeshInstance* source = instanceAt(matrix, nullptr);
  PMeshInstance* carrier = instanceAt(nullptr, nullptr);
  auto* point = make<PMeshInstanceAttachPoint>(m_cluster);
  point->m_destination = matrix;
  point->m_source = carrier;
  point->m_sourceMatrixIndex = 2;
  auto* node = make<PNode>(m_cluster);
  auto* child = make<PNode>(m_cluster);
  node->m_worldMatrix = matrix;
  child->m_worldMatrix = childMatrix;
  node->addChild(child);
  int32_t geometry = 0;
  auto* onNode = make<POccluderGeometryInstance>(m_cluster);
  onNode->m_localToWorldMatrix = matrix;
  onNode->m_geometry = &geometry;
  auto* onChild = make<POccluderGeometryInstance>(m_cluster);
  onChild->m_localToWorldMatrix = childMatrix;
  auto* elsewhere = make<POccluderGeometryInstance>(m_cluster);
  elsewhere->m_localToWorldMatrix = make<PWorldMatrix>(m_cluster);

  struct Case {
    bool occludersCopied;
  };
  for (const Case& c : {Case{true}, Case{false}}) {
    PCluster target;
    PMeshInstanceCloneRecord record;
    PCloneFilter filter;
    filter.m_decideWithData = [](const PTypedObject& object, uintptr_t occluders) {
      return occluders != 0 || object.m_class != &POccluderGeometryInstance::staticClassDescriptor();
    };
    filter.m_userData = c.occludersCopied ? 1 : 0;
    ASSERT_EQ(cloneMeshInstance(nullptr, source, target, &m_cluster, record, nullptr, &filter), kResultOk);
    ASSERT_NE(record.m_attachPoint, nullptr);
    EXPECT_EQ(record.m_attachPoint->m_destination, record.m_copy->m_localToWorldMatrix);
    EXPECT_EQ(record.m_attachPoint->m_source, carrier);
    EXPECT_EQ(record.m_attachPoint->m_sourceMatrixIndex, 2u);
    const uint32_t copies = liveObjects(target, POccluderGeometryInstance::staticClassDescriptor());
    EXPECT_EQ(copies, c.occludersCopied ? 2u : 0u);
    for (PClusterObjectIterator it(target, POccluderGeometryInstance::staticClassDescriptor()); it.valid(); it.next()) {
      auto* copy = static_cast<POccluderGeometryInstance*>(static_cast<PBase*>(it.object()));
      EXPECT_EQ(copy->m_localToWorldMatrix, record.m_copy->m_localToWorldMatrix);
    }
    // Only the copy's matrix is left in the target: the occluders made none of their own.
    EXPECT_EQ(liveObjects(target, PWorldMatrix::staticClassDescriptor()), 1u);
  }
}

// ---- Mesh instances and meshes ----

TEST(MeshInstanceTest, BindingSizesThePoseAndContextsFromTheMesh) {
  registerClasses();
  auto mesh = makeMesh(3, {-1, 0});
  ASSERT_EQ(mesh->setMatrixName(1, "hand"), kResultOk);
  EXPECT_EQ(mesh->findMatrixIndex("hand"), 1);
  EXPECT_EQ(mesh->findMatrixIndex("foot"), -1);
  EXPECT_STREQ(mesh->matrixName(1), "hand");
  EXPECT_EQ(mesh->matrixName(0), nullptr);
  EXPECT_EQ(mesh->matrixName(5), nullptr);
  EXPECT_EQ(mesh->setMatrixName(2, "x"), kResultOutOfRange);
  PCluster cluster;
  PMeshInstance* instance = cluster.createMeshInstance(mesh.get());
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->m_mesh, mesh.get());
  EXPECT_EQ(instance->m_materialSet, &mesh->m_defaultMaterials);
  EXPECT_EQ(instance->m_currentPose.count(), 2u);
  EXPECT_EQ(instance->segmentContextCount(), 3u);
  EXPECT_EQ(instance->m_segmentContext[2].m_segmentIndex, 2u);
  EXPECT_EQ(instance->m_prevGlobalMatrixStack.count(), 3u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(instance) % 16, 0u);
  // Re-binding to a larger skeleton resizes; a shrunk skeleton keeps names.
  auto bigger = makeMesh(1, {-1, 0, 1, 2});
  ASSERT_EQ(instance->bindMesh(bigger.get()), kResultOk);
  EXPECT_EQ(instance->m_currentPose.count(), 4u);
  EXPECT_EQ(instance->segmentContextCount(), 1u);
  EXPECT_EQ(instance->bindMesh(nullptr), kResultNullArgument);
  ASSERT_EQ(mesh->resizeSkeleton(1), kResultOk);
  EXPECT_EQ(mesh->findMatrixIndex("hand"), -1);
  ASSERT_EQ(mesh->resizeSkeleton(2), kResultOk);
  EXPECT_EQ(mesh->matrixParent(1), -1);
  // Made only for a mesh: the class has no default constructor.
  EXPECT_EQ(createObject(cluster, PMeshInstance::staticClassDescriptor()).m_base, nullptr);
  EXPECT_EQ(cluster.deleteObject(static_cast<PBase*>(instance)), kResultOk);
  EXPECT_EQ(liveObjects(cluster, PMeshInstance::staticClassDescriptor()), 0u);
  // An instance without mesh has nothing to bind.
  PMeshInstance empty(nullptr);
  EXPECT_EQ(empty.m_currentPose.count(), 0u);
}

TEST(MeshInstanceTest, BoneWorldMatricesWalkTheParents) {
  auto mesh = makeMesh(1, {-1, 0, 1, 7});  // bone 3 names a parent past the skeleton
  PMeshInstance instance(mesh.get());
  PWorldMatrix world;
  placeAt(world, 0, 100, 0);
  instance.m_localToWorldMatrix = &world;
  struct Case {
    uint32_t bone;
    bool modelSpace;
    uint32_t flags;
    float x, y;
  };
  const Case cases[] = {
      {0, true, 0, 1, 0},    {1, true, 0, 3, 0},    {2, true, 0, 6, 0},  {2, false, 0, 6, 100},
      {2, false, 1, 6, 0},   {3, true, 0, 4, 0},    {4, false, 0, 0, 0}, {99, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    instance.m_flags = c.flags;
    PMatrix4 out;
    EXPECT_EQ(&instance.getBoneWorldMatrix(out, c.bone, c.modelSpace), &out);
    EXPECT_FLOAT_EQ(out.m_elements[12], c.x) << c.bone << " " << c.modelSpace;
    EXPECT_FLOAT_EQ(out.m_elements[13], c.y) << c.bone << " " << c.modelSpace;
    EXPECT_FLOAT_EQ(out.m_elements[0], 1.0f);
    EXPECT_FLOAT_EQ(out.m_elements[15], 1.0f);
  }
  // The pose, not the mesh's default, is what counts; and a rotated world turns it.
  instance.m_flags = 0;
  instance.m_currentPose[0] = translation(0, 0, 2);
  const float turned[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  world.setMatrix(turned);
  PMatrix4 out;
  instance.getBoneWorldMatrix(out, 1, false);
  EXPECT_FLOAT_EQ(out.m_elements[12], 0.0f);
  EXPECT_FLOAT_EQ(out.m_elements[13], 2.0f);
  EXPECT_FLOAT_EQ(out.m_elements[14], 2.0f);
}

TEST(MeshInstanceTest, BoundsTakeTheInstanceValues) {
  auto mesh = makeMesh(1, {});
  PMeshInstance instance(mesh.get());
  PWorldMatrix world;
  instance.m_localToWorldMatrix = &world;
  PMeshInstanceBounds current;
  current.m_min[0] = 2.0f;
  current.m_size[1] = 3.0f;
  PMeshInstanceBounds bounds;
  bounds.m_min[0] = 9.0f;
  bounds.initForInstance(instance);
  EXPECT_EQ(bounds.m_min[0], 0.0f);
  EXPECT_EQ(bounds.m_worldMatrix, &world);
  EXPECT_EQ(bounds.m_meshInstance, &instance);
  instance.m_bounds = &current;
  EXPECT_EQ(&bounds.initForInstance(instance), &bounds);
  EXPECT_EQ(bounds.m_min[0], 2.0f);
  EXPECT_EQ(bounds.m_size[1], 3.0f);
}

} // namespace
} // namespace Radad::PCloning
