// The map-collision phase of a character: the move step's proposal
// (movedPosition) becomes resolvedPosition and is corrected against the other
// characters (push-out) and the map: the ground under the character, steps,
// slopes that slide or drop it, gravity and jump arcs, water and swimming
// depth, and a sweep of the physics body against walls.
//
// Runs in the character's own phase-3 job. It writes only this character's
// resolvedPosition and its ground, fall, swim and body state; every physics
// query takes the world's mutex inside. Nothing here allocates.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "game/battle/battle_clock.h"
#include "game/battle/blt_desc.h"
#include "game/battle/blt_services.h"
#include "game/character/chr_base.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_static.h"
#include "game/data/game_constants.h"
#include "game/map/map_env_data.h"
#include "game/map/physics_objects.h"

namespace {
constexpr float kSink = CChrBase::kWaterSink;
constexpr float kRadToDeg = 57.29578f;
constexpr float kTimerEpsilon = 0.0001f;
constexpr float kHoldCap = 1800.0f;
constexpr float kHoldFrames = 6.0f;
constexpr float kBobFromGround = 0.1343f;
constexpr uint8_t kChrCategoryMultiBody = 116;
constexpr int32_t kGravityReviseRising = 85, kGravityReviseFalling = 86;
constexpr int32_t kConditionGravityA = 144, kConditionGravityB = 145;

float4 raised(const float4& p, float dy) { return float4{p.x, p.y + dy, p.z, p.w}; }

float horizontalLength(float x, float z) { return std::sqrt(x * x + z * z); }

// Angle (radians) between a normal and the vertical (a vertical normal, the
// common case, answers without the arc tangent: 0 up, pi down).
float slopeOf(const float4& n) {
  if (n.x == 0.0f && n.z == 0.0f)
    return n.y < 0.0f ? 3.14159265f : 0.0f;
  return std::atan2(horizontalLength(n.x, n.z), n.y);
}

// The rise angle (degrees) of a height change over a horizontal run; level
// ground answers without the arc tangent.
float riseAngleDeg(float rise, float run) { return rise == 0.0f ? 0.0f : std::atan2(rise, run) * kRadToDeg; }

// std::fmax, inline (the library call shows in the phase's profile).
float maxOf(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : (a < b ? b : a); }


// One ground ray straight down from `at` (reach above it, far below).
bool groundRay(const float4& at, float reach, int32_t filter, float* height, float4* normal) {
  return physicsGroundHeight(height, normal, at, reach, 1000.0f, filter);
}
} // namespace

// ---- The phase-3 body

void CChrBase::updateMapCollision() {
  updateLookAndGaze();
  updateLockArrow();
  if (controller != nullptr && !(controller->getKind() == CChrControllerBase::kKindNpc && hugStatus.isActive()))
    controller->onMapCollision(*this);
  resolvedPosition = movedPosition;
  if (ownerHandle.get() != nullptr) {
    // Members follow their owner: nothing of the ground step runs for them.
    pushOutResult = 0;
    followOwner();
    return;
  }
#ifndef NDEBUG
  // Phase 3 never commits: position and movedPosition stay as the other
  // characters' jobs read them (a warp's ground fit commits its own).
  const float4 keptMoved = movedPosition;
#endif
  const float scaledStep = getTimeScaleB13() * battleFrameStep();
  pushOutResult = pushOutOfCharacters(scaledStep) ? 1 : 0;
  if (getChrCategory(getCharaId()) != kChrCategoryMultiBody)
    releaseBodyEffects();

  const float t = collisionHoldTimer >= kTimerEpsilon ? collisionHoldTime + scaledStep : 0.0f;
  collisionHoldTime = t >= kHoldCap + kTimerEpsilon ? kHoldCap : t;
  collisionHoldTimer -= scaledStep;
  if (collisionHoldTimer < kTimerEpsilon)
    collisionHoldTimer = 0.0f;

  updateGround();
  updateSwimSettle();
  syncPhysicsBody();
#ifndef NDEBUG
  assert(std::memcmp(&movedPosition, &keptMoved, sizeof movedPosition) == 0);
#endif
}

// ---- Ground

