// A value snapshot of a movable object: everything IMvrObjBase answers, taken
// once at construction, so code can keep asking after the object moved on or
// went away. A default-made copy answers zero everywhere; a spawn point keeps
// only where an object stands and how it faces.
#pragma once

#include "game/battle/atk_obj_base.h"

class CMvrObjCopy final : public IMvrObjBase {
public:
  CMvrObjCopy()
      : m_position{}, m_prevPosition{}, m_rotation{}, m_angle(0.0f), m_moveSpeed(0.0f), m_frontOffset(0.0f),
        m_bodyWidth(0.0f), m_positionLocked(false) {}
  // The place to spawn beside source: its position (also the previous one),
  // its angle and the rotation (0, angle, 0, 0); speed, front offset and width
  // 0. The last query answers whether the place is set: x or z is not 0.
  static CMvrObjCopy spawnPoint(const IMvrObjBase& source) {
    CMvrObjCopy copy;
    copy.m_position = source.getPosition();
    copy.m_prevPosition = copy.m_position;
    copy.m_angle = source.getAngle();
    copy.m_rotation = float4{0.0f, copy.m_angle, 0.0f, 0.0f};
    copy.m_positionLocked = copy.m_position.x != 0.0f || copy.m_position.z != 0.0f;
    return copy;
  }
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
