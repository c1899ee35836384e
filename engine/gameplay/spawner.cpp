#include "engine/gameplay/spawner.h"

#include <lua5.2/lua.hpp>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "engine/animation/animatable_component.h"
#include "engine/cluster/cluster.h"
#include "engine/container/freelist.h"
#include "engine/container/red_black_tree.h"
#include "engine/core/tty.h"
#include "engine/gameplay/locator.h"
#include "engine/gameplay/particle_utilities.h"
#include "engine/gameplay/spline.h"
#include "engine/gameplay/sprite.h"
#include "engine/gameplay/trigger.h"
#include "engine/cloning/clone_set.h"
#include "engine/gameplay/material_copies.h"
#include "engine/memory/allocation.h"
#include "engine/reflection/caller.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/cluster_create.h"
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
#include "engine/container/string_helpers.h"
#include "engine/scene/world_matrix.h"
#include "engine/script/scripting.h"

namespace Radad::PGameplay {

namespace {

constexpr const char* kDefaultCategory = "Default";

const char* categoryOrDefault(const char* category) {
  return category != nullptr && category[0] != '\0' ? category : kDefaultCategory;
}

// Category map node: an owned name and the category's root entities.
struct CategoryNode : PRedBlackTreeNode {
  char* m_name = nullptr;
  PArray<PEntity*> m_roots;
};

// Node of the maps keyed by address (instances, materials).
struct AddressNode : PRedBlackTreeNode {
  const void* m_key = nullptr;
  PCloning::PCloneSet* m_set = nullptr;
};

using PCloning::PCloneSet;

// Unlinks and deletes every component of the entity, then the entity.
void deleteEntityWithComponents(PCluster& cluster, PEntity* entity) {
  while (PComponent* component = entity->m_firstComponent) {
    entity->removeComponent(*component);
    cluster.deleteObject(static_cast<PBase*>(component));
  }
  cluster.deleteObject(static_cast<PBase*>(entity));
}

template <class T>
void deleteCopies(PCluster& cluster, PArray<PCloning::PCloneRecord>& records) {
  for (PCloning::PCloneRecord& record : records) {
    if (record.m_copy != nullptr) {
      cluster.deleteObject(record.m_copy);
      record.m_copy = nullptr;
    }
  }
  records.releaseStorage();
}

// The registry an instance's light copies join (null: none).
PArray<PRendering::PLight*>*& lightRegistry() {
  static PArray<PRendering::PLight*>* registry = nullptr;
  return registry;
}

// Enters the instance's light copies into the light registry (after its
// entries, in record order) and its emitter copies into the emitter list;
// a missing registry or list skips its half.
void registerInstanceLightsAndEmitters(PCloneSet& set, PParticle::PEmitterList* emitters) {
  if (PArray<PRendering::PLight*>* lights = lightRegistry()) {
    const uint32_t kept = lights->count();
    uint32_t added = 0;
    for (const PCloning::PCloneRecord& record : set.m_lightRecords) {
      added += record.m_copy != nullptr ? 1 : 0;
    }
    // A registry that cannot grow does not list the instance's lights.
    if (added != 0 && lights->resize(kept + added) == kResultOk) {
      uint32_t at = kept;
      for (const PCloning::PCloneRecord& record : set.m_lightRecords) {
        if (record.m_copy != nullptr) {
          (*lights)[at++] = static_cast<PRendering::PLight*>(static_cast<PBase*>(record.m_copy));
        }
      }
    }
  }
  if (emitters == nullptr) {
    return;
  }
  for (const PCloning::PCloneRecord& record : set.m_emitterInstanceRecords) {
    if (record.m_copy != nullptr) {
      // An instance the list refuses is simply not updated.
      (void)PParticle::PEmitterList::add(*emitters,
                                         static_cast<PParticle::PEmitterInstance*>(static_cast<PBase*>(record.m_copy)));
    }
  }
}

// Takes the light copies out of the registry (the last entry moves into the
// freed place) and the emitter copies out of the list; a copy not in them is skipped.
void unregisterInstanceLightsAndEmitters(PCloneSet& set, PParticle::PEmitterList* emitters) {
  if (PArray<PRendering::PLight*>* lights = lightRegistry()) {
    for (const PCloning::PCloneRecord& record : set.m_lightRecords) {
      for (uint32_t i = 0; record.m_copy != nullptr && i < lights->count(); ++i) {
        if ((*lights)[i] == static_cast<PRendering::PLight*>(static_cast<PBase*>(record.m_copy))) {
          const uint32_t last = lights->count() - 1;
          (*lights)[i] = (*lights)[last];
          // Shrinking into new storage can fail; the entry is then cleared in place.
          if (lights->resize(last) != kResultOk) {
            (*lights)[last] = nullptr;
          }
          break;
        }
      }
    }
  }
  if (emitters == nullptr) {
    return;
  }
  for (const PCloning::PCloneRecord& record : set.m_emitterInstanceRecords) {
    if (record.m_copy != nullptr) {
      (void)PParticle::PEmitterList::remove(
          *emitters, static_cast<PParticle::PEmitterInstance*>(static_cast<PBase*>(record.m_copy)));
    }
  }
}

// Deletes the objects listed in a record's inline-one-element array.
void deleteListed(PCluster& cluster, PSharray<void*>& objects) {
  for (uint32_t i = 0; i < objects.count(); ++i) {
    if (void* object = *objects.element(i)) {
      cluster.deleteObject(object);
    }
  }
  objects.releaseStorage();
}

void deleteDynamicObjects(PCluster& cluster, PArray<PTypedObject>& objects) {
  for (const PTypedObject& object : objects) {
    if (object.m_base != nullptr) {
      cluster.deleteObject(object.m_base);
    }
  }
  objects.releaseStorage();
}

// The material set the copy's source used: for a LOD level copy, that of the
// source instance in the same place of the source group.
const PRendering::PMaterialSet* sourceSetInGroup(const PLOD::PLODGroup* source, uint32_t level, uint32_t index) {
  if (source == nullptr || level >= source->m_levels.count() || source->m_levels[level] == nullptr ||
      index >= source->m_levels[level]->m_meshInstances.count()) {
    return nullptr;
  }
  const PRendering::PMeshInstance* instance = source->m_levels[level]->m_meshInstances[index];
  return instance != nullptr ? instance->m_materialSet : nullptr;
}

// Deletes from the cluster every object the set made: LOD group copies with
// their instances and levels, mesh instance copies with their bounds, own
// material sets, attach points, occluder and rigid-body copies; then light,
// camera, locator, trigger and spline copies (kind by kind, in record order),
// sprite animation and emitter copies, occluder copies, new nodes with their
// world matrices (last to first), material copies, then the entities with
// their components (last to first). The set keeps its bookkeeping; deleting
// it is the caller's.
void deleteSetObjects(PCluster& cluster, PCloneSet& set, PParticle::PEmitterList* emitters) {
  unregisterInstanceLightsAndEmitters(set, emitters);
  for (uint32_t r = 0; r < set.m_lodGroupRecords.count(); ++r) {
    PCloning::PLODGroupCloneRecord& record = set.m_lodGroupRecords[r];
    const PLOD::PLODGroup* source = r < set.m_sourceLODGroups.count() ? set.m_sourceLODGroups[r] : nullptr;
    if (PLOD::PLODGroup* group = record.m_copy) {
      for (uint32_t l = 0; l < group->m_levels.count(); ++l) {
        PLOD::PLODLevel* level = group->m_levels[l];
        for (uint32_t i = 0; level != nullptr && i < level->m_meshInstances.count(); ++i) {
          PCloning::deleteMeshInstanceCopy(cluster, level->m_meshInstances[i], sourceSetInGroup(source, l, i),
                                           &set.m_materials);
          level->m_meshInstances[i] = nullptr;
        }
      }
      group->m_levels.releaseStorage();
      cluster.deleteObject(static_cast<PBase*>(group));
      record.m_copy = nullptr;
    }
    PCloning::destroyClonedRigidBody(cluster, record.m_rigidBody);
    record.m_rigidBody = nullptr;
    deleteListed(cluster, record.m_matrixUsers);
    deleteListed(cluster, record.m_attachPoints);
    deleteListed(cluster, record.m_dynamicMeshInstances);
    deleteDynamicObjects(cluster, record.m_dynamicObjects);
  }
  set.m_lodGroupRecords.resize(0);
  for (uint32_t r = 0; r < set.m_meshInstanceRecords.count(); ++r) {
    PCloning::PMeshInstanceCloneRecord& record = set.m_meshInstanceRecords[r];
    const PRendering::PMeshInstance* source =
        r < set.m_sourceMeshInstances.count() ? set.m_sourceMeshInstances[r] : nullptr;
    PCloning::destroyClonedRigidBody(cluster, record.m_rigidBody);
    record.m_rigidBody = nullptr;
    if (record.m_attachPoint != nullptr) {
      cluster.deleteObject(static_cast<PBase*>(record.m_attachPoint));
      record.m_attachPoint = nullptr;
    }
    if (record.m_copy != nullptr) {
      PCloning::deleteMeshInstanceCopy(cluster, record.m_copy, source != nullptr ? source->m_materialSet : nullptr,
                                       &set.m_materials);
    } else if (record.m_bounds != nullptr) {
      // Bounds prepared for a copy that was never made.
      cluster.deleteObject(static_cast<PBase*>(record.m_bounds));
    }
    record.m_copy = nullptr;
    record.m_bounds = nullptr;
    deleteListed(cluster, record.m_matrixUsers);
    for (void* made : record.m_dynamicMeshInstances) {
      if (made != nullptr) {
        cluster.deleteObject(made);
      }
    }
    record.m_dynamicMeshInstances.releaseStorage();
    deleteDynamicObjects(cluster, record.m_dynamicObjects);
  }
  set.m_meshInstanceRecords.resize(0);
  deleteCopies<PRendering::PLight>(cluster, set.m_lightRecords);
  deleteCopies<PCameraOrthographic>(cluster, set.m_orthographicCameraRecords);
  deleteCopies<PCameraPerspective>(cluster, set.m_perspectiveCameraRecords);
  deleteCopies<PLocator>(cluster, set.m_locatorRecords);
  deleteCopies<PTrigger>(cluster, set.m_triggerRecords);
  deleteCopies<PSpline>(cluster, set.m_splineRecords);
  // A sprite copy gives its live sprite back to the shared collection.
  for (PCloning::PCloneRecord& record : set.m_spriteAnimationInfoInstanceRecords) {
    auto* copy = static_cast<PSprite::PSpriteAnimationInfoInstance*>(static_cast<PBase*>(record.m_copy));
    if (copy == nullptr) {
      continue;
    }
    if (PSprite::PSpriteCollection* collection = copy->m_spriteCollection) {
      collection->map();
      if (copy->m_spriteId != PSprite::kNoSprite && collection->isInCollection(copy->m_spriteId)) {
        collection->removeSprite(copy->m_spriteId);
      }
      collection->unmap();
    }
    cluster.deleteObject(record.m_copy);
    record.m_copy = nullptr;
  }
  set.m_spriteAnimationInfoInstanceRecords.releaseStorage();
  for (PCloning::PCloneRecord& record : set.m_emitterInstanceRecords) {
    if (auto* copy = static_cast<PParticle::PEmitterInstance*>(static_cast<PBase*>(record.m_copy))) {
      copy->m_localToWorldMatrix = nullptr;
      cluster.deleteObject(record.m_copy);
      record.m_copy = nullptr;
    }
  }
  set.m_emitterInstanceRecords.releaseStorage();
  // Occluder copies share their node's matrix, deleted with the node below.
  deleteCopies<POccluderGeometry::POccluderGeometryInstance>(cluster, set.m_occluderGeometryInstanceRecords);
  for (uint32_t i = set.m_newNodes.count(); i-- > 0;) {
    PNode* node = set.m_newNodes[i];
    PWorldMatrix* matrix = node->m_worldMatrix;
    cluster.deleteObject(static_cast<PBase*>(node));
    if (matrix != nullptr) {
      cluster.deleteObject(static_cast<PBase*>(matrix));
    }
  }
  set.m_newNodes.releaseStorage();
  for (uint32_t i = set.m_materials.count(); i-- > 0;) {
    cluster.deleteObject(static_cast<PBase*>(set.m_materials[i]));
  }
  set.m_materials.releaseStorage();
  for (uint32_t i = set.m_newEntities.count(); i-- > 0;) {
    if (PEntity* entity = set.m_newEntities[i]) {
      deleteEntityWithComponents(cluster, entity);
    }
  }
  set.m_newEntities.releaseStorage();
}

// Descends the tree; compare(node) < 0 when the key sorts before the node.
// The node with an equal key, or null with the place to link a new one.
template <class Compare>
PRedBlackTreeNode* descend(PRedBlackTree& tree, Compare compare, PRedBlackTreeNode** parent, bool* left) {
  *parent = nullptr;
  *left = false;
  for (PRedBlackTreeNode* at = tree.root(); !tree.isSentinel(at);) {
    const int32_t order = compare(at);
    if (order == 0) {
      return at;
    }
    *parent = at;
    *left = order < 0;
    at = *left ? at->m_left : at->m_right;
  }
  return nullptr;
}

auto addressOrder(const void* key) {
  return [key](const PRedBlackTreeNode* node) -> int32_t {
    const auto* stored = static_cast<const AddressNode*>(node)->m_key;
    return key < stored ? -1 : (key == stored ? 0 : 1);
  };
}

auto nameOrder(const char* name) {
  return [name](const PRedBlackTreeNode* node) -> int32_t {
    return std::strcmp(name, static_cast<const CategoryNode*>(node)->m_name);
  };
}

// Removes the pointer at index, the last one moving into its place; the
// storage is kept, so removal cannot fail.
template <class T>
void removeMovingLast(PArray<T*>& array, uint32_t index) {
  const uint32_t last = array.count() - 1;
  array[index] = array[last];
  if (last == 0) {
    array.releaseStorage();
  } else {
    array.adoptStorage(array.data(), last);
  }
}

struct SpawnerState {
  PCluster* m_cluster = nullptr;
  PInstantiationCallback m_callback = nullptr;
  PInstanceDeletingCallback m_deletingCallback = nullptr;
  PParticle::PEmitterList* m_emitterList = nullptr;
  PRedBlackTree m_materials;
  PRedBlackTree m_instances;
  PRedBlackTree m_categories;
  PFreelist m_addressNodes{"PSpawnerMapNode", sizeof(AddressNode), 32, 16};
  PFreelist m_categoryNodes{"PSpawnerCategory", sizeof(CategoryNode), 16, 16};
  PArray<PEntity*> m_rangeCache;
  bool m_rangeCachePrepared = false;

