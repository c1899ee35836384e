// Radad::PGameplay::PSpawner: static functions that instantiate template
// hierarchies into the instantiation cluster, register the instances under
// categories and later reset or query them. Module-wide state, used from one
// thread (the one that owns the instantiation cluster).
#pragma once

#include <cstdint>

#include "engine/container/array.h"
#include "engine/reflection/type.h"

namespace Radad {
class PCluster;
class PEntity;
struct PTypedObject;
namespace PRendering {
class PLight;
class PMaterial;
} // namespace PRendering
} // namespace Radad

namespace Radad {
class PNode;
namespace PCloning {
class PCloneSet;
}
namespace PParticle {
class PEmitterList;
}
} // namespace Radad

namespace Radad::PGameplay {

// Called after each successful instantiation with the group and the clone set.
using PInstantiationCallback = void (*)(const char* group, PCloning::PCloneSet* set);
// Called first when an instance is deleted, with its clone set and root entity.
using PInstanceDeletingCallback = void (*)(PCloning::PCloneSet* set, PEntity* root);

class PSpawner : public PBase {
public:
  // The descriptor (abstract) with the static functions scripts call.
  static PClassDescriptor& staticClassDescriptor();

  // ---- Host set-up ----
  // The cluster instances are created in; null (the start) disables
  // instantiation. The application sets none: no world (and so no world
  // cluster) exists at its start-up, so a host that instantiates sets it.
  static void setInstantiationCluster(PCluster* cluster);
  static PCluster* getInstantiationCluster();
  // The callback run after each instantiation; null for none.
  static void setInstantiationCallback(PInstantiationCallback callback);
  // The callback run first when an instance is deleted; null for none.
  static void setInstanceDeletingCallback(PInstanceDeletingCallback callback);
  // The list every instance's emitter copies are entered into while the
  // instance is filed under a group; null (the start) for none.
  static void setEmitterList(PParticle::PEmitterList* list);
  // The registry every instance's light copies are entered into while the
  // instance is filed under a group; null (the start) for none.
  static void setLightRegistry(PArray<PRendering::PLight*>* lights);
  // The template of the name: the first name component of the instantiation
  // cluster (iteration order) with that exact text names the template
  // entity; the first object its instances component lists decides the root
  // node (that node, or the cluster's first node whose world matrix the
  // object's "getLocalToWorldMatrix" returns). False unless both are found.
  static bool findTemplate(const char* name, PNode** rootNode, PEntity** templateEntity);

  // ---- Materials ----
  // Adds the material to the set copied per instance (once).
  static void RegisterMaterialForInstantiation(PRendering::PMaterial* material);
  // Empties the material set.
  static void UnregisterAllMaterials();
  static bool isMaterialRegistered(const PRendering::PMaterial* material);

  // ---- Instances ----
  // Copies the template's node hierarchy and the objects hanging on it within
  // the instantiation cluster (a clone set) and registers the new root under
  // the group ("Default" when empty or null); null on failure, with nothing
  // registered and nothing left behind.
  static PEntity* InstantiateHierarchy(const char* category, const char* templateName);
  // Puts the instance's node transforms and components back to the
  // template's; false for null or an entity not made by InstantiateHierarchy.
  static bool ResetTransformsAndComponents(PEntity* instance);
  // Fills the range cache with the category's instances whose first scene
  // node lies within radius of (x, y, z).
  static void PrepareCacheOfInstancesInRange(const char* category, float x, float y, float z, float radius);
  static void ClearCacheOfInstancesInRange();
  static uint32_t GetInstancesCount(const char* category);
  static PEntity* GetInstance(const char* category, uint32_t index);
  // The entities made for the instance's other nodes (the root not counted);
  // 0 for null or an entity not made by InstantiateHierarchy.
  static uint32_t GetInstanceSubEntitiesCount(PEntity* instance);
  // The index-th of those entities; null past the end or for no instance.
  static PEntity* GetInstanceSubEntity(PEntity* instance, uint32_t index);
  // The instance's objects of the kind the class selects (the first kind met
  // walking up from the class: new nodes, LOD groups, mesh instances outside
  // LOD groups, lights, orthographic or perspective cameras, locators,
  // triggers, splines, sprite animation and emitter instances): their
  // count, and one of them with its own class ({null, PBase} past the end).
  static uint32_t GetInstanceSubObjectsCount(PEntity* instance, const PClassDescriptor& cls);
  static PTypedObject GetInstanceSubObject(PEntity* instance, const PClassDescriptor& cls, uint32_t index);
  // Takes the instance out of the category's list (the last entry moves into
  // its place); the instance itself stays.
  static void DeleteInstanceReferences(const char* category, PEntity* instance);
  // Deletes the instance's objects from its cluster and forgets it; it leaves
  // every category and the range cache too. Nothing for no instance.
  static void DeleteInstanceMemory(PEntity* instance);
  // Takes the instance out of the group and deletes it.
  static void DeleteInstance(const char* category, PEntity* instance);
  // Deletes every instance of the category and the category itself.
  static void DeleteAllInstances(const char* category);
  // Deletes every instance, each category first in name order, and forgets
  // all categories; the range cache loses the deleted instances.
  static void Clear();
  // Forgets every instance, category and registered material without
  // deleting any object (the clusters may be gone already), frees the
  // maps' node pools and the range cache, and unsets the instantiation
  // cluster and callback. The engine's termination calls it.
  static void releaseAll();

  // The clone set of an instance root, or null.
  static PCloning::PCloneSet* findCloneSet(const PEntity* instance);
  // The range cache and whether it was prepared since the last clear.
  static const PArray<PEntity*>& rangeCache();
  static bool isRangeCachePrepared();
  // Empties the range cache.
  static void clearRangeCache();
};

} // namespace Radad::PGameplay
