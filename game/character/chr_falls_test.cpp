#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "game/ai/hate_manager.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/game_constants.h"
#include "game/map/physics_test_world.h"
#include "system/navi/navi_agent.h"
#include "system/navi/navi_mesh.h"

namespace {

using F = PhysicsFixture;

class Falls : public ::testing::Test {
protected:
  void SetUp() override {
    buildPhysicsFixture(world);
    previous = installPhysicsWorld(&world);
  }
  void TearDown() override { installPhysicsWorld(previous); }

  CTestChr& make(float x = 0.0f, float y = 0.0f, float z = 0.0f) {
    m_cells.push_back(std::make_unique<CChrBase*>(nullptr));
    auto chr = std::make_unique<CTestChr>(m_cells.back().get(), static_cast<uint32_t>(200 + m_chrs.size()) << 16);
    chr->withHp(100, 100);
    chr->humanModel = true;
    chr->position = chr->movedPosition = chr->resolvedPosition = float4{x, y, z, 0.0f};
    m_chrs.push_back(std::move(chr));
    return *m_chrs.back();
  }

  CChrStatic table;
  PhysicsTestWorld world;
  PhysicsWorld* previous = nullptr;
  std::vector<std::unique_ptr<CChrBase*>> m_cells;
  std::vector<std::unique_ptr<CTestChr>> m_chrs;
};

TEST_F(Falls, TakeOffFallAndLanding) {
  CTestChr& chr = make();
  chr.groundHeight = 2.0f;
  chr.startFall(1);
  EXPECT_EQ(1, chr.airborne);
  EXPECT_EQ(1, chr.takeOffCount);
  EXPECT_EQ(1, chr.tookOffDownward);
  EXPECT_EQ(1, chr.shortFall);
  EXPECT_FLOAT_EQ(2.0f, chr.takeOffHeight);

  // A second fall before landing counts, keeps the first height and speed.
  chr.groundHeight = 5.0f;
  chr.verticalSpeed = -0.4f;
  chr.startFall(3);
  EXPECT_EQ(2, chr.takeOffCount);
  EXPECT_EQ(0, chr.shortFall);
  EXPECT_FLOAT_EQ(2.0f, chr.takeOffHeight);
  EXPECT_FLOAT_EQ(-0.4f, chr.verticalSpeed);

  // Landing at 0.5: the fall distance; the counters clear.
  chr.groundHeight = 0.5f;
  chr.endFall();
  EXPECT_EQ(0, chr.airborne);
  EXPECT_EQ(0, chr.takeOffCount);
  EXPECT_FLOAT_EQ(1.5f, chr.takeOffHeight);

  // Without a fall the height is left alone.
  chr.takeOffHeight = 7.0f;
  chr.endFall();
  EXPECT_FLOAT_EQ(7.0f, chr.takeOffHeight);

  // In water the take-off counts from the surface when it is higher.
  chr.inWater = 1;
  chr.waterHeight = 3.0f;
  chr.startFall(1);
  EXPECT_FLOAT_EQ(3.0f, chr.takeOffHeight);
}

TEST_F(Falls, TheFallMotionPlaysForAFreeCharacter) {
  struct RunInput final : CChrControllerBase {
    RunInput() : CChrControllerBase(kKindNpc) {}
    bool isRunInput() const override { return true; }
  };
  struct Case {
    const char* name;
    uint8_t mainState;
    bool runInput;
    bool playing;      // a skill action plays
    bool playingHeld;  // ... with its hold byte set
    int32_t motion;    // requested on channel 0, -1 none
  };
  const Case cases[] = {
      {"standing", 0, false, false, false, 530},
      {"run input", 0, true, false, false, 730},
      {"main state 3", 3, false, false, false, -1},
      {"skill action plays", 0, false, true, false, -1},
      {"skill action held", 0, false, true, true, 530},
  };
  for (const Case& c : cases) {
    CTestChr& chr = make();
    RunInput run;
    if (c.runInput)
      chr.controller = &run;
    chr.mainStatus.forceStatus(c.mainState, 0, chr);
    chr.skillAction.playing = c.playing;
    chr.skillActionHold = c.playingHeld ? 1 : 0;
    chr.motionChannels[0].motionId = -1;
    const int32_t serial = chr.motionSerials[0];
    chr.startFall(1);
    EXPECT_EQ(1, chr.airborne) << c.name;
    EXPECT_EQ(c.motion, chr.motionChannels[0].motionId) << c.name;
    if (c.motion != -1) {
      EXPECT_EQ(serial, chr.motionChannels[0].serial) << c.name;
      EXPECT_FLOAT_EQ(1.0f, chr.motionChannels[0].speed) << c.name;
      EXPECT_FLOAT_EQ(-102.0f, chr.motionChannels[0].blend) << c.name << ": the default blend";
      EXPECT_FLOAT_EQ(0.0f, chr.motionChannels[0].startFrame) << c.name;
    } else {
      EXPECT_EQ(serial, chr.motionSerials[0]) << c.name << ": nothing requested";
    }
    chr.controller = nullptr;
  }
}

TEST_F(Falls, AttackedStateFollowsTheFall) {
  CTestChr& chr = make();
  CTestChr& attacker = make(5.0f);
  chr.attacked.attackerHandle = attacker.handle();
  chr.startFall(1);
  EXPECT_EQ(13, chr.getAttackedState());
  chr.endFall();
  EXPECT_EQ(1, chr.getAttackedState());
  // In the attacked reaction (main state 6) the machine is left alone.
  chr.mainStatus.forceStatus(6, 0, chr);
  chr.attacked.entryId = 4;
  chr.startFall(1);
  EXPECT_EQ(4, chr.getAttackedState());
}

TEST_F(Falls, Jumps) {
  struct Case {
    const char* name;
    float speed, height;
    float expectedSpeed;
  };
  const Case cases[] = {{"given speed", 0.3f, 2.0f, 0.3f},
                        {"default speed", 0.0f, 0.0f, gameConstants().defaultJumpSpeed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTestChr& chr = make(0.0f, 1.0f, 0.0f);
    chr.resolvedPosition.y = 1.25f;
    chr.tookOffDownward = 1;
    chr.startJump(c.speed, 0, 3, c.height);
    EXPECT_EQ(1, chr.airborne);
    EXPECT_EQ(0, chr.tookOffDownward);
    EXPECT_EQ(3, chr.jumpKind);
    EXPECT_FLOAT_EQ(1.25f, chr.takeOffHeight);
    EXPECT_FLOAT_EQ(1.0f, chr.riseStartHeight);
    EXPECT_FLOAT_EQ(c.height, chr.riseLimit);
    EXPECT_FLOAT_EQ(c.expectedSpeed, chr.verticalSpeed);
  }
}

TEST_F(Falls, ShouldSwimAtTheWaterDepth) {
  struct Case {
    const char* name;
    float x;
    bool swims;
  };
  // Standing on the floor of a pool: 1.4 deep swims, 1.3 does not (1.343).
  const Case cases[] = {{"water 1.4 above the ground", -15.0f, true},
                        {"water 1.3 above the ground", 18.0f, false},
                        {"dry ground", 0.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTestChr& chr = make(c.x, 0.0f, 0.0f);
    chr.groundHitKind = 1;
    chr.groundHeight = 0.0f;
    chr.probeSurface(chr.position, false);
    EXPECT_EQ(c.swims, chr.shouldSwim(true));
    EXPECT_EQ(c.swims ? 1 : 0, chr.swimming);
  }
}

TEST_F(Falls, ShouldSwimStates) {
  struct Case {
    const char* name;
    void (*set)(CTestChr&);
    bool answer;
    uint8_t swimmingAfter;
  };
  const Case cases[] = {
      {"in deep water", nullptr, true, 1},
      {"posing (main state 2, sub-state 3)", [](CTestChr& c) { c.mainStatus.forceStatus(2, 3, c); }, false, 0},
      {"posing in sub-state 4 still swims", [](CTestChr& c) { c.mainStatus.forceStatus(2, 4, c); }, true, 1},
      {"jumping out of the water", [](CTestChr& c) {
         c.jumpStatus.forceStatus(1, 0, c);
         c.swimming = 1;
         c.airborne = 1;
       }, false, 0},
      {"hugging in mode 2 keeps the current answer", [](CTestChr& c) {
         c.hugStatus.forceStatus(0, 0, c);
         c.hugStatus.mode = 2;
         c.noSwim = 1;  // would say no
         c.swimming = 1;
       }, true, 1},
      {"not humanoid", [](CTestChr& c) { c.humanModel = false; }, false, 0},
      {"no-swim byte", [](CTestChr& c) { c.noSwim = 1; }, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTestChr& chr = make(-15.0f, 0.0f, 0.0f);
    chr.inWater = 1;
    chr.waterHeight = F::kWaterHeight;
    chr.groundHitKind = 1;
    if (c.set != nullptr)
      c.set(chr);
    EXPECT_EQ(c.answer, chr.shouldSwim(true));
    EXPECT_EQ(c.swimmingAfter, chr.swimming);
  }
}

TEST_F(Falls, ProbeGroundAndItsCache) {
  CTestChr& chr = make();
  float4 point{};
  EXPECT_EQ(1, chr.probeGround(float4{0, 0, 0, 0}, &point));
  EXPECT_NEAR(0.0f, point.y, 1e-5f);
  EXPECT_EQ(3, chr.probeGround(float4{-15, 0, 0, 0}, &point));  // the surface is the ground filter's ground
  EXPECT_EQ(0, chr.probeGround(float4{50, 0, 0, 0}, &point));   // off the world

  // A cached point stands in for a missing ground.
  EXPECT_TRUE(chr.updateGroundCache(float4{3, 0.5f, 0, 0}));
  EXPECT_EQ(1, chr.groundCacheValid);
  EXPECT_FLOAT_EQ(F::kStepTop, chr.groundCachePoint.y);
  point = float4{};
  EXPECT_EQ(1, chr.probeGround(float4{50, 0, 0, 0}, &point));
  EXPECT_FLOAT_EQ(F::kStepTop, point.y);
}

TEST_F(Falls, UnderACeiling) {
  world.addBox(float4{-1, 2.0f, -1, 0}, float4{1, 2.5f, 1, 0});  // a roof 2 above
  world.addBox(float4{4.5f, 1.2f, -1, 0}, float4{5.5f, 1.3f, 1, 0});  // a low beam
  struct Case {
    const char* name;
    float x;
    float before, after;
  };
  const Case cases[] = {{"under the roof", 0.0f, 10.0f, 11.0f},
                        {"under the low beam", 5.0f, 10.0f, 0.0f},
                        {"open sky", -3.0f, 10.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTestChr& chr = make(c.x, 0.0f, 0.0f);
    chr.underCeilingTime = c.before;
    chr.updateUnderCeilingTime();
    EXPECT_FLOAT_EQ(c.after, chr.underCeilingTime);
  }
}

TEST_F(Falls, HugReleaseSpace) {
  sysNavi::CNaviMng navi;
  struct Case {
    const char* name;
    float x, z, yaw;
    bool hugging, traced, meshHere, withMesh;
    bool answer;
  };
  const Case cases[] = {
      {"room in front", 0.0f, 0.0f, 0.0f, true, true, true, true, true},
      {"no mesh: room enough", 0.0f, 0.0f, 0.0f, true, true, false, false, true},
      {"not hugging", 0.0f, 0.0f, 0.0f, false, true, true, true, false},
      {"the trace point is elsewhere", 0.0f, 0.0f, 0.0f, true, false, true, true, false},
      {"off the mesh", 0.0f, 0.0f, 0.0f, true, true, false, true, false},
      {"facing the wall", -4.6f, 0.0f, -1.5707964f, true, true, true, true, false},
      {"facing off the world's edge", 19.9f, 0.0f, 1.5707964f, true, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sysNavi::CNaviMesh mesh;
    if (c.meshHere)
      mesh.addRect(c.x - 1.0f, c.z - 1.0f, c.x + 1.0f, c.z + 1.0f, 0.0f);
    navi.mesh = c.withMesh ? &mesh : nullptr;
    sysNavi::setGameNaviMng(&navi);
    CTestChr& chr = make(c.x, 0.0f, c.z);
    chr.yaw = c.yaw;
    CChrStatusTeamTrace trace;
    trace.tracePoint = c.traced ? chr.position : float4{c.x + 3.0f, 0.0f, c.z, 0.0f};
    chr.teamTraceStatus = &trace;
    if (c.hugging)
      chr.hugStatus.forceStatus(0, 0, chr);
    EXPECT_EQ(c.answer, chr.hasHugReleaseSpace());
    chr.teamTraceStatus = nullptr;
    sysNavi::setGameNaviMng(nullptr);
  }
}

TEST_F(Falls, LadderRequests) {
  struct Case {
    const char* name;
    int32_t id;
    bool active;
    int32_t code;
  };
  const Case cases[] = {{"a ladder", 0x0012, false, 0}, {"id with bit 15", 0x8001, false, 10},
                        {"already on a ladder", 0x0012, true, 26}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTestChr& chr = make();
    if (c.active)
      chr.ladderStatus.forceStatus(2, 0, chr);
    EXPECT_EQ(c.code, chr.requestLadder(c.id));
    if (c.code == 0) {
      EXPECT_EQ(c.id, chr.ladderStatus.ladderId);
      EXPECT_TRUE(chr.ladderStatus.isActive());
    }
  }
  CTestChr& climber = make();
  EXPECT_EQ(-1, climber.getLadderId());
  EXPECT_TRUE(climber.isOffLadder());
  climber.ladderStatus.forceStatus(2, 0, climber);
  climber.ladderStatus.ladderId = 7;
  climber.ladderStatus.reserved = StatusSet::make(3, 0);
  EXPECT_EQ(7, climber.getLadderId());
  EXPECT_FALSE(climber.isOffLadder());
  EXPECT_EQ(2, climber.getLadderState());
}

TEST_F(Falls, CombatAndGuardQuestions) {
  CTestChr& chr = make();
  struct Case {
    uint32_t flags;
    bool any, lockable;
  };
  const Case cases[] = {{0x1u, false, false}, {0x3u, true, false}, {0xBu, true, true}, {0x9u, false, true}};
  for (const Case& c : cases) {
    chr.hateTargetFlags = c.flags;
    EXPECT_EQ(c.any, chr.isInCombat(false)) << c.flags;
    EXPECT_EQ(c.lockable, chr.isInCombat(true)) << c.flags;
  }
  // Not evaluated yet: the hate manager answers.
  chr.hateTargetFlags = 0;
  EXPECT_FALSE(chr.isInCombat(false));

  const float half = gameConstants().defaultGuardAngleDeg * 0.5f * 0.017453292f;
  EXPECT_TRUE(chr.isInGuardArc(half * 0.99f));
  EXPECT_FALSE(chr.isInGuardArc(half * 1.01f));
  chr.guardHalfAngle = 0.2f;
  EXPECT_TRUE(chr.isInGuardArc(-0.2f));
  EXPECT_FALSE(chr.isInGuardArc(0.3f));
  // A member guards within its owner's arc too.
  CTestChr& owner = make();
  owner.guardHalfAngle = 0.5f;
  chr.ownerHandle = owner.handle();
  EXPECT_TRUE(chr.isInGuardArc(0.3f));
  EXPECT_FALSE(chr.isInGuardArc(0.6f));
}

TEST_F(Falls, HateTimerStartsOnTheRisingEdgeOnly) {
  CHateManager hate;
  CHateManager* previousHate = CHateManager::install(&hate);
  CTestChr& chr = make();
  CTestChr& holder = make(3.0f);
  ASSERT_TRUE(hate.setHate(&holder, &chr, 10.0f, chr.handle()));
  // Nothing counts while the minimum hate value is 0, nor below the minimum.
  chr.updateHateTargetFlags();
  EXPECT_TRUE(chr.hateTargetTimer.isOff());
  EXPECT_FALSE(chr.isInCombat(false));
  hate.setThreshold(20.0f);
  chr.updateHateTargetFlags();
  EXPECT_TRUE(chr.hateTargetTimer.isOff());
  hate.setThreshold(1.0f);
  chr.updateHateTargetFlags();
  EXPECT_FLOAT_EQ(300.0f, chr.hateTargetTimer.remaining);
  EXPECT_TRUE(chr.isInCombat(false));
  chr.hateTargetTimer.remaining = 120.0f;
  chr.updateHateTargetFlags();  // still hated: no restart
  EXPECT_FLOAT_EQ(120.0f, chr.hateTargetTimer.remaining);
  CHateManager::install(previousHate);
}

TEST_F(Falls, RanksAndFilters) {
  struct Case {
    uint8_t rank;
    int32_t side;
    bool rank1, high;
  };
  const Case cases[] = {{1, CChrBase::kSideEnemy, true, false}, {3, CChrBase::kSideEnemy, false, true},
                        {1, CChrBase::kSideParty, false, false}, {0, CChrBase::kSideEnemy, false, false}};
  for (const Case& c : cases) {
    CTestChr& chr = make();
    chr.dataRank = c.rank;
    chr.withSide(c.side);
    EXPECT_EQ(c.rank1, chr.isRank1Enemy()) << int32_t{c.rank};
    EXPECT_EQ(c.high, chr.isHighRankEnemy()) << int32_t{c.rank};
  }

  struct FilterCase {
    const char* name;
    int32_t side;
    uint8_t kind;
    int32_t team;
    int32_t query;
    int32_t filter;
  };
  const FilterCase filters[] = {
      {"query, party", CChrBase::kSideParty, 0, -1, 1, 15},  {"query, enemy", CChrBase::kSideEnemy, 0, -1, 1, 16},
      {"multi-body", CChrBase::kSideParty, 116, -1, 0, 28}, {"kind above 252", CChrBase::kSideParty, 253, -1, 0, 2},
      {"party", CChrBase::kSideParty, 0, -1, 0, 4},         {"enemy without a team", CChrBase::kSideEnemy, 0, -1, 0, 2},
      {"enemy in a team", CChrBase::kSideEnemy, 0, 3, 0, 5},
  };
  for (const FilterCase& c : filters) {
    SCOPED_TRACE(c.name);
    CTestChr& chr = make();
    chr.withSide(c.side);
    chr.withSettingByte(20, c.kind);
    chr.teamId = c.team;
    EXPECT_EQ(c.filter, chr.getCollisionFilter(c.query));
  }
}

TEST_F(Falls, SitRequestsAndLocks) {
  struct Case {
    const char* name;
    bool networked;
    StatusSet before;  // the sit status's pair (none: inactive)
    int32_t code;
  };
  const Case cases[] = {
      {"idle", false, StatusSet::make(StatusSet::kNone, StatusSet::kNone), 0},
      {"idle pair (0, 10) may sit again", false, StatusSet::make(0, 10), 0},
      {"seated: busy", false, StatusSet::make(2, 0), 26},
      {"networked, idle", true, StatusSet::make(StatusSet::kNone, StatusSet::kNone), 0},
      {"networked, any active pair: busy", true, StatusSet::make(0, 10), 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTestChr& chr = make();
    chr.sitStatus.current = c.before;
    chr.sitStatus.seated = 1;
    const int32_t code = c.networked ? chr.requestSitStateCm(12) : chr.requestSitState(12);
    EXPECT_EQ(c.code, code);
    EXPECT_EQ(c.code == 0 ? 12 : -1, chr.sitStatus.seatId);
    EXPECT_EQ(c.code == 0 ? 0 : 1, chr.sitStatus.seated);
    EXPECT_FLOAT_EQ(c.code == 0 && c.networked ? 120.0f : 0.0f, chr.sitStatus.sitTimer);
  }
  CTestChr& chr = make();
  chr.sitStatus.current = StatusSet::make(2, 0);
  EXPECT_TRUE(chr.isSeatedFree());
  EXPECT_FALSE(chr.isSeated());
  chr.sitStatus.seated = 1;
  EXPECT_TRUE(chr.isSeated());
  chr.setSitLock(true);
  EXPECT_EQ(3, chr.sitStatus.flags & 3);
  chr.setSitLock(false);
  EXPECT_EQ(1, chr.sitStatus.flags & 3);
  chr.sitStatus.current = StatusSet::make(3, 0);  // past state 2: left alone
  chr.setSitLock(true);
  EXPECT_EQ(1, chr.sitStatus.flags & 3);
}

TEST_F(Falls, EmotionQuestions) {
  CTestChr& chr = make();
  EXPECT_FALSE(chr.isEmotionBusy());
  EXPECT_FALSE(chr.isEmotionActive());
  chr.emotionStatus.forceStatus(5, 0, chr);
  EXPECT_TRUE(chr.isEmotionBusy());
  EXPECT_TRUE(chr.isEmotionActive());
  // Without a state, a locking emotion id with a pending reservation word.
  CTestChr& other = make();
  other.emotionStatus.emotionId = 4;
  EXPECT_FALSE(other.isEmotionBusy());
  EXPECT_TRUE(other.isEmotionLocked());
  EXPECT_TRUE(other.isEmotionActive());
  other.emotionStatus.emotionId = 7;
  EXPECT_FALSE(other.isEmotionLocked());
  EXPECT_FALSE(other.isEmotionActive());
}

TEST_F(Falls, TurnAndCategoryQuestions) {
  struct TurnCase {
    const char* name;
    StatusSet current, reserved;
    bool a, b;
  };
  const StatusSet none = StatusSet::make(StatusSet::kNone, StatusSet::kNone);
  const StatusSet noReservation = StatusSet::fromWord(StatusSet::kNoReservationWord);
  const TurnCase turns[] = {
      {"inactive", none, noReservation, false, true},
      {"state 2, sub-state 3", StatusSet::make(2, 3), noReservation, true, true},
      {"state 4, sub-state 4", StatusSet::make(4, 4), noReservation, true, true},
      {"state 2, sub-state 1", StatusSet::make(2, 1), noReservation, true, false},
      {"state 1, sub-state 3", StatusSet::make(1, 3), noReservation, false, false},
      {"state 1, reserved 4", StatusSet::make(1, 0), StatusSet::make(4, 0), true, false},
  };
  for (const TurnCase& c : turns) {
    SCOPED_TRACE(c.name);
    CTestChr& chr = make();
    chr.turnStatus.current = c.current;
    chr.turnStatus.reserved = c.reserved;
    EXPECT_EQ(c.a, chr.isTurnStateA());
    EXPECT_EQ(c.b, chr.isTurnStateB());
  }

  struct CategoryCase {
    uint8_t category;
    bool a, b;
  };
  const CategoryCase categories[] = {{4, true, false},  {10, true, false}, {16, true, false}, {1, false, true},
                                     {2, false, true},  {7, false, true},  {8, false, true},  {13, false, true},
                                     {14, false, true}, {0, false, false}, {3, false, false}, {15, false, false}};
  for (const CategoryCase& c : categories) {
    CTestChr& chr = make();
    chr.withSettingByte(141, c.category);
    EXPECT_EQ(c.a, chr.isCategoryA()) << int32_t{c.category};
    EXPECT_EQ(c.b, chr.isCategoryB()) << int32_t{c.category};
  }
}

TEST_F(Falls, ControllerAndBodyClassQuestions) {
  struct InterruptingController final : CChrControllerBase {
    using CChrControllerBase::CChrControllerBase;
    int32_t interruptAction(int32_t a, int32_t b) override { return a * 10 + b; }
  };
  struct Case {
    const char* name;
    int32_t kind;  // -1: no controller
    bool human;
    bool autonomous;
  };
  const Case cases[] = {
      {"no controller, not humanoid", -1, false, true},
      {"enemy controller", CChrControllerBase::kKindEnemy, false, true},
      {"humanoid", CChrControllerBase::kKindEnemy, true, false},
      {"player controller", CChrControllerBase::kKindPlayer, false, false},
      {"chain controller", CChrControllerBase::kKindChain, false, false},
      {"script controller", CChrControllerBase::kKindScript, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTestChr& chr = make();
    InterruptingController controller(c.kind < 0 ? CChrControllerBase::kKindNpc : c.kind);
    chr.controller = c.kind < 0 ? nullptr : &controller;
    chr.humanModel = c.human;
    EXPECT_EQ(c.autonomous, chr.isAutonomousNonHuman());
    EXPECT_EQ(c.kind < 0 ? 0 : 32, chr.interruptControllerAction(3, 2));
    chr.controller = nullptr;
  }

  CTestChr& chr = make();
  chr.appearance.colourKind = 6;
  chr.withSettingByte(66, 9);
  EXPECT_EQ(6, chr.getBodyClassByte());
  chr.humanModel = false;
  EXPECT_EQ(9, chr.getBodyClassByte());

  chr.countCompetitionInput();
  chr.countCompetitionInput();
  EXPECT_EQ(2, chr.fierceStatus.inputCount);
}

} // namespace
