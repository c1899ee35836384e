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
class PWorldMatrix;
namespace PRendering {
class PMaterialSet;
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

// In and out record of a mesh instance copy.
struct PMeshInstanceCloneRecord {
  uintptr_t m_zero = 0;
  PWorldMatrix* m_newMatrix = nullptr;
  PWorldMatrix* m_sourceMatrix = nullptr;
  void* m_copy = nullptr;
  void* m_bounds = nullptr;
  PSharray<void*> m_matrixUsers;           // objects whose second word must point at the new matrix
  PArray<void*> m_dynamicMeshInstances;
  PArray<PTypedObject> m_dynamicObjects;
  void* m_attachPoint = nullptr;
  void* m_meshInstancePool = nullptr;
  void* m_boundsPool = nullptr;
  void* m_rigidBody = nullptr;
};
static_assert(sizeof(PMeshInstanceCloneRecord) == 120);

// Out record of a LOD group copy.
struct PLODGroupCloneRecord {
  uintptr_t m_zero = 0;
  PWorldMatrix* m_sharedMatrix = nullptr;
  PWorldMatrix* m_sourceMatrix = nullptr;
  void* m_copy = nullptr;
  void* m_firstMeshInstance = nullptr;
  PWorldMatrix* m_sharedMatrixAgain = nullptr;
  PSharray<void*> m_matrixUsers;
  PSharray<void*> m_dynamicMeshInstances;
  PSharray<void*> m_attachPoints;
  PArray<PTypedObject> m_dynamicObjects;
  void* m_rigidBody = nullptr;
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
