// Radad::PCloning::PCloneSet: the record of one instantiation of a node
// hierarchy. It copies a template's node tree, gathers the objects of the
// cluster that hang on the template's nodes (by world matrix), copies them
// class by class and keeps, per class, the sources and their records side by
// side, so that the spawner can list, query and delete what an instance made.
#pragma once

#include <cstdint>

#include "engine/cloning/cloner.h"
#include "engine/container/array.h"
#include "engine/memory/allocation.h"

namespace Radad {
class PEntity;
class PNode;
class PCameraOrthographic;
class PCameraPerspective;
namespace PRendering {
class PLight;
class PMaterial;
class PMeshInstance;
} // namespace PRendering
namespace PLOD {
class PLODGroup;
}
namespace POccluderGeometry {
class POccluderGeometryInstance;
}
namespace PSprite {
class PSpriteAnimationInfoInstance;
}
namespace PParticle {
class PEmitterInstance;
}
namespace PGameplay {
class PLocator;
class PTrigger;
class PSpline;
} // namespace PGameplay
} // namespace Radad

namespace Radad::PCloning {

class alignas(8) PCloneSet : public PMemoryBase {
public:
  PCloneSet() = default;
  // Releases the arrays, last to first; deletes no engine object.
  ~PCloneSet();
  PCloneSet(const PCloneSet&) = delete;
  PCloneSet& operator=(const PCloneSet&) = delete;

  // Copies the template's node tree into the cluster (pre-order, children in
  // the template's order, names and local matrices copied) and gathers the
  // objects hanging on the template's nodes (LOD groups, mesh instances
  // outside them, lights, cameras, locators, triggers, splines, sprite
  // animation, emitter and occluder instances) with records naming the new
  // node's world matrix; objects on one node share that matrix, and each mesh
  // instance record gets new bounds. 0, 1 for null, 13; what was appended
  // stays, so the set can be torn down.
  PResult prepare(PNode* templateRoot, PCluster* cluster, PCloneFilter* filter);
  // Copies the gathered objects into the cluster, class by class, each class
  // taking its new objects from one list of exactly the gathered count (not
  // occluder and emitter instances); LOD groups and mesh instances never
  // copy occluders and ask the filter about the rest. Stops at the first
  // failure and returns it.
  PResult cloneAll(PCluster* cluster, PCloneFilter* filter);

  // The copy of a source object the set took in ({null, null} when none).
  PTypedObject copyOf(const void* sourceBase) const;

  uintptr_t m_words[3] = {};
  PArray<PTypedObject> m_sources;                    // 1
  PArray<PTypedObject> m_clones;                     // 2, parallel to 1
  PArray<PNode*> m_newNodes;                         // 3
  PArray<PNode*> m_sourceNodes;                      // 4
  PArray<PRendering::PMeshInstance*> m_sourceMeshInstances;  // 5
  PArray<PMeshInstanceCloneRecord> m_meshInstanceRecords;
  PArray<PRendering::PLight*> m_sourceLights;        // 7
  PArray<PCloneRecord> m_lightRecords;
  PArray<PLOD::PLODGroup*> m_sourceLODGroups;        // 9
  PArray<PLODGroupCloneRecord> m_lodGroupRecords;
  PArray<PCameraOrthographic*> m_sourceOrthographicCameras;  // 11
  PArray<PCloneRecord> m_orthographicCameraRecords;
  PArray<PCameraPerspective*> m_sourcePerspectiveCameras;    // 13
  PArray<PCloneRecord> m_perspectiveCameraRecords;
  PArray<PGameplay::PLocator*> m_sourceLocators;     // 15
  PArray<PCloneRecord> m_locatorRecords;
  PArray<PGameplay::PTrigger*> m_sourceTriggers;     // 17
  PArray<PCloneRecord> m_triggerRecords;
  PArray<PGameplay::PSpline*> m_sourceSplines;       // 19
  PArray<PCloneRecord> m_splineRecords;
  PArray<PSprite::PSpriteAnimationInfoInstance*> m_sourceSpriteAnimationInfoInstances;  // 21
  PArray<PCloneRecord> m_spriteAnimationInfoInstanceRecords;
  PArray<PParticle::PEmitterInstance*> m_sourceEmitterInstances;  // 23
  PArray<PCloneRecord> m_emitterInstanceRecords;
  PArray<POccluderGeometry::POccluderGeometryInstance*> m_sourceOccluderGeometryInstances;  // 25
  PArray<PCloneRecord> m_occluderGeometryInstanceRecords;
  PArray<PRendering::PMaterial*> m_materials;        // 27: materials created for the instance
  PArray<PEntity*> m_sourceEntities;                 // 28: the template's entities
  PArray<PEntity*> m_newEntities;                    // 29: the first is the instance's root entity
};
static_assert(sizeof(PCloneSet) == 488);

// One locator, trigger or spline into the cluster, results in the record
// (the common pattern of the cloner: history, reserved or new object, own
// world matrix). A locator copy has its own name and no next locator; a
// trigger copy shares the source's receivers; a spline copy gets every member
// and a rebuilt distance table. 0, 1 for null, 13.
PResult cloneLocator(PGameplay::PLocator* source, PCluster& cluster, PCloneRecord& record, PCloneHistoryBase* history);
PResult cloneTrigger(PGameplay::PTrigger* source, PCluster& cluster, PCloneRecord& record, PCloneHistoryBase* history);
PResult cloneSpline(PGameplay::PSpline* source, PCluster& cluster, PCloneRecord& record, PCloneHistoryBase* history);
// A sprite animation info instance: the copy shares the source's collection
// (whose capacity grows by half plus one when it is full, so the copy finds a
// sprite), animation info, interval and flips; it takes its own sprite on its
// first update. 0, 1 for null, 13.
PResult cloneSpriteAnimationInfoInstance(PSprite::PSpriteAnimationInfoInstance* source, PCluster& cluster,
                                         PCloneRecord& record, PCloneHistoryBase* history);

// An emitter instance: a new instance for the source's emitter (or the
// record's reserved one) with its own world matrix, set up from the source's
// mesh when the emitter spawns from a mesh (19 without one), else with the
// source's first material (19 without one); the draw-without-matrix flag and
// the playback mode are copied. The copy stays in the record on failure.
PResult cloneEmitterInstance(PParticle::PEmitterInstance* source, PCluster& cluster, PCloneRecord& record,
                             PCloneHistoryBase* history);

// Adds the object and what belongs to it to the object list: a mesh
// instance with its dynamic instance (its matrix joins the matrix list); for
// a LOD group, the mesh instances of its levels; for a node, the nodes of
// the hierarchy below it (pre-order) and the objects hanging on them (LOD
// groups and mesh instances by the rules above, lights, cameras, locators,
// triggers, splines and sprite animation instances with their class); any
// other object is added with its class. Listed objects are not added again.
// 0, 1 for null, 13.
PResult collectObjects(PArray<PTypedObject>& list, PCluster* cluster, void* object, PClassDescriptor* cls,
                       PArray<PWorldMatrix*>& matrices);
// Adds the cluster's rigid bodies, then its occluder geometry instances,
// whose (target) world matrix is in the matrix list and that are not listed
// yet, then releases the matrix list in every case. 0, or the first failing
// append (13).
PResult collectPhysicsAndOccluders(PArray<PTypedObject>& list, PCluster* cluster, PArray<PWorldMatrix*>& matrices);

} // namespace Radad::PCloning
