#include "system/model/model_base.h"

#include <cstring>

int32_t CModelBase::addJoint(const std::string& name, const mat44& modelSpace) {
  m_joints.push_back(Joint{name, modelSpace});
  return static_cast<int32_t>(m_joints.size()) - 1;
}

void CModelBase::setJoints(const std::vector<mat44>& modelSpace) {
  m_joints.clear();
  m_joints.reserve(modelSpace.size());
  for (size_t i = 0; i < modelSpace.size(); ++i)
    m_joints.push_back(Joint{std::to_string(i), modelSpace[i]});
}

int32_t CModelBase::findJoint(const char* name) const {
  if (name == nullptr)
    return -1;
  for (size_t i = 0; i < m_joints.size(); ++i)
    if (m_joints[i].name == name)
      return static_cast<int32_t>(i);
  return -1;
}

bool CModelBase::getJointMatrix(int32_t joint, mat44* out) const {
  if (joint < 0 || joint >= jointCount())
    return false;
  *out = m_joints[static_cast<size_t>(joint)].matrix;
  return true;
}

bool CModelBase::getJointWorldMatrix(int32_t joint, mat44* out) const {
  mat44 local;
  if (!getJointMatrix(joint, &local))
    return false;
  matrixMultiplyAffine(&world, out, &local);
  return true;
}