void CChrBase::updateGround() {
  const bool wasAirborne = airborne != 0;
  groundHitKind = 0;
  maxSlopeSeen = 0.0f;
  groundDelta = 0.0f;
  if (wasAirborne)
    airborneHold = 1;
  const float groundRef = inWater != 0 ? std::fmax(waterHeight, groundHeight) : groundHeight;
  int32_t fallKind = -2;  // -2: no fall starts
  uint8_t landed = 0;
  bool commit = false;
  const float step = battleFrameStep();
  const float reach = getStepHeight();
  const int32_t filter = getCollisionFilter(0);

  const bool testsGround = warpKeepHigh != 0 || ((collisionFlags & kCollisionFlagGround) != 0 &&
                                                 (detailLevelFlags & kDetailFlagNoGround) == 0);
  if (!testsGround) {
    fallGraceTimer = 0.0f;
    slideLanded = 0;
  } else {
    // The ground under the proposal (once more a hair aside on a miss: a
    // ray along the edge where two shapes meet may slip through).
    float l = groundHeight;
    float4 normal{0.0f, 1.0f, 0.0f, 0.0f};
    float hitHeight = 0.0f;
    float4 hitNormal{};
    const float4 aside{resolvedPosition.x + 0.001f, resolvedPosition.y, resolvedPosition.z + 0.001f,
                       resolvedPosition.w};
    if (groundRay(resolvedPosition, reach, filter, &hitHeight, &hitNormal) ||
        groundRay(aside, reach, filter, &hitHeight, &hitNormal)) {
      groundHitKind = 1;
      l = hitHeight;
      normal = hitNormal;
    } else {
      groundHitKind = 2;
    }
    groundSlope = slopeOf(normal);
    groundHeight = l;
    groundDelta = l - resolvedPosition.y;
    const float slopeDeg = groundSlope * kRadToDeg;

    if (warpKeepHigh != 0) {
      fitWarpToGround(l);
      commit = true;
    } else if (airborne != 0) {
      fallGraceTimer = 0.0f;
      const float dt = getTimeScaleB12() * step;
      float dy = 0.0f;
      if (leap.mode != 0) {
        dy = advanceCurve(leap, dt) - resolvedPosition.y;
        leapMode = static_cast<uint8_t>(leap.mode);
      } else if (!isAimLockedOrActing(false) || isSkillPlayFlagSet() || forceGravity != 0) {
        float a = gameConstants().gravity + kGravityBase;
        if (!hasCondition(kConditionGravityA) && !hasCondition(kConditionGravityB)) {
          a = gravityScale > 0.0f ? a * gravityScale : gravityScale < 0.0f ? 0.0f : a;
        } else if (gravityScale >= 0.0f) {
          const float s = gravityScale == 0.0f ? 1.0f : gravityScale;
          a *= getRevisedValue(s, verticalSpeed > 0.0f ? kGravityReviseRising : kGravityReviseFalling);
        } else {
          a = 0.0f;
        }
        dy = gravityScale < 0.0f ? 0.0f : verticalSpeed * dt;
        if (!(riseLimit > 0.0f) || verticalSpeed <= 0.0f) {
          verticalSpeed -= a * dt;
        } else {
          // A capped rise slows near its top and ends there or after 30 frames.
          const float f = 1.0f - (resolvedPosition.y - riseStartHeight) / riseLimit;
          dy *= std::fmin(1.0f, f + 0.1f) + f;
          riseTime += getTimeScaleSelf() * step;
          if (resolvedPosition.y + dy - riseStartHeight > riseLimit || riseTime > 30.0f)
            verticalSpeed = -(a * dt);
        }
      }
      const float4 candidate = raised(resolvedPosition, dy);
      if (l <= resolvedPosition.y + dy || shouldSwim(false, &candidate)) {
        resolvedPosition.y += dy;
      } else if (!(leap.mode == 2 || (leap.mode == 0 && verticalSpeed < 0.0f) ||
                   (rootMotionFlags & kRootMotionVertical) != 0)) {
        // Still rising: it rose into a step.
        if (physicsObjectId >= 0) {
          resolvedPosition.y += dy;
        } else {
          const float climb = l - (resolvedPosition.y + dy);
          const float aboveHorizontal = 90.0f - slopeDeg;
          if (climb != 0.0f) {
            if (climb > stepUpHeight || (climb > 0.0f && aboveHorizontal < stepAngleDeg)) {
              resolvedPosition = position;
              collisionHoldTimer = kHoldFrames;
            } else {
              resolvedPosition.y = l;
            }
          }
        }
      } else {
        // Landing.
        resolvedPosition.y = l;
        landed = 1;
        if (slopeDeg <= slideAngleDeg || slideTime >= kSlideFramesMax) {
          endFall();
          slideTime = 0.0f;
        } else if (slideTime <= kSlideFramesSettle || groundDelta <= -0.05f) {
          // Too steep to stand: slide down the slope and stay falling.
          const float len = horizontalLength(normal.x, normal.z);
          const float push = (1.0f - normal.y) * 0.5f;
          float4 dest = resolvedPosition;
          if (len > 0.0f) {
            dest.x += normal.x / len * push;
            dest.z += normal.z / len * push;
          }
          setMoveDestination(dest, 0.5f, 0.0f, false, 0.0f, 0);
          slideTime += getTimeScaleSelf() * step;
          landed = 0;
          fallKind = 0;
        } else {
          endFall();
          slideLandingHeight = l;
          slideTime = 0.0f;
          slideLanded = 1;
        }
      }
    } else if (isOnLadder()) {
      // The ladder places the character.
    } else if (!isNotHovering()) {
      if (hoverStatus.isActive())
        resolvedPosition.y = updateHoverAltitude(l, false);
    } else {
      if (swimming != 0) {
        // A swimmer may stand on what the ground filter sees (a pool floor).
        float floor = 0.0f;
        if (groundRay(resolvedPosition, reach, kGroundFilter, &floor, nullptr) && floor > l)
          l = floor;
      }
      const float diff = l - resolvedPosition.y;
      if (diff == 0.0f) {
        fallGraceTimer = 0.0f;
        slideLanded = 0;
      } else if (!isPlayerControlled()) {
        resolvedPosition.y = l;
        fallGraceTimer = 0.0f;
        slideTime = 0.0f;
        slideLanded = 0;
      } else {
        fallKind = probeStepWay(l, diff, reach, filter);
      }
    }
  }

  // The tail: water, landing and the fall start.
  if (!isFinishArtsTarget(false) && !isHeldByWorld()) {
    if (movingHold != 0 || warpPending != 0 || moving != 0 || (rootMotionFlags & kRootMotionHorizontal) != 0 ||
        wasAirborne || airborne != 0) {
      float4 probe = resolvedPosition;
      probe.y = maxOf(position.y, resolvedPosition.y);
      probeSurface(probe, false);
    }
    const bool swimControlled =
        isMoveStatusSwimControlled() || (!isPlayerControlled() && !isRemoteA() && swimming != 0);
    if (!shouldSwim(true)) {
      if (swimControlled)
        leaveSwimming();
    } else {
      fallGraceTimer = 0.0f;
      if (swimMode >= 2 && swimMode <= 4) {
        resolvedPosition.y = waterHeight + swimDepth - kSink;
      } else {
        resolvedPosition.y = waterHeight - kSink;
        setModelValueB(getModelRestDepth());
      }
      if (!swimControlled && swimMode == 0) {
        // Entering the water: a settling bob, deeper after a fast fall.
        swimBobSpeed = -1.0f;
        swimDepth = swimDepthTarget = -(waterHeight - position.y - kSink);
        if (!wasAirborne) {
          swimBobAmplitude = kBobFromGround;
        } else {
          const float v = std::fmax(-0.2f, std::fmin(0.0f, verticalSpeed));
          swimBobAmplitude = (0.2f - (v / 0.2f) * 0.8f) * kSink * 0.5f;
          landed = 1;
        }
        swimMode = 1;
      }
      if (pendingSkillId != 0)
        cancelSkillRequest();
      if (controller != nullptr && controller->waterFlag)
        controller->onWaterEntry(0, 0);
      if (const CChrStatusMain* main = getMainStatusObject(); main != nullptr && main->isInOrReserved(6))
        attacked.reset();
      if (!jumpStatus.isInOrReserved(1) && !jumpStatus.isInOrReserved(2)) {
        endFall();
        slideTime = 0.0f;
        if (!swimControlled)
          enterSwimming();
      }
      fallKind = -2;
    }
    if (commit)
      position = resolvedPosition;
    landedThisFrame = landed;
    if (fallKind != -2) {
      startFall(fallKind);
      if (!wasAirborne)
        takeOffHeight = groundRef;
    }
  }
}

