// The mode entries, the map entry and the map leave run through the mode
// machine against the scripted fake world: order properties and conditions,
// not copied step lists.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "game/battle/blt_base.h"
#include "game/battle/blt_manager.h"
#include "game/event/script_globals.h"
#include "game/main/field_fake_world.h"
#include "game/main/field_world.h"
#include "game/main/game_periphery_fake.h"
#include "game/main/game_progress.h"
#include "game/main/game_spine.h"
#include "game/map/field_map_set.h"
#include "game/save/game_save_job.h"
#include "game/data/testsupport/recording_pool.h"
#include "system/memory/heap.h"
#include "system/mt/mt.h"
#include "system/render/sys_fade.h"
#include "system/testsupport/proc_fixture.h"

namespace {

constexpr int32_t kMapA = 201009;
constexpr int32_t kMapB = 301000;
constexpr int32_t kMapArea = 401000; // area flag (byte 59) set

class FieldSequenceTest : public ::testing::Test {
protected:
  // Clears the globals these tests write (the progress block stays bound).
  static void clearGlobals() {
    clearScriptGlobals(ScriptArea::ByteVars, 50, 22);
    for (int32_t flag : {20, 72, 600, 1006, 1045, 1046, 1047, 1048, 1049}) {
      setScriptFlag(flag, false);
    }
  }
  void SetUp() override {
    clearGlobals();
    CSysFade::setInstance(&fade);
    fake.maps[kMapA] = MapInfoBuilder().savePermission(1).entryPoint(4).visitFlag(600).build();
    fake.maps[kMapB] = MapInfoBuilder().savePermission(1).build();
    fake.maps[kMapArea] = MapInfoBuilder().areaFlag(1).build();
    fake.maps[kMapIdFirstField] = MapInfoBuilder().build();
    fake.startPositions[kMapA] = {1.0f, 2.0f, 3.0f, 0.5f};
    fake.startPositions[kMapB] = {10.0f, 0.0f, -4.0f, 1.0f};
    game.setupWorld();
    ASSERT_NE(game.fieldWorld, nullptr);
  }
  void TearDown() override {
    CSysFade::setInstance(nullptr);
    clearGlobals();
  }
  void frame() {
    game.fieldMapSet->frameStep();
    game.stepMode();
    fade.step();
  }
  bool until(uint8_t mode, int32_t limit = 3000) {
    for (int32_t i = 0; i < limit && game.mode != mode; ++i) {
      frame();
    }
    return game.mode == mode;
  }
  void enterField(int32_t mapId = kMapA) {
    game.requestMapChangeTo(mapId);
    ASSERT_TRUE(until(CGameMain::kModeField));
  }
  void changeTo(int32_t mapId, uint8_t kind = 0) {
    ASSERT_TRUE(game.requestMapChangeTo(mapId));
    game.requestRecord->kind = kind;
    ASSERT_TRUE(until(CGameMain::kModeMapChange));
    ASSERT_TRUE(until(CGameMain::kModeField));
  }
  int32_t at(const char* step, int32_t from = 0) const { return fake.find(step, from); }

