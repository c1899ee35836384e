#include "engine/gameplay/spawner.h"

#include <gtest/gtest.h>

#include <lua5.2/lua.hpp>

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/animation/animatable_component.h"
#include "engine/cluster/cluster.h"
#include "engine/gameplay/clone_record.h"
#include "engine/gameplay/material_copies.h"
#include "engine/render/gpu/effect.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/caller.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/reflection/reflection_test_fixtures.h"
#include "engine/scene/components.h"
#include "engine/scene/node.h"
#include "engine/scene/world_matrix.h"
#include "engine/script/scripting.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace Radad::PGameplay {
namespace {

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

// A component derived from the name component: not carried over.
struct FancyName : PNameComponent {
  FancyName() { m_componentType = &staticClassDescriptor(); }
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<FancyName, PNameComponent> d("SpawnerTestFancyName", [](PClassDescriptor&) {});
    return d;
  }
};

// A sub-object of an instances entry.
struct Prop : PBase {
  int32_t m_value = 0;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<Prop> d("SpawnerTestProp", [](PClassDescriptor& cls) {
      static PClassDataMember value(cls, PTypeDefault<PInt32>::getType(), "m_value", 0, 0);
    });
    return d;
  }
};

// Built only with arguments (flag 0x8).
struct Fixed : PBase {
  explicit Fixed(int32_t v) : m_value(v) {}
  int32_t m_value;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorWithoutDefaultConstructor<Fixed> d("SpawnerTestFixed", [](PClassDescriptor&) {});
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

void placeAt(PWorldMatrix& matrix, float x, float y, float z) {
  const float rows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}};
  matrix.setMatrix(rows);
}

// How the template's root entity is named.
enum class Naming { kNamed, kNullName, kEmptyName, kNone, kDerivedOnly };

// A template: a root entity on node 0 and a child entity on node 1, each
// node with its own world matrix.
struct Template {
  PCluster m_cluster;
  PWorldMatrix* m_matrices[2] = {};
  PNode* m_nodes[2] = {};
  PEntity* m_root = nullptr;
  PEntity* m_child = nullptr;
  Prop* m_prop = nullptr;

  explicit Template(Naming naming) {
    for (int32_t i = 0; i < 2; ++i) {
      m_matrices[i] = make<PWorldMatrix>(m_cluster);
      m_nodes[i] = make<PNode>(m_cluster);
      m_nodes[i]->m_worldMatrix = m_matrices[i];
      m_nodes[i]->m_localTransform[3][0] = 7.0f + static_cast<float>(i);
    }
    placeAt(*m_matrices[0], 1, 2, 3);
    placeAt(*m_matrices[1], 4, 5, 6);
    m_root = make<PEntity>(m_cluster);
    m_child = make<PEntity>(m_cluster);
    m_root->setWorldMatrix(m_matrices[0]);
    m_child->setWorldMatrix(m_matrices[1]);

    if (naming == Naming::kDerivedOnly) {
      auto* name = make<FancyName>(m_cluster);
      name->setName("fancy");
      m_root->addComponent(*name);
    } else if (naming != Naming::kNone) {
      auto* name = make<PNameComponent>(m_cluster);
      name->setName(naming == Naming::kNamed ? "crate" : naming == Naming::kEmptyName ? "" : nullptr);
      m_root->addComponent(*name);
    }
    auto* instances = make<PInstancesComponent>(m_cluster);
    m_prop = make<Prop>(m_cluster);
    m_prop->m_value = 42;
    instances->addInstance(PTypedObject{m_nodes[0], &PNode::staticClassDescriptor()}, PInstanceEntry{});
    const PTypedObject sub{m_prop, &Prop::staticClassDescriptor()};
    instances->attachSubObjects(&sub, 1);
    m_root->addComponent(*instances);
    auto* mover = make<Mover>(m_cluster);
    mover->m_speed = 2.5f;
    mover->m_unreflected = 9;
    m_root->addComponent(*mover);
    auto* animatable = make<PAnimation::PAnimatableComponent>(m_cluster);
    animatable->resizeSlots(0, 2);
    animatable->slots()[1] = PAnimation::PAnimationSlot{0.5f, 3, m_prop};
    m_root->addComponent(*animatable);

    auto* childMover = make<Mover>(m_cluster);
    childMover->m_speed = 6.0f;
    m_child->addComponent(*childMover);
  }
};

class SpawnerTest : public ::testing::Test {
protected:
  void SetUp() override {
    PSpawner::Clear();
    PSpawner::unregisterAllTemplates();
    PSpawner::setInstantiationCluster(&m_instances);
    PSpawner::setInstantiationCallback(nullptr);
  }
  void TearDown() override {
    PSpawner::Clear();
    PSpawner::unregisterAllTemplates();
    PSpawner::UnregisterAllMaterials();
    PSpawner::setInstantiationCluster(nullptr);
    PSpawner::setInstantiationCallback(nullptr);
  }
  // Declared first: destroyed after the template, so instances go before it.
  PCluster m_instances;
};

TEST_F(SpawnerTest, FindTemplateByName) {
  Template crate(Naming::kNamed);
  ASSERT_EQ(PSpawner::registerTemplate("crate", &crate.m_cluster, crate.m_root), kResultOk);
  EXPECT_EQ(PSpawner::registerTemplate(nullptr, &crate.m_cluster, crate.m_root), kResultNullArgument);
  PCluster* cluster = nullptr;
  PEntity* root = nullptr;
  ASSERT_TRUE(PSpawner::findTemplate("crate", &cluster, &root));
  EXPECT_EQ(cluster, &crate.m_cluster);
  EXPECT_EQ(root, crate.m_root);
  EXPECT_FALSE(PSpawner::findTemplate("barrel", &cluster, &root));
  EXPECT_FALSE(PSpawner::findTemplate(nullptr, &cluster, &root));
  PSpawner::unregisterAllTemplates();
  EXPECT_FALSE(PSpawner::findTemplate("crate", &cluster, &root));
}

