// Radad::POccluderGeometry::POccluderGeometryInstance: occluder geometry
// placed by a world matrix; the visibility tests hide what it covers. The
// geometry is shared between instances and owned by its cluster.
#pragma once

#include "engine/reflection/type.h"

namespace Radad {
class PClassDescriptor;
class PWorldMatrix;
} // namespace Radad

namespace Radad::POccluderGeometry {

class POccluderGeometryInstance : public PBase {
public:
  static PClassDescriptor& staticClassDescriptor();

  void* m_geometry = nullptr;  // shared, not owned
  PWorldMatrix* m_localToWorldMatrix = nullptr;
};

void registerOccluderClasses();

} // namespace Radad::POccluderGeometry
