// Party defeat: the watch list, the retry table, the defeat sequence through
// the result window, an event or a retry, and the return it ends in.
#include <gtest/gtest.h>

#include <vector>

#include "game/character/chr_manager.h"
#include "game/event/script_globals.h"
#include "game/main/field_fake_world.h"
#include "game/main/field_world.h"
#include "game/main/game_spine.h"
#include "game/main/party_defeat.h"
#include "game/map/field_map_set.h"
#include "game/save/game_save_job.h"
#include "system/render/sys_fade.h"

namespace {

constexpr int32_t kMapA = 201009;

// A retry that stays busy for some loops and then decides.
class RetryStub : public Quest::CGameOverRetry {
public:
  struct Script {
    bool accept = true;
    int32_t busyLoops = 0;
    bool retry = false;
    int32_t checks = 0;
    int32_t lastQuest = 0, lastObjective = 0;
    int32_t deleted = 0;
  };
  explicit RetryStub(Script* script) : m_script(script) {}
  ~RetryStub() override { ++m_script->deleted; }
  bool check(int32_t questId, int32_t objective) override {
    ++m_script->checks;
    m_script->lastQuest = questId;
    m_script->lastObjective = objective;
    return m_script->accept;
  }
  void loop() override {
    if (m_loops < m_script->busyLoops) {
      ++m_loops;
    }
  }
  bool busy() const override { return m_loops < m_script->busyLoops; }
  bool retryChosen() const override { return m_script->retry; }

private:
  Script* m_script;
  int32_t m_loops = 0;
};

class PartyDefeatTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (int32_t flag : {1022, 1025}) {
      setScriptFlag(flag, false);
    }
    fake.maps[kMapA] = MapInfoBuilder().savePermission(1).build();
    fake.maps[kMapIdFirstField] = MapInfoBuilder().build();
    game.setupWorld();
    ASSERT_NE(game.chrManager, nullptr);
    game.fieldMapSet->load(kMapA);
    game.mode = CGameMain::kModeField;
    hero.charaId = 1;
    hero.param.param.hpMax = 100;
    hero.param.param.hp = 100;
    game.chrManager->insertChr(&hero);
  }
  void TearDown() override {
    game.chrManager->releaseChr(&hero);
    for (int32_t flag : {1022, 1025}) {
      setScriptFlag(flag, false);
    }
  }
  void knockDown(CChrBase& chr) {
    chr.param.param.hp = 0;
    chr.mainStatus.current.state = 7;
    chr.mainStatus.current.subState = 17;
  }
  // One field frame of the defeat check; the event fake ages with it.
  bool frame() {
    const bool busy = game.checkPartyDefeat();
    fake.waitFrame();
    return busy;
  }
  // Frames until the defeat step is left (or limit).
  int32_t framesWhileStep(int32_t step, int32_t limit = 100) {
    int32_t frames = 0;
    while (game.defeatStep == step && frames < limit) {
      frame();
      ++frames;
    }
    return frames;
  }

  // A retry the game still holds at the end reports its deletion here, so
  // this outlives the game.
  RetryStub::Script retryScript;
  CFakeFieldWorld fake;
  CGameMain game;
  CChrBase hero;
};

TEST_F(PartyDefeatTest, TheWatchListStaysPacked) {
  game.addDefeatWatch(5);
  game.addDefeatWatch(7);
  game.addDefeatWatch(5);
  EXPECT_EQ(game.defeatWatchCount, 2);
  game.defeatWatch[0].charaId = 0;
  game.packDefeatWatch();
  EXPECT_EQ(game.defeatWatchCount, 1);
  EXPECT_EQ(game.defeatWatch[0].charaId, 7);
  EXPECT_EQ(game.defeatWatch[0].eventChapter, -1);
  EXPECT_EQ(game.defeatWatch[1].charaId, 0);
  for (int32_t i = 0; i < CGameMain::kDefeatWatchCount + 5; ++i) {
    game.addDefeatWatch(100 + i);
  }
  EXPECT_EQ(game.defeatWatchCount, CGameMain::kDefeatWatchCount);
  game.clearDefeatWatch();
  EXPECT_EQ(game.defeatWatchCount, 0);
  EXPECT_EQ(game.defeatWatch[0].charaId, 0);
}

