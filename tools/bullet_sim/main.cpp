// Bullet simulation: fires one bullet of each kind (plain, body effect, body
// model, laser) from an owner at a target standing in front of a wall, runs
// the frames (five phases, draw state, the back job's pass) and prints per
// frame each bullet's position, the hit windows that hit, its end reason and
// the frame on which its node is reclaimed. A bullet that ended and has no
// live window is stopped, as its skill-action play would stop it.
//
//   bullet_sim [--frames N] [--speed S]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "game/battle/blt_base.h"
#include "game/battle/blt_manager.h"
#include "game/battle/chr_damage_manager.h"
#include "game/battle/hit_chr.h"
#include "game/battle/hit_world.h"
#include "game/battle/testsupport/bullet_builder.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/test_chr.h"

namespace {

const char* kKindNames[] = {"plain", "effect", "model", "laser"};

BULLET_DESC kindDesc(BULLET_DESC d, int32_t kind) {
  if (kind == kBltKindEffect)
    d.effect.effectId = 40;
  if (kind == kBltKindModel) {
    d.modelCategory = 2;
    d.modelNumber = 11;
  }
  if (kind == kBltKindLaser)
    d.laserKind = 1;
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  int32_t frames = 40;
  float speed = 0.8f;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--frames") == 0)
      frames = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--speed") == 0)
      speed = static_cast<float>(std::atof(argv[i + 1]));
  }

  BulletSkills skills;
  CBltRecorder recorder;
  recorder.clusterExists = true;
  recorder.wall = true;
  recorder.wallX = 14.0f;
  CBltServicesScope services(&recorder);
  openBulletMutex();

  auto table = std::make_unique<CChrStatic>();
  CChrBase* ownerCell = nullptr;
  CChrBase* targetCell = nullptr;
  CTestChr owner(&ownerCell, CChrKey::make(0, 0, 101).value);
  CTestChr target(&targetCell, CChrKey::make(0, 0, 202).value);
  owner.position = float4{0.0f, 0.0f, 0.0f, 1.0f};
  owner.yaw = 1.5707964f;
  target.position = float4{8.0f, 0.0f, 0.0f, 1.0f};
  target.humanModel = true;
  target.collisionCylinder.valid = true;
  target.collisionCylinder.radius = 0.5f;
  target.collisionCylinder.height = 1.6f;
  CChrManagerCm chrs;
  chrs.insertChr(&owner);
  chrs.insertChr(&target);
  chrs.rebuildIndex();
  CChrDamageManager damage;
  CHitWorld world;
  world.chrManager = &chrs;
  world.damageManager = &damage;
  installHitWorld(&world);

  CBltManager manager;
  uint32_t counter = 0;
  BltHandle handles[4];
  bool reported[4] = {};
  for (int32_t kind = 0; kind < 4; ++kind) {
    BULLET_DESC d = makeBulletDesc(&owner, owner.handle(), &target, target.handle(), &counter, BulletSkills::kPlain);
    d.position.z = static_cast<float>(kind) * 0.5f;
    handles[kind] = manager.createBullet(kindDesc(d, kind));
    CBltBase* bullet = handles[kind].get();
    if (bullet == nullptr) {
      std::printf("bullet %s: not created\n", kKindNames[kind]);
      continue;
    }
    MOVE_TARGET_PARAM params;
    params.speed = speed;
    bullet->aim(params, 0);
  }
  manager.linkPendingBullets();

  for (int32_t frame = 1; frame <= frames; ++frame) {
    // A window that hits its one character ends before its time is out.
    uint64_t before[4][CAtkObjBase::kHitWindowCount] = {};
    float timeBefore[4][CAtkObjBase::kHitWindowCount] = {};
    for (int32_t kind = 0; kind < 4; ++kind)
      if (CBltBase* bullet = handles[kind].get())
        for (int32_t w = 0; w < CAtkObjBase::kHitWindowCount; ++w) {
          before[kind][w] = bullet->hitData(w).hitSet;
          timeBefore[kind][w] = bullet->hitData(w).time;
        }
    runBulletFrame(manager);
    for (int32_t kind = 0; kind < 4; ++kind) {
      CBltBase* bullet = handles[kind].get();
      if (bullet == nullptr) {
        if (!reported[kind] && !handles[kind].isEmpty()) {
          std::printf("frame %d %s reclaimed\n", frame, kKindNames[kind]);
          reported[kind] = true;
        }
        continue;
      }
      // The play has started: open the bullet's window once.
      if (frame == 1) {
        bullet->startHitWindowFan(0, -1, -1, -1, 20, 0, 2.0f, -1.0f, 0, 0.0f, 1.2f, 360, 0);
        // Armed for enemy hits from the next main phase on.
        bullet->queuedReaction().tagWord = 0;
        bullet->queuedReaction().targetMask = 1;
      }
      const float4 p = bullet->getPosition();
      std::printf("frame %d %s pos %.2f %.2f %.2f", frame, kKindNames[kind], p.x, p.y, p.z);
      bool live = false;
      for (int32_t w = 0; w < CAtkObjBase::kHitWindowCount; ++w) {
        const ATTACK_HIT_DATA& window = bullet->hitData(w);
        live = live || window.isLive();
        if (window.hitSet != before[kind][w] || (timeBefore[kind][w] > 1.0f && !window.isLive()))
          std::printf(" hit window %d", w);
      }
      const uint32_t reason = bullet->moveTarget().endReason;
      if (reason != 0)
        std::printf(" end 0x%x", reason);
      if (bullet->removalRequested() != 0)
        std::printf(" removal %d", bullet->removalRequested());
      std::printf("\n");
      // An ended bullet goes once its windows have: a skill-action play's stop.
      if (reason != 0 && !live && bullet->removalRequested() == 0)
        bullet->updateModelSet();
    }
    if (damage.queuedCount() > 0)
      std::printf("frame %d damage records %d\n", frame, damage.queuedCount());
    damage.clearQueue();
    runBulletBackJob(manager);
  }
  std::printf("nodes claimed %d, effects %zu, bullet ends %zu\n", manager.claimedCount(), recorder.effects.size(),
              recorder.bulletEnds.size());
  installHitWorld(nullptr);
  return 0;
}
