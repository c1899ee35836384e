// The end of a character's frame: the late update (navigation window, hit
// windows, water effects, equipment requests, gimmick and area-box contact,
// event freeze, carrier link), the collection queries and the draw step.
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/battle/blt_services.h"
#include "game/battle/hit_chr.h"
#include "game/battle/hit_world.h"
#include "game/battle/sa_manager.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_records.h"
#include "game/character/chr_team.h"
#include "game/character/model/chr_model.h"
#include "game/character/testsupport/cell_chr.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/data/testsupport/limit_report_capture.h"
#include "game/data/testsupport/recording_pool.h"
#include "game/event/script_contexts.h"
#include "game/map/gimmick_mng.h"
#include "game/map/physics_test_world.h"
#include "game/ui/map_icon_list.h"
#include "system/navi/navi_agent.h"
#include "system/navi/navi_mesh.h"

namespace {

constexpr uint16_t kCharaId = 7;

// A character whose later operations record what the late update asked of them.
class CLateChr final : public CCellChr {
public:
  explicit CLateChr(uint16_t id = kCharaId) : CCellChr(id) {}

  bool getRelatedChr(uint8_t, CAtkObjBase** out, bool) const override {
    ++collections;
    *out = nullptr;
    return false;
  }
  void onHitObjectRemoved(int32_t block) override { removedBlocks.push_back(block); }
  int32_t updateWaterEffects() override { return keptWater; }
  void playLanding() override { ++landings; }
  void onEquipmentChanged(int32_t oldItem, int32_t newItem) override { equipChanges.emplace_back(oldItem, newItem); }
  void detachFromCarrier() override { ++detaches; }

