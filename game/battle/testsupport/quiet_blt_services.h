// Bullet and effect services that answer at once, with no recording and no
// locks (the default services record every call): for benchmarks.
#pragma once

#include "game/battle/blt_services.h"

class QuietBltServices final : public IBltServices {
public:
  // groundAtZero: ground tests find the ground at height 0, else none.
  explicit QuietBltServices(bool groundAtZero) : m_groundAtZero(groundAtZero) {}
  float frameStep() override { return 1.0f; }
  float frameTime() override { return 1.0f; }
  float getTimeRate(uint32_t) override { return 1.0f; }
  bool castRay(const float4&, const float4&, int32_t, BLT_RAY_HIT*) override { return false; }
  bool groundHeight(const float4&, float, int32_t, float* h) override {
    if (!m_groundAtZero)
      return false;
    *h = 0.0f;
    return true;
  }
  int32_t createEffect(const ATTACK_DESC&) override { return 1; }
  bool killEffect(int32_t) override { return true; }
  bool fadeOutEffect(int32_t, int32_t, float) override { return true; }
  void stopAttachedEffects(const BltHandle&, int32_t, int32_t) override {}
  void playSe3d(int32_t, const float4&, float) override {}
  int32_t startPlay(uint16_t, int32_t, uint16_t, int16_t, int16_t, const BltHandle&) override { return 1; }
  void stopPlay(int32_t) override {}
  bool isPlayRunning(int32_t) override { return true; }
  bool findModelCluster(uint64_t) override { return false; }
  bool sendsCmCommands(const CChrBase*) override { return false; }
  void sendBulletEnd(CChrBase*, uint32_t, uint16_t, int32_t) override {}
  bool isSyncBlocking() override { return false; }
  void notifyHazardStop(const CBltBase*) override {}

private:
  bool m_groundAtZero;
};
