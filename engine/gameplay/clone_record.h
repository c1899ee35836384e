// Cloning a template cluster into an instantiation cluster, and the record
// that one instantiation keeps of what it cloned and created.
#pragma once

#include <cstdint>

#include "engine/cluster/cluster.h"
#include "engine/container/array.h"
#include "engine/scene/components.h"

namespace Radad::PGameplay {

// A template object and its clone.
struct PClonePair {
  PTypedObject m_source;
  PTypedObject m_clone;
};

struct alignas(16) PCloneRecord {
  PCluster* m_cluster = nullptr;            // where the clones live
  PArray<PClonePair> m_clonedObjects;       // every cloned object, by instance list
  PArray<PClonePair> m_nodePairs;           // (template node, cloned node) of the hierarchy
  PArray<PTypedObject> m_materialCopies;    // material copies made for this instance
  PArray<PEntity*> m_templateEntities;      // template entities already instantiated
  PArray<PEntity*> m_createdEntities;       // the entity created for each of them, same order
  PArray<PTypedObject> m_entryClones;       // sub-objects cloned for the new instances components
  bool m_finished = false;

  // The clone of a template object of a kind the record keeps a counterpart
  // for (scene nodes), as a typed object; {null, null} for other kinds or an
  // object that was not cloned.
  PTypedObject findCounterpart(const void* sourceBase) const;
  // Whether the template entity was instantiated already.
  bool isInstantiated(const PEntity* templateEntity) const;
};

// A zero-filled, 16-byte aligned record from the engine allocation,
// constructed; null when out of memory.
PCloneRecord* createCloneRecord();
// Destroys the record and frees its lists (the objects stay in their cluster).
void destroyCloneRecord(PCloneRecord* record);
// Deletes from the record's cluster every object the record made, each kind
// last to first: cloned objects, material copies, created entities with their
// components, then the sub-objects cloned for instances components.
void deleteCloneRecordObjects(PCloneRecord& record);

// 0 when the template cluster can be cloned; 1 for null, 20 when it holds
// objects of its own run-time classes (the clones would outlive them).
PResult canCloneTemplateCluster(const PCluster* templateCluster);
// Clones every object of the template cluster, except entities and
// components (instantiation recreates those per entity), into the
// instantiation cluster: each is default-constructed and given the template's
// member values, then pointers between template objects are redirected to
// their clones. A class without default constructor is reported and skipped.
// 0, 1 for a null argument, the refusal of canCloneTemplateCluster, or 13.
PResult cloneTemplateCluster(PCluster* templateCluster, PCloneRecord* record, PCluster* instantiationCluster);
// Clones the sub-objects of one entry of the source instances component into
// the cluster; the clones are appended to out. 0, 1 for a null cluster, 13.
PResult cloneInstancesEntry(const PInstancesComponent& source, PCluster* cluster, const PInstanceEntry& entry,
                            PArray<PTypedObject>& out);
// Completes the record after remapping: lists the (template node, cloned
// node) pairs in clone order. Once per instantiation.
void finishCloneRecord(PCloneRecord* record);

// A default-constructed object of the class in the cluster; a class without
// default constructor is reported ("Class '%s' has no default constructor ...")
// and gives {null, null}.
PTypedObject createInCluster(PCluster& cluster, PClassDescriptor& cls);

} // namespace Radad::PGameplay