TEST(GameOverRetryTable, OrderedAndSearchedByQuestAndObjective) {
  const GameOverRetryKey* table = gameOverRetryTable();
  for (int32_t i = 1; i < kGameOverRetryCount; ++i) {
    const bool ordered = table[i - 1].questId < table[i].questId ||
                         (table[i - 1].questId == table[i].questId && table[i - 1].objective < table[i].objective);
    EXPECT_TRUE(ordered) << i;
  }
  EXPECT_EQ(findGameOverRetry(101500, 10), 0);
  EXPECT_EQ(findGameOverRetry(104080, 9), 18);
  EXPECT_EQ(findGameOverRetry(600502, 20), 43);
  EXPECT_EQ(findGameOverRetry(101540, 4), -1);
  EXPECT_EQ(findGameOverRetry(999999, 2), -1);
  // Bit 30 marks a map key: only its low 16 bits are the quest id.
  EXPECT_EQ(findGameOverRetry((1 << 30) | 101500, 10), -1);
}

TEST_F(PartyDefeatTest, NoRetryObjectGoesStraightOnAndSendsThePlayerBack) {
  game.addDefeatWatch(1);
  fake.resultWindowQueries = 2;
  EXPECT_FALSE(frame());
  knockDown(hero);
  EXPECT_TRUE(frame());
  EXPECT_EQ(game.downCharaId, 1);
  EXPECT_EQ(game.defeatStep, 18);
  EXPECT_EQ(hero.mainStatus.current.subState, 18);
  EXPECT_EQ(game.gameOverActive, 1);
  EXPECT_EQ(fake.resultWindowsOpened, 1);
  EXPECT_FLOAT_EQ(game.fieldWorld->mixer->factor(19), 0.0f);
  // The window reports open twice, then the sequence goes on without a retry.
  EXPECT_EQ(framesWhileStep(18), 3);
  EXPECT_EQ(game.defeatStep, 19);
  EXPECT_EQ(game.gameOverActive, 0);
  frame();
  EXPECT_EQ(game.requestRecord->mapId, kMapIdNewGame);
  EXPECT_NE(game.requestedMode, CGameMain::kModeNone);
  EXPECT_EQ(game.downCharaId, 0);
  EXPECT_FLOAT_EQ(game.fieldWorld->mixer->factor(19), 1.0f);
}

TEST_F(PartyDefeatTest, StoryFlagsEndTheFieldInstead) {
  game.chrManager->releaseChr(&hero);
  for (int32_t flag : {1022, 1025}) {
    CGameMain local;
    local.setupWorld();
    local.mode = CGameMain::kModeField;
    local.chrManager->insertChr(&hero);
    setScriptFlag(flag, true);
    local.addDefeatWatch(1);
    knockDown(hero);
    for (int32_t i = 0; i < 5 && local.requestedMode == CGameMain::kModeNone && local.endCode == 0; ++i) {
      local.checkPartyDefeat();
    }
    EXPECT_EQ(local.endCode, 1) << flag;
    EXPECT_NE(local.requestRecord->mapId, kMapIdNewGame) << flag;
    setScriptFlag(flag, false);
    local.chrManager->releaseChr(&hero);
  }
  game.chrManager->insertChr(&hero);
}

TEST_F(PartyDefeatTest, AnEventKeepsStep19UntilItEnds) {
  game.addDefeatWatch(1);
  game.defeatWatch[0].eventChapter = 3;
  game.defeatWatch[0].eventNumber = 4;
  fake.eventKind = 0;
  fake.eventFrames = 6;
  fake.eventStarts = false;
  knockDown(hero);
  frame();
  // The event cannot start yet: the sequence waits in step 18.
  EXPECT_EQ(framesWhileStep(18, 10), 10);
  fake.eventStarts = true;
  frame();
  ASSERT_EQ(fake.eventsStarted.size(), 1u);
  EXPECT_EQ(fake.eventsStarted[0], std::make_pair(3, 4));
  EXPECT_EQ(game.defeatStep, 19);
  const int32_t frames = framesWhileStep(19);
  EXPECT_GE(frames, 5);
  EXPECT_EQ(game.requestRecord->mapId, kMapIdNewGame);
}

