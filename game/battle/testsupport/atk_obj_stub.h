// An attack object for tests and tools: answers every query the attack-object
// base leaves open with nothing (no target, no shapes, no extra reach).
#pragma once

#include "game/battle/atk_obj_base.h"

class CAtkObjStub : public TJobObjBase<CAtkObjBase> {
public:
  float4 getPrevPosition() const override { return getPosition(); }
  float4 getRotation() const override { return float4{0.0f, getAngle(), 0.0f, 0.0f}; }
  uint32_t getTargetKey() const override { return 0; }
  void setTargetByKey(uint32_t) override {}
  CAtkObjBase* getTarget() const override { return nullptr; }
  CAtkObjBase* getTargetForHit() const override { return nullptr; }
  int32_t getSide() const override { return 0; }
  int32_t getHeldItemId() const override { return 0; }
  void setTintEntries(int16_t, uint16_t, float, uint32_t) override {}
  void flushEffectRequests() override {}
  bool getRelatedChrForHit(uint8_t, CAtkObjBase** out, bool) const override {
    *out = nullptr;
    return false;
  }
  bool getRelatedChr(uint8_t, CAtkObjBase** out, bool) const override {
    *out = nullptr;
    return false;
  }
  CAtkObjBase* getHitTarget(uint32_t*) override { return nullptr; }
  bool checkTargetASame(const CAtkObjBase*) const override { return false; }
  bool checkTargetBSame(const CAtkObjBase*) const override { return false; }
  const CColBox* getCollisionBox() const override { return nullptr; }
  const CColCylinder* getCollisionCylinder() const override { return nullptr; }
  const CColBox* getAttackBox() const override { return nullptr; }
  const CColCylinder* getAttackCylinder() const override { return nullptr; }
  bool hasExtraHeight() const override { return false; }
  float getExtraHeight() const override { return 0.0f; }
  bool hasExtraReach(const CAtkObjBase*, int32_t, uint32_t) const override { return false; }
  float getExtraReach() const override { return 0.0f; }
  bool isLowerPriority() const override { return false; }
};