  mutable int32_t collections = 0;
  std::vector<int32_t> removedBlocks;
  int32_t keptWater = 0;
  int32_t landings = 0;
  std::vector<std::pair<int32_t, int32_t>> equipChanges;
  int32_t detaches = 0;
};

class CPlayerController final : public CChrControllerBase {
public:
  CPlayerController() : CChrControllerBase(kKindPlayer) {}
  void lateUpdate(CChrBase&) override { ++lateUpdates; }
  int32_t lateUpdates = 0;
};

// The game main's navigation object with a mesh, installed for the scope.
struct NaviScope {
  NaviScope() {
    navi.mesh = &mesh;
    sysNavi::setGameNaviMng(&navi);
  }
  ~NaviScope() { sysNavi::setGameNaviMng(nullptr); }
  NaviScope(const NaviScope&) = delete;
  NaviScope& operator=(const NaviScope&) = delete;
  sysNavi::CNaviMesh mesh;
  sysNavi::CNaviMng navi;
};

class ChrLateTest : public ::testing::Test {
protected:
  void SetUp() override {
    resetChrGameView();
    resetScriptVmContexts();
    resetMapIconListRebuilds();
  }
  void TearDown() override {
    resetChrGameView();
    resetScriptVmContexts();
    sysNavi::setGameNaviMng(nullptr);
    CAreaBoxSet::install(nullptr);
  }
};

// ---- One-frame requests, statuses and models

TEST_F(ChrLateTest, EndsTheOneFrameRequestsAndLetsTheModelsFinish) {
  CLateChr chr;
  CChrModel model;
  chr.useModel(&model);
  chr.warpPending = 1;
  chr.warpKeepHigh = 1;
  chr.anglePending = 1;
  chr.warpGroundFit.flags = 7;
  chr.warpGroundFit.stepLimit = 2.0f;
  chr.warpGroundFit.options = 3;
  chr.modelResetRequest = 1;
  chr.mainStatus.reserveStatus(StatusSet::make(3, 0), chr);

  chr.updateLate();
  EXPECT_EQ(chr.warpPending, 0);
  EXPECT_EQ(chr.warpKeepHigh, 0);
  EXPECT_EQ(chr.anglePending, 0);
  EXPECT_EQ(chr.warpGroundFit.flags, 0);
  EXPECT_EQ(chr.warpGroundFit.stepLimit, 0.0f);
  EXPECT_EQ(chr.warpGroundFit.options, 0);
  EXPECT_EQ(model.lateUpdates, 1);
  EXPECT_EQ(chr.modelResetRequest, 0);
  EXPECT_EQ(model.countCalls("resetSecondary"), 1);
  EXPECT_EQ(chr.mainStatus.current.state, 3) << "the reserved state was applied";

  // Without a model the reset request waits for one.
  CLateChr bare;
  bare.modelResetRequest = 1;
  bare.updateLate();
  EXPECT_EQ(bare.modelResetRequest, 1);
}

TEST_F(ChrLateTest, ControllerLateStepSkipsAnNpcControllerWhileHugging) {
  struct Case {
    int32_t kind;
    bool hugging;
    int32_t expected;
  };
  const Case cases[] = {{CChrControllerBase::kKindPlayer, false, 1},
                        {CChrControllerBase::kKindPlayer, true, 1},
                        {CChrControllerBase::kKindNpc, false, 1},
                        {CChrControllerBase::kKindNpc, true, 0}};
  for (const Case& c : cases) {
    struct Counting final : CChrControllerBase {
      explicit Counting(int32_t kind) : CChrControllerBase(kind) {}
      void lateUpdate(CChrBase&) override { ++steps; }
      int32_t steps = 0;
    } controller(c.kind);
    CLateChr chr;
    chr.controller = &controller;
    if (c.hugging)
      chr.hugStatus.forceStatus(0, 0, chr);
    chr.updateLate();
    EXPECT_EQ(controller.steps, c.expected) << "kind " << c.kind << " hugging " << c.hugging;
    chr.controller = nullptr;
  }
}

// ---- Navigation point

TEST_F(ChrLateTest, NavigationPointIsSoughtEveryFrameUntilFoundThenOnlyInWindowFrames) {
  struct Case {
    const char* name;
    uint8_t valid;
    uint8_t window;
    bool onMesh;
    int32_t queries;
    uint8_t validAfter;
    uint8_t windowAfter;
  };
  const Case cases[] = {
      {"no point, hit", 0, 0, true, 1, 1, 0},   {"no point, miss", 0, 0, false, 1, 0, 0},
      {"point, no window", 1, 0, true, 0, 1, 0}, {"point, window, hit", 1, 1, true, 1, 1, 0},
      {"point, window, miss", 1, 1, false, 1, 1, 1},
  };
  for (const Case& c : cases) {
    NaviScope scope;
    sysNavi::CNaviMesh& mesh = scope.mesh;
    mesh.addRect(-5.0f, -5.0f, 5.0f, 5.0f, 1.0f);

    CLateChr chr;
    chr.position = c.onMesh ? float4{2.0f, 2.5f, -3.0f, 1.0f} : float4{20.0f, 1.0f, 0.0f, 1.0f};
    chr.navMeshPointValid = c.valid;
    chr.navMeshPoint = float4{9.0f, 9.0f, 9.0f, 0.0f};
    chr.windowMark = c.window;
    chr.updateLate();
    EXPECT_EQ(mesh.queryCount(), c.queries) << c.name;
    EXPECT_EQ(chr.navMeshPointValid, c.validAfter) << c.name;
    EXPECT_EQ(chr.windowMark, c.windowAfter) << c.name;
    if (c.queries == 1 && c.onMesh) {
      EXPECT_EQ(chr.navMeshPoint.x, 2.0f) << c.name;
      EXPECT_EQ(chr.navMeshPoint.y, 1.0f) << c.name;
      EXPECT_EQ(chr.navMeshPoint.z, -3.0f) << c.name;
    } else {
      EXPECT_EQ(chr.navMeshPoint.x, 9.0f) << c.name << ": a miss keeps the old point";
    }
  }

  // A character that never finds the mesh asks again every frame; without a
  // navigation object nothing is asked.
  NaviScope scope;
  sysNavi::CNaviMesh& mesh = scope.mesh;
  CLateChr lost;
  for (int32_t frame = 0; frame < 3; ++frame)
    lost.updateLate();
  EXPECT_EQ(mesh.queryCount(), 3);
  sysNavi::setGameNaviMng(nullptr);
  lost.updateLate();
  EXPECT_EQ(mesh.queryCount(), 3);
}

// Through the manager's frames: every character looks for its point in its
// first frame; afterwards only the 5 characters of each frame's window ask.
TEST_F(ChrLateTest, ManagerFramesAskTheMeshOnlyForTheWindowOnceEveryoneHasAPoint) {
  NaviScope scope;
  scope.mesh.addRect(-50.0f, -50.0f, 50.0f, 50.0f, 0.0f);
  RecordingPool pool{RecordingPool::Mode::Inline};
  CChrManagerCm manager;
  std::vector<std::unique_ptr<CLateChr>> chrs;
  for (uint16_t i = 0; i < 12; ++i) {
    chrs.push_back(std::make_unique<CLateChr>(static_cast<uint16_t>(i + 1)));
    chrs.back()->position = float4{static_cast<float>(i), 0.0f, 0.0f, 1.0f};
    ASSERT_TRUE(manager.insertChr(chrs.back().get()));
  }
  const int32_t expected[] = {12, 17, 22, 27};
  for (int32_t frame = 0; frame < 4; ++frame) {
    manager.startFrameUpdate(&pool, true);
    manager.waitPhase1(&pool);
    manager.startPhase5(&pool);
    manager.waitPhase5(&pool);
    EXPECT_EQ(scope.mesh.queryCount(), expected[frame]) << "frame " << frame;
    for (const std::unique_ptr<CLateChr>& chr : chrs) {
      EXPECT_EQ(chr->navMeshPointValid, 1) << "frame " << frame;
      EXPECT_EQ(chr->windowMark, 0) << "a hit clears the mark";
    }
  }
  while (manager.count() > 0)
    manager.removeChr(manager.at(manager.count() - 1));
}

// ---- Hit windows

TEST_F(ChrLateTest, LiveHitWindowsAreCollectedAndRunOutWindowsRemovedInTheSameFrame) {
  CChrManagerCm manager;
  CHitWorld world;
  world.chrManager = &manager;
  const CHitWorld* previous = installHitWorld(&world);
  struct Case {
    const char* name;
    float time;
    uint8_t pending;
    int32_t collections;
    bool removed;
  };
  const Case cases[] = {
      {"running", 5.0f, 0, 1, false},
      {"ran out, held", 0.0f, 1, 1, true},
      {"ran out below zero, held", -2.0f, 1, 1, true},
      {"running and held", 3.0f, 1, 1, false},
      {"not live", 0.0f, 0, 0, false},
  };
  for (const Case& c : cases) {
    CLateChr chr;
    ATTACK_HIT_DATA& window = chr.hitData(2);
    window.time = c.time;
    window.pending = c.pending;
    window.armedTag = 0;
    window.selector = 1;
    chr.updateLate();
    EXPECT_EQ(chr.collections, c.collections) << c.name;
    EXPECT_EQ(chr.hitData(2).pending, 0) << c.name;
    if (c.removed) {
      ASSERT_EQ(chr.removedBlocks.size(), 1u) << c.name;
      EXPECT_EQ(chr.removedBlocks[0], 2) << c.name;
      EXPECT_FALSE(chr.hitData(2).isLive()) << c.name;
    } else {
      EXPECT_TRUE(chr.removedBlocks.empty()) << c.name;
    }
    if (c.time > 0.0f) {
      EXPECT_EQ(chr.hitData(2).time, c.time) << c.name << ": the late update does not age windows";
    }
    // The frame after: a removed window is not collected again.
    chr.updateLate();
    EXPECT_EQ(chr.collections, c.collections * (c.time > 0.0f ? 2 : 1)) << c.name;
  }
  installHitWorld(previous);
}

// ---- Water effects and the target marker

TEST_F(ChrLateTest, WaterEffectsNotKeptFadeOverTwentyFramesAndForgetTheirIds) {
  struct Case {
    int32_t kept;
    bool wadeEnds, swimEnds, wakeEnds;
  };
  const Case cases[] = {{0, true, true, true}, {2, false, true, true}, {3, true, false, true}, {4, true, true, false}};
  for (const Case& c : cases) {
    CBltRecorder recorder;
    CBltServicesScope scope(&recorder);
    CLateChr chr;
    chr.wadeRingEffect = recorder.createEffect(ATTACK_DESC{});
    chr.swimRingEffect = recorder.createEffect(ATTACK_DESC{});
    chr.headWakeEffect = recorder.createEffect(ATTACK_DESC{});
    const int32_t ids[3] = {chr.wadeRingEffect, chr.swimRingEffect, chr.headWakeEffect};
    chr.keptWater = c.kept;
    chr.updateLate();
    const bool ends[3] = {c.wadeEnds, c.swimEnds, c.wakeEnds};
    const int32_t after[3] = {chr.wadeRingEffect, chr.swimRingEffect, chr.headWakeEffect};
    size_t fades = 0;
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(after[i], ends[i] ? -1 : ids[i]) << "kept " << c.kept << " effect " << i;
      fades += ends[i] ? 1 : 0;
    }
    ASSERT_EQ(recorder.faded.size(), fades) << "kept " << c.kept;
    for (const CBltRecorder::Fade& f : recorder.faded)
      EXPECT_EQ(f.frames, 20);
  }

