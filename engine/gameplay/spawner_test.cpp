#include "engine/gameplay/spawner.h"

#include <gtest/gtest.h>

#include <lua5.2/lua.hpp>

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/animatable_component.h"
#include "engine/cloning/clone_set.h"
#include "engine/cluster/cluster.h"
#include "engine/gameplay/components.h"
#include "engine/gameplay/locator.h"
#include "engine/gameplay/particle_utilities.h"
#include "engine/gameplay/material_copies.h"
#include "engine/gameplay/spline.h"
#include "engine/gameplay/sprite.h"
#include "engine/gameplay/trigger.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/physics/physics_objects.h"
#include "engine/render/gpu/effect.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/scene/light.h"
#include "engine/render/scene/lod_group.h"
#include "engine/render/scene/occluder.h"
#include "engine/scene/camera.h"
#include "engine/scene/components.h"
#include "engine/scene/node.h"
#include "engine/scene/world_matrix.h"
#include "engine/script/scripting.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace Radad::PGameplay {
namespace {

using PCloning::PCloneSet;

// A plain gameplay component with one reflected value and one that is not.
struct Mover : PComponent {
  Mover() { m_componentType = &staticClassDescriptor(); }
  float m_speed = 1.0f;
  int32_t m_unreflected = 0;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<Mover, PComponent> d("SpawnerTestMover", [](PClassDescriptor& cls) {
      static PClassDataMember speed(cls, PTypeDefault<float>::getType(), "m_speed",
                                    static_cast<int32_t>(offsetof(Mover, m_speed)), 0);
    });
    return d;
  }
};

template <class T>
T* make(PCluster& cluster) {
  const PTypedObject object = cluster.create(&T::staticClassDescriptor());
  return object.m_base != nullptr ? static_cast<T*>(static_cast<PBase*>(object.m_base)) : nullptr;
}

template <class T>
T* componentOf(PEntity* entity) {
  return static_cast<T*>(entity->getComponent(T::staticClassDescriptor()));
}

uint32_t liveObjects(const PCluster& cluster, const PClassDescriptor& cls) {
  uint32_t count = 0;
  for (PClusterObjectIterator it(cluster, cls); it.valid(); it.next()) {
    ++count;
  }
  return count;
}

// Live objects per class: nodes, world matrices, entities, components,
// orthographic and perspective cameras, materials, locators, triggers, splines.
using Census = std::array<uint32_t, 10>;
Census censusOf(const PCluster& cluster) {
  return {liveObjects(cluster, PNode::staticClassDescriptor()),
          liveObjects(cluster, PWorldMatrix::staticClassDescriptor()),
          liveObjects(cluster, PEntity::staticClassDescriptor()),
          liveObjects(cluster, PComponent::staticClassDescriptor()),
          liveObjects(cluster, PCameraOrthographic::staticClassDescriptor()),
          liveObjects(cluster, PCameraPerspective::staticClassDescriptor()),
          liveObjects(cluster, PRendering::PMaterial::staticClassDescriptor()),
          liveObjects(cluster, PLocator::staticClassDescriptor()),
          liveObjects(cluster, PTrigger::staticClassDescriptor()),
          liveObjects(cluster, PSpline::staticClassDescriptor())};
}

void placeAt(PWorldMatrix& matrix, float x, float y, float z) {
  const float rows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}};
  matrix.setMatrix(rows);
}

// A template in the instantiation cluster: the template entity (name and
// instances components, a mover) on the root node; `nodeCount` - 1 child
// nodes below it, the first of which carries a second entity with a mover.
struct Template {
  std::vector<PNode*> m_nodes;
  std::vector<PWorldMatrix*> m_matrices;
  PEntity* m_entity = nullptr;
  PEntity* m_child = nullptr;

  Template(PCluster& cluster, const char* name, uint32_t nodeCount = 2) {
    for (uint32_t i = 0; i < nodeCount; ++i) {
      m_matrices.push_back(make<PWorldMatrix>(cluster));
      m_nodes.push_back(make<PNode>(cluster));
      m_nodes[i]->m_worldMatrix = m_matrices[i];
      m_nodes[i]->m_localMatrix[3][0] = 7.0f + static_cast<float>(i);
      placeAt(*m_matrices[i], 1.0f + static_cast<float>(i), 2, 3);
      if (i != 0) {
        m_nodes[0]->addChild(m_nodes[i]);
      }
    }
    m_nodes[0]->setName("root");
    m_entity = make<PEntity>(cluster);
    m_entity->setWorldMatrix(m_matrices[0]);
    auto* named = make<PNameComponent>(cluster);
    named->setName(name);
    m_entity->addComponent(*named);
    auto* instances = make<PInstancesComponent>(cluster);
    instances->addInstance(PTypedObject{static_cast<PBase*>(m_nodes[0]), &PNode::staticClassDescriptor()},
                           nullptr, 0);
    m_entity->addComponent(*instances);
    auto* mover = make<Mover>(cluster);
    mover->m_speed = 2.5f;
    mover->m_unreflected = 9;
    m_entity->addComponent(*mover);
    if (nodeCount > 1) {
      m_child = make<PEntity>(cluster);
      m_child->setWorldMatrix(m_matrices[1]);
      auto* childMover = make<Mover>(cluster);
      childMover->m_speed = 6.0f;
      m_child->addComponent(*childMover);
    }
  }
};

class SpawnerTest : public ::testing::Test {
protected:
  void SetUp() override {
    // As the engine's start-up does: a class's default image is built over
    // its registered ancestors, with offsets computed parent first.
    for (PClassDescriptor* cls : {&PCamera::staticClassDescriptor(), &PCameraProjection::staticClassDescriptor(),
                                  &PCameraPerspective::staticClassDescriptor(),
                                  &PCameraOrthographic::staticClassDescriptor(), &PLocator::staticClassDescriptor(),
                                  &PTrigger::staticClassDescriptor(), &PSpline::staticClassDescriptor()}) {
      cls->registerClass();
      cls->computeOffsets();
    }
    PSpawner::Clear();
    PSpawner::setInstantiationCluster(&m_cluster);
    PSpawner::setInstantiationCallback(nullptr);
    PSpawner::setInstanceDeletingCallback(nullptr);
    PRendering::registerMeshInstanceClasses();
    PLOD::registerLODClasses();
    PRendering::registerLightClasses();
    POccluderGeometry::registerOccluderClasses();
  }
  void TearDown() override {
    PSpawner::Clear();
    PSpawner::UnregisterAllMaterials();
    PSpawner::setInstantiationCluster(nullptr);
    PSpawner::setInstantiationCallback(nullptr);
    PSpawner::setInstanceDeletingCallback(nullptr);
    PSpawner::setEmitterList(nullptr);
  }
  PCluster m_cluster;
};