void CChrBase::fitWarpToGround(float l) {
  resolvedPosition.y = l;
  float4 point = resolvedPosition;
  WarpGroundFit& fit = warpGroundFit;
  if (fit.flags != 0 && warpPending != 0) {
    if ((fit.options & 1) != 0) {
      fit.flags &= 4u;
    }
    const float4 refUp = raised(fit.reference, 0.1f);
    if ((fit.flags & 1u) != 0 && l - fit.baseHeight > fit.stepLimit)
      point = refUp;
    if ((fit.flags & 2u) != 0 && l - fit.baseHeight < -fit.stepLimit)
      point = refUp;
    if ((fit.flags & 4u) != 0) {
      // The way from the reference point to the warp's point, checked by
      // sphere casts at two heights.
      constexpr float radius = 0.05f;
      const int32_t filter = getCollisionFilter(0);
      const float4 low = raised(fit.reference, 0.15f), high = raised(fit.reference, 0.65f);
      PhysicsHit hit;
      if (physicsCastSphere(radius, low, high, filter, &hit) ||
          physicsCastSphere(radius, raised(point, 0.15f), raised(point, 0.65f), filter, &hit) ||
          physicsCastSphere(radius, high, raised(point, 0.65f), filter, &hit))
        point = raised(fit.reference, 0.05f);
    }
  }
  resolvedPosition = point;
  probeSurface(point, true);
  if (shouldSwim(true))
    resolvedPosition.y = waterHeight - kSink;
  if (isCategory6To11() && !isNotHovering())
    resolvedPosition.y = updateHoverAltitude(l, true);
  fallGraceTimer = 0.0f;
  slideTime = 0.0f;
}

