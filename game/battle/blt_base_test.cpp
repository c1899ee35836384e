#include "game/battle/blt_base.h"

#include <gtest/gtest.h>

#include "game/battle/testsupport/bullet_test_world.h"

#include <memory>

#include "game/battle/blt_manager.h"
#include "game/battle/testsupport/bullet_builder.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_static.h"
#include "game/battle/hit_chr.h"
#include "game/battle/hit_world.h"
#include "game/character/testsupport/test_chr.h"

namespace {

class BulletFlight : public BulletTestWorld {
protected:
  BulletFlight() : BulletTestWorld(300.0f, 5) {}
  // A linked bullet flying straight along +z at speed.
  CBltBase* flying(float speed, uint32_t flags = 0, uint8_t kind = 1) {
    const BltHandle h = manager->createBullet(desc());
    manager->linkPendingBullets();
    CBltBase* bullet = h.get();
    MOVE_TARGET_PARAM params;
    params.kind = kind;
    params.speed = speed;
    params.flags = flags;
    bullet->aim(params, 0);
    return bullet;
  }
};

struct MoveCase {
  float speed;
  int32_t samples;
  float reach;
};

TEST_F(BulletFlight, GrazeSamplesAndHitReachFollowTheDistanceMoved) {
  const MoveCase cases[] = {
      {0.0f, 1, 50.0f},   // a bullet that did not move samples at its previous position
      {0.4f, 1, 50.0f},   // less than 1.0 still samples once
      {3.0f, 3, 50.0f},
      {25.0f, 10, 50.0f}, // at most 10
      {80.0f, 10, 80.0f}, // a fast bullet reaches as far as it moved
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.speed);
    CBltBase* bullet = flying(c.speed);
    runBulletFrame(*manager);
    EXPECT_NEAR(bullet->movedDistance(), c.speed, 1e-3f);
    EXPECT_EQ(bullet->lastGrazeSamples(), c.samples);
    EXPECT_FLOAT_EQ(bullet->lastReach(), c.reach);
    manager->removeAllNow();
  }
}

TEST_F(BulletFlight, GroundComesFromTheOwnerWithinTwoElseFromTheRay) {
  recorder.groundY = -3.0f;
  owner->position = float4{0.0f, 5.0f, 0.0f, 1.0f};
  CBltBase* near = flying(1.0f);
  runBulletFrame(*manager);
  EXPECT_FLOAT_EQ(near->groundHeightValue(), 5.0f);
  manager->removeAllNow();

  CBltBase* far = flying(1.0f);
  far->setPosition(float4{10.0f, 0.0f, 0.0f, 1.0f});
  runBulletFrame(*manager);
  EXPECT_FLOAT_EQ(far->groundHeightValue(), -3.0f);
  EXPECT_TRUE(far->groundValid());
  EXPECT_FALSE(far->waterBelow());
}

TEST_F(BulletFlight, AMapHitClipsTheMoveAndReadsBackAsHitGroup0x204) {
  recorder.wall = true;
  recorder.wallX = 2.5f;
  // Fly along +x: yaw pi/2.
  BULLET_DESC d = desc();
  d.rotation = float4{0.0f, 1.5707964f, 0.0f, 0.0f};
  d.target.clear();  // no target: aim keeps the bullet's facing
  const BltHandle h = manager->createBullet(d);
  manager->linkPendingBullets();
  CBltBase* bullet = h.get();
  MOVE_TARGET_PARAM params;
  params.speed = 1.0f;
  bullet->aim(params, 0);
  ASSERT_NE(bullet->moveData().flags & 4u, 0u);
  int32_t frames = 0;
  while (bullet->moveTarget().endReason == 0 && frames < 10) {
    runBulletFrame(*manager);
    ++frames;
  }
  EXPECT_EQ(bullet->moveTarget().endReason, 4u);
  EXPECT_EQ(bullet->getHitGroup(), 0x204u);
  EXPECT_NEAR(bullet->getPosition().x, 2.5f, 1e-4f);
  // The move target is over: the next frame leaves it where it hit.
  runBulletFrame(*manager);
  EXPECT_FALSE(bullet->isPositionLocked());
  EXPECT_NEAR(bullet->getPosition().x, 2.5f, 1e-4f);
}

TEST_F(BulletFlight, FinishingTwiceKillsTheLandingMarkerOnce) {
  CBltBase* bullet = flying(1.0f);
  bullet->preview().markerId = 9;
  bullet->finish(4, false);
  bullet->finish(8, false);
  EXPECT_EQ(bullet->previewKills(), 1);
  ASSERT_EQ(recorder.killed.size(), 1u);
  EXPECT_EQ(recorder.killed[0], 9);
  EXPECT_EQ(bullet->moveTarget().endReason, 8u);
}