TEST_F(PartyDefeatTest, ARemovedWatchGoesOnWithoutAnEvent) {
  RetryStub::Script script;
  script.retry = true;
  fake.makeRetry = [&script] { return new RetryStub(&script); };
  fake.questId = 101500;
  fake.questObjective = 10;
  fake.resultWindowQueries = 3;
  game.addDefeatWatch(1);
  game.defeatWatch[0].eventChapter = 3;
  game.defeatWatch[0].eventNumber = 4;
  knockDown(hero);
  frame();
  ASSERT_EQ(game.defeatStep, 18);
  game.clearDefeatWatch();
  framesWhileStep(18);
  EXPECT_TRUE(fake.eventsStarted.empty());
  EXPECT_EQ(script.checks, 1);
  EXPECT_EQ(script.lastQuest, 101500);
  frame();
  EXPECT_EQ(script.deleted, 1);
  EXPECT_EQ(game.gameOverRetry, nullptr);
}

TEST_F(PartyDefeatTest, ARetryRestoresThePartyInPlace) {
  struct Case {
    const char* name;
    int32_t quest, objective;
    bool accept;
    int32_t checks; // the retry's check runs only for a listed objective
  };
  for (const Case& c : {Case{"listed", 600305, 4, true, 1}, Case{"not listed", 600305, 5, true, 0},
                        Case{"no quest", 0, 0, true, 0}}) {
    RetryStub::Script script;
    script.retry = true;
    script.busyLoops = 3;
    fake.makeRetry = [&script] { return new RetryStub(&script); };
    fake.questId = c.quest;
    fake.questObjective = c.objective;
    game.clearDefeatWatch();
    game.addDefeatWatch(1);
    game.defeatStep = 0;
    knockDown(hero);
    int32_t frames = 0;
    while (game.downCharaId != 0 || frames == 0) {
      frame();
      ASSERT_LT(++frames, 50) << c.name;
    }
    EXPECT_EQ(script.checks, c.checks) << c.name;
    EXPECT_EQ(game.defeatStep, 0) << c.name;
    EXPECT_EQ(game.gameOverActive, 0) << c.name;
    EXPECT_EQ(game.requestedMode, CGameMain::kModeNone) << c.name;
    EXPECT_EQ(game.defeatWatchCount, 1) << c.name; // the hero again
    EXPECT_EQ(script.deleted, 1) << c.name;
    hero.mainStatus.current.state = 0;
    hero.param.param.hp = 100;
  }
}

TEST_F(PartyDefeatTest, ARetryThatDoesNotAcceptKeepsWaiting) {
  RetryStub::Script& script = retryScript;
  script.accept = false;
  fake.makeRetry = [&script] { return new RetryStub(&script); };
  fake.questId = 101600;
  fake.questObjective = 7;
  game.addDefeatWatch(1);
  knockDown(hero);
  frame();
  EXPECT_EQ(framesWhileStep(18, 20), 20);
  EXPECT_EQ(script.checks, 20);
}