  // An effect already ending is forgotten without a second fade; one the
  // manager no longer holds, or holds but no longer alive, keeps its id.
  CBltRecorder recorder;
  CBltServicesScope scope(&recorder);
  CLateChr chr;
  chr.wadeRingEffect = 40;
  recorder.setEffectState(40, true, true);
  chr.swimRingEffect = 41;
  chr.headWakeEffect = 42;
  recorder.setEffectState(42, false, false);
  chr.updateLate();
  EXPECT_EQ(chr.wadeRingEffect, -1);
  EXPECT_EQ(chr.swimRingEffect, 41);
  EXPECT_EQ(chr.headWakeEffect, 42);
  EXPECT_TRUE(recorder.faded.empty());
}

TEST_F(ChrLateTest, TargetMarkerIsForgottenOnceItsEffectIsGoneOrNoLongerAlive) {
  struct Case {
    const char* name;
    bool held;
    bool alive;
    int32_t after;
  };
  const Case cases[] = {{"alive", true, true, 50}, {"not alive", true, false, -1}, {"gone", false, false, -1}};
  for (const Case& c : cases) {
    CBltRecorder recorder;
    CBltServicesScope scope(&recorder);
    if (c.held)
      recorder.setEffectState(50, c.alive, false);
    CLateChr chr;
    chr.targetMarkerEffect = 50;
    chr.updateLate();
    EXPECT_EQ(chr.targetMarkerEffect, c.after) << c.name;
  }
}

// ---- Equipment

class ChrLateEquipTest : public LimitReportCapture {
protected:
  void SetUp() override {
    LimitReportCapture::SetUp();
    world.install({chrParamRecord(kCharaId, 3)});
    resetChrProgressSection(&world.section());
    ASSERT_NE(getChrProgressData(kCharaId), nullptr);
  }
  ChrWorldScope world;
};