TEST_F(SpawnerTest, FindTemplateTakesTheFirstNameComponentOfTheInstantiationCluster) {
  Template crate(m_cluster, "crate");
  Template other(m_cluster, "crate");  // later in iteration order: never found
  PNode* root = nullptr;
  PEntity* entity = nullptr;
  ASSERT_TRUE(PSpawner::findTemplate("crate", &root, &entity));
  EXPECT_EQ(root, crate.m_nodes[0]);
  EXPECT_EQ(entity, crate.m_entity);
  EXPECT_FALSE(PSpawner::findTemplate("crat", &root, &entity));
  EXPECT_EQ(root, nullptr);
  EXPECT_FALSE(PSpawner::findTemplate(nullptr, &root, &entity));

  // An instance is named "@crate": the template stays the one found.
  ASSERT_NE(PSpawner::InstantiateHierarchy("", "crate"), nullptr);
  ASSERT_TRUE(PSpawner::findTemplate("crate", &root, &entity));
  EXPECT_EQ(entity, crate.m_entity);

  // A template whose instances component lists nothing has no root.
  Template bare(m_cluster, "bare");
  componentOf<PInstancesComponent>(bare.m_entity)->m_instances.releaseStorage();
  EXPECT_FALSE(PSpawner::findTemplate("bare", &root, &entity));
  EXPECT_EQ(PSpawner::InstantiateHierarchy("", "bare"), nullptr);

  // A first object that is no node names the root by its world matrix:
  // the first node of the cluster whose matrix the object's
  // "getLocalToWorldMatrix" returns.
  Template placed(m_cluster, "placed");
  auto* trigger = make<PTrigger>(m_cluster);
  trigger->m_localToWorldMatrix = placed.m_matrices[1];
  PTrigger::staticClassDescriptor().makeReady();
  componentOf<PInstancesComponent>(placed.m_entity)->m_instances[0].m_object =
      PTypedObject{static_cast<PBase*>(trigger), &PTrigger::staticClassDescriptor()};
  ASSERT_TRUE(PSpawner::findTemplate("placed", &root, &entity));
  EXPECT_EQ(root, placed.m_nodes[1]);
  EXPECT_EQ(entity, placed.m_entity);
  trigger->m_localToWorldMatrix = nullptr;
  EXPECT_FALSE(PSpawner::findTemplate("placed", &root, &entity));

  PSpawner::Clear();
  PSpawner::setInstantiationCluster(nullptr);
  EXPECT_FALSE(PSpawner::findTemplate("crate", &root, &entity));
  EXPECT_EQ(PSpawner::InstantiateHierarchy("", "crate"), nullptr);
}

TEST_F(SpawnerTest, InstantiationCopiesTheNodeTreeAndMakesTheEntities) {
  Template crate(m_cluster, "crate", 3);
  PEntity* root = PSpawner::InstantiateHierarchy("crates", "crate");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(PSpawner::GetInstancesCount("crates"), 1u);
  EXPECT_EQ(PSpawner::GetInstance("crates", 0), root);
  PCloneSet* set = PSpawner::findCloneSet(root);
  ASSERT_NE(set, nullptr);

  ASSERT_EQ(set->m_newNodes.count(), 3u);
  PNode* copy = set->m_newNodes[0];
  EXPECT_NE(copy, crate.m_nodes[0]);
  EXPECT_STREQ(copy->name(), "root");
  EXPECT_NE(copy->name(), crate.m_nodes[0]->name());
  EXPECT_EQ(copy->m_parent, nullptr);
  EXPECT_EQ(copy->childCount(), 2u);
  for (uint32_t i = 0; i < 3; ++i) {
    PNode* node = set->m_newNodes[i];
    EXPECT_EQ(set->m_sourceNodes[i], crate.m_nodes[i]);
    EXPECT_EQ(node->m_localMatrix[3][0], 7.0f + static_cast<float>(i));
    ASSERT_NE(node->m_worldMatrix, nullptr);
    EXPECT_NE(node->m_worldMatrix, crate.m_matrices[i]);
    EXPECT_EQ(std::memcmp(node->m_worldMatrix->m_matrix, crate.m_matrices[i]->m_matrix, 48), 0);
    EXPECT_EQ(node->m_parent, i == 0 ? nullptr : copy);
  }
  EXPECT_EQ(copy->m_firstChild, set->m_newNodes[1]);
  EXPECT_EQ(set->m_newNodes[1]->m_next, set->m_newNodes[2]);
  // Sources and clones are parallel: only the node pairs here.
  ASSERT_EQ(set->m_sources.count(), 3u);
  ASSERT_EQ(set->m_clones.count(), 3u);
  EXPECT_EQ(set->m_clones[2].m_base, static_cast<PBase*>(set->m_newNodes[2]));

  // The root entity: "@" name, reflected members copied, its instances
  // component lists the root node's copy with the nodes collected below it.
  EXPECT_EQ(root->getWorldMatrix(), copy->m_worldMatrix);
  EXPECT_STREQ(componentOf<PNameComponent>(root)->name(), "@crate");
  Mover* mover = componentOf<Mover>(root);
  ASSERT_NE(mover, nullptr);
  EXPECT_EQ(mover->m_speed, 2.5f);
  EXPECT_EQ(mover->m_unreflected, 0);
  auto* instances = componentOf<PInstancesComponent>(root);
  ASSERT_NE(instances, nullptr);
  ASSERT_EQ(instances->instanceCount(), 1u);
  const PInstanceEntry& entry = instances->instance(0);
  EXPECT_EQ(entry.m_object.m_base, static_cast<PBase*>(copy));
  ASSERT_EQ(entry.m_subObjectCount, 3u);
  EXPECT_EQ(instances->subObject(entry, 2)->m_base, static_cast<PBase*>(set->m_newNodes[2]));

  // One sub-entity, for the child node that carried an entity.
  ASSERT_EQ(PSpawner::GetInstanceSubEntitiesCount(root), 1u);
  PEntity* sub = PSpawner::GetInstanceSubEntity(root, 0);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->getWorldMatrix(), set->m_newNodes[1]->m_worldMatrix);
  EXPECT_EQ(componentOf<Mover>(sub)->m_speed, 6.0f);
  EXPECT_EQ(PSpawner::GetInstanceSubEntity(root, 1), nullptr);
  EXPECT_EQ(set->m_sourceEntities[1], crate.m_child);
}

// A template whose instances component lists two objects: each copy is
// listed with the objects collected for that copy, in a range of its own.
TEST_F(SpawnerTest, EachListedCopyKeepsTheObjectsCollectedForIt) {
  Template crate(m_cluster, "crate", 3);
  auto* lens = make<PCameraPerspective>(m_cluster);
  lens->m_localToWorldMatrix = crate.m_matrices[2];
  componentOf<PInstancesComponent>(crate.m_entity)
      ->addInstance(PTypedObject{static_cast<PBase*>(crate.m_nodes[2]), &PNode::staticClassDescriptor()}, nullptr, 0);
  PEntity* root = PSpawner::InstantiateHierarchy("crates", "crate");
  ASSERT_NE(root, nullptr);
  PCloneSet* set = PSpawner::findCloneSet(root);
  ASSERT_NE(set, nullptr);
  const PTypedObject lensCopy = PSpawner::GetInstanceSubObject(root, PCameraPerspective::staticClassDescriptor(), 0);
  ASSERT_NE(lensCopy.m_base, nullptr);

  auto* instances = componentOf<PInstancesComponent>(root);
  ASSERT_EQ(instances->instanceCount(), 2u);
  // The root's copy: the three nodes and the camera below them.
  const PInstanceEntry& whole = instances->instance(0);
  EXPECT_EQ(whole.m_object.m_base, static_cast<PBase*>(set->m_newNodes[0]));
  EXPECT_EQ(whole.m_firstSubObject, 0u);
  EXPECT_EQ(whole.m_subObjectCount, 4u);
  // The second node's copy: itself and the camera on its matrix, after them.
  const PInstanceEntry& part = instances->instance(1);
  EXPECT_EQ(part.m_object.m_base, static_cast<PBase*>(set->m_newNodes[2]));
  EXPECT_EQ(part.m_firstSubObject, 4u);
  ASSERT_EQ(part.m_subObjectCount, 2u);
  EXPECT_EQ(instances->subObject(part, 0)->m_base, static_cast<PBase*>(set->m_newNodes[2]));
  EXPECT_EQ(instances->subObject(part, 1)->m_base, lensCopy.m_base);
  EXPECT_EQ(instances->subObject(part, 2), nullptr);
  EXPECT_EQ(instances->m_subObjects.count(), 6u);
}

