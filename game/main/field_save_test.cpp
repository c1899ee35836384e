// Saving from the game main: the refusal rules, what each kind records, the
// dimmed save and the auto-save micro-thread.
#include <gtest/gtest.h>

#include <vector>

#include "game/character/chr_manager.h"
#include "game/event/script_globals.h"
#include "game/main/field_fake_world.h"
#include "game/main/field_world.h"
#include "game/main/game_progress.h"
#include "game/main/game_spine.h"
#include "game/map/field_map_set.h"
#include "game/save/game_save_job.h"
#include "system/mt/mt.h"
#include "system/render/screen_blur.h"
#include "system/render/sys_fade.h"
#include "system/testsupport/proc_fixture.h"

namespace {

constexpr int32_t kMapSave = 201009;   // save permission set
constexpr int32_t kMapNoSave = 301000; // save permission clear
constexpr int32_t kMapMissing = 401000; // no record

void clearFlags() {
  for (int32_t flag : {2, 1022, 1025}) {
    setScriptFlag(flag, false);
  }
}

class FieldSaveTest : public ::testing::Test {
protected:
  void SetUp() override {
    clearFlags();
    resetScreenBlurSettings();
    CSysFade::setInstance(&fade);
    fake.maps[kMapSave] = MapInfoBuilder().savePermission(1).build();
    fake.maps[kMapNoSave] = MapInfoBuilder().build();
    game.setupWorld();
    ASSERT_NE(game.fieldWorld, nullptr);
    onMap(kMapSave);
  }
  void TearDown() override {
    CSysFade::setInstance(nullptr);
    clearFlags();
    resetScreenBlurSettings();
  }
  void onMap(int32_t mapId) {
    game.fieldMapSet->current = 0;
    game.fieldMapSet->load(mapId);
  }

