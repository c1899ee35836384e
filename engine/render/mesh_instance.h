// Radad::PRendering::PMeshInstance: one drawable placement of a mesh. It
// points at its mesh, world matrix and material set (none of them owned),
// keeps its own copy of the mesh's pose (a borrowed copy when a level of detail
// shares another instance's pose), one segment context per mesh segment and
// optional bounds. Mesh instances have no default constructor: a cluster makes
// them for a mesh (PCluster::createMeshInstance) or code builds them in place.
//
// Beside them: the bounds record the visibility tests read, the attach point
// that ties a world matrix to one bone of an instance, and the stream bindings
// a segment context lists. One thread at a time changes an instance (the
// owner of its cluster); the render thread reads it while a draw of it is queued.
#pragma once

#include <cstdint>

#include "engine/container/array.h"
#include "engine/container/sharray.h"
#include "engine/container/tagged_pointer.h"
#include "engine/core/result.h"
#include "engine/math/vector_types.h"
#include "engine/reflection/type.h"

namespace Radad {
class PClassDescriptor;
class PCluster;
class PWorldMatrix;
namespace PGeometry {
class PMesh;
struct PMeshSegment;
} // namespace PGeometry
namespace PLOD {
class PLODLevel;
}
} // namespace Radad

namespace Radad::PRendering {

class PMaterialSet;
class PDynamicMeshInstance;
class PMeshInstanceBounds;

// One named vertex stream a segment of an instance binds beyond its mesh's.
class PMeshInstanceSegmentStreamBinding : public PBase {
public:
  // Frees the name when owned.
  ~PMeshInstanceSegmentStreamBinding();
  static PClassDescriptor& staticClassDescriptor();

  void* m_renderDataType = nullptr;  // the render data type it feeds (not owned)
  PString m_name;
  uint16_t m_nameHash = 0;
  uint8_t m_index = 0;
  uint8_t m_inputSet = 0;
};
static_assert(sizeof(PMeshInstanceSegmentStreamBinding) == 24);

// The renderer's per-segment state of an instance: the stream bindings and
// the light context the light switch fills for a draw.
class alignas(16) PMeshInstanceSegmentContext : public PBase {
public:
  // No bindings (an empty list, not one null inline entry).
  PMeshInstanceSegmentContext();
  static PClassDescriptor& staticClassDescriptor();

  PSharray<PMeshInstanceSegmentStreamBinding*> m_streamBindings;
  alignas(16) float m_ambientColor[4] = {};
  const void* m_lights[6] = {};  // the chosen lights of the last draw (not owned)
  uint32_t m_lightCount = 0;
  uint32_t m_segmentIndex = 0;
  uint8_t m_reserved[16] = {};
};
static_assert(sizeof(PMeshInstanceSegmentContext) == 112);

class alignas(16) PMeshInstance : public PBase {
public:
  // Binds the instance to the mesh (null: an instance without mesh, drawn
  // nowhere). Out of memory leaves the instance with the mesh and material
  // set but without pose or segment contexts; constructInPlace reports it.
  explicit PMeshInstance(PGeometry::PMesh* mesh);
  // Releases the segment contexts, the pose (unless borrowed) and the matrix stack.
  ~PMeshInstance();
  PMeshInstance(const PMeshInstance&) = delete;
  PMeshInstance& operator=(const PMeshInstance&) = delete;

  // Builds an instance for the mesh in the given storage (sizeof, aligned 16):
  // default bounds (none), unit scales, one 112-byte context per segment and a
  // pose sized from the mesh. The instance, or null out of memory (the storage
  // then holds nothing to destroy).
  static PMeshInstance* constructInPlace(void* memory, PGeometry::PMesh* mesh);

  // Binds to the mesh: segment contexts and pose resized to its segments and
  // bones, the pose copied from the mesh's default pose, the global matrices
  // recomputed, the mesh's default material set taken. 0, or 13 out of memory
  // (the earlier state of what could not be resized stays).
  PResult bindMesh(PGeometry::PMesh* mesh);

  // Bone boneIndex's matrix: its pose matrix times the pose matrices of its
  // parents up to the root and, unless modelSpace (or bit 0 of m_flags), the
  // world matrix. The identity for a bone past the skeleton or without mesh.
  // Returns out.
  PMatrix4& getBoneWorldMatrix(PMatrix4& out, uint32_t boneIndex, bool modelSpace) const;

  PGeometry::PMesh* getMesh() const { return m_mesh; }
  PWorldMatrix* getLocalToWorldMatrix() const { return m_localToWorldMatrix; }
  void setLocalToWorldMatrix(PWorldMatrix* matrix) { m_localToWorldMatrix = matrix; }
  uint32_t segmentContextCount() const { return m_segmentContext.count(); }

  // A matrix given as four rows of three floats (X, Y, Z axes, translation),
  // for instances drawn outside a scene; used when no world matrix object is
  // set. Null draws at the origin.
  const float* worldMatrix() const { return m_rowWorldMatrix; }
  void setWorldMatrix(const float* rows) { m_rowWorldMatrix = rows; }
  const PGeometry::PMesh* mesh() const { return m_mesh; }

  static PClassDescriptor& staticClassDescriptor();

  PGeometry::PMesh* m_mesh = nullptr;
  PWorldMatrix* m_localToWorldMatrix = nullptr;
  PArray<PMatrix4> m_currentPose;              // local matrix per bone (borrowed when its count word's top bit is set)
  PMaterialSet* m_materialSet = nullptr;
  PGeometry::PMeshSegment* m_instanceSegment = nullptr;
  PDynamicMeshInstance* m_dynamicMeshInstance = nullptr;
  PMeshInstanceBounds* m_bounds = nullptr;
  PLOD::PLODLevel* m_lodLevel = nullptr;       // the level of detail holding it, or null
  PArray<PMeshInstanceSegmentContext> m_segmentContext;
  uint32_t m_flags = 0;                        // bit 0: the pose is in world space already
  int32_t m_paletteFrame = -1;                 // frame of the last skinning update
  PMatrix4 m_prevWorldMatrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  PArray<PMatrix4> m_prevGlobalMatrixStack;    // entry 0 the root's parent, then one per bone
  const float* m_rowWorldMatrix = nullptr;
};

// The visibility record of a mesh instance: a box given by its minimum corner
// and size in the instance's space, placed by a world matrix. The visibility
// tests skip records whose instance is null.
class alignas(16) PMeshInstanceBounds : public PBase {
public:
  PMeshInstanceBounds() = default;
  // Sets the world matrix and instance from the instance and copies m_min and
  // m_size of its current bounds, or clears them when it has none; the
  // instance is not changed. Returns this.
  PMeshInstanceBounds& initForInstance(const PMeshInstance& instance);
  static PClassDescriptor& staticClassDescriptor();

  float m_min[3] = {};
  PWorldMatrix* m_worldMatrix = nullptr;
  float m_size[3] = {};
  PMeshInstance* m_meshInstance = nullptr;
};

// Ties a world matrix to bone m_sourceMatrixIndex of a mesh instance.
class PMeshInstanceAttachPoint : public PBase {
public:
  static PClassDescriptor& staticClassDescriptor();

  PWorldMatrix* m_destination = nullptr;
  PMeshInstance* m_source = nullptr;
  uint32_t m_sourceMatrixIndex = 0;
};

// The classes above with the mesh, in registration order.
void registerMeshInstanceClasses();

} // namespace Radad::PRendering
