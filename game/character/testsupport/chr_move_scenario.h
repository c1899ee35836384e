// A character movement scenario over the shared physics test ground, for the
// movement demo and its test: characters warp in from off the ground, then
// - character 0 (the leader) walks a loop of direct moves, turning first;
// - character 1 follows the leader (a chase that is renewed when it ends),
//   turning to face it;
// - character 2 steers back and forth between two points;
// - character 3 walks a path to one point and stops there;
// - every further character is one of a crowd that walks from a grid south
//   of two wall boxes through the gap between them to its own spot north of
//   them, pushing and being pushed on the way.
// The manager runs every phase of each frame on the given pool; the frame
// end (the position commit and the clearing of the frame's facing request)
// is done here until the characters' own commit phase exists.
//
// The scenario installs its physics world for its lifetime (the previous
// one comes back afterwards) and takes the character table: one scenario at
// a time, on the thread that made it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/job/thread_pool.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/chr_frame_run.h"
#include "game/character/testsupport/test_chr.h"
#include "game/map/physics_test_world.h"

class ChrMoveScenario {
public:
  enum class Role : uint8_t { Leader, Follower, Steerer, Walker, Crowd };

  using Push = ChrPushOut;

  static constexpr int32_t kMaxChars = CChrManagerCm::kMaxChrs;
  // The two wall boxes the crowd passes between (the gap is x -1.6..-0.4).
  static constexpr float kWallZ0 = 4.0f, kWallZ1 = 5.0f, kWallTop = 2.0f;
  static constexpr float kGapX0 = -1.6f, kGapX1 = -0.4f;
  static constexpr float kWallWestX0 = -5.0f, kWallEastX1 = 2.0f;
  // Walking speeds per frame step.
  static constexpr float kLeaderSpeed = 0.05f, kFollowerSpeed = 0.07f, kWalkerSpeed = 0.05f;
  static constexpr float kSteerSpeed = 0.06f, kCrowdSpeed = 0.06f;
  static constexpr float kFollowDistance = 1.5f;

  // chars: 1..kMaxChars (checked by the caller; clamped here).
  explicit ChrMoveScenario(int32_t chars);
  ~ChrMoveScenario();
  ChrMoveScenario(const ChrMoveScenario&) = delete;
  ChrMoveScenario& operator=(const ChrMoveScenario&) = delete;

  // Runs one frame: the move requests of this frame, the manager's five
  // phases on pool (not null), then the frame end.
  void step(Radad::PThreadPool* pool);

  // Frames run so far.
  int32_t frame() const { return m_frame; }
  int32_t count() const { return static_cast<int32_t>(m_chrs.size()); }
  const CTestChr& chr(int32_t i) const { return *m_chrs[static_cast<size_t>(i)]; }
  static Role roleOf(int32_t i);
  static const char* roleName(Role role);
  // Where character i warps in, and the point the walker walks to.
  static float4 warpPoint(int32_t i);
  static float4 walkerGoal();
  // The spot crowd member i of a scenario of chars characters ends at.
  static float4 crowdSpot(int32_t i, int32_t chars);
  // The wall boxes of the world (min, max corners).
  static void wallBox(int32_t which, float4* min, float4* max);

  // The push-outs of the last frame.
  const std::vector<Push>& pushes() const { return m_pushes; }
  // Crowd members' progress: 0 to the gap's mouth, 1 through the gap, 2 to
  // their spot, 3 at it (one pushed off walks back and stays at 3).
  int32_t crowdStage(int32_t i) const { return m_stage[static_cast<size_t>(i)]; }

private:
  void issueRequests();
  void endFrame();

  PhysicsTestWorld m_world;
  PhysicsWorld* m_previousWorld = nullptr;
  CChrStatic m_table;
  CChrManagerCm m_manager;
  std::vector<std::unique_ptr<CChrBase*>> m_cells;
  std::vector<std::unique_ptr<CTestChr>> m_chrs;
  std::vector<int32_t> m_stage;  // per character: its route leg (the walker: 1 once sent off)
  std::vector<Push> m_pushes;
  int32_t m_frame = 0;
};