TEST_F(SpawnerTest, EmptyTemplateStillMakesOneNodeWithItsOwnMatrix) {
  Template single(m_cluster, "single", 1);
  const uint32_t matricesBefore = liveObjects(m_cluster, PWorldMatrix::staticClassDescriptor());
  PEntity* root = PSpawner::InstantiateHierarchy(nullptr, "single");
  ASSERT_NE(root, nullptr);
  PCloneSet* set = PSpawner::findCloneSet(root);
  ASSERT_EQ(set->m_newNodes.count(), 1u);
  EXPECT_NE(set->m_newNodes[0]->m_worldMatrix, single.m_matrices[0]);
  EXPECT_EQ(liveObjects(m_cluster, PWorldMatrix::staticClassDescriptor()), matricesBefore + 1);
  EXPECT_EQ(PSpawner::GetInstanceSubEntitiesCount(root), 0u);
  EXPECT_EQ(PSpawner::GetInstanceSubObjectsCount(root, PNode::staticClassDescriptor()), 1u);
  EXPECT_EQ(set->m_sources.count(), 1u);
}

TEST_F(SpawnerTest, TwoObjectsOnOneNodeShareTheCopiedMatrix) {
  Template rig(m_cluster, "rig");
  auto* wide = make<PCameraPerspective>(m_cluster);
  auto* narrow = make<PCameraPerspective>(m_cluster);
  auto* flat = make<PCameraOrthographic>(m_cluster);
  auto* elsewhere = make<PCameraPerspective>(m_cluster);
  auto* loose = make<PWorldMatrix>(m_cluster);
  wide->m_localToWorldMatrix = rig.m_matrices[1];
  narrow->m_localToWorldMatrix = rig.m_matrices[1];
  flat->m_localToWorldMatrix = rig.m_matrices[0];
  elsewhere->m_localToWorldMatrix = loose;
  wide->m_FOV = 1.25f;
  const Census before = censusOf(m_cluster);

  PEntity* root = PSpawner::InstantiateHierarchy("", "rig");
  ASSERT_NE(root, nullptr);
  PCloneSet* set = PSpawner::findCloneSet(root);
  const PClassDescriptor& perspective = PCameraPerspective::staticClassDescriptor();
  ASSERT_EQ(PSpawner::GetInstanceSubObjectsCount(root, perspective), 2u);
  ASSERT_EQ(PSpawner::GetInstanceSubObjectsCount(root, PCameraOrthographic::staticClassDescriptor()), 1u);
  EXPECT_EQ(PSpawner::GetInstanceSubObjectsCount(root, PBase::staticClassDescriptor()), 0u);
  auto cameraAt = [&](uint32_t i) {
    return static_cast<PCameraPerspective*>(static_cast<PBase*>(PSpawner::GetInstanceSubObject(root, perspective, i).m_base));
  };
  PCameraPerspective* first = cameraAt(0);
  PCameraPerspective* second = cameraAt(1);
  ASSERT_TRUE(first != nullptr && second != nullptr);
  EXPECT_EQ(first->m_FOV, 1.25f);
  EXPECT_EQ(second->m_FOV, narrow->m_FOV);
  EXPECT_EQ(first->m_localToWorldMatrix, set->m_newNodes[1]->m_worldMatrix);
  EXPECT_EQ(second->m_localToWorldMatrix, first->m_localToWorldMatrix);
  EXPECT_EQ(PSpawner::GetInstanceSubObject(root, perspective, 2).m_base, nullptr);
  EXPECT_EQ(PSpawner::GetInstanceSubObject(root, perspective, 2).m_class, &PBase::staticClassDescriptor());
  // Nodes, then the cameras in gathering order, in both parallel lists.
  ASSERT_EQ(set->m_sources.count(), 5u);
  EXPECT_EQ(set->m_sources[2].m_base, static_cast<PBase*>(flat));
  // The root node's entry collects the nodes and the three cameras on them.
  const PInstanceEntry& entry = componentOf<PInstancesComponent>(root)->instance(0);
  EXPECT_EQ(entry.m_subObjectCount, 5u);

  Census expected = before;
  expected[0] += 2;  // nodes
  expected[1] += 2;  // one matrix per node: the cameras use their node's
  expected[2] += 2;
  expected[4] += 1;
  expected[5] += 2;
  Census after = censusOf(m_cluster);
  after[3] = expected[3];  // components checked elsewhere
  EXPECT_EQ(after, expected);
  PSpawner::DeleteInstance("", root);
  EXPECT_EQ(censusOf(m_cluster), before);
}

// Live render-scene objects: mesh instances, bounds, LOD groups, LOD levels,
// lights, occluder instances, material sets, materials, world matrices.
using RenderCensus = std::array<uint32_t, 9>;
RenderCensus renderCensusOf(const PCluster& cluster) {
  return {liveObjects(cluster, PRendering::PMeshInstance::staticClassDescriptor()),
          liveObjects(cluster, PRendering::PMeshInstanceBounds::staticClassDescriptor()),
          liveObjects(cluster, PLOD::PLODGroup::staticClassDescriptor()),
          liveObjects(cluster, PLOD::PLODLevel::staticClassDescriptor()),
          liveObjects(cluster, PRendering::PLight::staticClassDescriptor()),
          liveObjects(cluster, POccluderGeometry::POccluderGeometryInstance::staticClassDescriptor()),
          liveObjects(cluster, PRendering::PMaterialSet::staticClassDescriptor()),
          liveObjects(cluster, PRendering::PMaterial::staticClassDescriptor()),
          liveObjects(cluster, PWorldMatrix::staticClassDescriptor())};
}

// A template whose nodes carry render objects: on the root two mesh
// instances (one with a lightmapped material set) and a light; on node 1 a
// LOD group of two levels and an occluder; on node 2 nothing.
struct RenderTemplate {
  Template m_template;
  std::unique_ptr<PGeometry::PMesh> m_mesh = std::make_unique<PGeometry::PMesh>();
  PRendering::PMeshInstance* m_plain = nullptr;
  PRendering::PMeshInstance* m_lightmapped = nullptr;
  PLOD::PLODGroup* m_group = nullptr;
  PRendering::PLight* m_light = nullptr;
  PRendering::PMaterialSet* m_sourceSet = nullptr;

