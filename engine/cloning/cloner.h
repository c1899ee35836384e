// Radad::PCloning: copying engine objects into a target cluster. Objects are
// created from their class descriptors, member values copied by reflection,
// assets shared instead of copied, and the world-matrix pointers of copies
// pointed at the copies' own matrices.
#pragma once

#include <cstdint>

#include "engine/cluster/cluster.h"
#include "engine/cloning/clone_history.h"
#include "engine/container/array.h"
#include "engine/container/sharray.h"
#include "engine/memory/allocation.h"

namespace Radad {
class PNode;
class PWorldMatrix;
struct PInstanceList;
namespace PRendering {
class PMaterial;
class PMaterialSet;
class PMeshInstance;
class PMeshInstanceBounds;
class PMeshInstanceAttachPoint;
} // namespace PRendering
namespace PLOD {
class PLODGroup;
}
namespace POccluderGeometry {
class POccluderGeometryInstance;
}
namespace PPhysics {
class PPhysicsRigidBody;
}
} // namespace Radad

namespace Radad::PCloning {

// The context of one cloning pass, usually on the caller's stack.
class PInstanceCloner : public PMemoryBase {
public:
  explicit PInstanceCloner(PCluster* targetCluster, void* physicsWorld = nullptr, uintptr_t addToPhysicsWorld = 0)
      : m_targetCluster(targetCluster), m_physicsWorld(physicsWorld), m_addToPhysicsWorld(addToPhysicsWorld) {}
  // The cluster in which to look for another instance of the same mesh.
  virtual PCluster* clusterForMesh(const void* mesh) {
    (void)mesh;
    return m_targetCluster;
  }
  virtual ~PInstanceCloner() = default;

  PCluster* m_targetCluster;
  void* m_physicsWorld;
  uintptr_t m_addToPhysicsWorld;
};

// Decides per object met on the way whether it is copied (true) or shared.
struct PCloneFilter {
  bool (*m_decide)(const PTypedObject& object) = nullptr;
  bool (*m_decideWithData)(const PTypedObject& object, uintptr_t userData) = nullptr;
  uintptr_t m_userData = 0;