TEST_F(ChrLateEquipTest, RequestsWriteTheRecordOrTheTemporaryOverrideAndPickTheNewItem) {
  struct Case {
    const char* name;
    bool pending;
    int32_t requested;
    bool temporary;
    int32_t firstOverride;
    int32_t secondOverrideBefore;
    int8_t recordBefore;
    int8_t recordAfter;
    int32_t secondOverrideAfter;
    int32_t current;
    bool reported;
  };
  const Case cases[] = {
      {"permanent", true, 5, false, -1, 8, 3, 5, -1, 5, false},
      {"permanent above 100", true, 101, false, -1, -1, 3, 100, -1, 100, true},
      {"permanent below -1", true, -2, false, -1, -1, 3, -1, -1, 0, true},
      {"temporary", true, 7, true, -1, -1, 3, 3, 7, 7, false},
      {"first override wins", true, 5, false, 9, -1, 3, 5, -1, 9, false},
      {"no request, record", true, -1, false, -1, -1, 4, 4, -1, 4, false},
      {"no request, record -1", true, -1, false, -1, -1, -1, -1, -1, 0, false},
      {"not pending", false, 5, false, -1, -1, 3, 3, -1, 11, false},
  };
  for (const Case& c : cases) {
    lines().clear();
    CHR_PROGRESS_DATA* record = getChrProgressData(kCharaId);
    record->byte242 = c.recordBefore;
    CLateChr chr;
    chr.equipRequest.currentItem = 11;
    chr.equipRequest.pending = c.pending ? 1 : 0;
    chr.equipRequest.requestedItem = c.requested;
    chr.equipRequest.temporary = c.temporary ? 1 : 0;
    chr.equipRequest.overrides[0] = c.firstOverride;
    chr.equipRequest.overrides[1] = c.secondOverrideBefore;
    chr.updateLate();
    EXPECT_EQ(record->byte242, c.recordAfter) << c.name;
    EXPECT_EQ(chr.equipRequest.overrides[1], c.pending ? c.secondOverrideAfter : c.secondOverrideBefore) << c.name;
    EXPECT_EQ(chr.equipRequest.currentItem, c.current) << c.name;
    EXPECT_EQ(lines().size(), c.reported ? 1u : 0u) << c.name;
    if (c.pending) {
      EXPECT_EQ(chr.equipRequest.pending, 0) << c.name;
      EXPECT_EQ(chr.equipRequest.requestedItem, -1) << c.name;
      EXPECT_EQ(chr.equipRequest.temporary, 0) << c.name;
      ASSERT_EQ(chr.equipChanges.size(), 1u) << c.name;
      EXPECT_EQ(chr.equipChanges[0], std::make_pair(11, c.current)) << c.name;
    } else {
      EXPECT_TRUE(chr.equipChanges.empty()) << c.name;
    }
  }
}

TEST_F(ChrLateTest, EquipmentWithoutAProgressRecordBecomesMinusTwo) {
  CLateChr chr;
  chr.equipRequest.pending = 1;
  chr.equipRequest.requestedItem = 5;
  chr.updateLate();
  EXPECT_EQ(chr.equipRequest.currentItem, -2);
  EXPECT_EQ(chr.equipRequest.overrides[1], -1);
}

// ---- Gimmick areas and placement

class ChrLateGimmickTest : public ChrLateTest {
protected:
  void SetUp() override {
    ChrLateTest::SetUp();
    areas.addArea(float4{-1.0f, -1.0f, -1.0f, 0.0f}, float4{1.0f, 1.0f, 1.0f, 0.0f}, 10, 20);
    areas.addArea(float4{-2.0f, -2.0f, -2.0f, 0.0f}, float4{2.0f, 2.0f, 2.0f, 0.0f}, 11, -1);
    gimmicks.areaSet = &areas;
    map.gimmickManager = &gimmicks;
    map.placementManager = &placement;
    chrGameView().fieldMap = &map;
  }
  Gimmick::CGimmickAreaSet areas;
  Gimmick::CGimmickMng gimmicks;
  CPlacementMng placement;
  CChrFieldMapView map;
};

TEST_F(ChrLateGimmickTest, TheFirstMatchingTriggerFiresOncePerArea) {
  struct Case {
    const char* name;
    std::vector<Gimmick::GIMMICK_TRIGGER> triggers;
    std::vector<int32_t> firedFirstIds;  // the events' first area ids, in order
  };
  const Case cases[] = {
      {"match both", {{0, {10, 20}, 1}}, {10}},
      {"wildcards take both areas", {{0, {-1, -1}, 1}}, {10, 11}},
      {"second area id -1 is accepted", {{0, {11, 99}, 1}}, {11}},
      {"kind 1 never fires", {{1, {-1, -1}, 1}}, {}},
      {"mismatch", {{0, {10, 21}, 1}}, {}},
      {"only the first of two fires", {{0, {-1, -1}, 1}, {0, {10, 20}, 2}}, {10, 11}},
  };
  for (const Case& c : cases) {
    gimmicks.clearTriggers();
    gimmicks.clearEvents();
    for (const Gimmick::GIMMICK_TRIGGER& t : c.triggers)
      gimmicks.addTrigger(t);
    CPlayerController controller;
    CLateChr chr;
    chr.controller = &controller;
    chr.position = float4{0.5f, 0.0f, 0.0f, 1.0f};
    chr.yaw = 0.25f;
    chr.updateLate();
    EXPECT_EQ(chr.gimmickContactCount, 2) << c.name;
    ASSERT_EQ(gimmicks.eventCount(), static_cast<int32_t>(c.firedFirstIds.size())) << c.name;
    for (size_t i = 0; i < c.firedFirstIds.size(); ++i) {
      const Gimmick::GIMMICK_EVENT e = gimmicks.event(static_cast<int32_t>(i));
      EXPECT_EQ(e.areaIds[0], c.firedFirstIds[i]) << c.name;
      EXPECT_EQ(e.kind, 0) << c.name;
      EXPECT_EQ(e.chrKey, chr.getKey()) << c.name;
      EXPECT_EQ(e.angle, 0.25f) << c.name;
    }
    EXPECT_EQ(mapIconListRebuilds(), static_cast<int32_t>(c.firedFirstIds.size())) << c.name;
    resetMapIconListRebuilds();
    chr.controller = nullptr;
  }
}