struct EndCase {
  const char* name;
  bool burst;
  uint16_t reason;
  bool fromPeer;
  bool ownerless;
  bool sendsCommands;
  bool sent;
  uint16_t sentReason;
};

TEST_F(BulletFlight, EndsAreSentToPeersOnceByTheOwner) {
  const EndCase cases[] = {
      {"finish with reason 4", false, 4, false, false, true, true, 4},
      {"burst", true, 0, false, false, true, true, 0},
      {"a peer's finish", false, 4, true, false, true, false, 0},
      {"a peer's burst", true, 0, true, false, true, false, 0},
      {"an ownerless bullet", false, 4, false, true, true, false, 0},
      {"an owner that sends no co-op commands", false, 4, false, false, false, false, 0},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.bulletEnds.clear();
    recorder.sendsCommands = c.sendsCommands;
    BULLET_DESC d = desc();
    if (c.ownerless)
      d.owner.clear();
    const uint32_t sentCounter = (d.ownerKey >> 8) & 0x3fu;
    const BltHandle h = manager->createBullet(d);
    CBltBase* bullet = h.get();
    ASSERT_NE(bullet, nullptr);
    if (c.burst)
      bullet->burst(12, 3, c.fromPeer);
    else
      bullet->finish(c.reason, c.fromPeer);
    ASSERT_EQ(recorder.bulletEnds.size(), c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_EQ(recorder.bulletEnds[0].counter, sentCounter);
      EXPECT_EQ(recorder.bulletEnds[0].reason, c.sentReason);
      EXPECT_EQ(recorder.bulletEnds[0].owner, owner.get());
    }
    manager->removeAllNow();
  }
}

TEST_F(BulletFlight, ABurstStartsItsEffectAndSoundAtTheBullet) {
  CBltBase* bullet = flying(2.0f);
  runBulletFrame(*manager);
  recorder.effects.clear();
  bullet->burst(55, 7, false);
  ASSERT_EQ(recorder.effects.size(), 1u);
  EXPECT_EQ(recorder.effects[0].effectId, 55);
  EXPECT_EQ(recorder.effects[0].displayKind, 7);
  EXPECT_EQ(recorder.effects[0].position.z, bullet->getPosition().z);
  EXPECT_TRUE(recorder.effects[0].blt.isEmpty());
  ASSERT_EQ(recorder.sounds.size(), 1u);
  EXPECT_EQ(recorder.sounds[0].id, 77);
  EXPECT_EQ(bullet->getHitGroup(), 0x204u);
}

struct KindCase {
  const char* name;
  int16_t modelCategory, modelNumber, laserKind, effectId;
  int32_t kind;
  bool laser;
};

TEST_F(BulletFlight, TheRecordChoosesTheKind) {
  recorder.clusterExists = true;
  const KindCase cases[] = {
      {"model fields beat a laser", 3, 7, 0, -1, kBltKindModel, false},
      {"laser", -1, -1, 2, 5, kBltKindLaser, true},
      {"body effect", -1, 7, -1, 5, kBltKindEffect, false},
      {"plain", -1, -1, -1, -1, kBltKindPlain, false},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.effects.clear();
    BULLET_DESC d = desc();
    d.modelCategory = c.modelCategory;
    d.modelNumber = c.modelNumber;
    d.laserKind = c.laserKind;
    d.effect.effectId = c.effectId;
    const BltHandle h = manager->createBullet(d);
    CBltBase* bullet = h.get();
    ASSERT_NE(bullet, nullptr);
    EXPECT_EQ(bullet->kind(), c.kind);
    EXPECT_EQ(bullet->laser() != nullptr, c.laser);
    EXPECT_EQ(bullet->model() != nullptr, c.kind == kBltKindModel);
    if (c.kind == kBltKindEffect) {
      ASSERT_EQ(recorder.effects.size(), 1u);
      EXPECT_EQ(recorder.effects[0].blt.get(), bullet);
      EXPECT_EQ(recorder.effects[0].followKind, 2);
      EXPECT_EQ(recorder.effects[0].effectId, 5);
    } else {
      EXPECT_TRUE(recorder.effects.empty());
    }
    manager->removeAllNow();
  }
  // Laser textures: kind + 15, 15 below 1, at most 24.
  const int16_t kinds[] = {0, 3, 40};
  const int32_t textures[] = {15, 18, 24};
  for (int32_t i = 0; i < 3; ++i) {
    BULLET_DESC d = desc();
    d.laserKind = kinds[i];
    EXPECT_EQ(manager->createBullet(d).get()->laser()->texture, textures[i]);
  }
}

