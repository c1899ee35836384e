// Test characters: spine characters (the character manager runs their phases)
// that are also attack objects with their own phase jobs. They keep a
// position, a previous position, a yaw, a scale, their key and handle serial,
// a holder cell (cleared when the character is destroyed), a test skeleton of
// known joint matrices and an attach posture.
#pragma once

#include <cstdint>
#include <vector>

#include "game/battle/atk_obj_base.h"
#include "game/battle/attach_table.h"
#include "game/battle/trajectory_preview.h"
#include "game/battle/util_handle.h"
#include "game/character/chr_manager.h"

// Joints with fixed model-space matrices; a bone entry names joint N by its
// first byte, the digit N.
class CTestSkeleton final : public IAttachSkeleton {
public:
  int32_t findJoint(const uint8_t* boneEntry) const override;
  void updateJoint(int32_t joint) const override;
  bool getJointMatrix(int32_t joint, mat44* out) const override;
  // Appends a joint translated by offset; returns its index.
  int32_t addJoint(const float4& offset);

  std::vector<mat44> joints;
  mutable int32_t updates = 0;
};

class CTestChr final : public CChrBase, public TJobObjBase<CAtkObjBase> {
public:
  // Sets the cell to this and registers the character in the character table
  // when one exists (the handle serial then comes from its slot).
  CTestChr(CChrBase** cell, uint32_t key, int32_t ownerPeer = 0);
  // Joins a job in flight, frees the table slot; the cell is cleared.
  ~CTestChr() override;

  // A handle of this character (empty without a table slot).
  ChrHandle handle() const;
  uint32_t key() const { return m_key; }
  int32_t slotIndex() const { return m_slot; }
  // Binds the posture to set setId of the table and finds its joints.
  bool bindPosture(const CAttachTable& table, uint32_t setId);

  float4 getPosition() const override { return position; }
  float4 getPrevPosition() const override { return prevPosition; }
  float getAngle() const override { return yaw; }
  float4 getRotation() const override { return float4{0.0f, yaw, 0.0f, 0.0f}; }
  float getScale() const override { return scale; }
  bool isCharacter() const override { return true; }
  bool canDraw() const override { return true; }
  using CChrBase::isKeyFlagSet;
  bool isKeyFlagSet() const override { return false; }
  uint32_t getTargetKey() const override { return targetKey; }
  void setTargetByKey(uint32_t k) override { targetKey = k; }
  CAtkObjBase* getTarget() const override { return nullptr; }
  CAtkObjBase* getTargetForHit() const override { return nullptr; }
  int32_t getSide() const override { return side; }
  int32_t getHeldItemId() const override { return 0; }
  void setTintEntries() override {}
  void flushEffectRequests() override {}
  bool getRelatedChrForHit(uint8_t, CAtkObjBase** out, bool) const override {
    *out = nullptr;
    return false;
  }
  bool getRelatedChr(uint8_t, CAtkObjBase** out, bool) const override {
    *out = nullptr;
    return false;
  }
  CAtkObjBase* getHitTarget(uint32_t*) override { return this; }
  bool checkTargetASame(const CAtkObjBase*) const override { return false; }
  bool checkTargetBSame(const CAtkObjBase*) const override { return false; }
  const CColBox* getCollisionBox() const override { return &collisionBox; }
  const CColCylinder* getCollisionCylinder() const override { return &collisionCylinder; }
  const CColBox* getAttackBox() const override { return &attackBox; }
  const CColCylinder* getAttackCylinder() const override { return &attackCylinder; }
  bool hasExtraHeight() const override { return false; }
  float getExtraHeight() const override { return 0.0f; }
  bool hasExtraReach(const CAtkObjBase*, int32_t, uint32_t) const override { return false; }
  float getExtraReach() const override { return 0.0f; }
  bool isLowerPriority() const override { return false; }

  // Phase bodies, for the manager's jobs and the attack-object jobs alike:
  // 2 moves by the velocity, 3 advances the posture; the others count.
  void updateMain() override;
  void updateMove() override;
  void updateMapCollision() override;
  void updateChrCollision() override;
  void updateLate() override;

  float4 position{};
  float4 prevPosition{};
  float4 velocity{};
  float yaw = 0.0f;
  float scale = 1.0f;
  int32_t side = 0;
  uint32_t targetKey = 0;
  CTestSkeleton skeleton;
  CChrAttachPosture posture;
  // Shapes the tests place (not valid until set).
  CColBox collisionBox;
  CColCylinder collisionCylinder;
  CColBox attackBox;
  CColCylinder attackCylinder;
  int32_t bodyRuns[5] = {};

private:
  uint32_t m_key;
  int32_t m_slot = -1;
};

// The preview's character search: the manager's test characters whose key
// flag bit 6 equals flagSet, other than the owner, in list order (a plain
// filter), as preview targets with their postures.
std::vector<CPreviewTarget> filterChrList(const CChrManagerCm& manager, const CChrBase* owner, bool flagSet);