TEST_F(ChrLateGimmickTest, FieldModesDeferTheIconRebuildAndEarlyEventsAndOtherSidesSkipGimmicks) {
  gimmicks.addTrigger(Gimmick::GIMMICK_TRIGGER{0, {-1, -1}, 1});
  CPlayerController controller;
  CLateChr chr;
  chr.controller = &controller;

  for (uint8_t mode : {uint8_t{2}, uint8_t{3}}) {
    chrGameView().gameMainMode = mode;
    chrGameView().deferredIconWord = 0x10;
    chr.updateLate();
    EXPECT_EQ(chrGameView().deferredIconWord, 0x11u) << "mode " << int{mode};
    EXPECT_EQ(mapIconListRebuilds(), 0) << "mode " << int{mode};
  }
  EXPECT_EQ(gimmicks.eventCount(), 4) << "events are posted in every mode";

  // An early event (chapter 0, number 49 or less) stops the gimmick step and
  // the placement check; a later event does not.
  gimmicks.clearEvents();
  placement.clear();
  CScriptVmContextState early{1, 3, "00_0049"};
  setScriptVmContext(2, early);
  chr.updateLate();
  EXPECT_EQ(gimmicks.eventCount(), 0);
  EXPECT_EQ(placement.checkCount(), 0);
  CScriptVmContextState later{1, 3, "00_0050"};
  setScriptVmContext(2, later);
  chr.updateLate();
  EXPECT_EQ(gimmicks.eventCount(), 2);
  EXPECT_EQ(placement.checkCount(), 1);
  resetScriptVmContexts();

  // A character off the player's side touches no gimmick but is still placed.
  gimmicks.clearEvents();
  placement.clear();
  chr.controller = nullptr;
  chr.updateLate();
  EXPECT_EQ(gimmicks.eventCount(), 0);
  ASSERT_EQ(placement.checkCount(), 1);
  EXPECT_EQ(placement.checked(0), &chr);
}

TEST_F(ChrLateGimmickTest, StatusDisplayBytesAbove252SkipThePlacementCheck) {
  for (uint8_t display : {uint8_t{0}, uint8_t{252}, uint8_t{253}, uint8_t{254}}) {
    placement.clear();
    CHR_PARAM_SETTING record{};
    record.bytes[CHR_PARAM_SETTING::kDisplayByte] = display;
    CLateChr chr;
    chr.setting = &record;
    chr.updateLate();
    EXPECT_EQ(placement.checkCount(), display <= 252 ? 1 : 0) << int{display};
  }
}

// ---- Area boxes and the event freeze

TEST_F(ChrLateTest, AreaBoxWordKeepsThisFrameAndTheLastAndFreezesDuringEvents) {
  CAreaBoxSet boxes;
  boxes.addBox(float4{0.0f, 0.0f, 0.0f, 0.0f}, float4{2.0f, 2.0f, 2.0f, 0.0f});
  CAreaBoxSet::install(&boxes);
  CLateChr chr;
  struct Step {
    float y;          // the position's height (the test point is 0.1 above)
    uint32_t word;
  };
  const Step steps[] = {
      {-1.0f, 1u | 8u},            // outside
      {-0.05f, 1u | 2u | 16u},     // the point 0.1 above is inside
      {1.0f, 1u | 2u | 4u},        // still inside
      {3.0f, 1u | 8u | 4u},        // out again: a falling edge of bit 2
  };
  for (const Step& s : steps) {
    chr.position = float4{1.0f, s.y, 1.0f, 1.0f};
    chr.updateLate();
    EXPECT_EQ(chr.areaBoxFlags, s.word) << "height " << s.y;
  }

  // An event of start kind 0 or 3, or either battle mode, freezes the word.
  const uint32_t frozen = chr.areaBoxFlags;
  chr.position.y = 1.0f;
  setScriptVmContext(0, CScriptVmContextState{1, 0});
  chr.updateLate();
  EXPECT_EQ(chr.areaBoxFlags, frozen);
  resetScriptVmContexts();
  chrGameView().fierceCompetitionModeActive = true;
  chr.updateLate();
  EXPECT_EQ(chr.areaBoxFlags, frozen);
  chrGameView().fierceCompetitionModeActive = false;
  CFinishArtsMode finish;
  finish.setActive(true);
  CHitWorld world;
  world.finishArts = &finish;
  const CHitWorld* previous = installHitWorld(&world);
  chr.updateLate();
  EXPECT_EQ(chr.areaBoxFlags, frozen);
  installHitWorld(previous);

  // Without a box set only the evaluated bit changes.
  CAreaBoxSet::install(nullptr);
  chr.areaBoxFlags = 2u | 16u;
  chr.updateLate();
  EXPECT_EQ(chr.areaBoxFlags, 1u | 2u | 16u);
}