  ~SpawnerState() { forgetAll(); }

  // Forgets everything without deleting any object and frees the node pools.
  void forgetAll() {
    forgetInstances();
    clearMaterials();
    m_addressNodes.freeAllBlocks();
    m_categoryNodes.freeAllBlocks();
    m_cluster = nullptr;
    m_callback = nullptr;
    m_deletingCallback = nullptr;
    m_emitterList = nullptr;
    lightRegistry() = nullptr;
  }

  // A deleted instance leaves the range cache too, so the cache never hands
  // out an entity that no longer exists; the order of the rest is kept.
  void dropFromRangeCache(const PEntity* root) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_rangeCache.count(); ++i) {
      if (m_rangeCache[i] != root) {
        m_rangeCache[kept++] = m_rangeCache[i];
      }
    }
    if (kept == 0) {
      m_rangeCache.releaseStorage();
    } else if (kept != m_rangeCache.count()) {
      m_rangeCache.adoptStorage(m_rangeCache.data(), kept);
    }
  }

  // Deletes every object of the instance from the instantiation cluster,
  // frees its clone set and removes it from the instance map (the categories
  // are not touched).
  void destroyInstance(AddressNode* node) {
    auto* root = static_cast<PEntity*>(const_cast<void*>(node->m_key));
    m_instances.remove(node);
    if (PCloneSet* set = node->m_set) {
      if (m_deletingCallback != nullptr) {
        m_deletingCallback(set, root);
      }
      if (m_cluster != nullptr) {
        deleteSetObjects(*m_cluster, *set, m_emitterList);
      }
      delete set;
    }
    node->~AddressNode();
    m_addressNodes.free(node);
    dropFromRangeCache(root);
  }