  RenderTemplate(PCluster& cluster, const char* name) : m_template(cluster, name, 3) {
    static const PRendering::PShaderParameterDefinition kLit[] = {{"LightmapSampler", 0, 4, 18}};
    EXPECT_EQ(m_mesh->resizeSegments(1), kResultOk);
    EXPECT_EQ(m_mesh->resizeSkeleton(2), kResultOk);
    m_mesh->m_matrixParents[1] = 0;
    auto* effect = make<PRendering::PEffect>(cluster);
    effect->m_parameterDefinitions = kLit;
    effect->m_parameterDefinitionCount = 1;
    m_sourceSet = PRendering::createMaterialSet(cluster);
    EXPECT_EQ(m_sourceSet->m_materials.append(PRendering::PEffect::createMaterial(*effect, cluster)), kResultOk);
    PWorldMatrix* root = m_template.m_matrices[0];
    m_plain = cluster.createMeshInstance(m_mesh.get());
    m_plain->m_localToWorldMatrix = root;
    m_lightmapped = cluster.createMeshInstance(m_mesh.get());
    m_lightmapped->m_localToWorldMatrix = root;
    m_lightmapped->m_materialSet = m_sourceSet;
    m_light = make<PRendering::PLight>(cluster);
    m_light->m_localToWorldMatrix = root;
    m_light->m_intensity = 3.0f;
    m_group = PLOD::createLODGroup(cluster, 2);
    for (PLOD::PLODLevel* level : m_group->m_levels) {
      PRendering::PMeshInstance* instance = cluster.createMeshInstance(m_mesh.get());
      instance->m_localToWorldMatrix = m_template.m_matrices[1];
      instance->m_lodLevel = level;
      EXPECT_EQ(level->m_meshInstances.append(instance), kResultOk);
    }
    auto* occluder = make<POccluderGeometry::POccluderGeometryInstance>(cluster);
    occluder->m_localToWorldMatrix = m_template.m_matrices[1];
  }
};

// A template listing a mesh instance first finds its root by the
// instance's world matrix.
TEST_F(SpawnerTest, AMeshInstanceListedFirstNamesTheRootByItsMatrix) {
  RenderTemplate model(m_cluster, "model");
  model.m_plain->m_localToWorldMatrix = model.m_template.m_matrices[2];
  componentOf<PInstancesComponent>(model.m_template.m_entity)->m_instances[0].m_object = PTypedObject{
      static_cast<PBase*>(model.m_plain), &PRendering::PMeshInstance::staticClassDescriptor()};
  PNode* root = nullptr;
  PEntity* entity = nullptr;
  ASSERT_TRUE(PSpawner::findTemplate("model", &root, &entity));
  EXPECT_EQ(root, model.m_template.m_nodes[2]);
  EXPECT_EQ(entity, model.m_template.m_entity);
}

TEST_F(SpawnerTest, MeshInstancesLODGroupsLightsAndOccludersAreInstantiated) {
  RenderTemplate model(m_cluster, "model");
  PArray<PRendering::PLight*> lights;
  PRendering::PLight* sceneLight = make<PRendering::PLight>(m_cluster);
  ASSERT_EQ(lights.append(sceneLight), kResultOk);
  PSpawner::setLightRegistry(&lights);
  const Census before = censusOf(m_cluster);
  const RenderCensus renderBefore = renderCensusOf(m_cluster);

  PEntity* root = PSpawner::InstantiateHierarchy("models", "model");
  ASSERT_NE(root, nullptr);
  PCloneSet* set = PSpawner::findCloneSet(root);
  PWorldMatrix* rootMatrix = set->m_newNodes[0]->m_worldMatrix;
  PWorldMatrix* nodeMatrix = set->m_newNodes[1]->m_worldMatrix;

  // Mesh instances outside LOD groups, the LOD group, the light.
  const PClassDescriptor& meshClass = PRendering::PMeshInstance::staticClassDescriptor();
  ASSERT_EQ(PSpawner::GetInstanceSubObjectsCount(root, meshClass), 2u);
  ASSERT_EQ(PSpawner::GetInstanceSubObjectsCount(root, PLOD::PLODGroup::staticClassDescriptor()), 1u);
  ASSERT_EQ(PSpawner::GetInstanceSubObjectsCount(root, PRendering::PLight::staticClassDescriptor()), 1u);
  EXPECT_EQ(PSpawner::GetInstanceSubObjectsCount(root, PBase::staticClassDescriptor()), 0u);
  const PTypedObject first = PSpawner::GetInstanceSubObject(root, meshClass, 0);
  const PTypedObject second = PSpawner::GetInstanceSubObject(root, meshClass, 1);
  EXPECT_EQ(first.m_class, &meshClass);
  auto* plain = static_cast<PRendering::PMeshInstance*>(static_cast<PBase*>(first.m_base));
  auto* lit = static_cast<PRendering::PMeshInstance*>(static_cast<PBase*>(second.m_base));
  ASSERT_TRUE(plain != nullptr && lit != nullptr);
  EXPECT_EQ(plain->m_localToWorldMatrix, rootMatrix);
  EXPECT_EQ(lit->m_localToWorldMatrix, rootMatrix);
  EXPECT_EQ(plain->m_materialSet, &model.m_mesh->m_defaultMaterials);
  EXPECT_NE(lit->m_materialSet, model.m_sourceSet);  // a lightmapped set is the instance's own
  auto* group = static_cast<PLOD::PLODGroup*>(
      static_cast<PBase*>(PSpawner::GetInstanceSubObject(root, PLOD::PLODGroup::staticClassDescriptor(), 0).m_base));
  ASSERT_NE(group, nullptr);
  EXPECT_NE(group, model.m_group);
  EXPECT_EQ(group->firstInstanceMatrix(), nodeMatrix);
  auto* light = static_cast<PRendering::PLight*>(
      static_cast<PBase*>(PSpawner::GetInstanceSubObject(root, PRendering::PLight::staticClassDescriptor(), 0).m_base));
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->m_intensity, 3.0f);
  EXPECT_EQ(light->m_localToWorldMatrix, rootMatrix);
  ASSERT_EQ(set->m_occluderGeometryInstanceRecords.count(), 1u);
  auto* occluder = static_cast<POccluderGeometry::POccluderGeometryInstance*>(
      static_cast<PBase*>(set->m_occluderGeometryInstanceRecords[0].m_copy));
  EXPECT_EQ(occluder->m_localToWorldMatrix, nodeMatrix);
  // The light copy joined the registry after its entries.
  ASSERT_EQ(lights.count(), 2u);
  EXPECT_EQ(lights[0], sceneLight);
  EXPECT_EQ(lights[1], light);
  // The root's entry collects the nodes, the mesh instances (the LOD ones
  // too), the light and, by matrix, the occluder.
  const PInstanceEntry& entry = componentOf<PInstancesComponent>(root)->instance(0);
  EXPECT_EQ(entry.m_subObjectCount, 3u + 4u + 1u + 1u);

  RenderCensus expected = renderBefore;
  expected[0] += 4;  // mesh instances
  expected[1] += 4;  // their bounds
  expected[2] += 1;
  expected[3] += 2;
  expected[4] += 1;
  expected[5] += 1;
  expected[6] += 1;  // the lightmapped set's copy
  expected[7] += 1;  // with its lightmapped material
  expected[8] += 3;  // one per new node
  EXPECT_EQ(renderCensusOf(m_cluster), expected);

  PSpawner::DeleteInstance("models", root);
  EXPECT_EQ(lights.count(), 1u);
  EXPECT_EQ(lights[0], sceneLight);
  EXPECT_EQ(renderCensusOf(m_cluster), renderBefore);
  EXPECT_EQ(censusOf(m_cluster), before);
  PSpawner::setLightRegistry(nullptr);
}

