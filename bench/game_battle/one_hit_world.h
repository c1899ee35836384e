// One attacker with an armed fan window and one enemy in front of it, in a
// hit scene of their own.
#pragma once

#include <cstdint>

#include "game/battle/testsupport/hit_scene.h"

namespace {

constexpr uint16_t kSkill = 1200;

struct OneHitWorld {
  CHitScene scene;
  CHitChr* atk = nullptr;
  CHitChr* def = nullptr;
  ATTACK_HIT_DATA window;

  OneHitWorld() {
    scene.skill(kSkill, 3, 2, 1);
    scene.commitSkills();
    atk = &scene.add(0x00010000, float4{});
    atk->listOut = true;
    atk->heldSkill = kSkill;
    def = &scene.add(0x00020000, float4{0.0f, 0.0f, 1.0f, 0.0f});
    def->enemyOf(*atk);
    CHitScene::armFan(*atk, 0, 3.0f, 90);
    window = atk->hitData(0);
  }
};

}  // namespace