  void removeCategory(CategoryNode* node) {
    m_categories.remove(node);
    engineFree(node->m_name);
    node->~CategoryNode();
    m_categoryNodes.free(node);
  }

  // Destroys every instance: first those of each category, in name order,
  // then any that no category lists any more.
  void destroyAllInstances() {
    while (!m_categories.isEmpty()) {
      auto* category = static_cast<CategoryNode*>(m_categories.first());
      for (PEntity* root : category->m_roots) {
        if (AddressNode* node = findAddress(m_instances, root)) {
          destroyInstance(node);
        }
      }
      removeCategory(category);
    }
    while (!m_instances.isEmpty()) {
      destroyInstance(static_cast<AddressNode*>(m_instances.root()));
    }
  }

  void forgetInstances() {
    while (!m_instances.isEmpty()) {
      auto* node = static_cast<AddressNode*>(m_instances.root());
      m_instances.remove(node);
      delete node->m_set;
      node->~AddressNode();
      m_addressNodes.free(node);
    }
    while (!m_categories.isEmpty()) {
      removeCategory(static_cast<CategoryNode*>(m_categories.root()));
    }
    m_rangeCache = PArray<PEntity*>();
    m_rangeCachePrepared = false;
  }

  void clearMaterials() {
    while (!m_materials.isEmpty()) {
      auto* node = static_cast<AddressNode*>(m_materials.root());
      m_materials.remove(node);
      node->~AddressNode();
      m_addressNodes.free(node);
    }
  }

  AddressNode* findAddress(PRedBlackTree& tree, const void* key) {
    PRedBlackTreeNode* parent;
    bool left;
    return static_cast<AddressNode*>(descend(tree, addressOrder(key), &parent, &left));
  }

  // The node of the key, inserted when absent; null when out of memory.
  AddressNode* insertAddress(PRedBlackTree& tree, const void* key, bool* inserted) {
    PRedBlackTreeNode* parent;
    bool left;
    *inserted = false;
    if (PRedBlackTreeNode* found = descend(tree, addressOrder(key), &parent, &left)) {
      return static_cast<AddressNode*>(found);
    }
    void* storage = m_addressNodes.allocate();
    if (storage == nullptr) {
      return nullptr;
    }
    auto* node = ::new (storage) AddressNode();
    node->m_key = key;
    tree.linkLeaf(parent, left, node);
    tree.rebalanceAfterInsert(node);
    *inserted = true;
    return node;
  }

  CategoryNode* findCategory(const char* name) {
    PRedBlackTreeNode* parent;
    bool left;
    return static_cast<CategoryNode*>(descend(m_categories, nameOrder(name), &parent, &left));
  }

  // The category's node, created with an empty list when absent; null when out of memory.
  CategoryNode* insertCategory(const char* name) {
    PRedBlackTreeNode* parent;
    bool left;
    if (PRedBlackTreeNode* found = descend(m_categories, nameOrder(name), &parent, &left)) {
      return static_cast<CategoryNode*>(found);
    }
    void* storage = m_categoryNodes.allocate();
    if (storage == nullptr) {
      return nullptr;
    }
    auto* node = ::new (storage) CategoryNode();
    node->m_name = copyText(name);
    if (node->m_name == nullptr) {
      node->~CategoryNode();
      m_categoryNodes.free(node);
      return nullptr;
    }
    m_categories.linkLeaf(parent, left, node);
    m_categories.rebalanceAfterInsert(node);
    return node;
  }
};

SpawnerState& state() {
  static SpawnerState s;
  return s;
}

PComponent* asComponent(void* base) { return static_cast<PComponent*>(static_cast<PBase*>(base)); }

// Instances and name components (and their subclasses) are rebuilt by
// instantiation itself, never copied member by member.
bool isSpecialComponent(const PClassDescriptor& cls) {
  return cls.isTypeOf(PInstancesComponent::staticClassDescriptor()) ||
         cls.isTypeOf(PNameComponent::staticClassDescriptor());
}

