#include "game/main/game_spine.h"

#include <gtest/gtest.h>

#include "game/character/player_action_conditions.h"
#include "system/file/cri_fs.h"
#include "system/file/sys_file.h"
#include "system/input/input_action.h"
#include "system/input/input_action_fixture.h"
#include "system/input/input_hooks.h"
#include "system/input/input_test_support.h"
#include "system/testsupport/data_folder.h"

namespace {

TEST(GameMainTimeRate, ProductOfTheFactorsWhoseMasksMeet) {
  CGameMain game;
  EXPECT_FLOAT_EQ(game.getTimeRate(16), 1.0f);
  game.setTimeRate(0, 16 | 2, 0.5f);
  game.setTimeRate(1, 2, 4.0f);
  game.setTimeRate(2, 16, 0.5f);
  game.setTimeRate(8, 16, 0.0f); // no such slot
  EXPECT_FLOAT_EQ(game.getTimeRate(16), 0.25f);
  EXPECT_FLOAT_EQ(game.getTimeRate(2), 2.0f);
  EXPECT_FLOAT_EQ(game.getTimeRate(1), 1.0f);
}

// The game data set-up over real files, then the game main's state as the
// input actions read and write it.
class GameInputTest : public ::testing::Test {
protected:
  void SetUp() override {
    sysStartInput();
    CSysKeyboard::instance()->stop();
    ASSERT_TRUE(folder.write("data/sys/other.bin", "x")); // the folder must exist to be bound
    CSysFile::createInstance();
    ASSERT_NE(CCriFs::instance()->bindDirectoryNormalised(folder.file("data").c_str(), 0), 0);
    CGameMain::setInstance(&game);
  }
  void TearDown() override {
    CGameMain::setInstance(nullptr);
    gameSetCoopShare(nullptr);
    gashaSetProcRunning(false);
    AppInputAction::release();
    AppInputAction::setGameLink(nullptr);
    CSysFile::shutdown();
  }
  void frame() {
    CSysKeyboard::instance()->pollOnce();
    sysUpdateInput();
    CSysInputAction::instance()->update();
  }

  InputModulesScope modules;
  sysTestDataFolder folder;
  CGameMain game;
};

TEST_F(GameInputTest, SetupGameDataStartsTheInputActions) {
  EXPECT_FALSE(setupGameData()); // no files yet
  TestActionFile file;
  file.rows = {{0, 0}, {0, 1}};
  file.bindings = {padBinding(6, 1, 1), padBinding(5, 1, 1)}; // Cross held, Circle held
  ASSERT_TRUE(folder.write("data/sys/input_action.sia", file.build()));
  ASSERT_TRUE(folder.write("data/sys/input_action.str", testNameFile(1, 1)));
  ASSERT_TRUE(setupGameData());
  EXPECT_EQ(AppInputAction::gameLink(), gameInputLink());
  CSysInputAction::instance()->setActionSet(0);

  Platform::Input::PadSnapshot pad;
  pad.connected = true;
  pad.buttons = Platform::Input::kPadCross;
  modules.input().setPad(0, pad);
  frame();

  game.mode = CGameMain::kModeLoad;
  EXPECT_FALSE(AppInputAction::getAction(0, false, false));
  gashaSetProcRunning(true);
  EXPECT_TRUE(AppInputAction::getAction(0, false, false));
  gashaSetProcRunning(false);
  game.mode = CGameMain::kModeField;
  EXPECT_TRUE(AppInputAction::getAction(0, false, false));
  game.setTimeRate(0, AppInputAction::kTimeRateCategory, 0.0f);
  EXPECT_FALSE(AppInputAction::getAction(0, false, false));
  EXPECT_TRUE(AppInputAction::getAction(0, false, true));
  game.setTimeRate(0, 0, 1.0f);
  game.gameState.disabledActions[0] = 1;
  EXPECT_FALSE(AppInputAction::getAction(0, false, false));
  game.gameState.disabledActions[0] = 0;

  uint32_t updates = playerActionConditionUpdates();
  AppInputAction::getJob()->run();
  EXPECT_TRUE(game.getFlag(1400));
  EXPECT_FALSE(game.getFlag(1401));
  EXPECT_EQ(playerActionConditionUpdates(), updates + 1);

  // A guest's flags go to its record in the co-op shared data.
  AppInputGameState hostState;
  uint32_t guestFlags[64] = {};
  AppInputCoopShare share;
  share.inSession = true;
  share.sharedState = &hostState;
  share.ownFlags = AppInputFlagStore{guestFlags, 2048};
  gameSetCoopShare(&share);
  AppInputAction::getJob()->run();
  EXPECT_TRUE((guestFlags[1400 / 32] >> (1400 % 32)) & 1u);

  CGameMain::setInstance(nullptr);
  EXPECT_FALSE(AppInputAction::getAction(0, true, true));
}

} // namespace