TEST_F(BulletFlight, AMissingModelClusterLeavesABulletThatStillFlies) {
  recorder.clusterExists = false;
  BULLET_DESC d = desc();
  d.modelCategory = 3;
  d.modelNumber = 7;
  const BltHandle h = manager->createBullet(d);
  manager->linkPendingBullets();
  CBltBase* bullet = h.get();
  EXPECT_EQ(bullet->model(), nullptr);
  EXPECT_FALSE(bullet->isDrawable());
  MOVE_TARGET_PARAM params;
  params.speed = 1.0f;
  bullet->aim(params, 0);
  runBulletFrame(*manager);
  EXPECT_GT(bullet->getPosition().z, 0.5f);
}

TEST_F(BulletFlight, TheStartPositionIsScatteredByTheRadius) {
  BULLET_DESC d = desc();
  d.position = float4{1.0f, 2.0f, 3.0f, 1.0f};
  d.fractions[2] = 0.0f;
  d.fractions[3] = 1.0f;
  d.fractions[4] = 0.5f;
  d.scatterRadius = 0.0f;
  float4 p = manager->createBullet(d).get()->getPosition();
  EXPECT_EQ(p.x, 1.0f);
  EXPECT_EQ(p.y, 2.0f);
  EXPECT_EQ(p.z, 3.0f);
  d.scatterRadius = 1.0f;
  p = manager->createBullet(d).get()->getPosition();
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(p.y, 3.0f);
  EXPECT_EQ(p.z, 3.0f);
}

TEST(BulletRecords, DefaultsAndTheWidenedModelClusterId) {
  ATTACK_DESC a;
  a.effectId = 9;
  a.mode = 0;
  initAttackDesc(&a);
  EXPECT_EQ(a.scale.x, 1.0f);
  EXPECT_EQ(a.scale.w, 1.0f);
  EXPECT_EQ(a.effectId, -1);
  EXPECT_EQ(a.bltKey, 0x7fffu);
  EXPECT_EQ(a.mode, 3);
  EXPECT_EQ(a.enabled, 1);
  EXPECT_TRUE(a.chr.isEmpty());

  BULLET_DESC b;
  initBulletDesc(&b);
  EXPECT_EQ(b.key, 0x7fffu);
  EXPECT_EQ(b.laserParam1, 0.5f);
  EXPECT_EQ(b.laserParam2, 60.0f);
  EXPECT_EQ(b.playValue, 300);
  EXPECT_EQ(b.modelCategory, -1);
  EXPECT_EQ(b.modelNumber, -1);
  EXPECT_EQ(b.attachPoint, -1);
  EXPECT_EQ(b.effect.effectId, -1);

  // The category reaches bit 43 before the multiply: no 32-bit overflow.
  EXPECT_EQ(bulletModelClusterId(0x3ff, 0x7fff), ((uint64_t{0x3ff} << 34) | 0x7fffu) * 256u + 36u);
  EXPECT_EQ(bulletModelClusterId(3, 7), ((uint64_t{3} << 34) | 7u) * 256u + 36u);

  CHR_HANDLE_RECORD none;
  makeAttackDesc(&a, 4, none, float4{}, float4{}, float4{2, 2, 2, 2}, 41, 1.5f, 2, 3, 1);
  EXPECT_EQ(a.followKind, 0);
  EXPECT_EQ(a.variant, 0);
  EXPECT_EQ(a.effectId, 4);
  EXPECT_EQ(a.mode, 1);
}

TEST_F(BulletFlight, ABulletWithoutASkillRecordOrAPlayIsStoppedAndRemoved) {
  // No skill record: stopped by its set-up.
  const BltHandle none = manager->createBullet(desc(99));
  CBltBase* stopped = none.get();
  ASSERT_NE(stopped, nullptr);
  EXPECT_EQ(stopped->removalRequested(), 1);
  EXPECT_EQ(recorder.hazardStops, 1);
  // A play that cannot start stops the bullet in its late phase.
  recorder.playsStart = false;
  CBltBase* refused = flying(1.0f);
  const BltHandle refusedHandle = refused->handle();
  runBulletFrame(*manager);
  EXPECT_EQ(refused->removalRequested(), 1);
  EXPECT_EQ(refused->playId(), 0);
  for (int32_t pass = 0; pass < 3; ++pass)
    runBulletBackJob(*manager);
  EXPECT_EQ(none.get(), nullptr);
  EXPECT_EQ(refusedHandle.get(), nullptr);
}

