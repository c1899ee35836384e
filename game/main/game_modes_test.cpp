// The game main's mode machine stepped frame by frame without its
// micro-thread: the field map fake, the screen fade and the UI modes are
// the only neighbours.
#include <gtest/gtest.h>

#include <vector>

#include "game/character/chr_manager.h"
#include "game/event/script_globals.h"
#include "game/main/game_spine.h"
#include "game/main/game_world.h"
#include "game/map/field_map_set.h"
#include "game/map/game_camera.h"
#include "game/ui/ui_ctrl.h"
#include "system/render/sys_fade.h"

namespace {

class GameModesTest : public ::testing::Test {
protected:
  void SetUp() override {
    CSysFade::setInstance(&fade);
    game.setupWorld();
    ASSERT_NE(game.fieldMapSet, nullptr);
  }
  void TearDown() override {
    CSysFade::setInstance(nullptr);
    setScriptWorkByte(3, 0);
  }
  // One frame as the micro-thread and the fade task run it; no frame ever
  // makes more than one transition.
  void frame() {
    game.fieldMapSet->frameStep();
    const uint32_t before = game.modeChanges;
    game.stepMode();
    EXPECT_LE(game.modeChanges - before, 1u);
    if (game.mode != modes.back()) {
      modes.push_back(game.mode);
    }
    fade.step();
  }
  // Frames until the mode is `mode` (at most limit); the frames taken, -1 when never.
  int32_t until(uint8_t mode, int32_t limit = 2000) {
    for (int32_t i = 0; i < limit; ++i) {
      if (game.mode == mode) {
        return i;
      }
      frame();
    }
    return game.mode == mode ? limit : -1;
  }
  void enterField() {
    game.setStartMap(201009, 1);
    ASSERT_GE(until(CGameMain::kModeField), 0);
  }