int32_t CChrBase::probeStepWay(float l, float diff, float reach, int32_t filter) {
  const float step = battleFrameStep();
  // The ground where the character stands.
  float d0 = position.y;
  float h = 0.0f;
  if (groundRay(position, reach, filter, &h, nullptr))
    d0 = h;
  const float mx = resolvedPosition.x - position.x, mz = resolvedPosition.z - position.z;
  const bool moved = mx != 0.0f || mz != 0.0f;
  float4 previous = position;
  bool fall = false, steepUp = false, stopped = false;
  const auto keepSlope = [this](float p) {
    if (std::fabs(p) > std::fabs(maxSlopeSeen))
      maxSlopeSeen = p;
  };
  const int32_t probes = static_cast<int32_t>(step * 0.5f);
  for (int32_t k = 1; k <= probes && !fall && !stopped; ++k) {
    const float frac = std::fmin(1.0f, 2.0f * static_cast<float>(k) / step);
    const float4 at{position.x + mx * frac, position.y + (resolvedPosition.y - position.y) * frac,
                    position.z + mz * frac, position.w};
    float n = 0.0f;
    float4 normal{};
    if (!groundRay(at, reach, filter, &n, &normal))
      continue;
    const float p = riseAngleDeg(n - d0, horizontalLength(at.x - previous.x, at.z - previous.z));
    keepSlope(p);
    const bool steep = slopeOf(normal) * kRadToDeg > stepAngleDeg;
    if (moved && ((p < 0.0f && steep) || p < -stepAngleDeg) && std::fabs(n - d0) > kStepFallHeight) {
      fall = true;
      break;
    }
    if (moved && p > 0.0f && steep) {
      steepUp = true;
      stopped = true;
      break;
    }
    d0 = n;
    previous = at;
  }
  if (!fall && !stopped) {
    const float p =
        riseAngleDeg(l - d0, horizontalLength(resolvedPosition.x - previous.x, resolvedPosition.z - previous.z));
    keepSlope(p);
    const float slopeDeg = groundSlope * kRadToDeg;
    if (resolvedPosition.y - l > kDropFallHeight) {
      fall = true;
    } else if (moved && ((p < 0.0f && slopeDeg > stepAngleDeg) || p < -stepAngleDeg)) {
      fall = std::fabs(l - d0) > kStepFallHeight;
    } else if (moved && p > 0.0f && slopeDeg > stepAngleDeg) {
      steepUp = true;
    }
  }
  if (warpPending != 0 && diff < -stepUpHeight && moved)
    fall = true;

  if (fall) {
    fallGraceTimer = 0.0f;
    return 1;
  }
  int32_t fallKind = -2;
  if (steepUp) {
    if (fallGraceTimer <= 0.0f) {
      fallGraceTimer = kFallGraceFrames;
    } else {
      bool held = false;
      if (slideLanded != 0) {
        if (std::fabs(slideLandingHeight - l) <= 0.5f)
          held = true;
        else
          slideLanded = 0;
      }
      if (!held) {
        fallGraceTimer -= getTimeScaleSelf() * step;
        if (fallGraceTimer <= 0.0f) {
          fallGraceTimer = 0.0f;
          fallKind = 2;
        }
      }
    }
  }
  if (fallKind == -2) {
    resolvedPosition.y = l;
    slideTime = 0.0f;
    if (!steepUp)
      fallGraceTimer = 0.0f;
  }
  return fallKind;
}