// Gives the copy the source's member values, and an animatable component its slots.
void copyComponent(const PComponent& source, PComponent& copy) {
  PClassDescriptor& cls = *source.m_componentType;
  PClassDescriptor::copyMembers(cls, static_cast<const PBase*>(&source), static_cast<PBase*>(&copy));
  if (cls.isTypeOf(PAnimation::PAnimatableComponent::staticClassDescriptor())) {
    static_cast<PAnimation::PAnimatableComponent&>(copy).copySlotsFrom(
        static_cast<const PAnimation::PAnimatableComponent&>(source));
  }
}

// A default-constructed object of the class in the cluster, {null, null}
// when it cannot be made (a class without default constructor is reported).
PTypedObject createInCluster(PCluster& cluster, PClassDescriptor& cls) { return PCloning::createObject(cluster, cls); }

// The new instances component lists, for each entry of the template's, the
// copy of the entry's object with the objects collected for that copy (for
// a node: the nodes below it and what hangs on them).
void instantiateInstancesComponent(const PInstancesComponent& source, PEntity& entity, PCluster& cluster,
                                   PCloneSet& set) {
  const PTypedObject created = createInCluster(cluster, PInstancesComponent::staticClassDescriptor());
  if (created.m_base == nullptr) {
    return;
  }
  auto& component = static_cast<PInstancesComponent&>(*asComponent(created.m_base));
  for (uint32_t i = 0; i < source.instanceCount(); ++i) {
    const PInstanceEntry& entry = source.instance(i);
    const PTypedObject copy = set.copyOf(entry.m_object.m_base);
    PArray<PTypedObject> collected;
    PArray<PWorldMatrix*> matrices;
    const bool complete =
        copy.m_base != nullptr &&
        PCloning::collectObjects(collected, &cluster, copy.m_base, copy.m_class, matrices) == kResultOk &&
        PCloning::collectPhysicsAndOccluders(collected, &cluster, matrices) == kResultOk;
    // A copy whose objects could not all be collected is listed alone.
    if (complete) {
      component.addInstance(copy, collected.data(), collected.count());
    } else {
      component.addInstance(copy, nullptr, 0);
    }
  }
  entity.addComponent(component);
}

void instantiateNameComponent(const PNameComponent& source, PEntity& entity, PCluster& cluster) {
  const PTypedObject created = createInCluster(cluster, PNameComponent::staticClassDescriptor());
  if (created.m_base == nullptr) {
    return;
  }
  auto& component = static_cast<PNameComponent&>(*asComponent(created.m_base));
  const char* sourceName = source.name() != nullptr ? source.name() : "NULL Pointer";
  const size_t length = std::strlen(sourceName);
  auto* name = static_cast<char*>(engineAllocate(length + 2, 1, -1));
  if (name != nullptr) {
    name[0] = '@';
    std::memcpy(name + 1, sourceName, length + 1);
    component.setName(name);
    engineFree(name);
  }
  component.linkIntoNameList();
  entity.addComponent(component);
}

bool isInstantiated(const PCloneSet& set, const PEntity* templateEntity) {
  for (const PEntity* entity : set.m_sourceEntities) {
    if (entity == templateEntity) {
      return true;
    }
  }
  return false;
}

// Creates the instance entity of a template entity over the new node that
// gives it its world matrix; null when no entity could be made. The set
// lists the template entity and the new one side by side.
PEntity* instantiateEntity(PEntity& templateEntity, PNode* newNode, PCluster& cluster, PCloneSet& set) {
  const PTypedObject created = createInCluster(cluster, PEntity::staticClassDescriptor());
  PEntity* entity = created.m_base != nullptr ? static_cast<PEntity*>(static_cast<PBase*>(created.m_base)) : nullptr;
  if (entity == nullptr) {
    return nullptr;
  }
  if (set.m_newEntities.append(entity) != kResultOk) {
    cluster.deleteObject(created.m_base);
    return nullptr;
  }
  if (set.m_sourceEntities.append(&templateEntity) != kResultOk) {
    // The two lists stay in step: the entity is deleted with the instance.
    return nullptr;
  }
  if (newNode != nullptr) {
    entity->setWorldMatrix(newNode->m_worldMatrix);
  }

  // Components are listed most recent first; walk them in their order.
  bool instancesDone = false;
  bool nameDone = false;
  for (PComponent* source = templateEntity.m_firstComponent; source != nullptr; source = source->m_next) {
    PClassDescriptor* cls = source->m_componentType;
    if (cls == &PInstancesComponent::staticClassDescriptor()) {
      if (!instancesDone) {
        instancesDone = true;
        instantiateInstancesComponent(static_cast<const PInstancesComponent&>(*source), *entity, cluster, set);
      }
      continue;
    }
    if (cls == &PNameComponent::staticClassDescriptor()) {
      if (!nameDone) {
        nameDone = true;
        instantiateNameComponent(static_cast<const PNameComponent&>(*source), *entity, cluster);
      }
      continue;
    }
    if (cls == nullptr || isSpecialComponent(*cls)) {
      continue;
    }
    const PTypedObject copy = createInCluster(cluster, *cls);
    if (copy.m_base == nullptr) {
      continue;
    }
    copyComponent(*source, *asComponent(copy.m_base));
    entity->addComponent(*asComponent(copy.m_base));
  }
  return entity;
}

// Points a mesh instance copy's registered materials at the instance's one
// copy of each. A copy sharing its set with its source (or drawing with its
// mesh's) gets a set of its own first, so that the template keeps its
// materials; when that set cannot be made the copy keeps sharing.
void redirectRegisteredMaterials(PRendering::PMeshInstance* copy, const PRendering::PMaterialSet* sourceSet,
                                 PMaterialCopies& copies, PCluster& cluster) {
  PRendering::PMaterialSet* set = copy != nullptr ? copy->m_materialSet : nullptr;
  bool uses = false;
  for (uint32_t i = 0; set != nullptr && i < set->m_materials.count(); ++i) {
    uses = uses || PSpawner::isMaterialRegistered(set->m_materials[i]);
  }
  if (!uses) {
    return;
  }
  if (set == sourceSet || (copy->m_mesh != nullptr && set == &copy->m_mesh->m_defaultMaterials)) {
    PRendering::PMaterialSet* own = PRendering::createMaterialSet(cluster);
    if (own == nullptr) {
      return;
    }
    own->m_materials = set->m_materials;
    if (own->m_materials.count() != set->m_materials.count()) {
      cluster.deleteObject(static_cast<PBase*>(own));
      return;
    }
    copy->m_materialSet = own;
    set = own;
  }
  for (PRendering::PMaterial*& material : set->m_materials) {
    copies.redirect(&material);
  }
}

