// The battle managers the game main's world makes, stepped by its frame: the
// battle records age in the late stage, the hit chains and the environment
// timer step in the technical-recording loop job.
#include <gtest/gtest.h>

#include <iterator>

#include "game/battle/battle_clock.h"
#include "game/battle/battle_record.h"
#include "game/battle/chr_damage_manager.h"
#include "game/battle/hit_chain.h"
#include "game/battle/hit_world.h"
#include "game/battle/reaction_mng.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_manager.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/testsupport/recording_pool.h"
#include "game/main/game_spine.h"
#include "game/main/game_world.h"
#include "game/main/loop_jobs.h"

namespace {
class GameBattleLinksTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(mixing.create("LinksMixing", 0));
    game.loopJobPool = &mixing;
    game.framePool = &pool;
    game.setupWorld();
    CGameMain::setInstance(&game);
    ASSERT_TRUE(game.createLoopJobs());
  }
  void TearDown() override {
    game.releaseLoopJobs();
    CGameMain::setInstance(nullptr);
    setTrEnvTimer(0.0f);
  }
  void frame() {
    game.updateFrame();
    mixing.kick();
    mixing.waitBatch();
  }
  Utility::Core::WorkerThreadPool mixing{64};
  RecordingPool pool;
  CGameMain game;
};
} // namespace

TEST_F(GameBattleLinksTest, TheWorldPublishesItsBattleManagers) {
  ASSERT_NE(nullptr, game.world);
  EXPECT_EQ(game.world->reactionMng, Reaction::CReactionMng::instance());
  EXPECT_EQ(game.world->hitChainMng, CHitChainMng::instance());
  ASSERT_NE(nullptr, game.world->battleRecodeMng);
  EXPECT_FLOAT_EQ(1.0f, battleFrameStep()); // the pre-update's fixed step
  EXPECT_FLOAT_EQ(1.0f / 60.0f, battleFrameSeconds());
}

TEST_F(GameBattleLinksTest, TheFrameAgesRecordsAndCountsTheTimerDown) {
  game.setMode(CGameMain::kModeField);
  BattleRecode::CBattleRecodeMng& records = *game.world->battleRecodeMng;
  ASSERT_TRUE(records.addBattleRecord(CChrKey::make(1, 0, 10), CChrKey::make(2, 0, 20)));
  setTrEnvTimer(1.0f);
  for (int32_t i = 0; i < 30; ++i)
    frame();
  EXPECT_FLOAT_EQ(30.0f, records.record(0).age);
  EXPECT_NEAR(0.5f, trEnvTimer(), 1e-5f);
  EXPECT_FALSE(records.isStarted());
  EXPECT_TRUE(pool.everySubmitJoined());
}

TEST_F(GameBattleLinksTest, ReleasingTheWorldWithdrawsTheManagers) {
  ASSERT_TRUE(game.world->battleRecodeMng->addBattleRecord(CChrKey::make(1, 0, 10), CChrKey{}));
  EXPECT_EQ(11, game.world->reactionMng->usedCount());
  ASSERT_EQ(&game.world->hitView, hitWorld());
  game.releaseWorld();
  EXPECT_EQ(nullptr, Reaction::CReactionMng::instance());
  EXPECT_EQ(nullptr, CHitChainMng::instance());
  EXPECT_EQ(nullptr, hitWorld());
}

TEST_F(GameBattleLinksTest, TheHitChainsListenForRemovedCharacters) {
  EXPECT_EQ(1, game.world->chrManager->rejectListeners().count());
}

