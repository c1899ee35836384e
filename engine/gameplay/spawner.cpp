#include "engine/gameplay/spawner.h"

#include <lua5.2/lua.hpp>

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "engine/animation/animatable_component.h"
#include "engine/cluster/cluster.h"
#include "engine/container/freelist.h"
#include "engine/container/red_black_tree.h"
#include "engine/core/tty.h"
#include "engine/gameplay/clone_record.h"
#include "engine/memory/allocation.h"
#include "engine/reflection/caller.h"
#include "engine/reflection/class_templates.h"
#include "engine/scene/components.h"
#include "engine/scene/node.h"
#include "engine/scene/world_matrix.h"
#include "engine/script/scripting.h"

namespace Radad::PGameplay {

namespace {

constexpr const char* kDefaultCategory = "Default";

char* copyText(const char* text) {
  const size_t length = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(engineAllocate(length, 1, -1));
  if (copy != nullptr) {
    std::memcpy(copy, text, length);
  }
  return copy;
}

const char* categoryOrDefault(const char* category) {
  return category != nullptr && category[0] != '\0' ? category : kDefaultCategory;
}

struct TemplateEntry {
  char* m_name;
  PCluster* m_cluster;
  PEntity* m_root;
};

// Category map node: an owned name and the category's root entities.
struct CategoryNode : PRedBlackTreeNode {
  char* m_name = nullptr;
  PArray<PEntity*> m_roots;
};

// Node of the maps keyed by address (instances, materials).
struct AddressNode : PRedBlackTreeNode {
  const void* m_key = nullptr;
  PCloneRecord* m_record = nullptr;
};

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
  PArray<TemplateEntry> m_templates;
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
    clearTemplates();
    m_addressNodes.freeAllBlocks();
    m_categoryNodes.freeAllBlocks();
    m_cluster = nullptr;
    m_callback = nullptr;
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