  // The first callback, else the second with the user data, else share.
  bool copies(const PTypedObject& object) const;
  // A filter with both callbacks null becomes the default filter.
  void defaultIfEmpty();
};
static_assert(sizeof(PCloneFilter) == 24);

// Materials are copied when their effect has a "LightmapSampler" parameter,
// material sets when one of their materials would be; anything else an asset
// reference points at is shared; the rest (a null object too) is copied.
bool defaultCloneFilter(const PTypedObject& object);

// The result of copying one object whose position is a world matrix.
struct PCloneRecord {
  uintptr_t m_zero = 0;
  PWorldMatrix* m_newMatrix = nullptr;     // in: prepared for the copy, or null
  PWorldMatrix* m_sourceMatrix = nullptr;
  void* m_copy = nullptr;                  // in: a reserved object, or null
};
static_assert(sizeof(PCloneRecord) == 32);

// In and out record of a mesh instance copy. The inline-one-element arrays
// start with one null entry; null entries mean nothing.
struct PMeshInstanceCloneRecord {
  uintptr_t m_zero = 0;
  PWorldMatrix* m_newMatrix = nullptr;     // in: prepared for the copy, or null; out: the copy's
  PWorldMatrix* m_sourceMatrix = nullptr;
  PRendering::PMeshInstance* m_copy = nullptr;
  PRendering::PMeshInstanceBounds* m_bounds = nullptr;  // in: prepared, or null; out: the copy's
  PSharray<void*> m_matrixUsers;           // objects whose second word must point at the new matrix
  PArray<void*> m_dynamicMeshInstances;    // made for the copy
  PArray<PTypedObject> m_dynamicObjects;   // collected from those
  PRendering::PMeshInstanceAttachPoint* m_attachPoint = nullptr;
  PInstanceList* m_meshInstancePool = nullptr;  // slots a new instance is taken from first, or null
  PInstanceList* m_boundsPool = nullptr;
  PPhysics::PPhysicsRigidBody* m_rigidBody = nullptr;
};
static_assert(sizeof(PMeshInstanceCloneRecord) == 120);

// Out record of a LOD group copy.
struct PLODGroupCloneRecord {
  uintptr_t m_zero = 0;
  PWorldMatrix* m_sharedMatrix = nullptr;  // in: prepared, or null; out: the matrix all copies share
  PWorldMatrix* m_sourceMatrix = nullptr;
  PLOD::PLODGroup* m_copy = nullptr;
  PRendering::PMeshInstance* m_firstMeshInstance = nullptr;
  PWorldMatrix* m_sharedMatrixAgain = nullptr;
  PSharray<void*> m_matrixUsers;
  PSharray<void*> m_dynamicMeshInstances;
  PSharray<void*> m_attachPoints;
  PArray<PTypedObject> m_dynamicObjects;   // the new levels among them
  PPhysics::PPhysicsRigidBody* m_rigidBody = nullptr;
};
static_assert(sizeof(PLODGroupCloneRecord) == 120);

// A default-constructed object of the class in the cluster. A class flagged
// as having no default constructor is reported and refused; {null, null}
// then and when the cluster cannot make it.
PTypedObject createObject(PCluster& cluster, PClassDescriptor& cls);

// The copy's world matrix: the record's prepared one, else the history's copy
// of the source, else a new default matrix in the cluster (recorded in the
// history for a non-null source); a non-null source's 48 bytes are copied in.
// Null when the matrix cannot be made.
PWorldMatrix* cloneWorldMatrix(PCluster& cluster, PCloneRecord& record, PCloneHistoryBase* history,
                               const PWorldMatrix* source);

// Copies a material set into the cluster: the in-out set (a prepared set,
// else one created here) gets the source's slot count; each material the
// filter copies is a new material of the same effect with the source's
// parameters (the history's copy when there is one), each other is shared.
// A material that cannot be made leaves its slot null. 0, 1 for null, 13.
PResult cloneMaterialSet(const PRendering::PMaterialSet* source, PCluster& cluster,
                         PRendering::PMaterialSet** inOutSet, PCloneHistoryBase* history, PCloneFilter* filter);

// The first rigid body of the cluster (instance lists in order, objects in
// list order) that follows the matrix: through its target node, when it has
// one, the world matrix of that node or of one of its ancestors; else its
// target world matrix. Null when none does.
PPhysics::PPhysicsRigidBody* findRigidBodyForMatrix(const PWorldMatrix* matrix, const PCluster& cluster);

// The copy's world matrix as cloneWorldMatrix makes it, given the prepared
// matrix (or null); *created tells whether this call made it.
PWorldMatrix* cloneWorldMatrix(PCluster& cluster, PWorldMatrix* prepared, PCloneHistoryBase* history,
                               const PWorldMatrix* source, bool* created);

// Copies a mesh instance and what hangs on it into the target cluster: a new
// instance for the same mesh (from the record's pool first) with its own
// world matrix and bounds (the source's values, else those of the first
// instance of the same mesh with bounds in the cloner's cluster), a copied or
// shared material set by the filter, copies of its stream bindings; with a
// source cluster also its attach point, its occluders and its rigid body.
// A null history is the null history, an empty filter the default filter.
// 0, 1 for null, 13 (what this call made is deleted again, unless the
// record holds it).
PResult cloneMeshInstance(PInstanceCloner* cloner, PRendering::PMeshInstance* source, PCluster& targetCluster,
                          PCluster* sourceCluster, PMeshInstanceCloneRecord& record, PCloneHistoryBase* history,
                          PCloneFilter* filter);

// Copies a LOD group with the mesh instances of its levels into the cluster:
// all copies share one world matrix, later copies whose skeleton matches the
// first copy's borrow its pose, the new levels go to the record's dynamic
// objects. 0, 1 for null, 13.
PResult cloneLODGroup(PLOD::PLODGroup* source, PCluster& cluster, PLODGroupCloneRecord& record,
                      PCloneHistoryBase* history, PCloneFilter* filter);

// One occluder geometry instance: the record's reserved object, else a new
// one sharing the source's geometry, with the record's prepared matrix or a
// new default one. Not recorded in the history. 0, 1 for null, 13.
PResult cloneOccluderGeometryInstance(POccluderGeometry::POccluderGeometryInstance* source, PCluster& cluster,
                                      PCloneRecord& record, PCloneHistoryBase* history);

// Copies the occluders of the source cluster placed by the node's world
// matrix, then those of its children (recursively, in child order), and
// appends each copy to the mesh record's matrix users with no matrix of its
// own (cloneMeshInstance gives it the copy's). 0, 1 for null, 13.
PResult cloneAttachedOccluders(PInstanceCloner* cloner, PNode* node, PCluster& sourceCluster, PCluster& targetCluster,
                               PMeshInstanceCloneRecord& meshRecord, PCloneHistoryBase* history, PCloneFilter* filter);

// A copy of the rigid body in the cluster, following the matrix: a new model
// (entered into the cloner's physics world when the cloner asks for it and
// physics is running), the body's type, mass, a copy of its material, its
// shapes (of kinds 0 to 7; other kinds leave a null slot) and, for a dynamic
// body, its mass frame, inertia, velocities and damping. Null when the model
// or the body cannot be made (nothing is left behind then).
PPhysics::PPhysicsRigidBody* cloneRigidBody(PInstanceCloner* cloner, const PPhysics::PPhysicsRigidBody& source,
                                            PCluster& cluster, PWorldMatrix* matrix);

// Deletes a body made by cloneRigidBody: its shapes, its material copy, its
// model when the body is the model's only one (taken out of its world
// first), then the body. Nothing for null.
void destroyClonedRigidBody(PCluster& cluster, PPhysics::PPhysicsRigidBody* body);

// Deletes a mesh instance copy with what was made for it: its stream
// bindings, its bounds, its material set unless it is the mesh's own or
// sourceSet (the set the source used) and then the materials of that set
// which are neither sourceSet's in the same slot nor listed in keep (their
// owner deletes them); then the instance. Nothing for null.
void deleteMeshInstanceCopy(PCluster& cluster, PRendering::PMeshInstance* copy, const PRendering::PMaterialSet* sourceSet,
                            const PArray<PRendering::PMaterial*>* keep = nullptr);

// The world-matrix slot of a matrix user (the object's second word).
PWorldMatrix** matrixUserSlot(void* user);

// The address of an object's world-matrix pointer, given its base.
using PMatrixSlot = PWorldMatrix** (*)(void* base);
// The world-matrix slot of a camera (its m_localToWorldMatrix).
PWorldMatrix** cameraMatrixSlot(void* base);

// Copies one object whose position is a world matrix: the history's copy when
// there is one, else the record's reserved object or a new one; its reflected
// members are copied, then it gets its own world matrix (cloneWorldMatrix),
// the history the pair and the record (copy, new matrix, source matrix).
// 0, 1 for null, 13 (an object made by this call is deleted again).
PResult cloneObjectWithMatrix(PCluster& cluster, PClassDescriptor& cls, void* sourceBase, PMatrixSlot slot,
                              PCloneRecord& record, PCloneHistoryBase* history);

} // namespace Radad::PCloning