// Gives the instance its copies of the registered materials its mesh
// instance copies use (listed in the set's materials).
void giveRegisteredMaterialCopies(PCloneSet& set, PCluster& cluster) {
  PMaterialCopies copies(set.m_materials, cluster);
  for (uint32_t r = 0; r < set.m_meshInstanceRecords.count(); ++r) {
    const PRendering::PMeshInstance* source =
        r < set.m_sourceMeshInstances.count() ? set.m_sourceMeshInstances[r] : nullptr;
    redirectRegisteredMaterials(set.m_meshInstanceRecords[r].m_copy, source != nullptr ? source->m_materialSet : nullptr,
                                copies, cluster);
  }
  for (uint32_t r = 0; r < set.m_lodGroupRecords.count(); ++r) {
    PLOD::PLODGroup* group = set.m_lodGroupRecords[r].m_copy;
    const PLOD::PLODGroup* source = r < set.m_sourceLODGroups.count() ? set.m_sourceLODGroups[r] : nullptr;
    for (uint32_t l = 0; group != nullptr && l < group->m_levels.count(); ++l) {
      PLOD::PLODLevel* level = group->m_levels[l];
      for (uint32_t i = 0; level != nullptr && i < level->m_meshInstances.count(); ++i) {
        redirectRegisteredMaterials(level->m_meshInstances[i], sourceSetInGroup(source, l, i), copies, cluster);
      }
    }
  }
}

// Copies the template's hierarchy within the instantiation cluster and makes
// the instance entities with their components; the new root or null. The set
// made is handed out even on failure, so that its objects can be deleted.
PEntity* instantiateTemplate(const char* templateName, PCloneSet** setOut) {
  SpawnerState& s = state();
  PNode* rootNode = nullptr;
  PEntity* templateEntity = nullptr;
  if (!PSpawner::findTemplate(templateName, &rootNode, &templateEntity)) {
    return nullptr;
  }
  auto* set = new PCloneSet();
  *setOut = set;
  PCloning::PCloneFilter filter;
  if (set == nullptr || set->prepare(rootNode, s.m_cluster, &filter) != kResultOk ||
      set->cloneAll(s.m_cluster, &filter) != kResultOk) {
    return nullptr;
  }
  giveRegisteredMaterialCopies(*set, *s.m_cluster);
  registerInstanceLightsAndEmitters(*set, s.m_emitterList);

  PNode* firstNode = set->m_newNodes.count() != 0 ? set->m_newNodes[0] : nullptr;
  PEntity* root = instantiateEntity(*templateEntity, firstNode, *s.m_cluster, *set);
  if (root == nullptr) {
    return nullptr;
  }
  for (uint32_t i = 0; i < set->m_sourceNodes.count() && i < set->m_newNodes.count(); ++i) {
    PNode* source = set->m_sourceNodes[i];
    PEntity* entity = findEntityOfWorldMatrix(PTypedObject{static_cast<PBase*>(source), &PNode::staticClassDescriptor()});
    if (entity != nullptr && entity != templateEntity && !isInstantiated(*set, entity)) {
      instantiateEntity(*entity, set->m_newNodes[i], *s.m_cluster, *set);
    }
  }
  return root;
}

} // namespace

void PSpawner::setInstantiationCluster(PCluster* cluster) { state().m_cluster = cluster; }
PCluster* PSpawner::getInstantiationCluster() { return state().m_cluster; }
void PSpawner::setInstantiationCallback(PInstantiationCallback callback) { state().m_callback = callback; }

void PSpawner::setInstanceDeletingCallback(PInstanceDeletingCallback callback) {
  state().m_deletingCallback = callback;
}

void PSpawner::setEmitterList(PParticle::PEmitterList* list) { state().m_emitterList = list; }

void PSpawner::setLightRegistry(PArray<PRendering::PLight*>* lights) { lightRegistry() = lights; }

bool PSpawner::findTemplate(const char* name, PNode** rootNode, PEntity** templateEntity) {
  PCluster* cluster = state().m_cluster;
  *rootNode = nullptr;
  *templateEntity = nullptr;
  if (cluster == nullptr || name == nullptr) {
    return false;
  }
  PNameComponent* named = nullptr;
  for (PClusterObjectIterator it(*cluster, PNameComponent::staticClassDescriptor()); it.valid(); it.next()) {
    auto* component = static_cast<PNameComponent*>(static_cast<PBase*>(it.object()));
    if (component->name() != nullptr && std::strcmp(component->name(), name) == 0) {
      named = component;
      break;
    }
  }
  PEntity* entity = named != nullptr ? named->getEntity() : nullptr;
  auto* instances = entity != nullptr ? static_cast<PInstancesComponent*>(
                                            entity->getComponent(PInstancesComponent::staticClassDescriptor()))
                                      : nullptr;
  if (instances == nullptr || instances->instanceCount() == 0) {
    return false;
  }
  const PTypedObject& first = instances->instance(0).m_object;
  const PClassDescriptor& nodeClass = PNode::staticClassDescriptor();
  PNode* root = nullptr;
  if (first.m_base != nullptr && first.m_class != nullptr && first.m_class->isTypeOf(nodeClass)) {
    root = static_cast<PNode*>(static_cast<PBase*>(first.m_base));
  } else if (const PWorldMatrix* matrix = first.m_base != nullptr ? callReturningWorldMatrix(first) : nullptr) {
    for (PClusterObjectIterator it(*cluster, nodeClass); it.valid(); it.next()) {
      auto* node = static_cast<PNode*>(static_cast<PBase*>(it.object()));
      if (node->m_worldMatrix == matrix) {
        root = node;
        break;
      }
    }
  }
  if (root == nullptr) {
    return false;
  }
  *rootNode = root;
  *templateEntity = entity;
  return true;
}

void PSpawner::RegisterMaterialForInstantiation(PRendering::PMaterial* material) {
  if (material == nullptr) {
    return;
  }
  bool inserted;
  SpawnerState& s = state();
  s.insertAddress(s.m_materials, material, &inserted);
}

void PSpawner::UnregisterAllMaterials() { state().clearMaterials(); }

bool PSpawner::isMaterialRegistered(const PRendering::PMaterial* material) {
  SpawnerState& s = state();
  return s.findAddress(s.m_materials, material) != nullptr;
}