  // Deletes every object of the instance from its cluster, frees its record
  // and removes it from the instance map (the categories are not touched).
  void destroyInstance(AddressNode* node) {
    const auto* root = static_cast<const PEntity*>(node->m_key);
    m_instances.remove(node);
    if (node->m_record != nullptr) {
      deleteCloneRecordObjects(*node->m_record);
      destroyCloneRecord(node->m_record);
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
      destroyCloneRecord(node->m_record);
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

  void clearTemplates() {
    for (TemplateEntry& entry : m_templates) {
      engineFree(entry.m_name);
    }
    m_templates = PArray<TemplateEntry>();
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

void instantiateInstancesComponent(const PInstancesComponent& source, PEntity& entity, PCloneRecord& record) {
  PCluster& cluster = *record.m_cluster;
  const PTypedObject created = createInCluster(cluster, PInstancesComponent::staticClassDescriptor());
  if (created.m_base == nullptr) {
    return;
  }
  auto& component = static_cast<PInstancesComponent&>(*asComponent(created.m_base));
  for (uint32_t i = 0; i < source.instanceCount(); ++i) {
    const PInstanceEntry& entry = source.instance(i);
    if (component.addInstance(record.findCounterpart(entry.m_object.m_base), entry) != kResultOk) {
      continue;
    }
    PArray<PTypedObject> subObjects;
    cloneInstancesEntry(source, &cluster, entry, subObjects);
    component.attachSubObjects(subObjects.data(), subObjects.count());
    // The instance owns them: they go when it is deleted.
    for (const PTypedObject& clone : subObjects) {
      if (record.m_entryClones.append(clone) != kResultOk) {
        break;
      }
    }
  }
  entity.addComponent(component);
}

void instantiateNameComponent(const PNameComponent& source, PEntity& entity, PCloneRecord& record) {
  const PTypedObject created = createInCluster(*record.m_cluster, PNameComponent::staticClassDescriptor());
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

// Creates the instance entity of a template entity with the cloned node that
// gives it its world matrix; null when no entity could be made.
PEntity* instantiateEntity(PEntity& templateEntity, const PTypedObject& clonedNode, PCloneRecord& record) {
  PCluster& cluster = *record.m_cluster;
  const PTypedObject created = createInCluster(cluster, PEntity::staticClassDescriptor());
  PEntity* entity = created.m_base != nullptr ? static_cast<PEntity*>(static_cast<PBase*>(created.m_base)) : nullptr;
  if (record.m_templateEntities.append(&templateEntity) == kResultOk &&
      record.m_createdEntities.append(entity) != kResultOk) {
    // The two lists stay in step.
    record.m_templateEntities.resize(record.m_templateEntities.count() - 1);
  }
  if (entity == nullptr) {
    return nullptr;
  }
  if (clonedNode.m_base != nullptr) {
    entity->setWorldMatrix(static_cast<PNode*>(static_cast<PBase*>(clonedNode.m_base))->m_worldMatrix);
  }

  // Components are listed most recent first; walk them in their order.
  bool instancesDone = false;
  bool nameDone = false;
  for (PComponent* source = templateEntity.m_firstComponent; source != nullptr; source = source->m_next) {
    PClassDescriptor* cls = source->m_componentType;
    if (cls == &PInstancesComponent::staticClassDescriptor()) {
      if (!instancesDone) {
        instancesDone = true;
        instantiateInstancesComponent(static_cast<const PInstancesComponent&>(*source), *entity, record);
      }
      continue;
    }
    if (cls == &PNameComponent::staticClassDescriptor()) {
      if (!nameDone) {
        nameDone = true;
        instantiateNameComponent(static_cast<const PNameComponent&>(*source), *entity, record);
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

// Clones the template cluster and makes the instance entities with their
// components; the new root or null.
PEntity* instantiateTemplate(const char* templateName, PCloneRecord** recordOut) {
  SpawnerState& s = state();
  PCluster* templateCluster = nullptr;
  PEntity* templateRoot = nullptr;
  if (!PSpawner::findTemplate(templateName, &templateCluster, &templateRoot) || templateRoot == nullptr) {
    return nullptr;
  }
  PCloneRecord* record = createCloneRecord();
  *recordOut = record;
  if (record == nullptr || canCloneTemplateCluster(templateCluster) != kResultOk ||
      cloneTemplateCluster(templateCluster, record, s.m_cluster) != kResultOk) {
    return nullptr;
  }
  // Here each registered material the cloned mesh instances use gets its one
  // copy per instance: a PMaterialCopies over the record redirects every
  // reference of their material lists, then of their parts' lists. Mesh
  // instances carry no material lists yet, so every material stays shared.
  finishCloneRecord(record);

  const PTypedObject firstNode = record->m_nodePairs.count() != 0 ? record->m_nodePairs[0].m_clone : PTypedObject{};
  PEntity* root = instantiateEntity(*templateRoot, firstNode, *record);
  if (root == nullptr) {
    return nullptr;
  }
  for (const PClonePair& pair : record->m_nodePairs) {
    PEntity* templateEntity = findEntityOfWorldMatrix(pair.m_source);
    if (templateEntity != nullptr && !record->isInstantiated(templateEntity)) {
      instantiateEntity(*templateEntity, pair.m_clone, *record);
    }
  }
  return root;
}

} // namespace

void PSpawner::setInstantiationCluster(PCluster* cluster) { state().m_cluster = cluster; }
PCluster* PSpawner::getInstantiationCluster() { return state().m_cluster; }
void PSpawner::setInstantiationCallback(PInstantiationCallback callback) { state().m_callback = callback; }

PResult PSpawner::registerTemplate(const char* name, PCluster* cluster, PEntity* root) {
  if (name == nullptr || cluster == nullptr || root == nullptr) {
    return kResultNullArgument;
  }
  SpawnerState& s = state();
  for (TemplateEntry& entry : s.m_templates) {
    if (std::strcmp(entry.m_name, name) == 0) {
      entry.m_cluster = cluster;
      entry.m_root = root;
      return kResultOk;
    }
  }
  char* copy = copyText(name);
  if (copy == nullptr) {
    return kResultOutOfMemory;
  }
  const PResult result = s.m_templates.append(TemplateEntry{copy, cluster, root});
  if (result != kResultOk) {
    engineFree(copy);
  }
  return result;
}

void PSpawner::unregisterAllTemplates() { state().clearTemplates(); }

bool PSpawner::findTemplate(const char* name, PCluster** cluster, PEntity** root) {
  if (name == nullptr) {
    return false;
  }
  for (const TemplateEntry& entry : state().m_templates) {
    if (std::strcmp(entry.m_name, name) == 0) {
      *cluster = entry.m_cluster;
      *root = entry.m_root;
      return true;
    }
  }
  return false;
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
  PCloneRecord* record = nullptr;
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
      deleteCloneRecordObjects(*record);
      destroyCloneRecord(record);
    }
    return nullptr;
  }
  if (inserted) {
    node->m_record = record;
  } else {
    // The root's address was registered before (an instance deleted without
    // being forgotten); the first record stays and this one is not kept.
    destroyCloneRecord(record);
    record = node->m_record;
  }
  if (s.m_callback != nullptr) {
    s.m_callback(name, record);
  }
  return root;
}

bool PSpawner::ResetTransformsAndComponents(PEntity* instance) {
  PCloneRecord* record = findCloneRecord(instance);
  if (record == nullptr) {
    return false;
  }
  for (const PClonePair& pair : record->m_nodePairs) {
    const auto* source = static_cast<const PNode*>(static_cast<const PBase*>(pair.m_source.m_base));
    auto* clone = static_cast<PNode*>(static_cast<PBase*>(pair.m_clone.m_base));
    std::memcpy(clone->m_localTransform, source->m_localTransform, sizeof clone->m_localTransform);
  }
  for (uint32_t i = 0; i < record->m_templateEntities.count(); ++i) {
    PEntity* templateEntity = record->m_templateEntities[i];
    PEntity* created = record->m_createdEntities[i];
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

uint32_t PSpawner::GetInstancesCount(const char* category) {
  CategoryNode* node = state().findCategory(categoryOrDefault(category));
  return node != nullptr ? node->m_roots.count() : 0;
}

PEntity* PSpawner::GetInstance(const char* category, uint32_t index) {
  CategoryNode* node = state().findCategory(categoryOrDefault(category));
  return node != nullptr && index < node->m_roots.count() ? node->m_roots[index] : nullptr;
}

uint32_t PSpawner::GetInstanceSubEntitiesCount(PEntity* instance) {
  const PCloneRecord* record = findCloneRecord(instance);
  return record != nullptr && record->m_createdEntities.count() != 0 ? record->m_createdEntities.count() - 1 : 0;
}

PEntity* PSpawner::GetInstanceSubEntity(PEntity* instance, uint32_t index) {
  const PCloneRecord* record = findCloneRecord(instance);
  // Position 0 is the root.
  const uint64_t position = uint64_t{index} + 1;
  return record != nullptr && position < record->m_createdEntities.count()
             ? record->m_createdEntities[static_cast<uint32_t>(position)]
             : nullptr;
}

namespace {

// The objects of the instance of the kind the class selects: the first kind
// met walking from the class up its ancestors. Scene nodes are the one kind
// instances are made of so far.
const PArray<PClonePair>* subObjectsOfKind(const PCloneRecord& record, const PClassDescriptor& cls) {
  const PClassDescriptor& node = PNode::staticClassDescriptor();
  for (const PClassDescriptor* at = &cls; at != nullptr; at = at->m_parent) {
    if (at == &node) {
      return &record.m_nodePairs;
    }
  }
  return nullptr;
}

} // namespace

uint32_t PSpawner::GetInstanceSubObjectsCount(PEntity* instance, const PClassDescriptor& cls) {
  const PCloneRecord* record = findCloneRecord(instance);
  const PArray<PClonePair>* objects = record != nullptr ? subObjectsOfKind(*record, cls) : nullptr;
  return objects != nullptr ? objects->count() : 0;
}

PTypedObject PSpawner::GetInstanceSubObject(PEntity* instance, const PClassDescriptor& cls, uint32_t index) {
  const PCloneRecord* record = findCloneRecord(instance);
  const PArray<PClonePair>* objects = record != nullptr ? subObjectsOfKind(*record, cls) : nullptr;
  if (objects == nullptr || index >= objects->count()) {
    return PTypedObject{nullptr, &PBase::staticClassDescriptor()};
  }
  // The object's own class: a class derived from the kind's class names the
  // kind but says nothing true about this object.
  return (*objects)[index].m_clone;
}

void PSpawner::DeleteInstanceReferences(const char* category, PEntity* instance) {
  SpawnerState& s = state();
  CategoryNode* node = instance != nullptr ? s.findCategory(categoryOrDefault(category)) : nullptr;
  if (node == nullptr) {
    return;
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

void PSpawner::DeleteInstance(PEntity* instance) { DeleteInstanceMemory(instance); }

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

PCloneRecord* PSpawner::findCloneRecord(const PEntity* instance) {
  if (instance == nullptr) {
    return nullptr;
  }
  SpawnerState& s = state();
  AddressNode* node = s.findAddress(s.m_instances, instance);
  return node != nullptr ? node->m_record : nullptr;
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

// DeleteInstance(entity)
int32_t scriptDeleteInstance(lua_State* lua) {
  PSpawner::DeleteInstance(popEntity(lua));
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
    {"DeleteInstance", withArguments<scriptDeleteInstance, 1>},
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