TEST_F(ChrLateTest, EventsStopTheReviveTimerAndTheGuideArrow) {
  struct Case {
    const char* name;
    bool event;
    bool mainHasState;
    bool mimic;
    bool ownerMimics;
    bool ticks;
  };
  const Case cases[] = {
      {"down, no event", false, false, false, false, true},
      {"event", true, false, false, false, false},
      {"main status in a state", false, true, false, false, false},
      {"mimicking", false, false, true, false, false},
      {"owner mimicking", false, false, false, true, false},
  };
  for (const Case& c : cases) {
    resetScriptVmContexts();
    if (c.event)
      setScriptVmContext(1, CScriptVmContextState{1, 3});
    CLateChr owner;
    ASSERT_NE(owner.mimicStatus, nullptr);
    if (c.ownerMimics)
      owner.mimicStatus->forceStatus(0, 0, owner);
    CLateChr chr;
    chr.ownerHandle = owner.handle();
    ASSERT_NE(chr.mimicStatus, nullptr);
    if (c.mimic)
      chr.mimicStatus->forceStatus(0, 0, chr);
    if (c.mainHasState)
      chr.mainStatus.forceStatus(7, 8, chr);
    else
      chr.mainStatus.setStatusSet(StatusSet::make(0xFF, 0xFF));
    chr.repopCount.set(10.0f);
    chr.updateLate();
    EXPECT_EQ(chr.repopCount.count < 10.0f, c.ticks) << c.name;
  }

  CLateChr chr;
  chr.updateDrawState();
  EXPECT_EQ(chr.arrowDrawer.draws, 1);
  setScriptVmContext(1, CScriptVmContextState{1, 3});
  chr.updateDrawState();
  EXPECT_EQ(chr.arrowDrawer.draws, 1);
}

// ---- Landing sound and time under a ceiling

TEST_F(ChrLateTest, ALandingThisFramePlaysItsSoundAndCeilingTimeRunsForPairedOrCountingCharacters) {
  PhysicsTestWorld world;
  buildPhysicsFixture(world);
  world.addBox(float4{-1.0f, 2.0f, -1.0f, 0.0f}, float4{1.0f, 2.5f, 1.0f, 0.0f});  // a roof 2 above the origin
  PhysicsWorld* previous = installPhysicsWorld(&world);
  struct Case {
    const char* name;
    uint8_t landed, pair;
    float x, before;
    int32_t landings;
    float after;
  };
  const Case cases[] = {
      {"nothing to do", 0, 0, 0.0f, 0.0f, 0, 0.0f},
      {"landed", 1, 0, 0.0f, 0.0f, 1, 0.0f},
      {"paired under the roof starts counting", 0, 1, 0.0f, 0.0f, 0, 1.0f},
      {"counting under the roof goes on", 0, 0, 0.0f, 4.0f, 0, 5.0f},
      {"counting in the open ends", 0, 0, -3.0f, 4.0f, 0, 0.0f},
  };
  for (const Case& c : cases) {
    CLateChr chr;
    chr.position = float4{c.x, 0.0f, 0.0f, 0.0f};
    chr.landedThisFrame = c.landed;
    chr.pairMark = c.pair;
    chr.underCeilingTime = c.before;
    chr.updateLate();
    EXPECT_EQ(chr.landings, c.landings) << c.name;
    EXPECT_FLOAT_EQ(chr.underCeilingTime, c.after) << c.name;
  }
  installPhysicsWorld(previous);
}

// ---- Carrier link

TEST_F(ChrLateTest, ACarriedCharacterDetachesInTheFrameItsCarrierDropsTheLink) {
  CLateChr carrier;
  CLateChr carried;
  carried.attachTargetBone.attached = 1;
  carried.attachTargetBone.linked = carrier.handle();
  carrier.attachTargetBone.secondLink = 1;
  carrier.attachTargetBone.linked = carried.handle();

  carried.updateLate();
  EXPECT_EQ(carried.detaches, 0);
  carrier.attachTargetBone.secondLink = 0;
  carried.updateLate();
  EXPECT_EQ(carried.detaches, 1);
  // A character linked to nobody has nothing to drop.
  carrier.updateLate();
  EXPECT_EQ(carrier.detaches, 0);
}

TEST_F(ChrLateTest, ACarriedCharacterModelFollowsTheCarriersCommittedPose) {
  CLateChr carrier;
  carrier.position = float4{4.0f, 1.0f, -2.0f, 1.0f};
  carrier.publishCommittedPose();
  carrier.position = float4{9.0f, 9.0f, 9.0f, 1.0f};  // moved after its commit: not followed
  CLateChr carried;
  CChrModel model;
  model.placeRotation = float4{0.0f, 1.5f, 0.0f, 0.0f};
  carried.useModel(&model);
  carried.attachTargetBone.linked = carrier.handle();
  carrier.attachTargetBone.secondLink = 1;
  carrier.attachTargetBone.linked = carried.handle();

  carried.updateLate();  // not attached: the model stays
  EXPECT_EQ(model.transformUpdates, 0);

  carried.attachTargetBone.attached = 1;
  carried.attachTargetBone.offset = float4{0.0f, 0.5f, 0.0f, 1.0f};
  carried.updateLate();
  const float4 expected = carried.getAttachTargetPoint();
  EXPECT_FLOAT_EQ(expected.x, 4.0f);
  EXPECT_FLOAT_EQ(model.placePosition.x, expected.x);
  EXPECT_FLOAT_EQ(model.placePosition.y, expected.y);
  EXPECT_FLOAT_EQ(model.placePosition.z, expected.z);
  EXPECT_FLOAT_EQ(model.placeRotation.y, 1.5f);  // rotation kept
  EXPECT_EQ(model.transformUpdates, 1);
  EXPECT_EQ(model.secondPassUpdates, 0);
}