// ---- Water surface and ground material

void CChrBase::probeSurface(const float4& point, bool fromAbove) {
  constexpr float kFar = 10000.0f;
  int32_t kind = -1;
  float height = 0.0f;
  float4 normal{};
  int32_t material = -1;
  PhysicsHit hit;
  const bool surfaceSwim = swimMode == 2 || swimMode == 4;
  if (fromAbove || !surfaceSwim) {
    bool water = false;
    if (physicsRayCastMaterial(point, raised(point, kFar), kGroundFilter, &hit) == kSurfaceWater) {
      const float h = hit.point.y;
      water = h - point.y <= 0.1f;
      if (!water) {
        // Something between the point and the surface keeps it dry.
        PhysicsHit between;
        const int32_t k = physicsRayCastMaterial(raised(point, 0.1f), float4{point.x, h, point.z, point.w},
                                                 kSurfaceFilter, &between);
        water = k < 0 || k == kSurfaceWater || between.point.y < h;
      }
      if (water) {
        kind = kSurfaceWater;
        height = h;
        normal = hit.normal;
        material = hit.material;
      }
    }
    if (!water) {
      const float4 start = raised(point, 0.1f);
      const float4 top = raised(point, isHumanModel() ? 3.2f : 1.0f);
      PhysicsHit above;
      const float4 from = physicsRayCastMaterial(start, top, kSurfaceFilter, &above) >= 0
                              ? float4{point.x, above.point.y - 0.05f, point.z, point.w}
                              : top;
      const int32_t k = physicsRayCastMaterial(from, raised(from, -kFar), kSurfaceFilter, &hit);
      if (k >= 0) {
        kind = k;
        height = hit.point.y;
        normal = hit.normal;
        material = hit.material;
      }
    }
  } else {
    const int32_t k = physicsRayCastMaterial(raised(point, -swimDepth), raised(point, kFar), kGroundFilter, &hit);
    if (k >= 0) {
      kind = k;
      height = hit.point.y;
      normal = hit.normal;
      material = hit.material;
    }
  }
  inWater = kind == kSurfaceWater ? 1 : 0;
  waterHeight = kind >= 0 ? height : 0.0f;
  waterNormal = normal;

  const MAP_ENV_DATA* env = findCurrentMapEnvData();
  if (env == nullptr)
    return;
  int32_t id = material < 0 || material == 255 ? env->defaultMaterial : material;
  uint8_t offset = 0;
  if (inWater != 0 && waterHeight - groundHeight > 0.5f) {
    ++id;
    offset = env->waterOffset;
  }
  groundMaterial = id;
  if (id >= 0 && id < env->materialCount && env->materials != nullptr) {
    const MAP_ENV_MATERIAL& m = env->materials[id];
    for (int32_t i = 0; i < 3; ++i)
      groundSoundIds.ids[i] = static_cast<uint16_t>(m.footstepIds[i] + offset);
    groundSoundIds.flag = m.flag;
  }
}

// ---- Swimming depth