PEntity* PSpawner::InstantiateHierarchy(const char* category, const char* templateName) {
  SpawnerState& s = state();
  if (s.m_cluster == nullptr || templateName == nullptr) {
    return nullptr;
  }
  const char* name = categoryOrDefault(category);
  PCloneSet* record = nullptr;
  PEntity* root = instantiateTemplate(templateName, &record);
  bool inserted = false;
  AddressNode* node = root != nullptr ? s.insertAddress(s.m_instances, root, &inserted) : nullptr;
  CategoryNode* categoryNode = node != nullptr ? s.insertCategory(name) : nullptr;
  if (categoryNode == nullptr || categoryNode->m_roots.append(root) != kResultOk) {
    // Nothing stays registered, and nothing made for the failed instance stays behind.
    if (inserted) {
      s.m_instances.remove(node);
      node->~AddressNode();
      s.m_addressNodes.free(node);
    }
    if (record != nullptr) {
      deleteSetObjects(*s.m_cluster, *record, s.m_emitterList);
      delete record;
    }
    return nullptr;
  }
  if (inserted) {
    node->m_set = record;
  } else {
    // The root's address was registered before (an instance deleted without
    // being forgotten); the first record stays and this one is not kept.
    delete record;
    record = node->m_set;
  }
  if (s.m_callback != nullptr) {
    s.m_callback(name, record);
  }
  return root;
}

bool PSpawner::ResetTransformsAndComponents(PEntity* instance) {
  PCloneSet* record = findCloneSet(instance);
  if (record == nullptr) {
    return false;
  }
  for (uint32_t i = 0; i < record->m_sourceNodes.count() && i < record->m_newNodes.count(); ++i) {
    const PNode* source = record->m_sourceNodes[i];
    PNode* clone = record->m_newNodes[i];
    std::memcpy(clone->m_localMatrix, source->m_localMatrix, sizeof clone->m_localMatrix);
  }
  for (uint32_t i = 0; i < record->m_sourceEntities.count() && i < record->m_newEntities.count(); ++i) {
    PEntity* templateEntity = record->m_sourceEntities[i];
    PEntity* created = record->m_newEntities[i];
    if (created == nullptr) {
      continue;
    }
    for (PComponent* source = templateEntity->m_firstComponent; source != nullptr; source = source->m_next) {
      PClassDescriptor* cls = source->m_componentType;
      if (cls == nullptr || isSpecialComponent(*cls)) {
        continue;
      }
      PComponent* target = created->m_firstComponent;
      while (target != nullptr && target->m_componentType != cls) {
        target = target->m_next;
      }
      if (target == nullptr) {
        continue;
      }
      created->removeComponent(*target);
      copyComponent(*source, *target);
      created->addComponent(*target);
    }
  }
  return true;
}

void PSpawner::PrepareCacheOfInstancesInRange(const char* category, float x, float y, float z, float radius) {
  SpawnerState& s = state();
  s.m_rangeCache = PArray<PEntity*>();
  if (CategoryNode* node = s.findCategory(categoryOrDefault(category))) {
    const PClassDescriptor& nodeClass = PNode::staticClassDescriptor();
    for (PEntity* root : node->m_roots) {
      auto* instances = static_cast<PInstancesComponent*>(root->getComponent(PInstancesComponent::staticClassDescriptor()));
      if (instances == nullptr) {
        continue;
      }
      for (uint32_t i = 0; i < instances->instanceCount(); ++i) {
        const PTypedObject& object = instances->instance(i).m_object;
        if (object.m_base == nullptr || object.m_class == nullptr || !object.m_class->isTypeOf(nodeClass)) {
          continue;
        }
        const PWorldMatrix* matrix = static_cast<const PNode*>(static_cast<const PBase*>(object.m_base))->m_worldMatrix;
        if (matrix != nullptr) {
          const float* p = matrix->position();
          const float dx = p[0] - x;
          const float dy = p[1] - y;
          const float dz = p[2] - z;
          if (std::sqrt(dx * dx + dy * dy + dz * dz) <= radius) {
            // An instance the cache cannot take is left out.
            (void)s.m_rangeCache.append(root);
          }
        }
        break;
      }
    }
  }
  s.m_rangeCachePrepared = true;
}

void PSpawner::ClearCacheOfInstancesInRange() { clearRangeCache(); }

void PSpawner::clearRangeCache() {
  state().m_rangeCache = PArray<PEntity*>();
  state().m_rangeCachePrepared = false;
}

const PArray<PEntity*>& PSpawner::rangeCache() { return state().m_rangeCache; }
bool PSpawner::isRangeCachePrepared() { return state().m_rangeCachePrepared; }

// While the range cache is active it answers, whatever the group.
uint32_t PSpawner::GetInstancesCount(const char* category) {
  if (state().m_rangeCachePrepared) {
    return state().m_rangeCache.count();
  }
  CategoryNode* node = state().findCategory(categoryOrDefault(category));
  return node != nullptr ? node->m_roots.count() : 0;
}

PEntity* PSpawner::GetInstance(const char* category, uint32_t index) {
  if (state().m_rangeCachePrepared) {
    const PArray<PEntity*>& cache = state().m_rangeCache;
    return index < cache.count() ? cache[index] : nullptr;
  }
  CategoryNode* node = state().findCategory(categoryOrDefault(category));
  return node != nullptr && index < node->m_roots.count() ? node->m_roots[index] : nullptr;
}

uint32_t PSpawner::GetInstanceSubEntitiesCount(PEntity* instance) {
  const PCloneSet* record = findCloneSet(instance);
  return record != nullptr && record->m_newEntities.count() != 0 ? record->m_newEntities.count() - 1 : 0;
}

PEntity* PSpawner::GetInstanceSubEntity(PEntity* instance, uint32_t index) {
  const PCloneSet* record = findCloneSet(instance);
  // Position 0 is the root.
  const uint64_t position = uint64_t{index} + 1;
  return record != nullptr && position < record->m_newEntities.count()
             ? record->m_newEntities[static_cast<uint32_t>(position)]
             : nullptr;
}

namespace {

// The instance's objects of the kind the class selects: the first kind met
// walking from the class up its ancestors. Records of every kind hold the
// copy in their fourth word.
struct KindView {
  const PArray<PNode*>* m_nodes = nullptr;
  const uint8_t* m_records = nullptr;
  uint32_t m_count = 0;
  size_t m_stride = 0;
  PClassDescriptor* m_class = nullptr;