// The chains over the game's own characters: keys looked up in the character
// manager, the attacked state read from the character and the attacked-state
// table (section 4 of table 19).
TEST_F(GameBattleLinksTest, ChainsFollowTheGamesCharacters) {
  static const ATTACKED_STATE_ENTRY kStates[] = {{1, 0, 0}, {5, 0, 0x8}, {6, 0, 0x200}, {7, 0, 0x400}};
  bindAttackedStateTable(kStates, 4);
  static std::vector<int32_t> codes;
  codes.clear();
  CHitChainMng& chains = *game.world->hitChainMng;
  chains.setListener([](HIT_CHAIN, int32_t code) { codes.push_back(code); });
  CChrBase* cells[2] = {};
  const CChrKey key = CChrKey::make(1, 0, 100);
  CTestChr target(&cells[0], key.value, 1);
  CTestChr attacker(&cells[1], CChrKey::make(1, 0, 200).value, 1);
  ASSERT_TRUE(game.chrManager->insertChr(&target));
  target.attacked.attackerHandle = attacker.handle();

  // Pinned (bit 9 of state 6, the attacker still there): kept; free state: ended.
  target.attacked.entryId = 6;
  ASSERT_TRUE(addChainHit(key, 100, 1.0f, false));
  EXPECT_EQ(target.handle().get(), chains.chain(0).handle.get());
  updateHitChains();
  EXPECT_EQ(HIT_CHAIN::kRunning, chains.chain(0).state);
  target.attacked.entryId = 1;
  updateHitChains();
  EXPECT_EQ(HIT_CHAIN::kEnded, chains.chain(0).state);

  // Reeling keeps it; recovering from state 5 (bit 3) asks for its end.
  target.attacked.reaction = 2;
  ASSERT_TRUE(addChainHit(key, 50, 1.0f, false));
  updateHitChains();
  EXPECT_EQ(HIT_CHAIN::kRunning, chains.chain(0).state);
  onAttackedStateChanged(key, 6, 1);
  updateHitChains();
  EXPECT_EQ(HIT_CHAIN::kRunning, chains.chain(0).state);
  onAttackedStateChanged(key, 5, 1);
  updateHitChains();
  EXPECT_EQ(HIT_CHAIN::kEnded, chains.chain(0).state);

  // The character leaves the world.
  ASSERT_TRUE(addChainHit(key, 10, 1.0f, false));
  game.chrManager->releaseChr(&target);
  EXPECT_EQ(HIT_CHAIN::kFree, chains.chain(0).state);
  EXPECT_EQ((std::vector<int32_t>{0, 3, 0, 3, 0, 3}), codes);

  chains.setListener(nullptr);
  bindAttackedStateTable(nullptr, 0);
}

TEST_F(GameBattleLinksTest, TheTeamLeadersSkillActionHoldsTheChain) {
  CChrBase* cells[3] = {};
  CTestChr player(&cells[0], CChrKey::make(1, 0, 1).value, 1);
  CTestChr leader(&cells[1], CChrKey::make(1, 0, 2).value, 1);
  const CChrKey key = CChrKey::make(1, 0, 100);
  CTestChr target(&cells[2], key.value, 1);
  CTeamBase team;
  team.id = 3;
  team.leaderIndex = team.addMember(&leader);
  CTeamManager teams;
  CTeamManager* previousTeams = CTeamManager::install(&teams);
  teams.registerTeam(&team);
  player.teamId = 3;
  for (CChrBase* chr : {static_cast<CChrBase*>(&player), static_cast<CChrBase*>(&leader),
                        static_cast<CChrBase*>(&target)})
    ASSERT_TRUE(game.chrManager->insertChr(chr));
  game.chrManager->setPlayer(&player);
  CHitChainMng& chains = *game.world->hitChainMng;

  leader.skillAction.playing = true;
  ASSERT_TRUE(addChainHit(key, 10, 1.0f, false));
  updateHitChains();
  leader.skillAction.playing = false;
  updateHitChains(); // two frames of grace after the action
  updateHitChains();
  EXPECT_EQ(HIT_CHAIN::kRunning, chains.chain(0).state);
  updateHitChains();
  EXPECT_EQ(HIT_CHAIN::kEnded, chains.chain(0).state);

  game.chrManager->setPlayer(nullptr);
  for (CChrBase* chr : {static_cast<CChrBase*>(&player), static_cast<CChrBase*>(&leader),
                        static_cast<CChrBase*>(&target)})
    game.chrManager->removeChr(chr);
  CTeamManager::install(previousTeams);
}