  CSysFade fade;
  CGameMain game;
  std::vector<uint8_t> modes{CGameMain::kModeNone};
};

TEST_F(GameModesTest, ConstructionSetsTheRequestRecordAndDefaults) {
  ASSERT_NE(game.requestRecord, nullptr);
  EXPECT_EQ(game.requestRecord->mapId, 511000);
  EXPECT_EQ(game.requestRecord->entryPoint, -1);
  EXPECT_EQ(game.fadeFrames, 30);
  EXPECT_EQ(game.mode, CGameMain::kModeNone);
  EXPECT_FALSE(game.worldActive);
  EXPECT_EQ(game.worldReady, 1);
  for (int32_t id : game.ambientEffectIds) {
    EXPECT_EQ(id, -1);
  }
  EXPECT_EQ(game.defeatWatch[29].eventChapter, -1);
  ASSERT_NE(gameAtmosphere(), nullptr);
  EXPECT_FLOAT_EQ(gameAtmosphere()->values[0], 6296.45f);
  EXPECT_FLOAT_EQ(gameAtmosphere()->values[13], 0.0331f);
  EXPECT_FLOAT_EQ(gameAtmosphere()->values[20], 1.0f);
}

TEST_F(GameModesTest, AFieldSessionFromStartToEnd) {
  enterField();
  EXPECT_TRUE(game.worldActive);
  EXPECT_GT(game.camera->madeCurrent, 0u);
  EXPECT_FALSE(game.isModeChanging());
  EXPECT_EQ(game.fieldMapSet->firstMapId(), 201009);
  EXPECT_FLOAT_EQ(fade.level, 0.0f);

  game.requestEnd(0);
  EXPECT_TRUE(game.isModeChanging());
  ASSERT_GE(until(CGameMain::kModeNone), 0);
  EXPECT_FALSE(game.worldActive);
  EXPECT_EQ(game.endCode, 0);
  EXPECT_EQ(modes, (std::vector<uint8_t>{0, 1, 2, 3, 4, 6, 0}));
  EXPECT_FLOAT_EQ(fade.level, 255.0f);
  EXPECT_EQ(game.fieldMapSet->currentMap(), nullptr); // released by the teardown
}

TEST_F(GameModesTest, ARequestEqualToTheModeChangesNothing) {
  enterField();
  const uint32_t changes = game.modeChanges;
  game.requestedMode = CGameMain::kModeField;
  for (int32_t i = 0; i < 5; ++i) {
    frame();
  }
  EXPECT_EQ(game.modeChanges, changes);
  EXPECT_FALSE(game.isModeChanging());
}

TEST_F(GameModesTest, FadeOutWithFieldRequestedAndNoPlayerControllerStays) {
  enterField();
  game.requestedMode = CGameMain::kModeFadeOut; // any request leaves the field
  frame();
  ASSERT_EQ(game.mode, CGameMain::kModeFadeOut);
  game.requestedMode = CGameMain::kModeField;
  for (int32_t i = 0; i < 100; ++i) {
    frame();
  }
  EXPECT_EQ(game.mode, CGameMain::kModeFadeOut);
  EXPECT_FALSE(fade.isMoving());
}

TEST_F(GameModesTest, ABusyAssetManagerAfterAMapChangeIsWaitedFor1200Frames) {
  enterField();
  // The load entry settles its assets too: it cut the workers already.
  EXPECT_EQ(game.fieldMapSet->assetWorkers, 1);
  game.fieldMapSet->assetWorkers = 6;
  game.fieldMapSet->assetBusy = true;
  ASSERT_TRUE(game.requestMapChangeTo(301000));
  ASSERT_GE(until(CGameMain::kModeMapChange), 0);
  EXPECT_EQ(game.requestedMode, CGameMain::kModeField);
  EXPECT_EQ(game.assetSettle, 1);
  const int32_t waited = until(CGameMain::kModeFadeIn, 1400);
  // The map comes into play after its load frames; from then 1200 counted
  // frames pass before the wait gives up.
  EXPECT_GE(waited, 1200);
  EXPECT_LE(waited, 1200 + game.fieldMapSet->loadFrames + 2);
  EXPECT_EQ(game.assetSettle, 0);
  EXPECT_FLOAT_EQ(game.waitCounter, 0.0f);
  EXPECT_EQ(game.fieldMapSet->assetWorkers, 6); // never settled: not cut

  // An idle asset manager lets the map change through at once and cuts its workers.
  ASSERT_GE(until(CGameMain::kModeField), 0);
  game.fieldMapSet->assetBusy = false;
  ASSERT_TRUE(game.requestMapChangeTo(302000));
  ASSERT_GE(until(CGameMain::kModeMapChange), 0);
  EXPECT_LE(until(CGameMain::kModeFadeIn), game.fieldMapSet->loadFrames + 2);
  EXPECT_EQ(game.fieldMapSet->assetWorkers, 1);
}

TEST_F(GameModesTest, MapChangeToDuringAMapChangeIsRefusedAndLeavesTheRecord) {
  enterField();
  ASSERT_TRUE(game.requestMapChangeTo(301000));
  ASSERT_GE(until(CGameMain::kModeMapChange), 0);
  const MAP_CHANGE_REQ before = *game.requestRecord;
  EXPECT_FALSE(game.requestMapChangeTo(302000));
  EXPECT_EQ(game.requestRecord->mapId, before.mapId);
  EXPECT_EQ(game.requestRecord->mapId, 301000);
}

TEST_F(GameModesTest, AMapRequestedDuringTheLoadIsEnteredWithoutAFadeOut) {
  game.setStartMap(201009, 1);
  ASSERT_GE(until(CGameMain::kModeLoad), 0);
  ASSERT_TRUE(game.requestMapChangeTo(106000));
  EXPECT_EQ(game.requestedMode, CGameMain::kModeField);
  EXPECT_EQ(game.requestRecord->mapId, 106000);
  ASSERT_GE(until(CGameMain::kModeField), 0);
  EXPECT_EQ(modes, (std::vector<uint8_t>{0, 1, 2, 3}));
}

TEST_F(GameModesTest, TeardownWithAMapRequestedGoesBackToLoad) {
  enterField();
  game.requestEnd(3);
  ASSERT_GE(until(CGameMain::kModeTeardown), 0);
  ASSERT_TRUE(game.requestMapChangeTo(301000));
  EXPECT_EQ(game.requestedMode, CGameMain::kModeMapChange); // a request for 5 stays through the load
  ASSERT_GE(until(CGameMain::kModeField), 0);
  EXPECT_EQ(modes, (std::vector<uint8_t>{0, 1, 2, 3, 4, 6, 1, 5, 2, 3}));
}

TEST_F(GameModesTest, TeardownWaitsForEveryUiModeAndTheFieldHud) {
  enterField();
  game.uiCtrl->modes[4]->leaveAllowed = false;
  game.requestEnd(0);
  ASSERT_GE(until(CGameMain::kModeTeardown), 0);
  for (int32_t i = 0; i < 50; ++i) {
    frame();
  }
  EXPECT_EQ(game.mode, CGameMain::kModeTeardown);
  game.uiCtrl->modes[4]->leaveAllowed = true;
  game.uiCtrl->fieldHud->leaveAllowed = false;
  frame();
  EXPECT_EQ(game.mode, CGameMain::kModeTeardown);
  game.uiCtrl->fieldHud->leaveAllowed = true;
  EXPECT_GE(until(CGameMain::kModeNone), 0);
}

TEST_F(GameModesTest, FadeOutIsWhiteWhenScriptWorkByte3IsSet) {
  enterField();
  setScriptWorkByte(3, 1);
  fade.setting = 2;
  game.requestEnd(0);
  frame();
  ASSERT_EQ(game.mode, CGameMain::kModeFadeOut);
  EXPECT_EQ(fade.colour, 0xFFFFFFu);
  EXPECT_EQ(fade.setting, 6);
  EXPECT_EQ(fade.timer, 999000000);
}

TEST_F(GameModesTest, EnterWithoutFadeGoesStraightToTheField) {
  game.setStartMap(201009, 1);
  game.enterWithoutFade = 1;
  ASSERT_GE(until(CGameMain::kModeField), 0);
  EXPECT_EQ(modes, (std::vector<uint8_t>{0, 1, 3}));
  EXPECT_EQ(game.enterWithoutFade, 0);
  EXPECT_TRUE(game.loadingCloseDeferred);
}

TEST_F(GameModesTest, RequestsInModeNoneClearTheEndCodeAndStartFlag) {
  game.endCode = 7;
  game.startMapFlag = 1;
  ASSERT_TRUE(game.requestMapChangeTo(201009));
  EXPECT_EQ(game.requestedMode, CGameMain::kModeField);
  EXPECT_EQ(game.endCode, 0);
  EXPECT_EQ(game.startMapFlag, 0);
  EXPECT_EQ(game.uiCtrl->lastStopReason, 1);
  setScriptFlag(9, true);
  game.requestMapChangeTo(201009);
  EXPECT_FALSE(getScriptFlag(9));
}

TEST(GameWorldRelease, ReleasingTwiceIsHarmlessAndUnpublishes) {
  CGameMain game;
  game.setupWorld();
  ASSERT_NE(game.world, nullptr);
  ASSERT_NE(game.bltManager, nullptr);
  EXPECT_EQ(gameAtmosphere(), game.atmosphere);
  game.releaseWorld();
  EXPECT_EQ(game.world, nullptr);
  EXPECT_EQ(game.bltManager, nullptr);
  EXPECT_EQ(game.fieldMapSet, nullptr);
  EXPECT_EQ(game.requestRecord, nullptr);
  EXPECT_EQ(gameAtmosphere(), nullptr);
  EXPECT_EQ(game.worldReady, 0);
  EXPECT_EQ(game.quit, 1);
  EXPECT_NE(game.camera, nullptr); // the camera outlives the release
  game.releaseWorld();
  EXPECT_EQ(game.world, nullptr);
  // Requests after the release touch nothing that is gone.
  game.requestEnd(0);
  game.setStartMap(201009, 0);
  EXPECT_TRUE(game.isTeardownDone());
}

TEST(GameMainFlags, TheFlagStoreIsTheScriptFlagsOfTheProgressBlock) {
  CGameMain game;
  setScriptFlag(1400, true);
  EXPECT_TRUE(game.getFlag(1400));
  const AppInputFlagStore store = CGameMain::flagStore();
  ASSERT_NE(store.words, nullptr);
  EXPECT_EQ(store.flagCount, 4096);
  store.words[1911 / 32] |= 1u << (1911 % 32);
  EXPECT_TRUE(getScriptFlag(1911));
  setScriptFlag(1400, false);
  setScriptFlag(1911, false);
  EXPECT_FALSE(game.getFlag(1400));
  EXPECT_FALSE(game.getFlag(4096));
  EXPECT_FALSE(game.getFlag(-1));
}

} // namespace

namespace {

TEST(GameWorld, TheFirstWorldOwnsTheProcessWideCharacterStaticData) {
  auto* first = new CGameWorld();
  ASSERT_NE(first->chrStatic, nullptr);
  ASSERT_NE(first->chrManager, nullptr);
  EXPECT_EQ(gameChrStatic(), first->chrStatic);
  auto* second = new CGameWorld();
  EXPECT_EQ(gameChrStatic(), first->chrStatic); // not replaced
  delete second;
  EXPECT_EQ(gameChrStatic(), first->chrStatic); // not cleared by another world
  delete first;
  EXPECT_EQ(gameChrStatic(), nullptr);
}

TEST(GameWorld, TheGameMainPointsAtTheWorldsManagers) {
  CGameMain game;
  ASSERT_NE(game.world, nullptr);
  EXPECT_EQ(game.chrManager, game.world->chrManager);
  EXPECT_EQ(game.bltManager, game.world->bltManager);
}

} // namespace
