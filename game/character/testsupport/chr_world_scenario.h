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
#include <functional>
#include <memory>
#include <vector>

#include "engine/job/thread_pool.h"
#include "game/ai/hate_manager.h"
#include "game/battle/blt_services.h"
#include "game/battle/battle_record.h"
#include "game/battle/reaction_mng.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/chr_frame_run.h"
#include "game/character/testsupport/chr_model_fixture.h"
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
  // Re-creates character i where it stands, as the character buffer does:
  // a new character of the same chara id and controller takes the old one's
  // state over (each names the other as its replacement) and takes its
  // place; the old one leaves the manager and the world. prepare (may be
  // empty) dresses the new one before the take-over. The new one.
  CTestChr& recreateChr(int32_t i, const std::function<void(CTestChr&)>& prepare = {});

  int32_t frame() const { return m_frame; }
  int32_t count() const { return static_cast<int32_t>(m_chrs.size()); }
  const CTestChr& chr(int32_t i) const { return *m_chrs[static_cast<size_t>(i)]; }
  static Role roleOf(int32_t i);
  static const char* roleName(Role role);
  // Where character i starts (on the ground; it is dropped from kDropHeight
  // above) and where it walks to.
  static float4 startPoint(int32_t i);
  static float4 goalPoint(int32_t i);

  CChrManagerCm& manager() { return m_manager; }
  PhysicsTestWorld& physics() { return m_world; }

  // The push-outs of the last frame.
  using Push = ChrPushOut;
  const std::vector<Push>& pushes() const { return m_pushes; }
  // The chara ids of the opponents of the battle records in use, in record
  // order (0: the player's in-battle record).
  std::vector<uint16_t> battleOpponents() const;

private:
  void issueRequests();
  // A character of the scene's body at `at`, not yet in the manager.
  std::unique_ptr<CTestChr> makeChr(uint32_t charaId, const float4& at, CChrControllerBase* controller, int32_t side,
                                    int32_t rank);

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

// The town: a wading pool kPoolDepth deep lies on the flat ground between
// the wall and the step (x kPoolX0..kPoolX1, z up to kPoolZ1); west of it
// is stone. kTownsfolk townspeople pace between the stone and the pool
// (footsteps and footprints on the stone, ripples in the water); one of
// them says a line every kVoiceFrames. The
// player stands on the stone, locks on to townsperson 0 at kLockFrame and
// points guide arrow slot 0 at it; its companion walks after it and, every
// kPlaceFrames, places itself beside it. At kEventFrame townsperson 1 asks
// for an event in slot 0 (the script machine runs it until kEventEndFrame);
// the manager's event pass runs after every frame.
// recreate() re-creates a townsperson mid-walk the way the character buffer
// does: the new character takes the old one's state over and the old one
// leaves.
//
// One scenario at a time, on the thread that made it (it installs the world
// scenario's physics world and managers, effect services that record, and
// itself as the game view's character manager).
class ChrTownScenario {
public:
  static constexpr int32_t kTownsfolk = 4;
  static constexpr int32_t kPlayer = kTownsfolk, kCompanion = kTownsfolk + 1;
  static constexpr int32_t kStartFrame = 60;
  static constexpr int32_t kLockFrame = 120;
  static constexpr int32_t kVoiceFrames = 240;
  static constexpr int32_t kPlaceFrames = 180;
  static constexpr int32_t kEventFrame = 300, kEventEndFrame = 420;
  static constexpr int32_t kVoiceSound = 7000;  // + the townsperson's index
  static constexpr int32_t kEventChapter = 2, kEventNumber = 15;
  static constexpr int16_t kFootstepSoundBase = 30;
  static constexpr int32_t kFootprintEffect = 900;
  static constexpr int32_t kArrowStyle = 1;
  static constexpr float kPoolX0 = -2.0f, kPoolX1 = 1.5f, kPoolZ1 = 0.0f, kPoolDepth = 0.4f;

  ChrTownScenario();
  ~ChrTownScenario();
  ChrTownScenario(const ChrTownScenario&) = delete;
  ChrTownScenario& operator=(const ChrTownScenario&) = delete;

  // One frame: the walkers' requests, the phases on pool (not null), the
  // event pass; then what started in the frame is collected.
  void step(Radad::PThreadPool* pool);
  // Re-creates townsperson i (0 .. kTownsfolk - 1): a new character of the
  // same chara id takes the old one's state over and replaces it; the new one.
  CTestChr& recreate(int32_t i);

  int32_t frame() const { return m_world.frame(); }
  int32_t count() const { return m_world.count(); }
  CTestChr& chr(int32_t i) { return m_world.chr(i); }
  const CTestChr& chr(int32_t i) const { return m_world.chr(i); }
  ChrWorldScenario& world() { return m_world; }
  static const char* roleName(int32_t i);

  // What started in the last frame: sounds (footsteps, voices: id and
  // where) and effects (footprints, ripples, rings, wakes: id and where).
  struct Started {
    int32_t id;
    uint32_t ownerKey;
    float4 position;
  };
  const std::vector<Started>& sounds() const { return m_sounds; }
  const std::vector<Started>& effects() const { return m_effects; }
  // The voices played so far and the companion's placements.
  int32_t voicesPlayed() const { return m_voices; }
  int32_t placements() const { return m_placements; }

private:
  void drive(int32_t i);
  void collect();
  // Motion model (walk and run clips that step), strides and footstep ids.
  void dress(CTestChr& c);

  CBltRecorder m_recorder;
  CBltServicesScope m_services{&m_recorder};
  ChrWorldScenario m_world{ChrWorldScenario::Scene::Bare};
  CTestSkeleton m_skeleton;
  CHR_MOTION_PARAM m_param;
  CChrManagerCm* m_previousManager = nullptr;
  bool (*m_previousStartEvent)(int32_t, int32_t, int32_t, int32_t, void*, int32_t) = nullptr;
  std::vector<uint8_t> m_towardWater;
  std::vector<uint8_t> m_moving;
  std::vector<Started> m_sounds;
  std::vector<Started> m_effects;
  int32_t m_soundsSeen = 0;
  size_t m_effectsSeen = 0;
  int32_t m_voices = 0;
  int32_t m_placements = 0;
};
