// Finding characters: what the resolving roles, condition predicates and
// orderings read from outside the character list (quest keys, guide slots,
// the event focus key, the game camera, the lock-on curves), the targeting
// cone and score, and the comparators of the sort modes.
//
// Everything here reads characters without locks, from the frame thread or
// the phase-5 jobs; nothing writes a character.
#pragma once

#include <cstdint>

#include "system/math/vec_math.h"

class CChrBase;

// A piecewise-linear curve of four points (x ascending): linear between
// neighbouring points, the first point's y before the first x, 0 at or beyond
// the last x.
struct CLockOnCurve {
  float x[4] = {0.0f, 1.0f, 2.0f, 3.0f};
  float y[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float eval(float at) const;
  float lastX() const { return x[3]; }
};

// The game camera as the on-screen tests read it: eye, view yaw (radians,
// 0 along +z), a horizontal view and its focal length (1 / tan of half the
// vertical field of view). Points project to a 1920 x 1080 screen with
// depth 0 at near and 1 at far.
struct CChrFindCamera {
  static constexpr float kWidth = 1920.0f, kHeight = 1080.0f;
  float4 eye{};
  float viewYaw = 0.0f;
  float focal = 1.7320508f;  // a 60-degree vertical field
  float nearZ = 0.1f, farZ = 1000.0f;
  // False behind the eye; x, y and depth otherwise (depth may leave 0..1).
  bool project(const float4& point, float* x, float* y, float* depth) const;
  // 0 < x < 1920 and 0 < y < 1080 (withDepth: 0 <= depth <= 1 as well).
  bool isOnScreen(const float4& point, bool withDepth) const;
};

// What the finding operations read of other subsystems. The defaults answer
// "none": no quest keys, no focus key, no camera.
struct CChrFindContext {
  static constexpr int32_t kQuestKeys = 10;
  // The ten character keys the active quests name (0: none).
  uint32_t questKeys[kQuestKeys] = {};
  // The key the event script names while an event scene runs.
  uint32_t eventFocusKey = 0;
  // The game camera (null: none).
  const CChrFindCamera* camera = nullptr;
  // The lock-on curves: angle in radians, distance in units.
  CLockOnCurve angleCurve{{0.0f, 0.5235988f, 1.0471976f, 1.5707964f}, {1.0f, 0.8f, 0.4f, 0.0f}};
  CLockOnCurve distanceCurve{{0.0f, 10.0f, 20.0f, 30.0f}, {1.0f, 0.7f, 0.3f, 0.0f}};
  // The global lock-on flags (bit 13: on-screen only for conditions 55977/59011).
  uint32_t lockOnFlags = 0;
  // The cone conditions' lock and camera modes (condition 55005).
  bool followLock = true;
  bool cameraRelative = false;
};

// The process-wide context (tests and the tool fill it).
CChrFindContext& chrFindContext();

// Wraps an angle into [-pi, pi].
float wrapAngleClosed(float angle);

// The targeting test of candidate against shooter (see CChrManagerCm):
// true when the aim point lies in the cone and range, or the shooter is
// locked on it. outAngle / outDistance (may be null) get |angle| and the
// distance on success.
bool isInTargetCone(const CChrBase* candidate, const CChrBase* shooter, float facingYaw, float* outAngle,
                    float* outDistance, bool followLock, bool cameraRelative, bool onScreenOnly, uint32_t flags);
// The targeting score relative to player: 0 unless the candidate passes the
// cone; else angleCurve(angle) * distanceCurve(distance).
float getLockOnScore(const CChrBase* candidate, const CChrBase* player);
// HP towards maximum in whole percent, rounded up (0 without a maximum).
int32_t getHpPercentCeil(const CChrBase* chr);

// The co-op step before a role is resolved: a character that answers for id
// at once, else null (ownerByte may be replaced for the plain lookup).
CChrBase* resolveCoopRole(uint32_t id, uint32_t* ownerByte, CChrBase* reference);
// The chara id a party role names without looking up a character: 50037
// the operated party slot, 50038-50040 party slots 0-2, 52000 the last
// packed quest key; 0 otherwise.
uint16_t resolveRoleToChrId(uint32_t roleId, int32_t argument);