TEST_F(SpawnerTest, InstantiatesIntoTheSetClusterUnderTheCategory) {
  Template crate(Naming::kNamed);
  ASSERT_EQ(PSpawner::registerTemplate("crate", &crate.m_cluster, crate.m_root), kResultOk);
  const uint32_t templateEntities = liveObjects(crate.m_cluster, PEntity::staticClassDescriptor());

  PEntity* root = PSpawner::InstantiateHierarchy("", "crate");
  ASSERT_NE(root, nullptr);
  EXPECT_NE(root, crate.m_root);
  EXPECT_EQ(PSpawner::GetInstancesCount("Default"), 1u);
  EXPECT_EQ(PSpawner::GetInstancesCount(nullptr), 1u);
  EXPECT_EQ(PSpawner::GetInstance("Default", 0), root);
  EXPECT_EQ(PSpawner::GetInstance("Default", 1), nullptr);
  // Root and child entity, both in the instantiation cluster; the template is untouched.
  EXPECT_EQ(liveObjects(m_instances, PEntity::staticClassDescriptor()), 2u);
  EXPECT_EQ(liveObjects(crate.m_cluster, PEntity::staticClassDescriptor()), templateEntities);
  EXPECT_EQ(liveObjects(m_instances, PNode::staticClassDescriptor()), 2u);
  EXPECT_EQ(liveObjects(m_instances, PWorldMatrix::staticClassDescriptor()), 2u);

  PCloneRecord* record = PSpawner::findCloneRecord(root);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->m_cluster, &m_instances);
  ASSERT_EQ(record->m_nodePairs.count(), 2u);
  ASSERT_EQ(record->m_createdEntities.count(), 2u);
  EXPECT_EQ(record->m_templateEntities[0], crate.m_root);
  EXPECT_EQ(record->m_createdEntities[0], root);
  EXPECT_EQ(record->m_templateEntities[1], crate.m_child);

  // Cloned nodes point at cloned world matrices; entities use them.
  for (uint32_t i = 0; i < 2; ++i) {
    const auto* source = static_cast<PNode*>(static_cast<PBase*>(record->m_nodePairs[i].m_source.m_base));
    const auto* clone = static_cast<PNode*>(static_cast<PBase*>(record->m_nodePairs[i].m_clone.m_base));
    EXPECT_EQ(source, crate.m_nodes[i]);
    ASSERT_NE(clone->m_worldMatrix, nullptr);
    EXPECT_NE(clone->m_worldMatrix, source->m_worldMatrix);
    EXPECT_EQ(std::memcmp(clone->m_worldMatrix->m_matrix, source->m_worldMatrix->m_matrix, 48), 0);
    EXPECT_EQ(clone->m_localTransform[3][0], source->m_localTransform[3][0]);
    EXPECT_EQ(record->m_createdEntities[i]->getWorldMatrix(), clone->m_worldMatrix);
    EXPECT_EQ(PEntity::findEntityForWorldMatrix(clone->m_worldMatrix), record->m_createdEntities[i]);
  }
  // The template keeps its own matrices.
  EXPECT_EQ(PEntity::findEntityForWorldMatrix(crate.m_matrices[0]), crate.m_root);

  // Components: name prefixed, instances remapped with cloned sub-objects,
  // other components copied member by member, animation slots copied.
  auto* name = componentOf<PNameComponent>(root);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name->name(), "@crate");
  auto* instances = componentOf<PInstancesComponent>(root);
  ASSERT_NE(instances, nullptr);
  ASSERT_EQ(instances->instanceCount(), 1u);
  EXPECT_EQ(instances->instance(0).m_object.m_base, record->m_nodePairs[0].m_clone.m_base);
  const PTypedObject* sub = instances->subObject(instances->instance(0), 0);
  ASSERT_NE(sub, nullptr);
  EXPECT_NE(sub->m_base, crate.m_prop);
  EXPECT_EQ(static_cast<Prop*>(static_cast<PBase*>(sub->m_base))->m_value, 42);
  auto* mover = componentOf<Mover>(root);
  ASSERT_NE(mover, nullptr);
  EXPECT_EQ(mover->m_speed, 2.5f);
  EXPECT_EQ(mover->m_unreflected, 0);  // only members are copied
  auto* animatable = componentOf<PAnimation::PAnimatableComponent>(root);
  ASSERT_NE(animatable, nullptr);
  ASSERT_EQ(animatable->slotCount(), 2u);
  EXPECT_EQ(animatable->slots()[1].m_weight, 0.5f);
  EXPECT_EQ(animatable->slots()[1].m_index, 3u);
  EXPECT_EQ(animatable->slots()[1].m_animation, crate.m_prop);

  PEntity* child = record->m_createdEntities[1];
  EXPECT_EQ(componentOf<PNameComponent>(child), nullptr);
  ASSERT_NE(componentOf<Mover>(child), nullptr);
  EXPECT_EQ(componentOf<Mover>(child)->m_speed, 6.0f);
}