// ---- Loop effects, buffs, plays, AI unit

TEST_F(ChrLateTest, LoopEffectsShowByStanceWeaponsAndSpecialMode) {
  CChrModel model;
  model.handWeapons[0] = true;
  model.handWeapons[1] = true;
  model.handWeaponHidden[1] = true;
  CLateChr chr;
  chr.useModel(&model);
  chr.mainStatus.forceStatus(3, 1, chr);
  chr.specialMode = 2;
  chr.specialModePair.duration = 30.0f;
  chr.loopEffects[3].effectId = 12;
  chr.updateLate();
  EXPECT_EQ(chr.loopEffects[0].visible, 1);
  EXPECT_EQ(chr.loopEffects[1].visible, 1);
  EXPECT_EQ(chr.loopEffects[2].visible, 0) << "hand 1's weapon is hidden";
  EXPECT_EQ(chr.loopEffects[3].visible, 1);

  chr.mainStatus.forceStatus(3, 3, chr);
  chr.setCondition(160);
  chr.specialModePair.duration = -2.0f;
  chr.updateLate();
  EXPECT_EQ(chr.loopEffects[0].visible, 0) << "sub-state 3";
  EXPECT_EQ(chr.loopEffects[1].visible, 0) << "condition 160 hides weapons";
  EXPECT_EQ(chr.loopEffects[3].visible, 0) << "the special mode's timer is off";
}

TEST_F(ChrLateTest, BuffRequestsSkillPlayAndTraceSteps) {
  CSaManager plays;
  CSaManager* previous = CSaManager::install(&plays);
  const int32_t slot = plays.startPlay(77);
  ASSERT_GE(slot, 0);

  CLateChr chr;
  chr.buffRequest5 = 1;
  chr.buffRequest6 = 1;
  chr.skillActionPlayId = 77;
  chr.aiUnit = new CAiTracer(false);
  chr.aiUnit->setup(chr.handle());
  chr.aiUnit->offset = float4{0.0f, 1.0f, 0.0f, 0.0f};
  chr.aiUnit->entries[0].distance = 2.0f;
  chr.aiUnit->entries[0].angle = 0.0f;
  ASSERT_EQ(chr.aiUnit->pushTracePoint(AI_TRACE_POINT{}), 0);
  chr.soloMark = 1;
  chr.position = float4{1.0f, 0.0f, 1.0f, 1.0f};
  chr.updateLate();

  EXPECT_EQ(chr.buffRequest5, 0);
  EXPECT_EQ(chr.buffRequest6, 0);
  // Categories 5 and 6 re-applied at once (an empty first list marks every category).
  EXPECT_EQ(chr.buff.appliedDirty, CChrBuff::kDirtyAll);
  EXPECT_EQ(chr.buff.dirtyWord, 0u);
  EXPECT_EQ(plays.getPlay(slot)->steps, 1);
  EXPECT_EQ(chr.soloMark, 0);
  EXPECT_EQ(chr.aiUnit->refreshes, 1u);
  const AI_TRACE_POINT* point = chr.aiUnit->getPoint(0);
  EXPECT_EQ(point->flags, 1u);
  EXPECT_FLOAT_EQ(point->position[0], 1.0f);
  EXPECT_FLOAT_EQ(point->position[1], 1.0f);
  EXPECT_FLOAT_EQ(point->position[2], 3.0f);

  // A play that ended steps no more.
  plays.stopPlay(77);
  chr.updateLate();
  EXPECT_EQ(chr.aiUnit->refreshes, 1u) << "soloMark was consumed";
  CSaManager::install(previous);
  delete chr.aiUnit;
  chr.aiUnit = nullptr;
}

// ---- Collection queries and the draw step

TEST_F(ChrLateTest, CollectionQueriesStepOnlyWithQueries) {
  CLateChr chr;
  chr.updateCollectionQueries(0);
  EXPECT_TRUE(chr.ccList.empty());
  // A node of kind 3 without a block fails at its first step in category 2.
  CChrCcNode node;
  node.checkKind = 3;
  node.categoryMask = 1u << 2;
  chr.ccList.addFilter(&node, false);
  chr.updateCollectionQueries(1);
  EXPECT_EQ(node.state, CChrCcNode::kRunning);
  chr.updateCollectionQueries(2);
  EXPECT_EQ(node.state, CChrCcNode::kEnded);
  EXPECT_TRUE(chr.ccList.empty());
}