  uint32_t count() const { return m_nodes != nullptr ? m_nodes->count() : m_count; }
  void* at(uint32_t index) const {
    if (m_nodes != nullptr) {
      return static_cast<PBase*>((*m_nodes)[index]);
    }
    void* copy;
    std::memcpy(&copy, m_records + index * m_stride + offsetof(PCloning::PCloneRecord, m_copy), sizeof copy);
    return copy;
  }
};
static_assert(offsetof(PCloning::PCloneRecord, m_copy) == offsetof(PCloning::PMeshInstanceCloneRecord, m_copy) &&
              offsetof(PCloning::PCloneRecord, m_copy) == offsetof(PCloning::PLODGroupCloneRecord, m_copy));

template <class Record>
KindView viewOf(const PArray<Record>& records, PClassDescriptor& cls) {
  return KindView{nullptr, reinterpret_cast<const uint8_t*>(records.data()), records.count(), sizeof(Record), &cls};
}

KindView subObjectsOfKind(const PCloneSet& set, const PClassDescriptor& cls) {
  PClassDescriptor& node = PNode::staticClassDescriptor();
  const KindView rows[] = {
      viewOf(set.m_lodGroupRecords, PLOD::PLODGroup::staticClassDescriptor()),
      viewOf(set.m_meshInstanceRecords, PRendering::PMeshInstance::staticClassDescriptor()),
      viewOf(set.m_lightRecords, PRendering::PLight::staticClassDescriptor()),
      viewOf(set.m_orthographicCameraRecords, PCameraOrthographic::staticClassDescriptor()),
      viewOf(set.m_perspectiveCameraRecords, PCameraPerspective::staticClassDescriptor()),
      viewOf(set.m_locatorRecords, PLocator::staticClassDescriptor()),
      viewOf(set.m_triggerRecords, PTrigger::staticClassDescriptor()),
      viewOf(set.m_splineRecords, PSpline::staticClassDescriptor()),
      viewOf(set.m_spriteAnimationInfoInstanceRecords, PSprite::PSpriteAnimationInfoInstance::staticClassDescriptor()),
      viewOf(set.m_emitterInstanceRecords, PParticle::PEmitterInstance::staticClassDescriptor())};
  for (const PClassDescriptor* at = &cls; at != nullptr; at = at->m_parent) {
    if (at == &node) {
      return KindView{&set.m_newNodes, nullptr, 0, 0, &node};
    }
    for (const KindView& row : rows) {
      if (at == row.m_class) {
        return row;
      }
    }
  }
  return {};
}

} // namespace

uint32_t PSpawner::GetInstanceSubObjectsCount(PEntity* instance, const PClassDescriptor& cls) {
  const PCloneSet* set = findCloneSet(instance);
  return set != nullptr ? subObjectsOfKind(*set, cls).count() : 0;
}

PTypedObject PSpawner::GetInstanceSubObject(PEntity* instance, const PClassDescriptor& cls, uint32_t index) {
  const PCloneSet* set = findCloneSet(instance);
  const KindView kind = set != nullptr ? subObjectsOfKind(*set, cls) : KindView{};
  if (index >= kind.count()) {
    return PTypedObject{nullptr, &PBase::staticClassDescriptor()};
  }
  // The kind's own class: a class derived from it names the kind but says
  // nothing true about this object.
  return PTypedObject{kind.at(index), kind.m_class};
}

void PSpawner::DeleteInstanceReferences(const char* category, PEntity* instance) {
  SpawnerState& s = state();
  CategoryNode* node = instance != nullptr ? s.findCategory(categoryOrDefault(category)) : nullptr;
  if (node == nullptr) {
    return;
  }
  if (PCloneSet* set = findCloneSet(instance)) {
    unregisterInstanceLightsAndEmitters(*set, s.m_emitterList);
  }
  for (uint32_t i = 0; i < node->m_roots.count(); ++i) {
    if (node->m_roots[i] == instance) {
      removeMovingLast(node->m_roots, i);
      return;
    }
  }
}

void PSpawner::DeleteInstanceMemory(PEntity* instance) {
  if (instance == nullptr) {
    return;
  }
  SpawnerState& s = state();
  AddressNode* node = s.findAddress(s.m_instances, instance);
  if (node == nullptr) {
    return;
  }
  // A category still listing the instance would hand out a deleted entity:
  // it leaves every category first.
  for (PRedBlackTreeNode* at = s.m_categories.first(); at != s.m_categories.end(); at = s.m_categories.next(at)) {
    DeleteInstanceReferences(static_cast<CategoryNode*>(at)->m_name, instance);
  }
  s.destroyInstance(node);
}

void PSpawner::DeleteInstance(const char* category, PEntity* instance) {
  if (instance == nullptr) {
    return;
  }
  DeleteInstanceReferences(category, instance);
  DeleteInstanceMemory(instance);
}

void PSpawner::DeleteAllInstances(const char* category) {
  SpawnerState& s = state();
  CategoryNode* node = s.findCategory(categoryOrDefault(category));
  if (node == nullptr) {
    return;
  }
  for (PEntity* root : node->m_roots) {
    if (AddressNode* instance = s.findAddress(s.m_instances, root)) {
      s.destroyInstance(instance);
    }
  }
  s.removeCategory(node);
}

void PSpawner::Clear() { state().destroyAllInstances(); }

void PSpawner::releaseAll() { state().forgetAll(); }

PCloning::PCloneSet* PSpawner::findCloneSet(const PEntity* instance) {
  if (instance == nullptr) {
    return nullptr;
  }
  SpawnerState& s = state();
  AddressNode* node = s.findAddress(s.m_instances, instance);
  return node != nullptr ? node->m_set : nullptr;
}

// ---- Script functions ----