TEST_F(PartyDefeatTest, WhoCountsForAllDown) {
  CChrControllerBase playerControl(CChrControllerBase::kKindPlayer);
  CChrControllerBase npcControl(CChrControllerBase::kKindNpc);
  CChrBase player, operated;
  player.charaId = 5;
  player.controller = &playerControl;
  player.param.param.hp = 0;
  operated.charaId = 6;
  operated.controller = &playerControl;
  operated.param.param.hp = 50;
  game.chrManager->insertChr(&player);
  game.chrManager->setPlayer(&player);
  game.defeatMode = 1;
  game.chrManager->insertChr(&operated);
  EXPECT_FALSE(game.isPartyDefeated(nullptr, nullptr)); // the operated member stands
  operated.param.param.hp = 0;
  EXPECT_TRUE(game.isPartyDefeated(nullptr, nullptr));
  game.chrManager->releaseChr(&operated);
  // Without an operated member the player's character alone decides.
  EXPECT_TRUE(game.isPartyDefeated(nullptr, nullptr));
  player.param.param.hp = 1;
  EXPECT_FALSE(game.isPartyDefeated(nullptr, nullptr));
  // Mode 0: the hero.
  game.defeatMode = 0;
  EXPECT_FALSE(game.isPartyDefeated(nullptr, nullptr));
  hero.param.param.hp = 0;
  EXPECT_TRUE(game.isPartyDefeated(nullptr, nullptr));
  hero.param.param.hp = 100;
  // A listed character down gives its event pair.
  game.addDefeatWatch(5);
  game.defeatWatch[0].eventChapter = 8;
  game.defeatWatch[0].eventNumber = 9;
  player.param.param.hp = 0;
  int32_t chapter = 0, number = 0;
  EXPECT_TRUE(game.isPartyDefeated(&chapter, &number));
  EXPECT_EQ(chapter, 8);
  EXPECT_EQ(number, 9);
  // Watched: the local player's character unless in a session or in mode 2.
  EXPECT_TRUE(game.isDefeatWatched(&player));
  game.clearDefeatWatch();
  EXPECT_TRUE(game.isDefeatWatched(&player));
  fake.session = true;
  EXPECT_FALSE(game.isDefeatWatched(&player));
  fake.session = false;
  game.defeatMode = 2;
  EXPECT_FALSE(game.isDefeatWatched(&player));
  player.controller = &npcControl;
  game.chrManager->setPlayer(nullptr);
  game.chrManager->releaseChr(&player);
}

// The whole way back: a defeat without retry, the map change to the return
// point, the new-game reset and the reload of the save slot.
TEST_F(PartyDefeatTest, DefeatWithoutRetryReloadsTheSlotAndStartsOn511000) {
  game.chrManager->releaseChr(&hero);
  CSysFade fade;
  CSysFade::setInstance(&fade);
  CGameMain local;
  local.setupWorld();
  local.requestMapChangeTo(kMapA);
  const auto step = [&] {
    local.fieldMapSet->frameStep();
    local.stepMode();
    local.checkPartyDefeat();
    fade.step();
  };
  for (int32_t i = 0; i < 3000 && local.mode != CGameMain::kModeField; ++i) {
    step();
  }
  ASSERT_EQ(local.mode, CGameMain::kModeField);
  local.chrManager->insertChr(&hero);
  local.addDefeatWatch(1);
  for (int32_t i = 50; i <= 70; ++i) {
    setScriptByteVar(i, 3);
  }
  setScriptFlag(1046, true);
  setGameSaveSlot(1);
  fake.clearLog();
  knockDown(hero);
  for (int32_t i = 0; i < 3000 && local.fieldMapSet->currentMap()->mapId != kMapIdFirstField; ++i) {
    step();
  }
  local.chrManager->releaseChr(&hero);
  for (int32_t i = 0; i < 3000 && local.mode != CGameMain::kModeField; ++i) {
    step();
  }
  CSysFade::setInstance(nullptr);
  ASSERT_EQ(local.mode, CGameMain::kModeField);
  EXPECT_EQ(local.fieldMapSet->currentMap()->mapId, kMapIdFirstField);
  for (int32_t i = 50; i <= 70; ++i) {
    EXPECT_EQ(getScriptByteVar(i), 0) << i;
  }
  EXPECT_FALSE(getScriptFlag(1046));
  EXPECT_EQ(lastGameSaveJob().kind, 2);
  EXPECT_EQ(lastGameSaveJob().slot, 1);
  EXPECT_EQ(gameSaveJobsStarted(1), 0); // no map-change save
  EXPECT_LT(fake.find("result window"), fake.find("leave map"));
  EXPECT_LT(fake.find("start load"), fake.find("enter map"));
  EXPECT_EQ(local.endCode, 0);
  setGameSaveSlot(0);
  game.chrManager->insertChr(&hero);
}

} // namespace