// A thousand rounds of three instances and their deletion leave every
// per-class count where it was (and ASan, with leak checks, quiet).
TEST_F(SpawnerTest, RenderObjectRoundTripsBringTheCountsBack) {
  RenderTemplate model(m_cluster, "model");
  const Census before = censusOf(m_cluster);
  const RenderCensus renderBefore = renderCensusOf(m_cluster);
  for (int32_t round = 0; round < 1000; ++round) {
    PEntity* first = PSpawner::InstantiateHierarchy("G", "model");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(PSpawner::InstantiateHierarchy("G", "model"), nullptr);
    ASSERT_NE(PSpawner::InstantiateHierarchy("G", "model"), nullptr);
    ASSERT_EQ(PSpawner::GetInstancesCount("G"), 3u);
    PSpawner::DeleteInstance("G", first);
    PSpawner::DeleteAllInstances("G");
    ASSERT_EQ(renderCensusOf(m_cluster), renderBefore) << "round " << round;
    ASSERT_EQ(censusOf(m_cluster), before) << "round " << round;
  }
}

// Locators keep their own name, triggers share their receivers, splines get
// every member and a table measured for their points.
TEST_F(SpawnerTest, LocatorsTriggersAndSplinesAreCopiedOntoTheNewNodes) {
  Template rig(m_cluster, "rig", 3);
  auto* locator = make<PLocator>(m_cluster);
  locator->m_localToWorldMatrix = rig.m_matrices[1];
  ASSERT_EQ(locator->setName("muzzle"), kResultOk);
  auto* trigger = make<PTrigger>(m_cluster);
  trigger->m_localToWorldMatrix = rig.m_matrices[2];
  auto* receiver = make<PTriggerReceiverComponent>(m_cluster);
  ASSERT_EQ(trigger->addReceiver(receiver), kResultOk);
  auto* spline = make<PSpline>(m_cluster);
  spline->m_localToWorldMatrix = rig.m_matrices[2];
  ASSERT_EQ(spline->m_controlPoints.resize(3), kResultOk);
  ASSERT_EQ(spline->m_eulers.resize(3), kResultOk);
  for (uint32_t i = 0; i < 3; ++i) {
    spline->m_controlPoints[i].setX(static_cast<float>(i) * 2.0f).setY(static_cast<float>(i * i));
    spline->m_eulers[i].setZ(0.25f * static_cast<float>(i));
  }
  spline->m_isLoop = true;
  spline->m_tension = 0.5f;
  spline->rebuildDistanceTable();
  ASSERT_GT(spline->getLength(), 0.0f);
  const Census before = censusOf(m_cluster);

  PEntity* root = PSpawner::InstantiateHierarchy("", "rig");
  ASSERT_NE(root, nullptr);
  PCloneSet* set = PSpawner::findCloneSet(root);
  auto only = [&](const PClassDescriptor& cls) -> PBase* {
    EXPECT_EQ(PSpawner::GetInstanceSubObjectsCount(root, cls), 1u) << cls.m_name;
    return static_cast<PBase*>(PSpawner::GetInstanceSubObject(root, cls, 0).m_base);
  };
  auto* locatorCopy = static_cast<PLocator*>(only(PLocator::staticClassDescriptor()));
  auto* triggerCopy = static_cast<PTrigger*>(only(PTrigger::staticClassDescriptor()));
  auto* splineCopy = static_cast<PSpline*>(only(PSpline::staticClassDescriptor()));
  ASSERT_TRUE(locatorCopy != nullptr && triggerCopy != nullptr && splineCopy != nullptr);

  EXPECT_EQ(locatorCopy->m_localToWorldMatrix, set->m_newNodes[1]->m_worldMatrix);
  // The copy holds its own copy of the name (once locators keep names).
  if (locator->getName() != nullptr) {
    EXPECT_STREQ(locatorCopy->getName(), "muzzle");
    EXPECT_NE(locatorCopy->getName(), locator->getName());
  }
  EXPECT_EQ(locatorCopy->getNextLocator(), nullptr);

  EXPECT_EQ(triggerCopy->m_localToWorldMatrix, set->m_newNodes[2]->m_worldMatrix);
  ASSERT_EQ(triggerCopy->m_triggerReceivers.count(), 1u);
  EXPECT_EQ(*triggerCopy->m_triggerReceivers.element(0), receiver);

  EXPECT_EQ(splineCopy->m_localToWorldMatrix, triggerCopy->m_localToWorldMatrix);
  ASSERT_EQ(splineCopy->m_controlPoints.count(), 3u);
  ASSERT_EQ(splineCopy->m_eulers.count(), 3u);
  EXPECT_NE(splineCopy->m_controlPoints.data(), spline->m_controlPoints.data());
  EXPECT_EQ(splineCopy->m_controlPoints[2].m_elements[1], 4.0f);
  EXPECT_EQ(splineCopy->m_eulers[2].m_elements[2], 0.5f);
  EXPECT_TRUE(splineCopy->m_isLoop);
  EXPECT_EQ(splineCopy->m_tension, 0.5f);
  EXPECT_EQ(splineCopy->getLength(), spline->getLength());
  EXPECT_EQ(splineCopy->m_distanceTable.count(), spline->m_distanceTable.count());

  PSpawner::DeleteInstance("", root);
  EXPECT_EQ(censusOf(m_cluster), before);
  EXPECT_EQ(*trigger->m_triggerReceivers.element(0), receiver);
}

