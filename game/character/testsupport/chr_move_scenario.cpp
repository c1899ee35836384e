#include "game/character/testsupport/chr_move_scenario.h"

#include <algorithm>
#include <cmath>

#include "game/character/chr_move_target.h"

namespace {

constexpr int32_t kRoles = 4;  // leader, follower, steerer, walker; then the crowd
constexpr int32_t kCrowdColumns = 6;
constexpr float kCrowdSpacing = 1.1f;
constexpr float kCrowdWestX = -4.0f;  // clear of the ground's west wall
constexpr float kCrowdSpotZ = 9.0f;
// The leader's loop in the open east of the ground.
constexpr float kLoop[4][2] = {{12.0f, -10.0f}, {18.0f, -10.0f}, {18.0f, 10.0f}, {12.0f, 10.0f}};
constexpr float kLeaderTurnSpeed = 0.1f;
// The steerer's two points (turn speed 0: it steers 4 degrees a step).
constexpr float kSteerPoints[2][2] = {{18.0f, 16.0f}, {12.0f, 16.0f}};
// The crowd's way: the gap's mouth, then its far side (x midway in the gap).
constexpr float kGapX = (ChrMoveScenario::kGapX0 + ChrMoveScenario::kGapX1) * 0.5f;
constexpr float kMouthZ = 2.5f, kExitZ = 6.5f;
// A crowd member counts a waypoint of the way as passed this close to it
// (others standing on it would keep it from the exact point). The mouth is
// reached closely, so the straight line on through the gap clears its sides.
constexpr float kWaypointReach[2] = {0.15f, 0.75f};
// Crowd member n sets off at frame 1 + n * kCrowdStagger: a stream through
// the gap rather than one jam at its mouth.
constexpr int32_t kCrowdStagger = 20;
// A crowd member pushed farther than this off its spot walks back.
constexpr float kSpotReach = 0.05f;
// The follower renews its chase when the leader is this far again.
constexpr float kFollowRenew = 2.0f;
constexpr float kFollowerTurnSpeed = 0.08f;

float4 point(float x, float z) { return float4{x, 0.0f, z, 0.0f}; }

float distanceXZ(const float4& a, const float4& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

bool hasNoMove(const CChrBase& c) {
  return c.moving == 0 && c.directMove == 0 && c.chrMoveTarget.kind == CChrMoveTarget::kKindNone;
}

} // namespace

ChrMoveScenario::ChrMoveScenario(int32_t chars) {
  chars = std::clamp(chars, 1, kMaxChars);
  buildPhysicsFixture(m_world);
  for (int32_t w = 0; w < 2; ++w) {
    float4 lo, hi;
    wallBox(w, &lo, &hi);
    m_world.addBox(lo, hi, PhysicsSurface{PhysicsFixture::kWallSurface, 0, PhysicsTestWorld::kLayerCommon});
  }
  m_world.logQueries = false;
  m_previousWorld = installPhysicsWorld(&m_world);

  m_stage.assign(static_cast<size_t>(chars), 0);
  for (int32_t i = 0; i < chars; ++i) {
    m_cells.push_back(std::make_unique<CChrBase*>(nullptr));
    const uint32_t key = static_cast<uint32_t>(200 + i) << 16;
    auto chr = std::make_unique<CTestChr>(m_cells.back().get(), key);
    chr->withHp(100, 100);
    chr->ownMoveBodies = true;
    chr->humanModel = true;
    chr->modelBodyRadius = CChrBase::kHumanBodyRadius;
    chr->collisionFlags = CChrBase::kCollisionFlagPush;
    chr->selfHandle = chr->handle();
    // Off the ground until the warp of the first frame.
    const float4 offstage{30.0f + static_cast<float>(i % 8) * 2.0f, 0.0f, 30.0f + static_cast<float>(i / 8) * 2.0f,
                          0.0f};
    chr->position = chr->movedPosition = chr->resolvedPosition = chr->prevPosition = offstage;
    chr->rebuildCollisionShapes();
    m_manager.insertChr(chr.get());
    m_chrs.push_back(std::move(chr));
  }
}

ChrMoveScenario::~ChrMoveScenario() {
  // The characters leave before the world and the table they use.
  m_chrs.clear();
  installPhysicsWorld(m_previousWorld);
}

ChrMoveScenario::Role ChrMoveScenario::roleOf(int32_t i) {
  return i < kRoles ? static_cast<Role>(i) : Role::Crowd;
}

const char* ChrMoveScenario::roleName(Role role) {
  switch (role) {
  case Role::Leader: return "leader";
  case Role::Follower: return "follower";
  case Role::Steerer: return "steerer";
  case Role::Walker: return "walker";
  default: return "crowd";
  }
}

float4 ChrMoveScenario::warpPoint(int32_t i) {
  switch (roleOf(i)) {
  case Role::Leader: return point(kLoop[0][0], kLoop[0][1]);
  case Role::Follower: return point(kLoop[0][0], kLoop[0][1] - 2.0f);
  case Role::Steerer: return point(kSteerPoints[1][0], kSteerPoints[1][1]);
  case Role::Walker: return point(12.0f, -17.0f);
  default: break;
  }
  const int32_t n = i - kRoles;
  return point(kCrowdWestX + static_cast<float>(n % kCrowdColumns) * kCrowdSpacing,
               -4.0f - static_cast<float>(n / kCrowdColumns) * kCrowdSpacing);
}

float4 ChrMoveScenario::walkerGoal() { return point(18.0f, -17.0f); }

float4 ChrMoveScenario::crowdSpot(int32_t i, int32_t chars) {
  // The rows fill from the far one: the first through the gap (the front
  // rows of the grid) walk past no one standing at a spot already.
  const int32_t n = std::max(i - kRoles, 0);
  const int32_t rows = (std::max(chars - kRoles, 1) + kCrowdColumns - 1) / kCrowdColumns;
  return point(kCrowdWestX + static_cast<float>(n % kCrowdColumns) * kCrowdSpacing,
               kCrowdSpotZ + static_cast<float>(rows - 1 - n / kCrowdColumns) * kCrowdSpacing);
}

void ChrMoveScenario::wallBox(int32_t which, float4* min, float4* max) {
  if (which == 0) {
    *min = float4{kWallWestX0, 0.0f, kWallZ0, 0.0f};
    *max = float4{kGapX0, kWallTop, kWallZ1, 0.0f};
  } else {
    *min = float4{kGapX1, 0.0f, kWallZ0, 0.0f};
    *max = float4{kWallEastX1, kWallTop, kWallZ1, 0.0f};
  }
}

void ChrMoveScenario::issueRequests() {
  if (m_frame == 0) {
    for (int32_t i = 0; i < count(); ++i)
      m_chrs[static_cast<size_t>(i)]->requestWarp(warpPoint(i), true, 0);
    return;
  }
  for (int32_t i = 0; i < count(); ++i) {
    CTestChr& c = *m_chrs[static_cast<size_t>(i)];
    int32_t& stage = m_stage[static_cast<size_t>(i)];
    switch (roleOf(i)) {
    case Role::Leader:
      if (hasNoMove(c)) {
        stage = (stage + 1) % 4;
        c.setMoveDestination(point(kLoop[stage][0], kLoop[stage][1]), kLeaderSpeed, 0.0f, true, kLeaderTurnSpeed,
                             CChrBase::kTurnDirectionNone);
      }
      break;
    case Role::Follower: {
      const CTestChr& leader = *m_chrs[0];
      if (hasNoMove(c) && distanceXZ(c.position, leader.position) > kFollowRenew) {
        CChrChaseRequest chase;
        chase.speed = kFollowerSpeed;
        chase.stopDistance = kFollowDistance;
        c.moveToCharacter(chase, m_chrs[0].get());
      }
      // The chase does not turn the body: it turns to face the leader.
      uint8_t direction = CChrBase::kTurnDirectionNone;
      c.setTurnTargetToPosition(leader.position, kFollowerTurnSpeed, false, direction, 0);
      break;
    }
    case Role::Steerer:
      if (hasNoMove(c)) {
        c.steerToPosition(point(kSteerPoints[stage][0], kSteerPoints[stage][1]), kSteerSpeed, 0.0f, 0.0f);
        stage ^= 1;
      }
      break;
    case Role::Walker:
      // One walk, then it stands at the point.
      if (stage == 0) {
        c.moveToPosition(walkerGoal(), kWalkerSpeed, 0.0f, true, 0.0f, CChrBase::kTurnDirectionNone);
        stage = 1;
      }
      break;
    case Role::Crowd: {
      const float4 way[3] = {point(kGapX, kMouthZ), point(kGapX, kExitZ), crowdSpot(i, count())};
      // A waypoint before the spot is passed once near; the spot only by
      // arriving. One pushed off its spot walks back.
      if (m_frame < 1 + (i - kRoles) * kCrowdStagger)
        break;
      if (stage < 2 && distanceXZ(c.position, way[stage]) < kWaypointReach[stage]) {
        ++stage;
        c.setMoveDestination(way[stage], kCrowdSpeed, 0.0f, true, 0.0f, CChrBase::kTurnDirectionNone);
      } else if (hasNoMove(c)) {
        const int32_t leg = std::min(stage, 2);
        if (leg == 2 && distanceXZ(c.position, way[2]) < kSpotReach)
          stage = 3;
        else
          c.setMoveDestination(way[leg], kCrowdSpeed, 0.0f, true, 0.0f, CChrBase::kTurnDirectionNone);
      }
      break;
    }
    }
  }
}

void ChrMoveScenario::endFrame() {
  // The frame end the characters' commit phase will take over: a landed
  // warp is applied (position, heading reset), otherwise the push-out's
  // resolvedPosition and the turned facing become the position; the
  // frame's facing request is spent.
  for (const auto& c : m_chrs) {
    if (c->warpPending != 0) {
      c->applyWarp();
    } else {
      c->commitPosition(false);
      c->anglePending = 0;
    }
  }
}

void ChrMoveScenario::step(Radad::PThreadPool* pool) {
  issueRequests();
  runChrFrame(m_manager, pool, m_chrs, m_frame, &m_pushes);
  endFrame();
  ++m_frame;
}
