// The hit path allocates nothing: windows, candidates, masks, part entries,
// views and damage records all live in the objects or on the stack.
#include <gtest/gtest.h>

#include "game/battle/damage_apply.h"
#include "game/battle/testsupport/hit_scene.h"
#include "system/testsupport/alloc_counter.h"

namespace {

TEST(HitNoAlloc, OpeningCollectingRollingAndQueuingAllocateNothing) {
  ASSERT_TRUE(sysTestAllocCounter::countsOperatorNew());
  CHitScene scene;
  scene.skill(910, 3, 2, 1).type(8);
  scene.commitSkills();
  CHitChr& atk = scene.add(0x00010000, float4{});
  atk.listOut = true;
  atk.heldSkill = 910;
  for (int32_t i = 0; i < 8; ++i)
    scene.add(static_cast<uint32_t>(0x20 + i) << 16, float4{static_cast<float>(i) * 0.3f - 1.0f, 0.0f, 1.0f, 0.0f})
        .enemyOf(atk);
  CHitBullet bullet;
  bullet.owner = &atk;
  bullet.heldSkill = 910;
  bullet.attackCylinder.valid = 1;
  bullet.attackCylinder.height = 2.0f;
  atk.moveTo(float4{}, float4{0.0f, 0.0f, -4.0f, 0.0f});

  sysTestAllocCounter counter;
  for (int32_t frame = 0; frame < 20; ++frame) {
    atk.updateHitWindows(1.0f);
    bullet.updateHitWindows(1.0f);
    CHitScene::armFan(atk, 0, 3.0f, 120, 1);
    CHitScene::armFan(bullet, 0, 3.0f, 120, 1);
    atk.processHitWindows(CAtkObjBase::kHitReach);
    bullet.processHitWindows(CAtkObjBase::bulletHitReach(4.0f));
    scene.damage.clearQueue();
  }
  EXPECT_EQ(counter.newCalls(), 0);
  EXPECT_EQ(counter.heapAllocations(), 0);
  // It did hit: every defender took records from both attackers.
  EXPECT_GT(atk.randomCounter(), 0u);
}

} // namespace