TEST_F(ChrLateTest, DrawStateSetsCloseViewAndSubmitsUnlessHidden) {
  struct Case {
    const char* name;
    uint8_t mode;
    int32_t recordKind;
    bool player;
    float a, b;
    bool hugging;
    bool condition160;
    int8_t auraHide;
    bool closeView;
    bool drawn;
  };
  const Case cases[] = {
      {"field, not close", 3, -1, true, 0.0f, 0.0f, false, false, 0, false, true},
      {"mode 4 player", 4, -1, true, 0.0f, 0.0f, false, false, 0, true, true},
      {"record 14 player", 0, 14, true, 0.0f, 0.0f, false, false, 0, true, true},
      {"mode 4 not a player", 4, -1, false, 0.0f, 0.0f, false, false, 0, false, true},
      {"float B above A", 4, -1, true, 1.0f, 2.0f, false, false, 0, false, true},
      {"float B not above A", 4, -1, true, 3.0f, 2.0f, false, false, 0, true, true},
      {"close view while hugging", 4, -1, true, 0.0f, 0.0f, true, false, 0, true, false},
      {"hugging without close view", 3, -1, true, 0.0f, 0.0f, true, false, 0, false, true},
      {"condition 160", 3, -1, false, 0.0f, 0.0f, false, true, 0, false, false},
      {"aura hidden", 3, -1, false, 0.0f, 0.0f, false, false, -1, false, false},
  };
  for (const Case& c : cases) {
    resetChrGameView();
    chrGameView().gameMainMode = c.mode;
    chrGameView().viewRecordKind = c.recordKind;
    chrGameView().viewFloatA = c.a;
    chrGameView().viewFloatB = c.b;
    CChrModel current;
    CChrModel other;
    CPlayerController controller;
    CLateChr chr;
    chr.useModel(&current);
    chr.modelSet->models[2] = &other;
    if (c.player)
      chr.controller = &controller;
    if (c.hugging)
      chr.hugStatus.forceStatus(0, 0, chr);
    if (c.condition160)
      chr.setCondition(160);
    chr.auraHideCount = c.auraHide;
    chr.updateDrawState();
    EXPECT_EQ(current.closeView, c.closeView) << c.name;
    EXPECT_EQ(other.closeView, c.closeView) << c.name << ": every model of the set";
    EXPECT_EQ(current.drawSubmits, c.drawn ? 1 : 0) << c.name;
    EXPECT_EQ(other.drawSubmits, 0) << c.name;
    chr.controller = nullptr;
  }
}

// ---- Many characters at once

// Late updates run in parallel: the shared gimmick manager, placement
// manager, navigation mesh, skill-action plays and deferred-icon word each
// take every character's work exactly once.
TEST_F(ChrLateGimmickTest, ParallelLateUpdatesShareTheManagersSafely) {
  constexpr int32_t kThreads = 8, kPerThread = 2, kFrames = 16;
  constexpr int32_t kChrs = kThreads * kPerThread;
  gimmicks.addTrigger(Gimmick::GIMMICK_TRIGGER{0, {10, 20}, 1});
  chrGameView().gameMainMode = 3;
  NaviScope scope;
  sysNavi::CNaviMesh& mesh = scope.mesh;
  mesh.addRect(-10.0f, -10.0f, 10.0f, 10.0f, 0.0f);
  CSaManager plays;
  CSaManager* previous = CSaManager::install(&plays);

  std::vector<std::unique_ptr<CLateChr>> chrs;
  std::vector<std::unique_ptr<CPlayerController>> controllers;
  for (int32_t i = 0; i < kChrs; ++i) {
    controllers.push_back(std::make_unique<CPlayerController>());
    chrs.push_back(std::make_unique<CLateChr>());
    chrs.back()->controller = controllers.back().get();
    chrs.back()->position = float4{0.5f, 0.0f, 0.0f, 1.0f};
    chrs.back()->skillActionPlayId = static_cast<uint32_t>(100 + i);
    ASSERT_GE(plays.startPlay(static_cast<uint32_t>(100 + i)), 0);
  }
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int32_t frame = 0; frame < kFrames; ++frame)
        for (int32_t k = 0; k < kPerThread; ++k)
          chrs[static_cast<size_t>(t * kPerThread + k)]->updateLate();
    });
  }
  for (std::thread& thread : threads)
    thread.join();

  static_assert(kChrs * kFrames <= Gimmick::CGimmickMng::kEventCapacity && kChrs * kFrames <= CPlacementMng::kCapacity);
  EXPECT_EQ(gimmicks.eventCount(), kChrs * kFrames);
  EXPECT_EQ(placement.checkCount(), kChrs * kFrames);
  EXPECT_EQ(chrGameView().deferredIconWord, 1u);
  EXPECT_EQ(mapIconListRebuilds(), 0);
  EXPECT_EQ(mesh.queryCount(), kChrs) << "each character found its point in its first frame";
  for (int32_t i = 0; i < kChrs; ++i) {
    EXPECT_EQ(controllers[static_cast<size_t>(i)]->lateUpdates, kFrames);
    EXPECT_EQ(plays.getPlay(plays.findPlayIndex(static_cast<uint32_t>(100 + i)))->steps, kFrames);
    EXPECT_EQ(chrs[static_cast<size_t>(i)]->navMeshPointValid, 1);
    chrs[static_cast<size_t>(i)]->controller = nullptr;
  }
  CSaManager::install(previous);
}

} // namespace