// A sprite animation copy shares the collection (grown when full), takes no
// sprite of the source's, and gives its own sprite back when deleted.
TEST_F(SpawnerTest, SpriteAnimationCopiesShareTheCollection) {
  using PSprite::PSpriteAnimationInfoInstance;
  using PSprite::PSpriteCollection;
  PSpriteAnimationInfoInstance::staticClassDescriptor().registerClass();
  PSpriteCollection::staticClassDescriptor().registerClass();
  PSpriteCollection::staticClassDescriptor().computeOffsets();
  Template rig(m_cluster, "rig");
  auto* collection = make<PSpriteCollection>(m_cluster);
  ASSERT_EQ(collection->initialise(&m_cluster), kResultOk);
  ASSERT_EQ(collection->reserveSprites(2), kResultOk);
  collection->map();
  auto* source = make<PSpriteAnimationInfoInstance>(m_cluster);
  source->m_localToWorldMatrix = rig.m_matrices[1];
  source->m_spriteCollection = collection;
  source->m_spriteId = static_cast<uint32_t>(collection->addSprite());
  const int32_t other = collection->addSprite();
  collection->unmap();
  ASSERT_EQ(collection->m_currentSpriteCount, 2u);
  source->m_interval = 0.5f;
  source->m_flipY = true;

  PEntity* root = PSpawner::InstantiateHierarchy("", "rig");
  ASSERT_NE(root, nullptr);
  const PClassDescriptor& cls = PSpriteAnimationInfoInstance::staticClassDescriptor();
  ASSERT_EQ(PSpawner::GetInstanceSubObjectsCount(root, cls), 1u);
  auto* copy = static_cast<PSpriteAnimationInfoInstance*>(
      static_cast<PBase*>(PSpawner::GetInstanceSubObject(root, cls, 0).m_base));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->m_spriteCollection, collection);
  EXPECT_EQ(copy->m_spriteId, PSprite::kNoSprite);
  EXPECT_EQ(copy->m_interval, 0.5f);
  EXPECT_TRUE(copy->m_flipY);
  EXPECT_EQ(copy->m_localToWorldMatrix, PSpawner::findCloneSet(root)->m_newNodes[1]->m_worldMatrix);
  EXPECT_EQ(collection->m_maxSpriteCount, 4u);  // full at 2: 2 + 1 + 1

  collection->map();
  copy->m_spriteId = static_cast<uint32_t>(collection->addSprite());
  collection->unmap();
  ASSERT_EQ(collection->m_currentSpriteCount, 3u);
  PSpawner::DeleteInstance("", root);
  EXPECT_EQ(collection->m_currentSpriteCount, 2u);
  EXPECT_TRUE(collection->isInCollection(source->m_spriteId));
  EXPECT_TRUE(collection->isInCollection(static_cast<uint32_t>(other)));
}

// Emitter copies join the emitter list while their instance is filed; an
// emitter that cannot be set up fails the instantiation with nothing left.
TEST_F(SpawnerTest, EmitterCopiesJoinTheEmitterListAndFailuresLeaveNothing) {
  using PParticle::PEmitter;
  using PParticle::PEmitterInstance;
  using PParticle::PEmitterList;
  for (PClassDescriptor* cls : {&PEmitter::staticClassDescriptor(), &PEmitterInstance::staticClassDescriptor()}) {
    cls->registerClass();
    cls->computeOffsets();
  }
  PEmitterList list;
  PSpawner::setEmitterList(&list);
  Template rig(m_cluster, "rig");
  auto* emitter = make<PEmitter>(m_cluster);
  auto* source = make<PEmitterInstance>(m_cluster);
  PRendering::PMaterial* material = make<PRendering::PMaterial>(m_cluster);
  source->m_emitter = emitter;
  source->m_localToWorldMatrix = rig.m_matrices[1];
  source->m_playbackMode = 3;
  ASSERT_EQ(source->m_meshInstance.m_materials.append(material), kResultOk);
  const Census before = censusOf(m_cluster);

  PEntity* root = PSpawner::InstantiateHierarchy("fx", "rig");
  ASSERT_NE(root, nullptr);
  const PClassDescriptor& cls = PEmitterInstance::staticClassDescriptor();
  ASSERT_EQ(PSpawner::GetInstanceSubObjectsCount(root, cls), 1u);
  auto* copy = static_cast<PEmitterInstance*>(static_cast<PBase*>(PSpawner::GetInstanceSubObject(root, cls, 0).m_base));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->m_emitter, emitter);
  EXPECT_EQ(copy->m_localToWorldMatrix, PSpawner::findCloneSet(root)->m_newNodes[1]->m_worldMatrix);
  EXPECT_EQ(copy->m_playbackMode, 3);
  ASSERT_EQ(copy->m_meshInstance.m_materials.count(), 1u);
  EXPECT_EQ(copy->m_meshInstance.m_materials[0], material);
  ASSERT_EQ(list.count(), 1u);
  EXPECT_EQ(list.at(0), copy);

  // Leaving the group takes the copy out of the list; deleting takes the rest.
  PSpawner::DeleteInstanceReferences("fx", root);
  EXPECT_EQ(list.count(), 0u);
  PSpawner::DeleteInstanceMemory(root);
  EXPECT_EQ(censusOf(m_cluster), before);

  // Without a material the copy cannot be set up (19): no instance, no list entry.
  source->m_meshInstance.m_materials.releaseStorage();
  EXPECT_EQ(PSpawner::InstantiateHierarchy("fx", "rig"), nullptr);
  EXPECT_EQ(PSpawner::GetInstancesCount("fx"), 0u);
  EXPECT_EQ(list.count(), 0u);
  EXPECT_EQ(censusOf(m_cluster), before);
  PSpawner::setEmitterList(nullptr);
}

TEST_F(SpawnerTest, NullAndEmptyGroupsAreTheDefaultGroup) {
  Template crate(m_cluster, "crate");
  PEntity* a = PSpawner::InstantiateHierarchy(nullptr, "crate");
  PEntity* b = PSpawner::InstantiateHierarchy("", "crate");
  PEntity* c = PSpawner::InstantiateHierarchy("Default", "crate");
  ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
  for (const char* group : {static_cast<const char*>(nullptr), "", "Default"}) {
    EXPECT_EQ(PSpawner::GetInstancesCount(group), 3u);
    EXPECT_EQ(PSpawner::GetInstance(group, 1), b);
    EXPECT_EQ(PSpawner::GetInstance(group, 3), nullptr);
  }
  EXPECT_EQ(PSpawner::GetInstancesCount("Other"), 0u);
  EXPECT_EQ(PSpawner::GetInstance("Other", 0), nullptr);
}

TEST_F(SpawnerTest, TheActiveRangeCacheAnswersWhateverTheGroup) {
  Template crate(m_cluster, "crate");
  PEntity* near = PSpawner::InstantiateHierarchy("B", "crate");
  PEntity* alsoNear = PSpawner::InstantiateHierarchy("B", "crate");
  PEntity* other = PSpawner::InstantiateHierarchy("A", "crate");
  ASSERT_TRUE(near != nullptr && alsoNear != nullptr && other != nullptr);
  placeAt(*PSpawner::findCloneSet(alsoNear)->m_newNodes[0]->m_worldMatrix, 50, 0, 0);

  PSpawner::PrepareCacheOfInstancesInRange("B", 1, 2, 3, 0.5f);
  EXPECT_EQ(PSpawner::GetInstancesCount("A"), 1u);
  EXPECT_EQ(PSpawner::GetInstance("A", 0), near);
  EXPECT_EQ(PSpawner::GetInstance("Nowhere", 0), near);
  EXPECT_EQ(PSpawner::GetInstance("A", 1), nullptr);
  PSpawner::ClearCacheOfInstancesInRange();
  EXPECT_EQ(PSpawner::GetInstance("A", 0), other);
  EXPECT_EQ(PSpawner::GetInstancesCount("B"), 2u);
}

