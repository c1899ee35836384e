// Radad::PLOD: levels of detail. A LOD group holds its levels in order; each
// level lists the mesh instances drawn at it (not owned; they live in the
// group's cluster and point back at their level through m_lodLevel). All
// instances of a group normally share one world matrix.
#pragma once

#include <cstdint>

#include "engine/container/array.h"
#include "engine/reflection/type.h"

namespace Radad {
class PClassDescriptor;
class PCluster;
class PWorldMatrix;
namespace PRendering {
class PMeshInstance;
}
} // namespace Radad

namespace Radad::PLOD {

class PLODGroup;

class alignas(16) PLODLevel : public PBase {
public:
  static PClassDescriptor& staticClassDescriptor();

  PLODGroup* m_group = nullptr;  // the group holding the level
  float m_minimumThreshold = 0.0f;
  float m_maximumThreshold = 0.0f;
  PArray<PRendering::PMeshInstance*> m_meshInstances;
};

class alignas(16) PLODGroup : public PBase {
public:
  // The matrix of the first non-null mesh instance of its levels, in level
  // order; null when none has one.
  PWorldMatrix* firstInstanceMatrix() const;
  static PClassDescriptor& staticClassDescriptor();

  float m_minBounds[4] = {};
  float m_maxBounds[4] = {};
  float m_blendRange = 0.0f;
  uint32_t m_lodMetricType = 0;
  uint32_t m_lodBlendType = 0;
  float m_shaderLODLevelDistance = 0.0f;
  uint8_t m_isEnabled = 1;
  PArray<PLODLevel*> m_levels;  // the group's levels in order (objects of its cluster)
};

// A default group with levelCount default levels, each pointing back at the
// group, made in the cluster; null when an object cannot be made (what was
// made is deleted again).
PLODGroup* createLODGroup(PCluster& cluster, uint32_t levelCount);

// The LOD classes in registration order.
void registerLODClasses();

} // namespace Radad::PLOD