// The damage job reads characters by key: the late stage joins it before the
// characters' event step and the index rebuild change them.
TEST_F(GameBattleLinksTest, TheDamageJobIsJoinedBeforeTheCharactersChange) {
  struct MarkChr final : CChrBase {
    RecordingPool* recorder = nullptr;
    size_t mark = 0;
    void processEventRequests() override { mark = recorder->records().size(); }
  };
  CChrDamageManager damage;
  game.damageManager = &damage;
  DAMAGE_INFO record;
  record.defenderKey = 0x00070000u;
  ASSERT_TRUE(damage.pushDamage(record));
  MarkChr chr;
  chr.recorder = &pool;
  ASSERT_TRUE(game.chrManager->insertChr(&chr));
  game.setMode(CGameMain::kModeField);
  pool.clear();
  frame();
  const auto records = pool.records();
  const auto* first = reinterpret_cast<const char*>(&damage);
  size_t join = records.size();
  for (size_t i = 0; i < records.size(); ++i) {
    const auto* job = reinterpret_cast<const char*>(records[i].job);
    if (records[i].event == RecordingPool::Event::Join && job >= first && job < first + sizeof damage)
      join = i;
  }
  ASSERT_LT(join, records.size());
  EXPECT_LT(join, chr.mark);
  EXPECT_EQ(1, damage.resultCount());
  game.chrManager->removeChr(&chr);
  game.damageManager = nullptr;
}

// The game's damage path: the world's damage job, run by the late stage,
// finds each record's receiver by key among the characters listed in the
// world's character manager.
TEST_F(GameBattleLinksTest, TheDamageJobFindsTheWorldsCharactersByKey) {
  ASSERT_EQ(&game.world->hitView, hitWorld());
  ASSERT_EQ(game.chrManager, hitWorld()->chrManager);
  CChrDamageManager& damage = *game.world->damageManager;
  CChrBase* cells[3] = {};
  CTestChr defender(&cells[0], CChrKey::make(1, 0, 100).value, 1);
  CTestChr attacker(&cells[1], CChrKey::make(1, 0, 200).value, 1);
  CTestChr gone(&cells[2], CChrKey::make(1, 0, 300).value, 1);
  for (CTestChr* chr : {&defender, &attacker, &gone})
    ASSERT_TRUE(game.chrManager->insertChr(chr));
  game.chrManager->releaseChr(&gone);
  struct Case {
    const char* name;
    uint32_t attackerKey;
    uint32_t defenderKey;
    int32_t resolved;
  };
  const Case cases[] = {
      {"listed defender and attacker", attacker.getKey(), defender.getKey(), 1},
      {"listed defender, no attacker", 0, defender.getKey(), 1},
      {"listed defender, any owner", 0, CChrKey::make(0xFF, 0, 100).value, 1},
      {"defender of another owner", 0, CChrKey::make(2, 0, 100).value, 0},
      {"defender released from the list", attacker.getKey(), gone.getKey(), 0},
      {"defender never listed", attacker.getKey(), CChrKey::make(1, 0, 400).value, 0},
  };
  for (const Case& c : cases) {
    DAMAGE_INFO record;
    record.attackerKey = c.attackerKey;
    record.defenderKey = c.defenderKey;
    ASSERT_TRUE(damage.pushDamage(record)) << c.name;
  }
  game.setMode(CGameMain::kModeField);
  frame();
  ASSERT_EQ(static_cast<int32_t>(std::size(cases)), damage.resultCount());
  for (int32_t i = 0; i < damage.resultCount(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(cases[i].defenderKey, damage.result(i).defenderKey);
    EXPECT_EQ(cases[i].resolved, damage.result(i).resolved);
  }
  EXPECT_EQ(0, damage.queuedCount());
  game.chrManager->removeChr(&defender);
  game.chrManager->removeChr(&attacker);
}