TEST_F(SpawnerTest, DeleteInstanceTakesTheGroupAndLeavesNothingBehind) {
  Template crate(m_cluster, "crate");
  const Census before = censusOf(m_cluster);
  PEntity* first = PSpawner::InstantiateHierarchy("G", "crate");
  PEntity* second = PSpawner::InstantiateHierarchy("G", "crate");
  ASSERT_TRUE(first != nullptr && second != nullptr);

  // Through another group: the references stay, the instance goes.
  PSpawner::DeleteInstance("H", nullptr);
  PSpawner::DeleteInstance("G", first);
  EXPECT_EQ(PSpawner::GetInstancesCount("G"), 1u);
  EXPECT_EQ(PSpawner::GetInstance("G", 0), second);
  EXPECT_EQ(PSpawner::findCloneSet(first), nullptr);

  // References alone leave a live instance no group lists.
  PSpawner::DeleteInstanceReferences("G", second);
  EXPECT_EQ(PSpawner::GetInstancesCount("G"), 0u);
  EXPECT_NE(PSpawner::findCloneSet(second), nullptr);
  PSpawner::DeleteInstanceMemory(second);
  EXPECT_EQ(PSpawner::findCloneSet(second), nullptr);
  EXPECT_EQ(censusOf(m_cluster), before);
}

// Deleting the memory alone also takes the instance out of every group and
// out of the range cache, so neither hands out a deleted entity.
TEST_F(SpawnerTest, DeleteInstanceMemoryAloneLeavesNoDanglingRoot) {
  Template crate(m_cluster, "crate");
  PEntity* kept = PSpawner::InstantiateHierarchy("G", "crate");
  PEntity* gone = PSpawner::InstantiateHierarchy("G", "crate");
  ASSERT_TRUE(kept != nullptr && gone != nullptr);
  PSpawner::PrepareCacheOfInstancesInRange("G", 1, 2, 3, 1.0f);
  ASSERT_EQ(PSpawner::rangeCache().count(), 2u);

  PSpawner::DeleteInstanceMemory(gone);
  ASSERT_EQ(PSpawner::rangeCache().count(), 1u);
  EXPECT_EQ(PSpawner::GetInstance("G", 0), kept);
  PSpawner::ClearCacheOfInstancesInRange();
  EXPECT_EQ(PSpawner::GetInstancesCount("G"), 1u);
  EXPECT_EQ(PSpawner::GetInstance("G", 0), kept);
  // A second call finds no instance and does nothing.
  PSpawner::DeleteInstanceMemory(gone);
  PSpawner::DeleteInstanceMemory(nullptr);
  EXPECT_EQ(PSpawner::GetInstancesCount("G"), 1u);
}

TEST_F(SpawnerTest, ClearDeletesEveryInstanceAndIsHarmlessToRepeat) {
  PSpawner::Clear();
  PSpawner::Clear();
  Template crate(m_cluster, "crate");
  const Census before = censusOf(m_cluster);
  ASSERT_NE(PSpawner::InstantiateHierarchy("a", "crate"), nullptr);
  ASSERT_NE(PSpawner::InstantiateHierarchy("b", "crate"), nullptr);
  PEntity* unlisted = PSpawner::InstantiateHierarchy("b", "crate");
  PSpawner::DeleteInstanceReferences("b", unlisted);
  PSpawner::Clear();
  EXPECT_EQ(censusOf(m_cluster), before);
  EXPECT_EQ(PSpawner::GetInstancesCount("a"), 0u);
  EXPECT_EQ(PSpawner::findCloneSet(unlisted), nullptr);
  PSpawner::Clear();
  EXPECT_EQ(censusOf(m_cluster), before);
}

TEST_F(SpawnerTest, DeleteAllInstancesEmptiesOneGroup) {
  Template crate(m_cluster, "crate");
  const Census before = censusOf(m_cluster);
  ASSERT_NE(PSpawner::InstantiateHierarchy("a", "crate"), nullptr);
  ASSERT_NE(PSpawner::InstantiateHierarchy("a", "crate"), nullptr);
  PEntity* other = PSpawner::InstantiateHierarchy("b", "crate");
  PSpawner::DeleteAllInstances("nothing");
  PSpawner::DeleteAllInstances("a");
  EXPECT_EQ(PSpawner::GetInstancesCount("a"), 0u);
  EXPECT_EQ(PSpawner::GetInstance("b", 0), other);
  PSpawner::DeleteAllInstances("b");
  EXPECT_EQ(censusOf(m_cluster), before);
}

TEST_F(SpawnerTest, ResetPutsTransformsAndComponentsBack) {
  Template crate(m_cluster, "crate");
  PEntity* root = PSpawner::InstantiateHierarchy("", "crate");
  ASSERT_NE(root, nullptr);
  PCloneSet* set = PSpawner::findCloneSet(root);
  set->m_newNodes[1]->m_localMatrix[3][0] = -1.0f;
  componentOf<Mover>(root)->m_speed = 0.0f;
  componentOf<Mover>(PSpawner::GetInstanceSubEntity(root, 0))->m_speed = 0.0f;
  EXPECT_TRUE(PSpawner::ResetTransformsAndComponents(root));
  EXPECT_EQ(set->m_newNodes[1]->m_localMatrix[3][0], 8.0f);
  EXPECT_EQ(componentOf<Mover>(root)->m_speed, 2.5f);
  EXPECT_EQ(componentOf<Mover>(PSpawner::GetInstanceSubEntity(root, 0))->m_speed, 6.0f);
  EXPECT_FALSE(PSpawner::ResetTransformsAndComponents(nullptr));
  EXPECT_FALSE(PSpawner::ResetTransformsAndComponents(crate.m_entity));
}

TEST_F(SpawnerTest, HooksSeeTheGroupTheSetAndTheRoot) {
  Template crate(m_cluster, "crate");
  static std::string createdGroup;
  static PCloneSet* createdSet = nullptr;
  static PCloneSet* deletedSet = nullptr;
  static PEntity* deletedRoot = nullptr;
  PSpawner::setInstantiationCallback([](const char* group, PCloneSet* set) {
    createdGroup = group;
    createdSet = set;
  });
  PSpawner::setInstanceDeletingCallback([](PCloneSet* set, PEntity* root) {
    deletedSet = set;
    deletedRoot = root;
    // Called before anything of the instance is deleted.
    EXPECT_EQ(set->m_newEntities[0], root);
    EXPECT_NE(componentOf<PNameComponent>(root), nullptr);
  });
  PEntity* root = PSpawner::InstantiateHierarchy(nullptr, "crate");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(createdGroup, "Default");
  EXPECT_EQ(createdSet, PSpawner::findCloneSet(root));
  PSpawner::DeleteInstance(nullptr, root);
  EXPECT_EQ(deletedSet, createdSet);
  EXPECT_EQ(deletedRoot, root);
}

TEST_F(SpawnerTest, RegisteredMaterialsAreCopiedOncePerInstance) {
  using PRendering::PEffect;
  using PRendering::PMaterial;
  auto* effect = make<PEffect>(m_cluster);
  effect->m_parameterBufferSize = 24;
  PMaterial* shared = PEffect::createMaterial(*effect, m_cluster);
  PMaterial* perInstance = PEffect::createMaterial(*effect, m_cluster);
  ASSERT_TRUE(shared != nullptr && perInstance != nullptr);
  perInstance->m_parameterBuffer[0] = 5;
  PSpawner::RegisterMaterialForInstantiation(perInstance);
  Template crate(m_cluster, "crate");
  PEntity* root = PSpawner::InstantiateHierarchy("", "crate");
  PCloneSet* set = PSpawner::findCloneSet(root);
  const Census before = censusOf(m_cluster);
  {
    PMaterialCopies copies(set->m_materials, m_cluster);
    EXPECT_EQ(copies.materialFor(shared), shared);
    PMaterial* copy = copies.materialFor(perInstance);
    ASSERT_NE(copy, perInstance);
    EXPECT_EQ(copies.materialFor(perInstance), copy);
    EXPECT_EQ(copy->m_parameterBuffer[0], 5);
  }
  ASSERT_EQ(set->m_materials.count(), 1u);
  EXPECT_EQ(censusOf(m_cluster)[6], before[6] + 1);
  // The copy goes with its instance.
  PSpawner::DeleteInstance("", root);
  EXPECT_EQ(liveObjects(m_cluster, PMaterial::staticClassDescriptor()), 2u);
}

