// CModelBase: the render base object of a model, as game code sees it: its
// joints (found by name, with model-space matrices), its world transform, its
// shading kind and its bounding box. The joints are copied in when the model
// is built (a loader, or a test's skeleton) and do not change afterwards.
//
// Threads: built by the loader, then read by any thread that draws or poses
// the model; the owner changes transform, shading and box between phases.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "system/math/vec_math.h"

class CModelBase {
public:
  CModelBase() = default;
  CModelBase(const CModelBase&) = delete;
  CModelBase& operator=(const CModelBase&) = delete;

  // Appends a joint; returns its index.
  int32_t addJoint(const std::string& name, const mat44& modelSpace);
  // Replaces every joint by the given matrices, named "0", "1", ...
  void setJoints(const std::vector<mat44>& modelSpace);
  int32_t jointCount() const { return static_cast<int32_t>(m_joints.size()); }
  bool hasJointData() const { return !m_joints.empty(); }
  // The joint of that name, or -1 (null: -1).
  int32_t findJoint(const char* name) const;
  // The joint's model-space matrix; false for an index out of range.
  bool getJointMatrix(int32_t joint, mat44* out) const;
  // The joint's matrix placed by the world transform; false out of range.
  bool getJointWorldMatrix(int32_t joint, mat44* out) const;

  mat44 world{{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
  // Shading set-up of the render object (2: the special kind); -1 until set.
  int32_t shadingKind = -1;
  // Bounding box, low and high corners (model space).
  float4 boxMin{-0.5f, 0.0f, -0.5f, 0.0f};
  float4 boxMax{0.5f, 2.0f, 0.5f, 0.0f};
  // Bounds refreshes asked for.
  int32_t boundsRefreshes = 0;

private:
  struct Joint {
    std::string name;
    mat44 matrix;
  };
  std::vector<Joint> m_joints;
};
