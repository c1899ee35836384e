// Small reflected classes whose presence is their reflection: the face
// topology record of the geometry namespace (loaded with cluster data, read by
// no engine operation), the platform base of the headset tracker, and the
// bindable variable's pointer forms.
#pragma once

#include <cstdint>

#include "engine/container/array.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/type.h"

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

namespace PVr {

// The platform-independent part of the headset tracker. Trackers carry a
// virtual table ahead of their PBase part; where the compiler puts that part
// is its own choice, and the glue converts between the two addresses.
class PVrTrackerBase {
public:
  virtual ~PVrTrackerBase() = default;
  int32_t m_state = 0;
};

// The platform tracker ("PVrTrackerWin32"): no members or methods for scripts
// and no default constructor for the loader (flag 0x8).
class PVrTrackerWin32 : public PVrTrackerBase, public PBase {
public:
  explicit PVrTrackerWin32(int32_t device) : m_device(device) {}
  int32_t m_device;

  static PClassDescriptor& staticClassDescriptor();
};

} // namespace PVr

// A variable that animation binds by name; scripts hand it around by pointer.
class PBindableVariable : public PBase {
public:
  float m_value = 0.0f;
  static PClassDescriptor& staticClassDescriptor();
};

} // namespace Radad
