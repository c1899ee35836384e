// A value snapshot of a movable object: everything IMvrObjBase answers, taken
// once at construction, so code can keep asking after the object moved on or
// went away.
#pragma once

#include "game/battle/atk_obj_base.h"

class CMvrObjCopy final : public IMvrObjBase {
public:
  explicit CMvrObjCopy(const IMvrObjBase& source)
      : m_position(source.getPosition()), m_prevPosition(source.getPrevPosition()),
        m_rotation(source.getRotation()), m_angle(source.getAngle()), m_moveSpeed(source.getMoveSpeed()),
        m_frontOffset(source.getFrontOffset()), m_bodyWidth(source.getBodyWidth()),
        m_positionLocked(source.isPositionLocked()) {}

  float4 getPosition() const override { return m_position; }
  float4 getPrevPosition() const override { return m_prevPosition; }
  float getAngle() const override { return m_angle; }
  float4 getRotation() const override { return m_rotation; }
  float getMoveSpeed() const override { return m_moveSpeed; }
  float getFrontOffset() const override { return m_frontOffset; }
  float getBodyWidth() const override { return m_bodyWidth; }
  bool isPositionLocked() const override { return m_positionLocked; }

private:
  float4 m_position;
  float4 m_prevPosition;
  float4 m_rotation;
  float m_angle;
  float m_moveSpeed;
  float m_frontOffset;
  float m_bodyWidth;
  bool m_positionLocked;
};