namespace {

PEntity* entityOfBase(void* base) { return base != nullptr ? static_cast<PEntity*>(static_cast<PBase*>(base)) : nullptr; }

// RegisterMaterialForInstantiation(material)
int32_t scriptRegisterMaterial(lua_State* lua) {
  void* base = PScripting::getObjectPointer(lua, PBase::staticClassDescriptor());
  PSpawner::RegisterMaterialForInstantiation(static_cast<PRendering::PMaterial*>(base));
  return 0;
}

int32_t scriptUnregisterAllMaterials(lua_State*) {
  PSpawner::UnregisterAllMaterials();
  return 0;
}

// InstantiateHierarchy(category, template) -> entity or nil
int32_t scriptInstantiateHierarchy(lua_State* lua) {
  const char* templateName = PScripting::getStringArgument(lua);
  const char* category = PScripting::getStringArgument(lua);
  PEntity* root = PSpawner::InstantiateHierarchy(category, templateName);
  PScripting::pushRadadObjectOrNil(lua, root, &PEntity::staticClassDescriptor());
  return 1;
}

// ResetTransformsAndComponents(entity) -> bool
int32_t scriptResetTransforms(lua_State* lua) {
  PEntity* entity = entityOfBase(PScripting::getObjectPointer(lua, PEntity::staticClassDescriptor()));
  lua_pushboolean(lua, PSpawner::ResetTransformsAndComponents(entity) ? 1 : 0);
  return 1;
}

// PrepareCacheOfInstancesInRange(category, x, y, z, radius)
int32_t scriptPrepareCache(lua_State* lua) {
  float values[4];
  for (int32_t i = 3; i >= 0; --i) {
    values[i] = PScripting::getScriptNumber(lua, -1);
    lua_pop(lua, 1);
  }
  const char* category = PScripting::getStringArgument(lua);
  PSpawner::PrepareCacheOfInstancesInRange(category, values[0], values[1], values[2], values[3]);
  return 0;
}

int32_t scriptClearCache(lua_State*) {
  PSpawner::ClearCacheOfInstancesInRange();
  return 0;
}

// GetInstancesCount(category) -> number
int32_t scriptGetInstancesCount(lua_State* lua) {
  PScripting::pushScriptNumber(lua, PSpawner::GetInstancesCount(PScripting::getStringArgument(lua)));
  return 1;
}

// GetInstance(category, index) -> entity or nil
int32_t scriptGetInstance(lua_State* lua) {
  const int64_t index = PScripting::scriptNumberToInteger(PScripting::getScriptNumber(lua, -1));
  lua_pop(lua, 1);
  const char* category = PScripting::getStringArgument(lua);
  PEntity* entity = PSpawner::GetInstance(category, static_cast<uint32_t>(index));
  PScripting::pushRadadObjectOrNil(lua, entity, &PEntity::staticClassDescriptor());
  return 1;
}

PEntity* popEntity(lua_State* lua) {
  return entityOfBase(PScripting::getObjectPointer(lua, PEntity::staticClassDescriptor()));
}

uint32_t popIndex(lua_State* lua) {
  const int64_t index = PScripting::scriptNumberToInteger(PScripting::getScriptNumber(lua, -1));
  lua_pop(lua, 1);
  return static_cast<uint32_t>(index);
}

const PClassDescriptor* popClass(lua_State* lua) {
  void* base = PScripting::getObjectPointer(lua, PClassDescriptor::staticClassDescriptor());
  return base != nullptr ? static_cast<const PClassDescriptor*>(static_cast<PBase*>(base)) : nullptr;
}

// GetInstanceSubEntitiesCount(entity) -> number
int32_t scriptGetSubEntitiesCount(lua_State* lua) {
  PScripting::pushScriptNumber(lua, PSpawner::GetInstanceSubEntitiesCount(popEntity(lua)));
  return 1;
}

// GetInstanceSubEntity(entity, index) -> entity or nil
int32_t scriptGetSubEntity(lua_State* lua) {
  const uint32_t index = popIndex(lua);
  PEntity* entity = PSpawner::GetInstanceSubEntity(popEntity(lua), index);
  PScripting::pushRadadObjectOrNil(lua, entity, &PEntity::staticClassDescriptor());
  return 1;
}

// GetInstanceSubObjectsCount(entity, class) -> number
int32_t scriptGetSubObjectsCount(lua_State* lua) {
  const PClassDescriptor* cls = popClass(lua);
  PEntity* entity = popEntity(lua);
  PScripting::pushScriptNumber(lua, cls != nullptr ? PSpawner::GetInstanceSubObjectsCount(entity, *cls) : 0);
  return 1;
}

// GetInstanceSubObject(entity, class, index) -> object or nil
int32_t scriptGetSubObject(lua_State* lua) {
  const uint32_t index = popIndex(lua);
  const PClassDescriptor* cls = popClass(lua);
  PEntity* entity = popEntity(lua);
  const PTypedObject object = cls != nullptr ? PSpawner::GetInstanceSubObject(entity, *cls, index) : PTypedObject{};
  PScripting::pushRadadObjectOrNil(lua, object.m_base, object.m_class);
  return 1;
}

// DeleteInstanceReferences(category, entity)
int32_t scriptDeleteReferences(lua_State* lua) {
  PEntity* entity = popEntity(lua);
  PSpawner::DeleteInstanceReferences(PScripting::getStringArgument(lua), entity);
  return 0;
}

// DeleteInstanceMemory(entity)
int32_t scriptDeleteMemory(lua_State* lua) {
  PSpawner::DeleteInstanceMemory(popEntity(lua));
  return 0;
}

// DeleteInstance(group, entity)
int32_t scriptDeleteInstance(lua_State* lua) {
  PEntity* entity = popEntity(lua);
  PSpawner::DeleteInstance(PScripting::getStringArgument(lua), entity);
  return 0;
}

// DeleteAllInstances(category)
int32_t scriptDeleteAll(lua_State* lua) {
  PSpawner::DeleteAllInstances(PScripting::getStringArgument(lua));
  return 0;
}

int32_t scriptClear(lua_State*) {
  PSpawner::Clear();
  return 0;
}

struct ScriptFunction {
  const char* m_name;
  PScriptFunctionCaller::Function m_function;
};

using PScripting::withArguments;

// In the order scripts list them.
constexpr ScriptFunction kScriptFunctions[] = {
    {"RegisterMaterialForInstantiation", withArguments<scriptRegisterMaterial, 1>},
    {"UnregisterAllMaterials", scriptUnregisterAllMaterials},
    {"InstantiateHierarchy", withArguments<scriptInstantiateHierarchy, 2>},
    {"ResetTransformsAndComponents", withArguments<scriptResetTransforms, 1>},
    {"PrepareCacheOfInstancesInRange", withArguments<scriptPrepareCache, 5>},
    {"ClearCacheOfInstancesInRange", scriptClearCache},
    {"GetInstancesCount", withArguments<scriptGetInstancesCount, 1>},
    {"GetInstance", withArguments<scriptGetInstance, 2>},
    {"GetInstanceSubEntitiesCount", withArguments<scriptGetSubEntitiesCount, 1>},
    {"GetInstanceSubEntity", withArguments<scriptGetSubEntity, 2>},
    {"GetInstanceSubObjectsCount", withArguments<scriptGetSubObjectsCount, 2>},
    {"GetInstanceSubObject", withArguments<scriptGetSubObject, 3>},
    {"DeleteInstanceReferences", withArguments<scriptDeleteReferences, 2>},
    {"DeleteInstanceMemory", withArguments<scriptDeleteMemory, 1>},
    {"DeleteInstance", withArguments<scriptDeleteInstance, 2>},
    {"DeleteAllInstances", withArguments<scriptDeleteAll, 1>},
    {"Clear", scriptClear},
};
constexpr size_t kScriptFunctionCount = sizeof(kScriptFunctions) / sizeof(kScriptFunctions[0]);

template <size_t... I>
PScriptFunctionCaller* scriptCallers(std::index_sequence<I...>) {
  static PScriptFunctionCaller callers[] = {PScriptFunctionCaller(kScriptFunctions[I].m_function)...};
  return callers;
}

void registerSpawner(PClassDescriptor& d) {
  PScriptFunctionCaller* callers = scriptCallers(std::make_index_sequence<kScriptFunctionCount>());
  static PClassCallable records[kScriptFunctionCount];
  for (size_t i = 0; i < kScriptFunctionCount; ++i) {
    if (d.findOwnFunction(kScriptFunctions[i].m_name) == nullptr) {
      d.addFunction(records[i], kScriptFunctions[i].m_name, &callers[i]);
    }
  }
}

} // namespace

PClassDescriptor& PSpawner::staticClassDescriptor() {
  static PClassDescriptorAbstract<PSpawner> descriptor("PSpawner", registerSpawner);
  return descriptor;
}

} // namespace Radad::PGameplay