TEST_F(BulletFlight, LoopEffectsTakeFreeSlotsUpToEight) {
  const BltHandle h = manager->createBullet(desc(BulletSkills::kLoopNoPreview));
  CBltBase* bullet = h.get();
  for (int32_t i = 0; i < CBltBase::kLoopEffectCount; ++i)
    EXPECT_EQ(bullet->startEffect(static_cast<int16_t>(100 + i), 1.0f, float4{}, float4{}, 1.0f, 0, 0, true, 0.0f, 0), i);
  EXPECT_EQ(bullet->startEffect(200, 1.0f, float4{}, float4{}, 1.0f, 0, 0, true, 0.0f, 0), -1);
  EXPECT_EQ(bullet->loopMask(), 0xffu);
  EXPECT_EQ(bullet->loopEffect(0).display, 1);  // the skill shows loop effects
  EXPECT_EQ(bullet->loopEffect(0).kind, 15);
  bullet->stopEffects(103, 0);
  EXPECT_FALSE(bullet->isLoopEffectActive(3));
  EXPECT_EQ(bullet->startEffect(201, 1.0f, float4{}, float4{}, 1.0f, 0, 0, true, 0.0f, 0), 3);
  bullet->stopEffects(-1, 0);
  EXPECT_EQ(bullet->loopMask(), 0u);
  // A one-shot follows the bullet's handle.
  recorder.effects.clear();
  const int32_t id = bullet->startEffect(300, 1.0f, float4{}, float4{}, 1.0f, 0, 2, false, 0.0f, 0);
  EXPECT_GT(id, 0);
  ASSERT_EQ(recorder.effects.size(), 1u);
  EXPECT_EQ(recorder.effects[0].displayKind, 41);
  EXPECT_EQ(recorder.effects[0].blt.get(), bullet);
}

TEST_F(BulletFlight, ALostHomingTargetEndsTheFlightWithFlag0x40) {
  const BltHandle h = manager->createBullet(desc());
  manager->linkPendingBullets();
  CBltBase* bullet = h.get();
  MOVE_TARGET_PARAM params;
  params.style = kMoveHoming;
  params.speed = 1.0f;
  params.flags = 0x40;
  bullet->aim(params, 0);
  runBulletFrame(*manager);
  EXPECT_EQ(bullet->moveTarget().endReason, 0u);
  target.reset();  // the target goes away
  runBulletFrame(*manager);
  EXPECT_EQ(bullet->moveTarget().endReason, 0x40u);
}

TEST_F(BulletFlight, AHomingBulletTurnsTowardItsTarget) {
  target->position = float4{20.0f, 0.0f, 20.0f, 1.0f};
  BULLET_DESC d = desc();
  const BltHandle h = manager->createBullet(d);
  manager->linkPendingBullets();
  CBltBase* bullet = h.get();
  MOVE_TARGET_PARAM params;
  params.style = kMoveHoming;
  params.speed = 1.0f;
  params.turnRate = 0.5f;
  bullet->aim(params, 0);
  // The target moves; the bullet follows it.
  target->position = float4{-20.0f, 0.0f, 20.0f, 1.0f};
  for (int32_t i = 0; i < 20; ++i)
    runBulletFrame(*manager);
  EXPECT_LT(bullet->getPosition().x, 0.0f);
}

}  // namespace