void CChrBase::updateSwimSettle() {
  // The frames of this step (asked only by the modes that use them).
  const auto frames = [this] { return getTimeScaleB19Alias() * battleFrameStep(); };
  switch (swimMode) {
  case 0:
  case 1: {
    if (swimBobSpeed == 0.0f)
      return;
    if (!isMoveStatusSwimControlled() && !isSwimMotion(-1) && swimming == 0 && swimDepth != 0.0f) {
      swimBobSpeed = swimDepthTarget = swimBobAmplitude = 0.0f;
      swimDepth = 0.0f;
      setModelValueB(0.0f);
      swimMode = 0;
      return;
    }
    float speed = swimBobSpeed;
    float depth = swimDepth;
    for (float left = frames(); left > 0.0f; left -= 1.0f) {
      const float s = std::fmin(1.0f, left);
      if (speed < 0.0f) {
        speed *= 0.1f * (1.0f - s) + 0.8f;
        if (speed > -0.01f)
          speed = 0.01f;  // turning up
        depth = -(swimDepthTarget * speed) - (1.0f + speed) * swimBobAmplitude;
      } else if (speed > 0.0f) {
        speed = std::fmin(1.0f, speed * (1.1f - 0.1f * (1.0f - s)));
        depth = speed * swimBobAmplitude - swimBobAmplitude;
      }
      if (depth >= 0.0f && speed > 0.0f) {
        speed = 0.0f;
        swimMode = 0;
        depth = 0.0f;
        break;
      }
    }
    swimBobSpeed = speed;
    setModelValueB(depth + getModelRestDepth());
    swimDepth = depth;
    return;
  }
  case 2:
    if (isMoveStatusSurfaceSwimming())
      return;
    for (float left = frames(); left > 0.0f; left -= 1.0f)
      swimDepth -= (swimDepth + getSwimLevelDepthOffset()) * 0.2f * std::fmin(1.0f, left);
    return;
  case 3:
    swimBobSpeed = swimDepthTarget = swimBobAmplitude = 0.0f;
    swimDepth = 0.0f;
    swimMode = 0;
    return;
  default: return;
  }
}

// ---- The physics body

void CChrBase::syncPhysicsBody() {
  if (warpPending != 0)
    return;  // the warp places the body itself
  if (physicsObjectId < 0)
    return;
  // The body's size and filter, read once something below needs them.
  float radius = 0.0f, height = 0.0f;
  int32_t filter = 0;
  bool sized = false;
  const auto size = [&] {
    if (!sized) {
      radius = getCollisionRadius();
      height = getCollisionHeight();
      filter = getCollisionFilter(0);
      sized = true;
    }
  };
  float4 from = position;
  if (swimming != 0 && !isRemote() && physicsRebuiltMark == 0) {
    size();
    const float4 body = physicsGetBodyPosition(physicsObjectId);
    from = raised(body, -(height * 0.5f + radius + stepHeight));
  }
  float4 to = resolvedPosition;
  const float dx = to.x - from.x, dz = to.z - from.z;
  const float across = horizontalLength(dx, dz);

  // A player running into a wall hears and sees it (once per 40 frames).
  if (isPlayerControlled() && wallBumpCooldown <= 0.0f && across > 0.0f) {
    size();
    const float ext = radius + 0.01f;
    const float4 rayTo{to.x + dx / across * ext, to.y + height, to.z + dz / across * ext, to.w};
    PhysicsHit hit;
    if (physicsRayCast(raised(from, height), rayTo, filter, &hit) &&
        (hit.surface == kWallSurfaceA || hit.surface == kWallSurfaceB)) {
      ATTACK_DESC desc;
      desc.chr = selfHandle;
      desc.chrKey = getKey();
      desc.position = hit.point;
      desc.displayKind = getDisplayKind(20, -1);
      desc.effectId = static_cast<int16_t>(kWallBumpEffect);
      bltServices()->createEffect(desc);
      wallBumpCooldown = kWallBumpFrames;
    }
  }

  // A long move is swept: it stops short of what it meets.
  const float mdx = to.x - from.x, mdy = to.y - from.y, mdz = to.z - from.z;
  const float length = std::sqrt(mdx * mdx + mdy * mdy + mdz * mdz);
  if (length > 0.2f) {
    size();
    PhysicsHit hit;
    const float4 start = raised(from, height);
    if (physicsCastSphere(radius * 0.5f, start, raised(to, height), filter, &hit)) {
      const float ux = mdx / length, uy = mdy / length, uz = mdz / length;
      float d = (hit.point.x - start.x) * ux + (hit.point.y - start.y) * uy + (hit.point.z - start.z) * uz;
      d = std::clamp(d, 0.0f, length);
      if (d > radius)
        d -= 0.45f * radius;
      to = float4{from.x + ux * d, from.y + uy * d, from.z + uz * d, to.w};
      if (airborne != 0 && getMainState() == 0)
        stopMove();
    }
  }
  physicsStepBody(physicsObjectId, 60.0f, from, to);
}