  CFakeFieldWorld fake;
  CSysFade fade;
  CGameMain game;
};

TEST_F(FieldSaveTest, TheRefusalRulesInOrder) {
  struct Case {
    const char* name;
    uint8_t startMap = 0;
    bool flag1022 = false, flag1025 = false, flag2 = false;
    uint8_t blocked = 0;
    int32_t online = 0;
    bool checkOnline = true;
    int32_t mapId = kMapSave;
    uint8_t reason = 0;
    bool allowed = false;
  };
  std::vector<Case> cases(13);
  cases[0] = {.name = "nothing against it", .allowed = true};
  cases[1] = {.name = "start map", .startMap = 1};
  cases[2] = {.name = "flag 1022", .flag1022 = true, .reason = 3};
  cases[3] = {.name = "flag 1025", .flag1025 = true, .reason = 3};
  cases[4] = {.name = "save blocked", .blocked = 1, .reason = 3};
  cases[5] = {.name = "online state 1", .online = 1};
  cases[6] = {.name = "online state 1 not asked", .online = 1, .checkOnline = false, .allowed = true};
  cases[7] = {.name = "online state 7", .online = 7, .allowed = true};
  cases[8] = {.name = "no save permission", .mapId = kMapNoSave};
  cases[9] = {.name = "no map record", .mapId = kMapMissing};
  cases[10] = {.name = "reason 3 skips the map", .mapId = kMapNoSave, .reason = 3, .allowed = true};
  cases[11] = {.name = "reason 3 without a record", .mapId = kMapMissing, .reason = 3, .allowed = true};
  cases[12] = {.name = "flag 2", .flag2 = true, .reason = 3};
  for (const Case& c : cases) {
    game.startMapFlag = c.startMap;
    setScriptFlag(1022, c.flag1022);
    setScriptFlag(1025, c.flag1025);
    setScriptFlag(2, c.flag2);
    game.saveBlocked = c.blocked;
    fake.onlineState = c.online;
    onMap(c.mapId);
    EXPECT_EQ(game.canAutoSave(false, c.checkOnline, c.reason), c.allowed) << c.name;
  }
}

TEST_F(FieldSaveTest, ARunningSaveRefusesUnlessIgnored) {
  MtInit();
  setGameSaveJobScript(5, 0);
  ASSERT_GT(startGameSave(-1, 0, 1), 0);
  EXPECT_FALSE(game.canAutoSave(false, true, 0));
  EXPECT_TRUE(game.canAutoSave(true, true, 0));
  resetGameSaveJobs();
  EXPECT_TRUE(game.canAutoSave(false, true, 0));
  sysTestReleaseMicroThreads();
}

TEST_F(FieldSaveTest, WhatEachKindStartsAndRecords) {
  GAME_PROGRESS_DATA* progress = liveGameProgress();
  ASSERT_NE(progress, nullptr);
  const uint32_t playTime = progress->playTime;
  progress->playTime = 12345;
  CChrBase player;
  player.position = float4{1.0f, 2.0f, 3.0f, 0.0f};
  player.yaw = 0.5f;
  // The player is a listed character: the manager keeps its handle.
  ASSERT_TRUE(game.chrManager->insertChr(&player));
  game.chrManager->setPlayer(&player);
  game.storedPosition[0] = 7.0f;
  game.storedPosition[3] = 1.5f;
  game.storedPositionFlag = 1;
  struct Case {
    const char* name;
    int32_t kind;
    uint8_t reason;
    int32_t requestMap;
    int32_t currentMap;
    bool started;
    int32_t counter, writeMap;
    int32_t recordMap;
    float recordX;
  };
  const Case cases[] = {
      {"kind 1", 1, 0, kMapSave, kMapSave, true, -1, 1, -99, 0.0f},
      {"kind 2 to 502010 writes no map data", 2, 0, 502010, kMapSave, true, -1, 0, 502010, 7.0f},
      {"kind 2 elsewhere", 2, 2, kMapNoSave, kMapSave, true, 12, 1, kMapNoSave, 7.0f},
      {"kind 3 from the player", 3, 5, kMapSave, kMapSave, true, 12, 1, kMapSave, 1.0f},
      {"kind 4 reason 6", 4, 6, kMapSave, kMapSave, true, 12, 1, kMapSave, 1.0f},
      {"reason 3 on a map without permission", 1, 3, kMapSave, kMapNoSave, true, -1, 1, -99, 0.0f},
      {"reason 0 on a map without permission", 1, 0, kMapSave, kMapNoSave, false, 0, 0, -99, 0.0f},
  };
  for (const Case& c : cases) {
    resetGameSaveJobs();
    game.fieldWorld->savePosition = SavePositionRecord{};
    game.fieldWorld->savePosition.mapId = -99;
    onMap(c.currentMap);
    game.requestRecord->mapId = c.requestMap;
    game.requestRecord->kind = 0;
    int32_t result = -1;
    EXPECT_EQ(game.saveGameNow(c.kind, true, &result, c.reason), c.started) << c.name;
    EXPECT_EQ(gameSaveJobsStarted(1), c.started ? 1 : 0) << c.name;
    if (c.started) {
      EXPECT_EQ(lastGameSaveJob().counter, c.counter) << c.name;
      EXPECT_EQ(lastGameSaveJob().reason, c.reason) << c.name;
      EXPECT_EQ(lastGameSaveJob().writeMapData, c.writeMap) << c.name;
      EXPECT_EQ(progress->lastSaveKind, c.kind) << c.name;
    } else {
      EXPECT_EQ(result, 0) << c.name;
    }
    EXPECT_EQ(game.fieldWorld->savePosition.mapId, c.recordMap) << c.name;
    EXPECT_FLOAT_EQ(game.fieldWorld->savePosition.position[0], c.recordX) << c.name;
  }
  EXPECT_EQ(game.fieldWorld->savePosition.flag, 0); // the refused save left it
  progress->playTime = playTime;
  game.chrManager->setPlayer(nullptr);
}

TEST_F(FieldSaveTest, ACoopChangeThatMustNotSaveWritesNothing) {
  fake.mainMenu = true; // no fade to wait for
  fake.onlineState = 1;
  int32_t result = -1;
  EXPECT_FALSE(game.saveGame(1, true, &result, 3));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(gameSaveJobsStarted(1), 0);
  // A change that leaves the session records but writes nothing.
  fake.onlineState = 0;
  game.requestRecord->kind = 4;
  EXPECT_FALSE(game.saveGameNow(2, true, &result, 0));
  EXPECT_EQ(gameSaveJobsStarted(1), 0);
}

TEST_F(FieldSaveTest, TheSaveDimsTheScreenUnlessTheMainMenuIsOpen) {
  fake.onFrameUser = &fade;
  fake.onFrame = [](void* user) { static_cast<CSysFade*>(user)->step(); };
  struct Case {
    bool mainMenu;
    bool dimmed;
  };
  for (const Case& c : {Case{true, false}, Case{false, true}}) {
    fade.request(0, 0, 0);
    fake.mainMenu = c.mainMenu;
    fake.frame = 0;
    game.fieldWorld->mixer->setFactor(2, 0.8f);
    ASSERT_TRUE(game.saveGame(1, true, nullptr, 0)) << c.mainMenu;
    if (c.dimmed) {
      // It waited for the fade to 208, then fades back to 0.
      EXPECT_GE(fake.frame, 15);
      EXPECT_TRUE(fade.isMoving());
      EXPECT_FLOAT_EQ(fade.target, 0.0f);
      EXPECT_FLOAT_EQ(fade.level, 208.0f);
    } else {
      EXPECT_EQ(fake.frame, 0);
      EXPECT_FALSE(fade.isMoving());
      EXPECT_FLOAT_EQ(fade.level, 0.0f);
    }
    EXPECT_FLOAT_EQ(game.fieldWorld->mixer->factor(2), 0.8f);
    EXPECT_EQ(screenBlurSettings().flag, 0);
    EXPECT_EQ(screenBlurSettings().mode, 2);
    EXPECT_EQ(game.savingNow, 0);
  }
  fake.onFrame = nullptr;
}

// The auto-save on its own micro-thread, with the save job's frames.
class AutoSaveTest : public ::testing::Test {
protected:
  void SetUp() override {
    clearFlags();
    MtInit();
    fake.maps[kMapSave] = MapInfoBuilder().savePermission(1).build();
    game = new CGameMain();
    game->setupWorld();
    game->fieldMapSet->load(kMapSave);
    fake.mainMenu = true; // no fade to wait for
  }
  void TearDown() override {
    delete game;
    resetGameSaveJobs();
    sysTestReleaseMicroThreads();
  }
  CFakeFieldWorld fake;
  CGameMain* game = nullptr;
};

TEST_F(AutoSaveTest, OneAutoSaveAtATimeWithTheGameTimeStopped) {
  setGameSaveJobScript(6, 0);
  struct Seen {
    CGameMain* game;
    std::vector<float> factors;
  } seen{game, {}};
  fake.onFrameUser = &seen;
  fake.onFrame = [](void* user) {
    Seen* s = static_cast<Seen*>(user);
    s->factors.push_back(s->game->fieldWorld->mixer->factor(2));
  };
  ASSERT_TRUE(game->startAutoSave(1, 0));
  const int32_t id = game->autoSaveThreadId;
  ASSERT_GT(id, 0);
  EXPECT_FALSE(game->startAutoSave(1, 0));
  EXPECT_EQ(game->autoSaveThreadId, id);
  int32_t rounds = 0;
  while (game->autoSaveThreadId != -1 && rounds < 200) {
    MtWait(0);
    ++rounds;
  }
  fake.onFrame = nullptr;
  EXPECT_EQ(game->autoSaveThreadId, -1);
  EXPECT_EQ(gameSaveJobsStarted(1), 1);
  // The save job ran its frames while the auto-save waited with time stopped.
  EXPECT_GE(rounds, 6);
  ASSERT_FALSE(seen.factors.empty());
  for (float f : seen.factors) {
    EXPECT_FLOAT_EQ(f, 0.0f);
  }
  EXPECT_FLOAT_EQ(game->fieldWorld->mixer->factor(2), 1.0f);
  EXPECT_FALSE(gameSaveJobRunning());
  // Refused rules start nothing.
  game->saveBlocked = 1;
  EXPECT_FALSE(game->startAutoSave(1, 0));
  EXPECT_EQ(game->autoSaveThreadId, -1);
}

} // namespace