  CFakeFieldWorld fake;
  CSysFade fade;
  CGameMain game;
};

TEST_F(FieldSequenceTest, PacingIsOneDuringEachEntryAndTwoAfter) {
  enterField();
  changeTo(kMapB);
  EXPECT_EQ(fake.presentIntervals, (std::vector<int32_t>{1, 2, 1, 2}));
  // The map comes into play while paced at 60 per second.
  const int32_t first = at("present interval");
  EXPECT_LT(first, at("map in play"));
  EXPECT_LT(at("map in play"), at("present interval", first + 1));
  EXPECT_EQ(game.framePacingInterval, 2);
  EXPECT_EQ(game.framePacingIntervalCopy, 2);
}

TEST_F(FieldSequenceTest, LeaveWaitsForEachWorkerBeforeReleasingWhatItReads) {
  CFakePeriphery periphery; // makes the particle instances
  enterField();
  fake.busyFrames.loader = 5;
  fake.busyFrames.model = 9;
  fake.busyFrames.sa = 14;
  fake.busyFrames.trVector = 3;
  fake.busyFrames.asset = 40;
  fake.arm();
  for (uint16_t id = 1; id <= 3; ++id) {
    ASSERT_FALSE(game.bltManager->add(new CBltBaseCm(BltKey::make(id, 1, 0), game.bltManager), true).isEmpty());
  }
  game.bltManager->linkPendingBullets();
  ASSERT_EQ(game.bltManager->liveCount(), 3);
  changeTo(kMapB);
  const int32_t leave = at("leave map");
  ASSERT_GE(leave, 0);
  const auto busyAt = [&](const char* step) { return fake.log[static_cast<size_t>(at(step, leave))].busy; };
  // The loader has no pending load and the model thread is idle before the loader is reset.
  EXPECT_EQ(busyAt("loader reset").loader, 0);
  EXPECT_EQ(busyAt("loader reset").model, 0);
  // No skill-sequence entry is active before the hands and hug managers release.
  EXPECT_EQ(busyAt("hands released").sa, 0);
  EXPECT_EQ(busyAt("hug released").sa, 0);
  // The asset manager is idle before the first slot's field data goes.
  EXPECT_EQ(busyAt("field data released").asset, 0);
  EXPECT_EQ(busyAt("field data released").trVector, 0);
  // The workers were busy when the leave began: the waits did wait.
  EXPECT_GT(fake.log[static_cast<size_t>(leave)].busy.asset, 0);
  // Only then the next map is entered.
  EXPECT_LT(at("field data released", leave), at("enter map", leave));
  // The ambient instances are released by the leave and made again by the entry.
  for (int32_t id : game.ambientEffectIds) {
    EXPECT_GE(id, 0);
  }
  game.leaveMap();
  for (int32_t id : game.ambientEffectIds) {
    EXPECT_EQ(id, -1);
  }
  // No bullet outlives the map.
  EXPECT_EQ(game.bltManager->claimedCount(), 0);
  EXPECT_EQ(game.bltManager->liveCount(), 0);
}

TEST_F(FieldSequenceTest, AHundredMapChangesKeepTheNamedObjectsAndManagersFlat) {
  enterField();
  const char* names[] = {"Bullete", "Section Save", "SaManager", "Section Timer", "damage_sync"};
  int32_t handles[std::size(names)];
  for (size_t i = 0; i < std::size(names); ++i) {
    handles[i] = fieldMutexHandles(names[i]);
  }
  const size_t shells = game.fieldWorld->shells.size();
  // A first change makes what every change reuses; the free space of each
  // heap area is measured from there.
  changeTo(kMapB);
  changeTo(kMapA);
  size_t freeSpace[kSysMemAreaCount];
  size_t measured = 0;
  for (int32_t area = 0; area < kSysMemAreaCount; ++area) {
    freeSpace[area] = sysMemGetFreeTotal(area);
    measured += freeSpace[area];
  }
  ASSERT_GT(measured, 0u);
  for (int32_t change = 0; change < 100; ++change) {
    changeTo(change % 2 == 0 ? kMapB : kMapA);
  }
  for (int32_t area = 0; area < kSysMemAreaCount; ++area) {
    EXPECT_EQ(sysMemGetFreeTotal(area), freeSpace[area]) << "area " << area;
  }
  for (size_t i = 0; i < std::size(names); ++i) {
    EXPECT_EQ(fieldMutexHandles(names[i]), handles[i]) << names[i];
  }
  EXPECT_EQ(game.fieldWorld->shells.size(), shells);
  EXPECT_EQ(fake.count("leave map"), 102);
  EXPECT_EQ(fake.pendingWaits.size(), 0u);
}

TEST_F(FieldSequenceTest, APendingWaitIsLoggedEveryFewHundredFrames) {
  enterField();
  fake.busyFrames.asset = 700;
  fake.arm();
  changeTo(kMapB);
  ASSERT_GE(fake.pendingWaits.size(), 2u);
  EXPECT_EQ(fake.pendingWaits[0], "the map asset manager 300");
  EXPECT_EQ(fake.pendingWaits[1], "the map asset manager 600");
}

TEST_F(FieldSequenceTest, TheLeaveClearsTheArrangementQueueOnlyWhenAsked) {
  struct Case {
    int32_t from, to;
    uint8_t kind;
    bool flag1006;
    bool cleared;
  };
  const Case cases[] = {
      {kMapA, kMapB, 0, false, false},   {kMapA, kMapB, 3, false, true},  {kMapA, kMapB, 6, false, true},
      {kMapA, kMapB, 2, false, false},   {kMapA, kMapArea, 0, false, true}, {kMapArea, kMapB, 0, false, true},
      {kMapA, kMapB, 0, true, true},
  };
  for (const Case& c : cases) {
    CGameMain local;
    local.setupWorld();
    local.requestMapChangeTo(c.from);
    for (int32_t i = 0; i < 3000 && local.mode != CGameMain::kModeField; ++i) {
      local.fieldMapSet->frameStep();
      local.stepMode();
      fade.step();
    }
    ASSERT_EQ(local.mode, CGameMain::kModeField);
    setScriptFlag(1006, c.flag1006);
    local.requestMapChangeTo(c.to);
    local.requestRecord->kind = c.kind;
    for (int32_t i = 0; i < 3000 && local.mode != CGameMain::kModeMapChange; ++i) {
      local.fieldMapSet->frameStep();
      local.stepMode();
      fade.step();
    }
    ASSERT_EQ(local.mode, CGameMain::kModeMapChange);
    EXPECT_EQ(local.fieldWorld->arrangementClears, c.cleared ? 1u : 0u)
        << c.from << " -> " << c.to << " kind " << int(c.kind) << " flag " << c.flag1006;
    EXPECT_EQ(local.fieldWorld->arrangementCarryOvers, c.cleared ? 0u : 1u);
    setScriptFlag(1006, false);
  }
}

TEST_F(FieldSequenceTest, TheEntryPosition) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    bool stored;
    float storedPos[4];
    int32_t requestEntry;
    bool route;
    std::vector<float> expected;
    int32_t searched; // the entry point the route was asked for, -1 none
  };
  const Case cases[] = {
      {"stored wins", true, {7, 8, 9, 0.25f}, 2, true, {7, 8, 9, 0.25f}, -1},
      {"request entry point", false, {}, 2, true, {5, 5, 5, 2}, 2},
      {"negative takes byte 52", false, {}, -1, true, {5, 5, 5, 2}, 4},
      {"no route keeps the start", false, {}, 9, false, {1, 2, 3, 0.5f}, 9},
      {"NaN stored falls back", true, {nan, 8, 9, 0}, 2, true, {1, 2, 3, 0.5f}, -1},
  };
  for (const Case& c : cases) {
    CGameMain local;
    local.setupWorld();
    fake.routes.clear();
    if (c.route) {
      fake.routes[c.searched] = {5, 5, 5, 2};
    }
    fake.clearLog();
    local.storedPositionFlag = c.stored ? 1 : 0;
    for (int32_t i = 0; i < 4; ++i) {
      local.storedPosition[i] = c.storedPos[i];
    }
    MAP_CHANGE_REQ request;
    local.buildMapRequest(kMapA, &request);
    request.entryPoint = c.requestEntry;
    local.requestMapChange(request);
    for (int32_t i = 0; i < 3000 && local.mode != CGameMain::kModeField; ++i) {
      local.fieldMapSet->frameStep();
      local.stepMode();
      fade.step();
    }
    ASSERT_EQ(local.mode, CGameMain::kModeField) << c.name;
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(local.fieldWorld->entryPosition[i], c.expected[static_cast<size_t>(i)]) << c.name << " " << i;
    }
    EXPECT_EQ(local.storedPositionFlag, 0) << c.name;
    const CFakeFieldWorld::Entry* search = fake.entry("route search");
    if (c.searched < 0) {
      EXPECT_EQ(search, nullptr) << c.name;
    } else {
      ASSERT_NE(search, nullptr) << c.name;
      EXPECT_EQ(search->value, c.searched) << c.name;
    }
    ASSERT_FALSE(fake.partyPlacements.empty());
    EXPECT_FLOAT_EQ(fake.partyPlacements.back()[0], c.expected[0]) << c.name;
  }
}

