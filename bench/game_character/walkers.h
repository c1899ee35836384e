// Characters walking on the shared physics test world, for the benchmarks of
// the map-collision phase and of the whole character frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/character/chr_base.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_manager.h"
#include "game/map/physics_test_world.h"

namespace BenchWalkers {

constexpr float kWalk = 0.05f;

// Characters in rows on the flat ground between the wall and the step,
// walking back and forth along x without meeting; every fourth one is
// driven by a player (its way is probed for steps).
struct Walkers {
  PhysicsTestWorld world;
  PhysicsWorld* previous = nullptr;
  CChrManagerCm manager;
  CChrControllerBase player{CChrControllerBase::kKindPlayer};
  std::vector<std::unique_ptr<CChrBase>> chars;
  std::vector<float> speeds;

  explicit Walkers(int64_t count, bool lateFlags = false) {
    buildPhysicsFixture(world);
    world.logQueries = false;
    previous = installPhysicsWorld(&world);
    for (int64_t i = 0; i < count; ++i) {
      auto chr = std::make_unique<CChrBase>();
      // With lateFlags every fourth one (from the second) runs phase 1 late.
      const bool late = lateFlags && i % 4 == 1;
      chr->setKeyDefault(CChrKey::make(0, late ? 0x40 : 0, static_cast<uint16_t>(i + 1)).value);
      if (late)
        chr->keyFlags |= 1u << CChrBase::kKeyFlagLatePhase1;
      chr->mainStatus.forceStatus(0, 0, *chr);
      chr->param.param.hp = 100;
      chr->humanModel = true;
      chr->collisionFlags = CChrBase::kCollisionFlagPush | CChrBase::kCollisionFlagGround;
      chr->stepUpHeight = 0.6f;
      chr->stepAngleDeg = 45.0f;
      chr->slideAngleDeg = 40.0f;
      if (i % 4 == 0)
        chr->controller = &player;
      // Two lanes of 32 rows; each walks back and forth over its own stretch.
      const float x = i % 2 == 0 ? -3.5f : -0.5f;
      const float z = -18.0f + static_cast<float>(i / 2) * 1.1f;
      chr->position = chr->movedPosition = chr->resolvedPosition = float4{x, 0.0f, z, 0.0f};
      chr->physicsObjectId = physicsAddCapsule(float4{x, 1.0f, z, 0.0f}, 0.3f, 1.0f, 4);
      chr->rebuildCollisionShapes();
      manager.insertChr(chr.get());
      chars.push_back(std::move(chr));
      speeds.push_back(i % 2 == 0 ? kWalk : -kWalk);
    }
  }
  ~Walkers() {
    while (manager.count() > 0)
      manager.removeChr(manager.at(manager.count() - 1));
    for (auto& chr : chars)
      chr->controller = nullptr;
    installPhysicsWorld(previous);
  }

  // The move step's proposal (phase 2's work).
  void move() {
    for (size_t i = 0; i < chars.size(); ++i) {
      CChrBase& c = *chars[i];
      const float home = i % 2 == 0 ? -3.5f : -0.5f;
      if (c.position.x > home + 1.0f || c.position.x < home - 1.0f)
        speeds[i] = -speeds[i];
      c.movedPosition = float4{c.position.x + speeds[i], c.position.y, c.position.z, c.position.w};
      c.rebuildCollisionShapes();
    }
  }
  // Phase 3 for everyone.
  void mapCollision() {
    manager.openPushBoard();
    for (auto& chr : chars)
      chr->updateMapCollision();
    manager.closePushBoard();
  }
  // The commit (phase 4's work).
  void commit() {
    for (auto& chr : chars)
      chr->position = chr->resolvedPosition;
  }
  void frame() {
    move();
    mapCollision();
    commit();
  }
};

} // namespace BenchWalkers
