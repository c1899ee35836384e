// The vision-tracker classes: data and scripts can name them, no engine code
// creates or reads one (the vision input sources read the input mapper).
#pragma once

#include <cstdint>

#include "engine/reflection/type.h"

namespace Radad::PVision {

class PVisionTrackerBase : public PBase {
public:
  uint64_t m_handle = 0;
  static PClassDescriptor& staticClassDescriptor();
};

class PVisionTrackerWin32 : public PVisionTrackerBase {
public:
  static PClassDescriptor& staticClassDescriptor();
};

class PVisionTracker : public PVisionTrackerWin32 {
public:
  static PClassDescriptor& staticClassDescriptor();
};

class PVisionMoveTrackerBase : public PBase {
public:
  uint64_t m_handle = 0;
  static PClassDescriptor& staticClassDescriptor();
};

class PVisionMoveTrackerWin32 : public PVisionMoveTrackerBase {
public:
  static PClassDescriptor& staticClassDescriptor();
};

class PVisionMoveTracker : public PVisionMoveTrackerWin32 {
public:
  static PClassDescriptor& staticClassDescriptor();
};

} // namespace Radad::PVision