TEST_F(FieldSequenceTest, ANewGameReloadsTheSlotAndStartsOn511000) {
  enterField();
  for (int32_t i = 50; i <= 70; ++i) {
    setScriptByteVar(i, 9);
  }
  setScriptByteVar(71, 9);
  for (int32_t flag = 1045; flag <= 1048; ++flag) {
    setScriptFlag(flag, true);
  }
  setScriptFlag(1049, true);
  setGameSaveSlot(2);
  setGameSaveJobScript(4, 0);
  fake.clearLog();
  // What a defeat without a retry asks for.
  changeTo(kMapIdNewGame);
  EXPECT_EQ(game.fieldMapSet->currentMap()->mapId, kMapIdFirstField);
  for (int32_t i = 50; i <= 70; ++i) {
    EXPECT_EQ(getScriptByteVar(i), 0) << i;
  }
  EXPECT_EQ(getScriptByteVar(71), 9);
  for (int32_t flag = 1045; flag <= 1048; ++flag) {
    EXPECT_FALSE(getScriptFlag(flag)) << flag;
  }
  EXPECT_TRUE(getScriptFlag(1049));
  ASSERT_NE(fake.entry("start load"), nullptr);
  EXPECT_EQ(fake.entry("start load")->value, 2);
  EXPECT_EQ(fake.count("map change save"), 0);
  EXPECT_EQ(game.fieldWorld->triggersEnabled, 1); // a new game enables them
  // The load came before the map was entered.
  EXPECT_LT(fake.find("start load"), fake.find("enter map"));
  EXPECT_EQ(lastGameSaveJob().kind, 2);
  EXPECT_EQ(lastGameSaveJob().slot, 2);
  EXPECT_EQ(game.endCode, 0);
}