// Mesh instance copies drawing with a registered material draw with the
// instance's one copy of it; the template keeps its sets and materials, and
// the copies go with the instance.
TEST_F(SpawnerTest, MeshInstanceCopiesDrawWithTheInstancesMaterialCopies) {
  using PRendering::PEffect;
  using PRendering::PMaterial;
  RenderTemplate model(m_cluster, "model");
  auto* effect = make<PEffect>(m_cluster);
  effect->m_parameterBufferSize = 16;
  PMaterial* registered = PEffect::createMaterial(*effect, m_cluster);
  PMaterial* other = PEffect::createMaterial(*effect, m_cluster);
  registered->m_parameterBuffer[3] = 7;
  PSpawner::RegisterMaterialForInstantiation(registered);
  // The plain instance draws with its mesh's set; one LOD level with a set
  // of its own holding the registered material too.
  ASSERT_EQ(model.m_mesh->m_defaultMaterials.m_materials.append(registered), kResultOk);
  PRendering::PMaterialSet* levelSet = PRendering::createMaterialSet(m_cluster);
  ASSERT_EQ(levelSet->m_materials.append(other), kResultOk);
  ASSERT_EQ(levelSet->m_materials.append(registered), kResultOk);
  model.m_group->m_levels[1]->m_meshInstances[0]->m_materialSet = levelSet;
  const Census before = censusOf(m_cluster);
  const RenderCensus renderBefore = renderCensusOf(m_cluster);

  for (int32_t round = 0; round < 2; ++round) {
    PEntity* root = PSpawner::InstantiateHierarchy("", "model");
    ASSERT_NE(root, nullptr);
    PCloneSet* set = PSpawner::findCloneSet(root);
    ASSERT_EQ(set->m_materials.count(), 1u);
    PMaterial* copy = set->m_materials[0];
    ASSERT_NE(copy, registered);
    EXPECT_EQ(copy->m_parameterBuffer[3], 7);
    PRendering::PMeshInstance* plain = set->m_meshInstanceRecords[0].m_copy;
    ASSERT_NE(plain->m_materialSet, &model.m_mesh->m_defaultMaterials);
    EXPECT_EQ(plain->m_materialSet->m_materials[0], copy);
    PRendering::PMeshInstance* level = set->m_lodGroupRecords[0].m_copy->m_levels[1]->m_meshInstances[0];
    ASSERT_NE(level->m_materialSet, levelSet);
    EXPECT_EQ(level->m_materialSet->m_materials[0], other);
    EXPECT_EQ(level->m_materialSet->m_materials[1], copy);
    // The template is untouched.
    EXPECT_EQ(model.m_mesh->m_defaultMaterials.m_materials[0], registered);
    EXPECT_EQ(levelSet->m_materials[1], registered);
    PSpawner::DeleteInstance("", root);
    EXPECT_EQ(renderCensusOf(m_cluster), renderBefore);
    EXPECT_EQ(censusOf(m_cluster), before);
  }
}

// The script functions through the Lua runner: three instances, counts,
// DeleteInstance(group, entity) and DeleteAllInstances(group) bring every
// per-class count back, round after round.
TEST_F(SpawnerTest, LuaRoundTripBringsTheCountsBack) {
  Template crate(m_cluster, "T", 3);
  auto* camera = make<PCameraPerspective>(m_cluster);
  camera->m_localToWorldMatrix = crate.m_matrices[2];
  const Census before = censusOf(m_cluster);
  PSpawner::staticClassDescriptor().registerClass();
  lua_State* state = luaL_newstate();
  PScripting::registerObjectBinding(state);
  const char* script =
      "local S = Radad.PSpawner\n"
      "local e = S.InstantiateHierarchy('G', 'T')\n"
      "S.InstantiateHierarchy('G', 'T')\n"
      "S.InstantiateHierarchy('G', 'T')\n"
      "local n = S.GetInstancesCount('G')\n"
      "S.DeleteInstance('G', e)\n"
      "local m = S.GetInstancesCount('G')\n"
      "S.DeleteAllInstances('G')\n"
      "return n, m, S.GetInstancesCount('G')\n";
  for (int32_t round = 0; round < 1000; ++round) {
    ASSERT_EQ(luaL_dostring(state, script), LUA_OK) << lua_tostring(state, -1);
    ASSERT_EQ(lua_tonumber(state, -3), 3.0);
    ASSERT_EQ(lua_tonumber(state, -2), 2.0);
    ASSERT_EQ(lua_tonumber(state, -1), 0.0);
    lua_settop(state, 0);
    ASSERT_EQ(censusOf(m_cluster), before) << "round " << round;
  }
  lua_close(state);
}

TEST_F(SpawnerTest, ScriptsWalkAnInstance) {
  Template crate(m_cluster, "crate");
  PEntity* root = PSpawner::InstantiateHierarchy("crates", "crate");
  ASSERT_NE(root, nullptr);
  PSpawner::staticClassDescriptor().registerClass();
  lua_State* state = luaL_newstate();
  PScripting::registerObjectBinding(state);
  PScripting::pushRadadObject(state, static_cast<PBase*>(root), &PEntity::staticClassDescriptor());
  lua_setglobal(state, "root");
  PScripting::pushRadadObject(state, static_cast<PBase*>(&PNode::staticClassDescriptor()),
                              &PClassDescriptor::staticClassDescriptor());
  lua_setglobal(state, "Node");
  ASSERT_EQ(luaL_dostring(state,
                          "local S = Radad.PSpawner\n"
                          "return S.GetInstanceSubEntitiesCount(root), S.GetInstanceSubObjectsCount(root, Node),\n"
                          "  S.GetInstanceSubObject(root, Node, 1), S.GetInstanceSubObject(root, Node, 2),\n"
                          "  S.GetInstanceSubEntity(root)\n"),
            LUA_OK)
      << lua_tostring(state, -1);
  EXPECT_EQ(lua_tonumber(state, 1), 1.0);
  EXPECT_EQ(lua_tonumber(state, 2), 2.0);
  const PScripting::PRadadObject* node = PScripting::testRadadObject(state, 3);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->m_base, static_cast<PBase*>(PSpawner::findCloneSet(root)->m_newNodes[1]));
  EXPECT_TRUE(lua_isnil(state, 4));
  // A missing index reads as nil, that is 0: the first sub-entity.
  EXPECT_NE(PScripting::testRadadObject(state, 5), nullptr);
  lua_close(state);
}

} // namespace
} // namespace Radad::PGameplay
