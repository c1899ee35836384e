// Small reflected classes whose presence is their reflection: the face
// topology record of the geometry namespace (loaded with cluster data, read by
// no engine operation) and the bindable variable's pointer forms. The headset
// tracker classes live in engine/vr/vr_tracker.h.
#pragma once

#include <cstdint>

#include "engine/container/array.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/type.h"
#include "engine/vr/vr_tracker.h"

namespace Radad {

class PClassDescriptor;

namespace PGeometry {

struct PMeshSegment;

// The faces of a mesh segment: face i's vertex indices are
// m_faceVertices[m_faceVertexStart[i]] up to the next face's start (the
// array's end for the last face). Scripts may hold and pass the object but
// not read or write its members.
class PFaceTopology : public PBase {
public:
  PArray<PUInt32> m_faceVertexStart;
  PArray<PUInt32> m_faceVertices;
  PMeshSegment* m_meshSegment = nullptr;

  // The descriptor ("PFaceTopology"); registration names "PArray<PUInt32>" first.
  static PClassDescriptor& staticClassDescriptor();
};
static_assert(sizeof(PFaceTopology) == 40);

} // namespace PGeometry

// A variable that animation binds by name; scripts hand it around by pointer.
class PBindableVariable : public PBase {
public:
  float m_value = 0.0f;
  static PClassDescriptor& staticClassDescriptor();
};

} // namespace Radad