TEST_F(FieldSequenceTest, ANewGameWhoseSaveCannotBeReadEndsTheFieldWithCode3) {
  enterField();
  setGameSaveJobScript(1, 5);
  ASSERT_TRUE(game.requestMapChangeTo(kMapIdNewGame));
  ASSERT_TRUE(until(CGameMain::kModeMapChange));
  EXPECT_EQ(game.requestedMode, CGameMain::kModeNone);
  EXPECT_EQ(game.endCode, 3);
  EXPECT_EQ(fake.count("enter map"), 1); // only the first map's
}

TEST_F(FieldSequenceTest, AnOrdinaryChangeSavesAndARequestForSlot2UsesTheCurrentSlot) {
  enterField();
  game.fieldMapSet->current = 1;
  MAP_CHANGE_REQ request;
  game.buildMapRequest(kMapB, &request);
  request.targetSlot = 2;
  game.requestMapChange(request);
  ASSERT_TRUE(until(CGameMain::kModeMapChange));
  EXPECT_EQ(game.fieldMapSet->current, 1);
  EXPECT_EQ(game.fieldMapSet->maps[1].mapId, kMapB);
  EXPECT_EQ(fake.count("map change save"), 1);
}

TEST_F(FieldSequenceTest, Map121000SetsItsStateBitOnEveryEntry) {
  GAME_PROGRESS_DATA* progress = liveGameProgress();
  ASSERT_NE(progress, nullptr);
  uint32_t& word = progress->scriptWork[(896 - 92) / 4];
  enterField();
  for (int32_t round = 0; round < 2; ++round) {
    word &= ~(1u << 5);
    changeTo(121000);
    EXPECT_NE(word & (1u << 5), 0u) << round;
    word &= ~(1u << 5);
    changeTo(kMapB);
    EXPECT_EQ(word & (1u << 5), 0u);
  }
}

TEST_F(FieldSequenceTest, TeardownWaitsForModelWorkBeforeReleasingTheMaps) {
  enterField();
  fake.busyFrames.model = 25;
  fake.arm();
  fake.clearLog();
  game.requestEnd(0);
  ASSERT_TRUE(until(CGameMain::kModeTeardown));
  const CFakeFieldWorld::Entry* released = fake.entry("maps released");
  ASSERT_NE(released, nullptr);
  EXPECT_EQ(released->busy.model, 0);
  EXPECT_GE(released->frame, 25);
  EXPECT_LT(at("leave map"), at("maps released"));
  EXPECT_EQ(game.fieldWorld->fieldFlag, 0);
  ASSERT_TRUE(until(CGameMain::kModeNone));
}

TEST_F(FieldSequenceTest, AnEventFromTheEntryTriggersReplacesTheFieldMusic) {
  struct Case {
    int32_t eventKind;
    bool withoutFade;
  };
  for (const Case& c : {Case{0, true}, Case{3, true}, Case{5, false}}) {
    fake.eventTriggerKind = 3;
    fake.eventKind = c.eventKind;
    fake.eventFrames = 500;
    fake.clearLog();
    CGameMain local;
    local.setupWorld();
    local.requestMapChangeTo(kMapA);
    local.stepMode(); // mode 1: the whole entry
    EXPECT_EQ(fake.count("field bgm"), 0) << c.eventKind;
    EXPECT_EQ(local.enterWithoutFade, c.withoutFade ? 1 : 0) << c.eventKind;
    fake.eventFrames = 0;
  }
  fake.eventTriggerKind = -1;
  fake.clearLog();
  CGameMain local;
  local.setupWorld();
  local.requestMapChangeTo(kMapA);
  local.stepMode();
  EXPECT_EQ(fake.count("field bgm"), 1);
}

