// Characters standing on the shared physics test world, for the world demo
// and its test. Every character is dropped from kDropHeight above its start
// point, lands, and (from frame kWalkFrame) walks east or west along its row:
// - a step walker walks onto the 0.5 step;
// - a slope walker walks at the 60 degree slope and is refused by it;
// - a pit faller walks over the rim of the pit and falls 4 to its floor;
// - a swimmer walks west into the 1.4 deep water and swims across it.
// The steps scene has kDropChars of them (the four roles in turn, one row of
// four per z). The crowd scene adds the local player's character with two
// high-rank enemies that walk into it: they push each other out, and the
// player's battle records open one per enemy.
//
// The bare scene has no characters of its own: other scenarios add theirs
// (addChr) and issue their own requests before each step.
//
// The manager runs every phase of each frame on the given pool, the
// characters' own bodies throughout (move step, map collision, commit, late
// update). The scenario installs its physics world, character table, hate,
// reaction and battle record managers for its lifetime: one scenario at a
// time, on the thread that made it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/job/thread_pool.h"
#include "game/ai/hate_manager.h"
#include "game/battle/battle_record.h"
#include "game/battle/reaction_mng.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/chr_frame_run.h"
#include "game/character/testsupport/test_chr.h"
#include "game/map/physics_test_world.h"

class ChrWorldScenario {
public:
  enum class Scene : uint8_t { Steps, Crowd, Bare };
  enum class Role : uint8_t { StepWalker, SlopeWalker, PitFaller, Swimmer, Player, Enemy };

  static constexpr int32_t kDropChars = 16;
  static constexpr int32_t kCrowdChars = kDropChars + 3;
  static constexpr float kDropHeight = 3.5f;
  static constexpr int32_t kWalkFrame = 60;
  static constexpr float kWalkSpeed = 0.05f;
  // The player's chara id (its party lists it) and the enemies' rank.
  static constexpr uint16_t kPlayerCharaId = 48;
  static constexpr uint8_t kEnemyRank = 3;

  explicit ChrWorldScenario(Scene scene);
  ~ChrWorldScenario();
  ChrWorldScenario(const ChrWorldScenario&) = delete;
  ChrWorldScenario& operator=(const ChrWorldScenario&) = delete;

  // Runs one frame: this frame's move requests, then the manager's five
  // phases on pool (not null).
  void step(Radad::PThreadPool* pool);

  // Adds a humanoid character of the grown-up body on the ground at start
  // (dropped from kDropHeight above it), running its own move and frame
  // bodies, driven by controller (kept here; null: none), of side and data
  // rank (negative: the defaults).
  CTestChr& addChr(uint32_t charaId, const float4& start, std::unique_ptr<CChrControllerBase> controller,
                   int32_t side = -1, int32_t rank = -1);
  CTestChr& chr(int32_t i) { return *m_chrs[static_cast<size_t>(i)]; }

  int32_t frame() const { return m_frame; }
  int32_t count() const { return static_cast<int32_t>(m_chrs.size()); }
  const CTestChr& chr(int32_t i) const { return *m_chrs[static_cast<size_t>(i)]; }
  static Role roleOf(int32_t i);
  static const char* roleName(Role role);
  // Where character i starts (on the ground; it is dropped from kDropHeight
  // above) and where it walks to.
  static float4 startPoint(int32_t i);
  static float4 goalPoint(int32_t i);

  // The push-outs of the last frame.
  using Push = ChrPushOut;
  const std::vector<Push>& pushes() const { return m_pushes; }
  // The chara ids of the opponents of the battle records in use, in record
  // order (0: the player's in-battle record).
  std::vector<uint16_t> battleOpponents() const;

private:
  void issueRequests();

  Scene m_scene;
  PhysicsTestWorld m_world;
  PhysicsWorld* m_previousWorld = nullptr;
  CChrStatic m_table;
  CHateManager m_hate;
  CHateManager* m_previousHate = nullptr;
  Reaction::CReactionMng m_reactions;
  BattleRecode::CBattleRecodeMng m_records;
  std::unique_ptr<ScopedPlayerParty> m_party;
  // Each character's own controller (their jobs run at the same time).
  std::vector<std::unique_ptr<CChrControllerBase>> m_controllers;
  CChrManagerCm m_manager;
  std::vector<std::unique_ptr<CChrBase*>> m_cells;
  std::vector<std::unique_ptr<CTestChr>> m_chrs;
  std::vector<uint8_t> m_walking;
  std::vector<Push> m_pushes;
  int32_t m_frame = 0;
};