TEST_F(SpawnerTest, NamesOfInstances) {
  struct Case {
    const char* label;
    Naming naming;
    const char* expected;  // null: no name component
  };
  const Case cases[] = {{"named", Naming::kNamed, "@crate"},
                        {"null name", Naming::kNullName, "@NULL Pointer"},
                        {"empty name", Naming::kEmptyName, "@"},
                        {"no name component", Naming::kNone, nullptr},
                        {"derived name component only", Naming::kDerivedOnly, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Template thing(c.naming);
    ASSERT_EQ(PSpawner::registerTemplate("thing", &thing.m_cluster, thing.m_root), kResultOk);
    PEntity* root = PSpawner::InstantiateHierarchy("names", "thing");
    ASSERT_NE(root, nullptr);
    auto* name = static_cast<PNameComponent*>(root->getComponent(PNameComponent::staticClassDescriptor()));
    if (c.expected == nullptr) {
      EXPECT_EQ(name, nullptr);
    } else {
      ASSERT_NE(name, nullptr);
      EXPECT_STREQ(name->name(), c.expected);
      EXPECT_EQ(name->m_componentType, &PNameComponent::staticClassDescriptor());
    }
    PSpawner::Clear();
    PSpawner::unregisterAllTemplates();
    m_instances.destroyInstanceLists();
  }
}

TEST_F(SpawnerTest, TwoInstancesHaveTheirOwnRootsAndRecords) {
  Template crate(Naming::kNamed);
  ASSERT_EQ(PSpawner::registerTemplate("crate", &crate.m_cluster, crate.m_root), kResultOk);
  struct Seen {
    std::vector<std::string> categories;
    std::vector<PCloneRecord*> records;
  };
  static Seen seen;
  seen = Seen{};
  PSpawner::setInstantiationCallback([](const char* category, PCloneRecord* record) {
    seen.categories.push_back(category);
    seen.records.push_back(record);
  });
  PEntity* first = PSpawner::InstantiateHierarchy("crates", "crate");
  PEntity* second = PSpawner::InstantiateHierarchy("crates", "crate");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(PSpawner::GetInstancesCount("crates"), 2u);
  EXPECT_EQ(PSpawner::GetInstance("crates", 0), first);
  EXPECT_EQ(PSpawner::GetInstance("crates", 1), second);
  EXPECT_EQ(PSpawner::GetInstancesCount("Default"), 0u);
  EXPECT_NE(PSpawner::findCloneRecord(first), PSpawner::findCloneRecord(second));
  EXPECT_NE(first->getWorldMatrix(), second->getWorldMatrix());
  ASSERT_EQ(seen.records.size(), 2u);
  EXPECT_EQ(seen.categories[0], "crates");
  EXPECT_EQ(seen.records[0], PSpawner::findCloneRecord(first));
  EXPECT_EQ(seen.records[1], PSpawner::findCloneRecord(second));
}

TEST_F(SpawnerTest, FailuresRegisterNothing) {
  Template crate(Naming::kNamed);
  ASSERT_EQ(PSpawner::registerTemplate("crate", &crate.m_cluster, crate.m_root), kResultOk);
  static int32_t calls = 0;
  calls = 0;
  PSpawner::setInstantiationCallback([](const char*, PCloneRecord*) { ++calls; });

  EXPECT_EQ(PSpawner::InstantiateHierarchy("x", nullptr), nullptr);
  EXPECT_EQ(PSpawner::InstantiateHierarchy("x", "barrel"), nullptr);
  PSpawner::setInstantiationCluster(nullptr);
  EXPECT_EQ(PSpawner::InstantiateHierarchy("x", "crate"), nullptr);
  // A template cluster cannot be cloned into itself; nothing stays behind.
  PSpawner::setInstantiationCluster(&crate.m_cluster);
  const uint32_t before = liveObjects(crate.m_cluster, PNode::staticClassDescriptor());
  EXPECT_EQ(PSpawner::InstantiateHierarchy("x", "crate"), nullptr);
  EXPECT_EQ(liveObjects(crate.m_cluster, PNode::staticClassDescriptor()), before);

  EXPECT_EQ(PSpawner::GetInstancesCount("x"), 0u);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(m_instances.firstList(), nullptr);
}

TEST_F(SpawnerTest, ResetPutsTransformsAndComponentsBack) {
  Template crate(Naming::kNamed);
  ASSERT_EQ(PSpawner::registerTemplate("crate", &crate.m_cluster, crate.m_root), kResultOk);
  PEntity* root = PSpawner::InstantiateHierarchy(nullptr, "crate");
  ASSERT_NE(root, nullptr);
  PCloneRecord* record = PSpawner::findCloneRecord(root);
  auto* clonedNode = static_cast<PNode*>(static_cast<PBase*>(record->m_nodePairs[1].m_clone.m_base));
  clonedNode->m_localTransform[3][0] = -1.0f;
  Mover* mover = componentOf<Mover>(root);
  mover->m_speed = 99.0f;
  componentOf<PAnimation::PAnimatableComponent>(root)->resizeSlots(2, 0);
  Mover* childMover = componentOf<Mover>(record->m_createdEntities[1]);
  childMover->m_speed = 0.0f;

  // Not an instance: false, nothing changes.
  EXPECT_FALSE(PSpawner::ResetTransformsAndComponents(nullptr));
  EXPECT_FALSE(PSpawner::ResetTransformsAndComponents(crate.m_root));
  EXPECT_FALSE(PSpawner::ResetTransformsAndComponents(record->m_createdEntities[1]));
  EXPECT_EQ(mover->m_speed, 99.0f);

  EXPECT_TRUE(PSpawner::ResetTransformsAndComponents(root));
  EXPECT_EQ(clonedNode->m_localTransform[3][0], 8.0f);
  EXPECT_EQ(componentOf<Mover>(root), mover);  // the same component, re-added
  EXPECT_EQ(mover->m_speed, 2.5f);
  EXPECT_EQ(mover->m_entity, root);
  EXPECT_EQ(childMover->m_speed, 6.0f);
  EXPECT_EQ(componentOf<PAnimation::PAnimatableComponent>(root)->slotCount(), 2u);
  EXPECT_STREQ(componentOf<PNameComponent>(root)->name(), "@crate");
}

TEST_F(SpawnerTest, RangeCacheTestsTheFirstSceneNodeOfEachInstance) {
  Template crate(Naming::kNamed);
  ASSERT_EQ(PSpawner::registerTemplate("crate", &crate.m_cluster, crate.m_root), kResultOk);
  PEntity* near = PSpawner::InstantiateHierarchy("", "crate");
  PEntity* far = PSpawner::InstantiateHierarchy("", "crate");
  ASSERT_NE(near, nullptr);
  ASSERT_NE(far, nullptr);
  placeAt(*far->getWorldMatrix(), 11, 2, 3);  // 10 away from the template position (1, 2, 3)

  struct Case {
    const char* label;
    const char* category;
    float point[3];
    float radius;
    std::vector<PEntity*> expected;
  };
  const std::vector<Case> cases = {
      {"radius 0 at the point", "", {1, 2, 3}, 0.0f, {near}},
      {"radius 0 beside it", "", {1, 2, 3.001f}, 0.0f, {}},
      {"exactly at the radius", nullptr, {1, 2, 3}, 10.0f, {near, far}},
      {"just short", "Default", {1, 2, 3}, 9.99f, {near}},
      {"around the far one", "", {11, 2, 4}, 1.0f, {far}},
      {"unknown category", "none", {1, 2, 3}, 100.0f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PSpawner::PrepareCacheOfInstancesInRange(c.category, c.point[0], c.point[1], c.point[2], c.radius);
    EXPECT_TRUE(PSpawner::isRangeCachePrepared());
    const PArray<PEntity*>& cache = PSpawner::rangeCache();
    ASSERT_EQ(cache.count(), c.expected.size());
    for (uint32_t i = 0; i < cache.count(); ++i) {
      EXPECT_EQ(cache[i], c.expected[i]);
    }
  }
  PSpawner::ClearCacheOfInstancesInRange();
  EXPECT_FALSE(PSpawner::isRangeCachePrepared());
  EXPECT_EQ(PSpawner::rangeCache().count(), 0u);
}

TEST_F(SpawnerTest, MaterialSet) {
  alignas(16) unsigned char storage[3][16];
  auto* a = reinterpret_cast<PRendering::PMaterial*>(storage[0]);
  auto* b = reinterpret_cast<PRendering::PMaterial*>(storage[1]);
  auto* c = reinterpret_cast<PRendering::PMaterial*>(storage[2]);
  PSpawner::RegisterMaterialForInstantiation(b);
  PSpawner::RegisterMaterialForInstantiation(a);
  PSpawner::RegisterMaterialForInstantiation(b);
  PSpawner::RegisterMaterialForInstantiation(nullptr);
  EXPECT_TRUE(PSpawner::isMaterialRegistered(a));
  EXPECT_TRUE(PSpawner::isMaterialRegistered(b));
  EXPECT_FALSE(PSpawner::isMaterialRegistered(c));
  PSpawner::UnregisterAllMaterials();
  EXPECT_FALSE(PSpawner::isMaterialRegistered(a));
  EXPECT_FALSE(PSpawner::isMaterialRegistered(b));
}

TEST_F(SpawnerTest, ScriptFunctionsAreRegisteredOnceInTableOrder) {
  PClassDescriptor& cls = PSpawner::staticClassDescriptor();
  cls.registerClass();
  cls.registerClass();
  EXPECT_TRUE(cls.hasFlags(kClassAbstract));
  const std::vector<std::string> expected = {
      "RegisterMaterialForInstantiation", "UnregisterAllMaterials",      "InstantiateHierarchy",
      "ResetTransformsAndComponents",     "PrepareCacheOfInstancesInRange", "ClearCacheOfInstancesInRange",
      "GetInstancesCount",                "GetInstance",                 "GetInstanceSubEntitiesCount",
      "GetInstanceSubEntity",             "GetInstanceSubObjectsCount",  "GetInstanceSubObject",
      "DeleteInstanceReferences",         "DeleteInstanceMemory",        "DeleteInstance",
      "DeleteAllInstances",               "Clear"};
  std::vector<std::string> names;
  for (PSimpleDoubleListLink* link = cls.m_functions.m_next; link != &cls.m_functions; link = link->m_next) {
    const PClassCallable* record = PClassCallable::elementOf(link);
    names.push_back(record->m_name);
    EXPECT_NE(record->m_caller, nullptr) << record->m_name;
  }
  EXPECT_EQ(names, expected);
}

TEST_F(SpawnerTest, ScriptsInstantiateAndCount) {
  Template crate(Naming::kNamed);
  ASSERT_EQ(PSpawner::registerTemplate("crate", &crate.m_cluster, crate.m_root), kResultOk);
  PClassDescriptor& cls = PSpawner::staticClassDescriptor();
  cls.registerClass();
  lua_State* state = luaL_newstate();
  PScripting::registerObjectBinding(state);

  lua_pushstring(state, "");
  lua_pushstring(state, "crate");
  ASSERT_EQ(cls.findOwnFunction("InstantiateHierarchy")->m_caller->callFromScript(state), 1);
  const PScripting::PRadadObject* datum = PScripting::testRadadObject(state, -1);
  ASSERT_NE(datum, nullptr);
  EXPECT_EQ(datum->m_class, &PEntity::staticClassDescriptor());
  EXPECT_EQ(datum->m_base, PSpawner::GetInstance("Default", 0));
  lua_settop(state, 0);

  lua_pushstring(state, "Default");
  ASSERT_EQ(cls.findOwnFunction("GetInstancesCount")->m_caller->callFromScript(state), 1);
  EXPECT_EQ(lua_tonumber(state, -1), 1.0);
  lua_settop(state, 0);

  lua_pushstring(state, "");
  lua_pushnumber(state, 1);
  lua_pushnumber(state, 2);
  lua_pushnumber(state, 3);
  lua_pushnumber(state, 0);
  cls.findOwnFunction("PrepareCacheOfInstancesInRange")->m_caller->callFromScript(state);
  EXPECT_EQ(lua_gettop(state), 1);  // only the text argument, kept below until the native call returns
  ASSERT_EQ(PSpawner::rangeCache().count(), 1u);
  lua_close(state);
}

TEST_F(SpawnerTest, SubEntitiesAndSubObjectsOfAnInstance) {
  Template crate(Naming::kNamed);
  ASSERT_EQ(PSpawner::registerTemplate("crate", &crate.m_cluster, crate.m_root), kResultOk);
  PEntity* root = PSpawner::InstantiateHierarchy("", "crate");
  ASSERT_NE(root, nullptr);
  PCloneRecord* record = PSpawner::findCloneRecord(root);
  ASSERT_EQ(record->m_createdEntities.count(), 2u);

  EXPECT_EQ(PSpawner::GetInstanceSubEntitiesCount(root), 1u);
  EXPECT_EQ(PSpawner::GetInstanceSubEntity(root, 0), record->m_createdEntities[1]);
  EXPECT_EQ(PSpawner::GetInstanceSubEntity(root, 1), nullptr);
  EXPECT_EQ(PSpawner::GetInstanceSubEntity(root, UINT32_MAX), nullptr);
  // Not an instance root.
  for (PEntity* other : {static_cast<PEntity*>(nullptr), crate.m_root, record->m_createdEntities[1]}) {
    EXPECT_EQ(PSpawner::GetInstanceSubEntitiesCount(other), 0u);
    EXPECT_EQ(PSpawner::GetInstanceSubEntity(other, 0), nullptr);
    EXPECT_EQ(PSpawner::GetInstanceSubObjectsCount(other, PNode::staticClassDescriptor()), 0u);
    EXPECT_EQ(PSpawner::GetInstanceSubObject(other, PNode::staticClassDescriptor(), 0).m_base, nullptr);
  }

  struct Case {
    const char* label;
    const PClassDescriptor* cls;
    uint32_t count;
  };
  const Case cases[] = {{"scene nodes", &PNode::staticClassDescriptor(), 2},
                        {"the root class", &PBase::staticClassDescriptor(), 0},
                        {"world matrices are no kind", &PWorldMatrix::staticClassDescriptor(), 0},
                        {"entities are no kind", &PEntity::staticClassDescriptor(), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(PSpawner::GetInstanceSubObjectsCount(root, *c.cls), c.count);
    for (uint32_t i = 0; i < c.count; ++i) {
      const PTypedObject object = PSpawner::GetInstanceSubObject(root, *c.cls, i);
      EXPECT_EQ(object.m_base, record->m_nodePairs[i].m_clone.m_base);
      EXPECT_EQ(object.m_class, &PNode::staticClassDescriptor());
    }
    const PTypedObject past = PSpawner::GetInstanceSubObject(root, *c.cls, c.count);
    EXPECT_EQ(past.m_base, nullptr);
    EXPECT_EQ(past.m_class, &PBase::staticClassDescriptor());
  }
}

TEST_F(SpawnerTest, TemplateWithEntityOnlyOnTheRootHasNoSubEntities) {
  Template crate(Naming::kNamed);
  crate.m_child->setWorldMatrix(nullptr);
  ASSERT_EQ(PSpawner::registerTemplate("crate", &crate.m_cluster, crate.m_root), kResultOk);
  PEntity* root = PSpawner::InstantiateHierarchy("", "crate");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(PSpawner::GetInstanceSubEntitiesCount(root), 0u);
  EXPECT_EQ(PSpawner::GetInstanceSubEntity(root, 0), nullptr);
  EXPECT_EQ(PSpawner::GetInstanceSubObjectsCount(root, PNode::staticClassDescriptor()), 2u);
}

// Counts of what instances leave in the instantiation cluster.
struct Census {
  uint32_t entities, nodes, matrices, props, components;
  bool operator==(const Census&) const = default;
};

Census censusOf(const PCluster& cluster) {
  return Census{liveObjects(cluster, PEntity::staticClassDescriptor()),
                liveObjects(cluster, PNode::staticClassDescriptor()),
                liveObjects(cluster, PWorldMatrix::staticClassDescriptor()),
                liveObjects(cluster, Prop::staticClassDescriptor()),
                liveObjects(cluster, PComponent::staticClassDescriptor())};
}

// One instance: 2 entities, 2 nodes, 2 matrices, 2 props (the template
// cluster's prop cloned with the other objects, and the instances entry's
// sub-object cloned for the new instances component); components: name,
// instances, mover, animatable on the root, a mover on the child.
constexpr Census kOneInstance{2, 2, 2, 2, 5};

Census times(uint32_t n) {
  return Census{kOneInstance.entities * n, kOneInstance.nodes * n, kOneInstance.matrices * n, kOneInstance.props * n,
                kOneInstance.components * n};
}

TEST_F(SpawnerTest, DeletingInstances) {
  Template crate(Naming::kNamed);
  ASSERT_EQ(PSpawner::registerTemplate("crate", &crate.m_cluster, crate.m_root), kResultOk);
  PEntity* a = PSpawner::InstantiateHierarchy("crates", "crate");
  PEntity* b = PSpawner::InstantiateHierarchy("crates", "crate");
  PEntity* c = PSpawner::InstantiateHierarchy("crates", "crate");
  PEntity* d = PSpawner::InstantiateHierarchy("", "crate");
  ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr && d != nullptr);
  ASSERT_EQ(censusOf(m_instances), times(4));

  // Nothing happens for null, unknown categories or entities that are no instance.
  PSpawner::DeleteInstanceReferences("crates", nullptr);
  PSpawner::DeleteInstanceReferences("barrels", a);
  PSpawner::DeleteInstanceMemory(nullptr);
  PSpawner::DeleteInstanceMemory(crate.m_root);
  PSpawner::DeleteInstance(nullptr);
  PSpawner::DeleteAllInstances("barrels");
  EXPECT_EQ(PSpawner::GetInstancesCount("crates"), 3u);
  EXPECT_EQ(censusOf(m_instances), times(4));

  // References only: the last entry moves into the freed place; the instance lives on.
  PSpawner::DeleteInstanceReferences("crates", a);
  ASSERT_EQ(PSpawner::GetInstancesCount("crates"), 2u);
  EXPECT_EQ(PSpawner::GetInstance("crates", 0), c);
  EXPECT_EQ(PSpawner::GetInstance("crates", 1), b);
  EXPECT_NE(PSpawner::findCloneRecord(a), nullptr);
  EXPECT_EQ(censusOf(m_instances), times(4));

  // Memory: the objects go, and so does the record.
  PSpawner::DeleteInstanceMemory(a);
  EXPECT_EQ(PSpawner::findCloneRecord(a), nullptr);
  EXPECT_EQ(censusOf(m_instances), times(3));

  // An instance deleted while still listed leaves its category too.
  PSpawner::DeleteInstanceMemory(c);
  ASSERT_EQ(PSpawner::GetInstancesCount("crates"), 1u);
  EXPECT_EQ(PSpawner::GetInstance("crates", 0), b);
  EXPECT_EQ(censusOf(m_instances), times(2));

  PSpawner::DeleteInstance(d);
  EXPECT_EQ(PSpawner::GetInstancesCount(nullptr), 0u);
  EXPECT_EQ(PSpawner::findCloneRecord(d), nullptr);
  EXPECT_EQ(censusOf(m_instances), times(1));

  PSpawner::DeleteAllInstances("crates");
  EXPECT_EQ(PSpawner::GetInstancesCount("crates"), 0u);
  EXPECT_EQ(PSpawner::findCloneRecord(b), nullptr);
  EXPECT_EQ(censusOf(m_instances), times(0));
  // The template is untouched throughout.
  EXPECT_EQ(liveObjects(crate.m_cluster, PNode::staticClassDescriptor()), 2u);
  EXPECT_EQ(componentOf<PNameComponent>(crate.m_root)->name(), std::string("crate"));
}

TEST_F(SpawnerTest, DeletedInstancesLeaveTheRangeCache) {
  Template crate(Naming::kNamed);
  ASSERT_EQ(PSpawner::registerTemplate("crate", &crate.m_cluster, crate.m_root), kResultOk);
  PEntity* first = PSpawner::InstantiateHierarchy("", "crate");
  PEntity* second = PSpawner::InstantiateHierarchy("", "crate");
  PEntity* third = PSpawner::InstantiateHierarchy("", "crate");
  PSpawner::PrepareCacheOfInstancesInRange("", 1, 2, 3, 1.0f);
  ASSERT_EQ(PSpawner::rangeCache().count(), 3u);
  PSpawner::DeleteInstance(second);
  ASSERT_EQ(PSpawner::rangeCache().count(), 2u);
  EXPECT_EQ(PSpawner::rangeCache()[0], first);
  EXPECT_EQ(PSpawner::rangeCache()[1], third);
  EXPECT_TRUE(PSpawner::isRangeCachePrepared());
  PSpawner::Clear();
  EXPECT_EQ(PSpawner::rangeCache().count(), 0u);
}

TEST_F(SpawnerTest, ClearDeletesEveryInstanceAndIsHarmlessToRepeat) {
  Template crate(Naming::kNamed);
  ASSERT_EQ(PSpawner::registerTemplate("crate", &crate.m_cluster, crate.m_root), kResultOk);
  PEntity* listed = PSpawner::InstantiateHierarchy("b", "crate");
  ASSERT_NE(PSpawner::InstantiateHierarchy("a", "crate"), nullptr);
  PEntity* unlisted = PSpawner::InstantiateHierarchy("a", "crate");
  // An instance no category lists any more is deleted as well.
  PSpawner::DeleteInstanceReferences("a", unlisted);
  ASSERT_EQ(censusOf(m_instances), times(3));

  PSpawner::Clear();
  EXPECT_EQ(censusOf(m_instances), times(0));
  EXPECT_EQ(PSpawner::GetInstancesCount("a"), 0u);
  EXPECT_EQ(PSpawner::GetInstancesCount("b"), 0u);
  EXPECT_EQ(PSpawner::findCloneRecord(listed), nullptr);
  EXPECT_EQ(PSpawner::findCloneRecord(unlisted), nullptr);
  PSpawner::Clear();
  // Instantiation works as before.
  EXPECT_NE(PSpawner::InstantiateHierarchy("a", "crate"), nullptr);
  EXPECT_EQ(censusOf(m_instances), times(1));
}

TEST_F(SpawnerTest, ReleaseAllForgetsWithoutDeleting) {
  Template crate(Naming::kNamed);
  ASSERT_EQ(PSpawner::registerTemplate("crate", &crate.m_cluster, crate.m_root), kResultOk);
  alignas(16) unsigned char storage[16];
  auto* material = reinterpret_cast<PRendering::PMaterial*>(storage);
  PSpawner::RegisterMaterialForInstantiation(material);
  PEntity* root = PSpawner::InstantiateHierarchy("", "crate");
  ASSERT_NE(root, nullptr);
  PSpawner::PrepareCacheOfInstancesInRange("", 1, 2, 3, 1.0f);
  ASSERT_EQ(PSpawner::rangeCache().count(), 1u);

  PSpawner::releaseAll();
  EXPECT_EQ(PSpawner::getInstantiationCluster(), nullptr);
  EXPECT_EQ(PSpawner::findCloneRecord(root), nullptr);
  EXPECT_EQ(PSpawner::GetInstancesCount(""), 0u);
  EXPECT_EQ(PSpawner::rangeCache().count(), 0u);
  EXPECT_FALSE(PSpawner::isMaterialRegistered(material));
  PCluster* cluster = nullptr;
  PEntity* templateRoot = nullptr;
  EXPECT_FALSE(PSpawner::findTemplate("crate", &cluster, &templateRoot));
  // The objects stay with their cluster.
  EXPECT_EQ(censusOf(m_instances), times(1));
  // The spawner works again once set up.
  PSpawner::setInstantiationCluster(&m_instances);
  ASSERT_EQ(PSpawner::registerTemplate("crate", &crate.m_cluster, crate.m_root), kResultOk);
  EXPECT_NE(PSpawner::InstantiateHierarchy("", "crate"), nullptr);
}

TEST_F(SpawnerTest, RegisteredMaterialsAreCopiedOncePerInstance) {
  using PRendering::PEffect;
  using PRendering::PMaterial;
  PCluster assets;
  auto* effect = make<PEffect>(assets);
  ASSERT_NE(effect, nullptr);
  effect->m_parameterBufferSize = 24;
  PMaterial* shared = PEffect::createMaterial(*effect, assets);
  PMaterial* perInstance = PEffect::createMaterial(*effect, assets);
  PMaterial* bare = make<PMaterial>(assets);  // no effect: cannot be copied
  ASSERT_TRUE(shared != nullptr && perInstance != nullptr && bare != nullptr);
  for (uint32_t i = 0; i < 24; ++i) {
    perInstance->m_parameterBuffer[i] = static_cast<uint8_t>(i + 1);
  }
  PSpawner::RegisterMaterialForInstantiation(perInstance);
  PSpawner::RegisterMaterialForInstantiation(bare);

  PCloneRecord* records[2] = {createCloneRecord(), createCloneRecord()};
  ASSERT_TRUE(records[0] != nullptr && records[1] != nullptr);
  PMaterial* copies[2] = {};
  for (uint32_t n = 0; n < 2; ++n) {
    records[n]->m_cluster = &m_instances;
    PMaterialCopies map(*records[n], m_instances);
    EXPECT_EQ(map.materialFor(nullptr), nullptr);
    EXPECT_EQ(map.materialFor(shared), shared);
    EXPECT_EQ(map.materialFor(bare), bare);
    copies[n] = map.materialFor(perInstance);
    ASSERT_NE(copies[n], nullptr);
    EXPECT_NE(copies[n], perInstance);
    // Every later reference of the same instance shares its one copy.
    PMaterial* reference = perInstance;
    map.redirect(&reference);
    EXPECT_EQ(reference, copies[n]);
    EXPECT_EQ(copies[n]->m_effect, effect);
    ASSERT_EQ(copies[n]->m_parameterBufferSize, 24u);
    EXPECT_NE(copies[n]->m_parameterBuffer, perInstance->m_parameterBuffer);
    EXPECT_EQ(std::memcmp(copies[n]->m_parameterBuffer, perInstance->m_parameterBuffer, 24), 0);
    ASSERT_EQ(records[n]->m_materialCopies.count(), 1u);
    EXPECT_EQ(records[n]->m_materialCopies[0].m_base, static_cast<PBase*>(copies[n]));
  }
  EXPECT_NE(copies[0], copies[1]);
  // A copy's parameters are its own.
  copies[0]->m_parameterBuffer[0] = 99;
  EXPECT_EQ(perInstance->m_parameterBuffer[0], 1);
  EXPECT_EQ(copies[1]->m_parameterBuffer[0], 1);
  EXPECT_EQ(liveObjects(m_instances, PMaterial::staticClassDescriptor()), 2u);

  // The copies go with their instance's objects.
  for (PCloneRecord* record : records) {
    deleteCloneRecordObjects(*record);
    destroyCloneRecord(record);
  }
  EXPECT_EQ(liveObjects(m_instances, PMaterial::staticClassDescriptor()), 0u);
}

TEST_F(SpawnerTest, ScriptsWalkAndDeleteInstances) {
  Template crate(Naming::kNamed);
  ASSERT_EQ(PSpawner::registerTemplate("crate", &crate.m_cluster, crate.m_root), kResultOk);
  PEntity* root = PSpawner::InstantiateHierarchy("crates", "crate");
  ASSERT_NE(root, nullptr);
  PCloneRecord* record = PSpawner::findCloneRecord(root);
  PClassDescriptor& cls = PSpawner::staticClassDescriptor();
  cls.registerClass();
  lua_State* state = luaL_newstate();
  PScripting::registerObjectBinding(state);
  auto call = [&](const char* name) { return cls.findOwnFunction(name)->m_caller->callFromScript(state); };
  auto pushRoot = [&] {
    PScripting::pushRadadObject(state, static_cast<PBase*>(root), &PEntity::staticClassDescriptor());
  };
  auto pushClass = [&](PClassDescriptor& c) {
    PScripting::pushRadadObject(state, static_cast<PBase*>(&c), &PClassDescriptor::staticClassDescriptor());
  };

  pushRoot();
  ASSERT_EQ(call("GetInstanceSubEntitiesCount"), 1);
  EXPECT_EQ(lua_tonumber(state, -1), 1.0);
  lua_settop(state, 0);

  pushRoot();
  lua_pushnumber(state, 0);
  ASSERT_EQ(call("GetInstanceSubEntity"), 1);
  const PScripting::PRadadObject* sub = PScripting::testRadadObject(state, -1);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->m_base, static_cast<PBase*>(record->m_createdEntities[1]));
  lua_settop(state, 0);

  pushRoot();
  pushClass(PNode::staticClassDescriptor());
  ASSERT_EQ(call("GetInstanceSubObjectsCount"), 1);
  EXPECT_EQ(lua_tonumber(state, -1), 2.0);
  lua_settop(state, 0);

  struct Case {
    uint32_t index;
    bool present;
  };
  for (const Case& c : {Case{1, true}, Case{2, false}}) {
    pushRoot();
    pushClass(PNode::staticClassDescriptor());
    lua_pushnumber(state, c.index);
    ASSERT_EQ(call("GetInstanceSubObject"), 1);
    if (c.present) {
      const PScripting::PRadadObject* object = PScripting::testRadadObject(state, -1);
      ASSERT_NE(object, nullptr);
      EXPECT_EQ(object->m_base, record->m_nodePairs[1].m_clone.m_base);
      EXPECT_EQ(object->m_class, &PNode::staticClassDescriptor());
    } else {
      EXPECT_TRUE(lua_isnil(state, -1));
    }
    lua_settop(state, 0);
  }

  lua_pushstring(state, "crates");
  pushRoot();
  EXPECT_EQ(call("DeleteInstanceReferences"), 0);
  EXPECT_EQ(PSpawner::GetInstancesCount("crates"), 0u);
  pushRoot();
  EXPECT_EQ(call("DeleteInstance"), 0);
  EXPECT_EQ(lua_gettop(state), 1);  // only the text argument, kept below until the native call returns
  EXPECT_EQ(PSpawner::findCloneRecord(root), nullptr);
  EXPECT_EQ(censusOf(m_instances), times(0));

  ASSERT_NE(PSpawner::InstantiateHierarchy("", "crate"), nullptr);
  lua_pushnil(state);
  EXPECT_EQ(call("DeleteAllInstances"), 0);
  EXPECT_EQ(censusOf(m_instances), times(0));
  lua_close(state);
}

// A function given fewer values than it reads gets nils; it never takes a
// local of the calling script as an argument.
TEST_F(SpawnerTest, MissingScriptArgumentsReadAsNil) {
  Template crate(Naming::kNamed);
  ASSERT_EQ(PSpawner::registerTemplate("crate", &crate.m_cluster, crate.m_root), kResultOk);
  PEntity* root = PSpawner::InstantiateHierarchy("crates", "crate");
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(PSpawner::GetInstanceSubEntitiesCount(root), 1u);
  PSpawner::staticClassDescriptor().registerClass();
  lua_State* state = luaL_newstate();
  PScripting::registerObjectBinding(state);
  PScripting::pushRadadObject(state, static_cast<PBase*>(root), &PEntity::staticClassDescriptor());
  lua_setglobal(state, "root");
  ASSERT_EQ(luaL_dostring(state, "local f = Radad.PSpawner.GetInstanceSubEntity\nlocal e = root\nlocal r = f()\nreturn r\n"),
            LUA_OK)
      << lua_tostring(state, -1);
  EXPECT_TRUE(lua_isnil(state, -1));
  lua_close(state);
}

// ---- Clone records ----

class CloneRecordTest : public ::testing::Test {
protected:
  void SetUp() override { m_record = createCloneRecord(); }
  void TearDown() override { destroyCloneRecord(m_record); }
  PCluster m_target;
  PCluster m_template;
  PCloneRecord* m_record = nullptr;
};

TEST_F(CloneRecordTest, ZeroFilledAlignedAndEmpty) {
  ASSERT_NE(m_record, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(m_record) % 16, 0u);
  EXPECT_EQ(m_record->m_clonedObjects.count(), 0u);
  EXPECT_EQ(m_record->m_cluster, nullptr);
  destroyCloneRecord(nullptr);  // harmless
}

TEST_F(CloneRecordTest, ClonesObjectsButNotEntitiesOrComponentsAndRemapsPointers) {
  auto* matrix = make<PWorldMatrix>(m_template);
  auto* node = make<PNode>(m_template);
  node->m_worldMatrix = matrix;
  PWorldMatrix outside;
  auto* loose = make<PNode>(m_template);
  loose->m_worldMatrix = &outside;  // not a template object: kept as it is
  make<PEntity>(m_template);
  make<Mover>(m_template);

  ASSERT_EQ(cloneTemplateCluster(&m_template, m_record, &m_target), kResultOk);
  EXPECT_EQ(m_record->m_cluster, &m_target);
  ASSERT_EQ(m_record->m_clonedObjects.count(), 3u);
  EXPECT_EQ(liveObjects(m_target, PEntity::staticClassDescriptor()), 0u);
  EXPECT_EQ(liveObjects(m_target, PComponent::staticClassDescriptor()), 0u);

  // Node pairs appear once the record is finished.
  EXPECT_EQ(m_record->m_nodePairs.count(), 0u);
  EXPECT_EQ(m_record->findCounterpart(node).m_base, nullptr);
  finishCloneRecord(m_record);
  finishCloneRecord(m_record);  // once only
  ASSERT_EQ(m_record->m_nodePairs.count(), 2u);
  const PTypedObject clone = m_record->findCounterpart(node);
  ASSERT_NE(clone.m_base, nullptr);
  EXPECT_EQ(clone.m_class, &PNode::staticClassDescriptor());
  auto* clonedNode = static_cast<PNode*>(static_cast<PBase*>(clone.m_base));
  EXPECT_NE(clonedNode->m_worldMatrix, matrix);
  EXPECT_EQ(static_cast<void*>(clonedNode->m_worldMatrix), m_record->m_clonedObjects[0].m_clone.m_base);
  auto* clonedLoose = static_cast<PNode*>(static_cast<PBase*>(m_record->findCounterpart(loose).m_base));
  EXPECT_EQ(clonedLoose->m_worldMatrix, &outside);
  // World matrices have no counterpart kind.
  EXPECT_EQ(m_record->findCounterpart(matrix).m_base, nullptr);

  deleteCloneRecordObjects(*m_record);
  EXPECT_EQ(liveObjects(m_target, PNode::staticClassDescriptor()), 0u);
  EXPECT_EQ(liveObjects(m_target, PWorldMatrix::staticClassDescriptor()), 0u);
}

TEST_F(CloneRecordTest, RefusesNullAndSelfCloning) {
  EXPECT_EQ(canCloneTemplateCluster(nullptr), kResultNullArgument);
  EXPECT_EQ(canCloneTemplateCluster(&m_template), kResultOk);
  EXPECT_EQ(cloneTemplateCluster(nullptr, m_record, &m_target), kResultNullArgument);
  EXPECT_EQ(cloneTemplateCluster(&m_template, nullptr, &m_target), kResultNullArgument);
  EXPECT_EQ(cloneTemplateCluster(&m_template, m_record, nullptr), kResultNullArgument);
  EXPECT_EQ(cloneTemplateCluster(&m_template, m_record, &m_template), kResultRefused);
}

TEST_F(CloneRecordTest, ClassWithoutDefaultConstructorIsReportedAndSkipped) {
  PClassDescriptor& fixed = Fixed::staticClassDescriptor();
  fixed.registerClass();
  PInstanceList* list = m_template.allocateInstanceList(sizeof(Fixed), 1, &fixed, 0);
  ASSERT_NE(list, nullptr);
  ::new (list->m_firstBase) Fixed(5);
  make<Prop>(m_template)->m_value = 8;

  Fixtures::MessageLog log;
  ASSERT_EQ(cloneTemplateCluster(&m_template, m_record, &m_target), kResultOk);
  EXPECT_TRUE(log.contains(
      "Class 'SpawnerTestFixed' has no default constructor and cannot be allocated with PCluster::create()\n"));
  ASSERT_EQ(m_record->m_clonedObjects.count(), 1u);
  EXPECT_EQ(m_record->m_clonedObjects[0].m_clone.m_class, &Prop::staticClassDescriptor());
  EXPECT_EQ(liveObjects(m_target, fixed), 0u);
}

TEST_F(CloneRecordTest, InstancesEntrySubObjectsAreCloned) {
  PInstancesComponent source;
  Prop props[2];
  props[0].m_value = 1;
  props[1].m_value = 2;
  source.addInstance(PTypedObject{}, PInstanceEntry{});
  const PTypedObject subs[2] = {{&props[0], &Prop::staticClassDescriptor()}, {&props[1], &Prop::staticClassDescriptor()}};
  ASSERT_EQ(source.attachSubObjects(subs, 2), kResultOk);

  PArray<PTypedObject> out;
  EXPECT_EQ(cloneInstancesEntry(source, nullptr, source.instance(0), out), kResultNullArgument);
  ASSERT_EQ(cloneInstancesEntry(source, &m_target, source.instance(0), out), kResultOk);
  ASSERT_EQ(out.count(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_NE(out[i].m_base, &props[i]);
    EXPECT_EQ(static_cast<Prop*>(static_cast<PBase*>(out[i].m_base))->m_value, props[i].m_value);
  }
  EXPECT_EQ(liveObjects(m_target, Prop::staticClassDescriptor()), 2u);
}

} // namespace
} // namespace Radad::PGameplay