TEST_F(FieldSequenceTest, LeavingKeepsEventsOfStartKind0And3) {
  enterField();
  for (int32_t kind : {0, 3, 1, 7}) {
    fake.eventKind = kind;
    fake.eventFrames = 100000;
    fake.startEvent();
    game.leaveMap();
    EXPECT_EQ(fake.eventScriptRunning(), kind == 0 || kind == 3) << kind;
    fake.stopKeptEvents();
  }
}

TEST_F(FieldSequenceTest, TheSessionMessageOnlyWhenTheSessionChanged) {
  struct Case {
    bool before, eventsBefore, after, eventsAfter, shown;
  };
  const Case cases[] = {
      {false, false, false, false, false}, {true, false, true, false, false},  {false, false, true, true, true},
      {false, false, true, false, false},  {true, false, false, false, true},  {true, false, true, true, true},
      {true, true, true, true, false},
  };
  enterField();
  for (const Case& c : cases) {
    fake.session = c.before;
    fake.serverEvents = c.eventsBefore;
    fake.messages.clear();
    ASSERT_TRUE(game.requestMapChangeTo(kMapB));
    ASSERT_TRUE(until(CGameMain::kModeFadeOut));
    // The change happens inside the entry: flip the state as the entry starts.
    fake.onFrameUser = const_cast<Case*>(&c);
    fake.onFrame = [](void* user) {
      const Case* k = static_cast<const Case*>(user);
      CFakeFieldWorld* f = static_cast<CFakeFieldWorld*>(fieldNeighbours());
      f->session = k->after;
      f->serverEvents = k->eventsAfter;
    };
    ASSERT_TRUE(until(CGameMain::kModeField));
    fake.onFrame = nullptr;
    EXPECT_EQ(fake.messages == std::vector<int32_t>{570093}, c.shown)
        << c.before << c.eventsBefore << c.after << c.eventsAfter;
  }
}

TEST_F(FieldSequenceTest, TheEntryClearsTheSaveBlockReasonAndGameOverBytes) {
  enterField();
  game.saveBlocked = 1;
  game.mapChangeReason = 7;
  game.gameOverActive = 1;
  changeTo(kMapB);
  EXPECT_EQ(game.saveBlocked, 0);
  EXPECT_EQ(game.mapChangeReason, 0);
  EXPECT_EQ(game.gameOverActive, 0);
  EXPECT_EQ(game.previousMapId, kMapA);
  EXPECT_TRUE(getScriptFlag(600)); // kMapA's visit flag
  EXPECT_FLOAT_EQ(game.fieldWorld->farClip, 3000.0f);
  changeTo(548000);
  EXPECT_FLOAT_EQ(game.fieldWorld->farClip, 5000.0f);
  EXPECT_EQ(game.fieldWorld->arrangementValue, 6); // no record
}

TEST(FieldLimits, EffectLimitsPerMap) {
  struct Case {
    int32_t mapId;
    bool quality;
    int32_t other, group200;
  };
  const Case cases[] = {
      {322000, false, 24, 4}, {511000, false, 24, 4}, {547000, false, 24, 4}, {124000, false, 24, 4},
      {680000, false, 24, 4}, {201009, false, 12, 4}, {304000, false, 12, 5}, {151000, false, 12, 6},
      {201009, true, 24, 8},  {304000, true, 24, 8},
  };
  for (const Case& c : cases) {
    int32_t other = 0, group = 0;
    fieldEffectLimits(c.mapId, c.quality, &other, &group);
    EXPECT_EQ(other, c.other) << c.mapId << " " << c.quality;
    EXPECT_EQ(group, c.group200) << c.mapId << " " << c.quality;
  }
}

TEST(FieldLimits, CharacterLimitsPerMap) {
  struct Case {
    MAP_INFO_DATA info;
    bool quality;
    int32_t first, second;
    uint32_t budget;
  };
  const Case cases[] = {
      {MapInfoBuilder().marked(1).build(), true, 32, 48, 0x1F400000u},
      {MapInfoBuilder().marked(1).build(), false, 16, 28, 0x1F400000u},
      {MapInfoBuilder().limitFlag(1).flag84(1).build(), true, 24, 48, 0x32000000u},
      {MapInfoBuilder().limitFlag(1).build(), true, 20, 48, 0x1F400000u},
      {MapInfoBuilder().build(), false, 16, 48, 0x1F400000u},
  };
  for (const Case& c : cases) {
    int32_t limits[2] = {};
    uint32_t budget = 0;
    fieldChrLimits(&c.info, c.quality, limits, &budget);
    EXPECT_EQ(limits[0], c.first);
    EXPECT_EQ(limits[1], c.second);
    EXPECT_EQ(budget, c.budget);
  }
}

} // namespace