namespace {

TEST_F(BulletFlight, GrazingACharacterFinishesWithItsBitWhenTheMoveAsksForIt) {
  CChrBase* bystanderCell = nullptr;
  CTestChr bystander(&bystanderCell, CChrKey::make(0, 0, 303).value);
  bystander.position = float4{0.0f, 0.0f, 6.0f, 1.0f};
  bystander.humanModel = true;
  bystander.collisionCylinder.valid = true;
  bystander.collisionCylinder.radius = 0.5f;
  bystander.collisionCylinder.height = 1.5f;
  CChrManagerCm chrs;
  for (CChrBase* chr : {static_cast<CChrBase*>(owner.get()), static_cast<CChrBase*>(target.get()),
                        static_cast<CChrBase*>(&bystander)})
    ASSERT_TRUE(chrs.insertChr(chr));
  chrs.rebuildIndex();
  CHitWorld world;
  world.chrManager = &chrs;
  const CHitWorld* before = installHitWorld(&world);

  struct Case {
    uint32_t flags;
    uint32_t state;
  };
  const Case cases[] = {{0x100u, 256u}, {0x80u, 0u}, {0u, 0u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    BULLET_DESC d = desc();
    d.target.clear();
    d.targetKey = 0;
    const BltHandle h = manager->createBullet(d);
    manager->linkPendingBullets();
    CBltBase* bullet = h.get();
    MOVE_TARGET_PARAM params;
    params.speed = 1.0f;
    params.flags = c.flags;
    bullet->aim(params, 0);
    for (int32_t i = 0; i < 10 && bullet->moveTarget().endReason == 0; ++i)
      runBulletFrame(*manager);
    EXPECT_EQ(bullet->moveTarget().endReason, c.state);
    manager->removeAllNow();
  }
  installHitWorld(before);
}

}  // namespace

namespace {

TEST_F(BulletFlight, ABulletTouchingAnotherOwnersDestructibleBulletEndsWith1024) {
  CChrBase* otherCell = nullptr;
  CTestChr otherOwner(&otherCell, CChrKey::make(0, 0, 404).value);
  uint32_t otherCounter = 0;
  BULLET_DESC wallDesc =
      makeBulletDesc(&otherOwner, otherOwner.handle(), nullptr, ChrHandle{}, &otherCounter, BulletSkills::kDestructible);
  wallDesc.position = float4{0.0f, 0.0f, 5.0f, 1.0f};
  const BltHandle wall = manager->createBullet(wallDesc);
  ASSERT_NE(wall.get(), nullptr);
  EXPECT_EQ(manager->destructibleCount(), 1);
  wall.get()->setBodyCylinder(1.0f, 2.0f);

  struct Case {
    uint32_t flags;
    uint32_t state;
  };
  for (const Case& c : {Case{0x400u, 1024u}, Case{0u, 0u}}) {
    SCOPED_TRACE(c.flags);
    BULLET_DESC d = desc();
    d.target.clear();
    const BltHandle h = manager->createBullet(d);
    manager->linkPendingBullets();
    MOVE_TARGET_PARAM params;
    params.speed = 1.0f;
    params.flags = c.flags;
    h.get()->aim(params, 0);
    for (int32_t i = 0; i < 8 && h.get()->moveTarget().endReason == 0; ++i)
      runBulletFrame(*manager);
    EXPECT_EQ(h.get()->moveTarget().endReason, c.state);
    manager->destroy(h.get());
  }
  // The destructible bullet's removal takes it out of the count.
  manager->requestRemove(wall);
  for (int32_t pass = 0; pass < 3; ++pass)
    runBulletBackJob(*manager);
  EXPECT_EQ(manager->destructibleCount(), 0);
}

}  // namespace

namespace {

TEST_F(BulletFlight, KindEightIntegratesInWholeFrameSubSteps) {
  struct Case {
    uint8_t kind;
    float step;
    int32_t subSteps;
  };
  const Case cases[] = {{8, 1.0f, 1}, {8, 3.5f, 4}, {8, 0.5f, 1}, {1, 3.5f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    recorder.step = c.step;
    BULLET_DESC d = desc();
    d.target.clear();
    const BltHandle h = manager->createBullet(d);
    manager->linkPendingBullets();
    MOVE_TARGET_PARAM params;
    params.kind = c.kind;
    params.speed = 2.0f;
    h.get()->aim(params, 0);
    runBulletFrame(*manager);
    EXPECT_EQ(h.get()->lastSubSteps(), c.subSteps);
    // Straight flight covers the same ground however it is split.
    EXPECT_NEAR(h.get()->getPosition().z, 2.0f * c.step, 1e-4f);
    manager->removeAllNow();
  }
  recorder.step = 1.0f;
}

}  // namespace

namespace {

TEST_F(BulletFlight, QueuedHitEffectsStartAtTheBulletInItsDrawStep) {
  CBltBase* bullet = flying(1.0f);
  runBulletFrame(*manager);
  recorder.effects.clear();
  HIT_EFFECT_ENTRY& entry = bullet->queuedEffect(0);
  entry.effectId = 7;
  entry.yawOffset = 7.0f;  // wrapped by whole turns
  bullet->updateDrawState();
  ASSERT_EQ(recorder.effects.size(), 1u);
  EXPECT_EQ(recorder.effects[0].effectId, 7);
  EXPECT_NEAR(recorder.effects[0].rotation.y, bullet->getRotation().y + 7.0f - 6.2831853f, 1e-4f);
  EXPECT_EQ(recorder.effects[0].blt.get(), bullet);
  EXPECT_EQ(bullet->queuedEffect(0).effectId, -1);
  bullet->updateDrawState();
  EXPECT_EQ(recorder.effects.size(), 1u);
}

}  // namespace