namespace {

// The game main on its own micro-thread: the entries yield a frame at a
// time while they wait, and the main thread's rounds drive them.
class FieldMicroThreadTest : public ::testing::Test {
protected:
  void SetUp() override {
    MtInit();
    CSysFade::setInstance(&fade);
    fake.maps[kMapA] = MapInfoBuilder().savePermission(1).build();
    fake.maps[kMapB] = MapInfoBuilder().savePermission(1).areaFlag(1).build();
    fake.maps[kMapIdFirstField] = MapInfoBuilder().build();
    game = new CGameMain();
    game->framePool = &pool;
    game->setupWorld();
  }
  void TearDown() override {
    delete game;
    CSysFade::setInstance(nullptr);
    sysTestReleaseMicroThreads();
  }
  // Main-thread rounds until the mode is reached; the rounds taken, -1 when never.
  int32_t roundsUntil(uint8_t mode, int32_t limit = 5000) {
    for (int32_t i = 0; i < limit; ++i) {
      if (game->mode == mode) {
        return i;
      }
      MtWait(0);
      fade.step();
    }
    return -1;
  }

  RecordingPool pool{RecordingPool::Mode::Inline};
  CFakeFieldWorld fake;
  CSysFade fade;
  CGameMain* game = nullptr;
};

TEST_F(FieldMicroThreadTest, AScriptedRunLoadChangeNewGameTeardown) {
  fake.busyFrames.asset = 30;
  fake.busyFrames.loader = 12;
  fake.arm();
  game->requestMapChangeTo(kMapA);
  const int32_t toField = roundsUntil(CGameMain::kModeField);
  ASSERT_GE(toField, 0);
  // The entry waited on the micro-thread: the rounds cover the frames it spent.
  EXPECT_GE(toField, fake.frame);
  fake.busyFrames = {};
  fake.busyFrames.asset = 20;
  fake.busyFrames.sa = 8;
  fake.arm();
  game->requestMapChangeTo(kMapB);
  ASSERT_GE(roundsUntil(CGameMain::kModeMapChange), 0);
  ASSERT_GE(roundsUntil(CGameMain::kModeField), 0);
  // The reload runs as the "Load" micro-thread for its frames before the entry.
  setGameSaveJobScript(7, 0);
  game->requestMapChangeTo(kMapIdNewGame);
  ASSERT_GE(roundsUntil(CGameMain::kModeMapChange), 0);
  ASSERT_GE(roundsUntil(CGameMain::kModeField), 0);
  EXPECT_EQ(game->fieldMapSet->currentMap()->mapId, kMapIdFirstField);
  const int32_t load = fake.find("start load");
  ASSERT_GE(load, 0);
  EXPECT_GE(fake.log[static_cast<size_t>(fake.find("enter map", load))].frame - fake.log[static_cast<size_t>(load)].frame, 7);
  // The change from A to B saved through the "Save" job: kind 2, write map data.
  EXPECT_EQ(gameSaveJobsStarted(1), 1);
  game->requestEnd(0);
  ASSERT_GE(roundsUntil(CGameMain::kModeNone), 0);

  // Three entries, each paced 1 then 2; two leaves from the changes and one from the teardown.
  EXPECT_EQ(fake.presentIntervals, (std::vector<int32_t>{1, 2, 1, 2, 1, 2}));
  EXPECT_EQ(fake.count("leave map"), 3);
  EXPECT_EQ(fake.count("enter map"), 3);
  for (int32_t i = fake.find("leave map"); i >= 0; i = fake.find("leave map", i + 1)) {
    const int32_t released = fake.find("field data released", i);
    ASSERT_GE(released, 0);
    EXPECT_EQ(fake.log[static_cast<size_t>(released)].busy.asset, 0);
    EXPECT_EQ(fake.log[static_cast<size_t>(fake.find("loader reset", i))].busy.loader, 0);
  }
  // A -> B (B has the area flag) and B -> 511000 clear the arrangement queue;
  // the teardown's leave from 511000 carries it over.
  EXPECT_EQ(game->fieldWorld->arrangementClears, 2u);
}

} // namespace
