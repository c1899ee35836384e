#include "game/character/chr_base.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/character/chr_controller.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/testsupport/recording_pool.h"

namespace {

constexpr float kDeg = 3.1415927f / 180.0f;

TEST(ChrBase, SideComesFromALiveOwner) {
  CChrStatic table;
  CChrBase* cells[2] = {};
  auto owner = std::make_unique<CTestChr>(&cells[0], 1u << 16);
  CTestChr part(&cells[1], 2u << 16);
  owner->side = CChrBase::kSideEnemy;
  part.side = CChrBase::kSideParty;
  EXPECT_EQ(part.getSide(), 1);
  EXPECT_EQ(part.getSideRelation(0), 1);
  part.ownerHandle = owner->handle();
  EXPECT_EQ(part.getSide(), 2);
  EXPECT_EQ(part.getSideRelation(0), 2);
  EXPECT_EQ(part.getOwnerChr(), owner.get());
  owner.reset();
  EXPECT_EQ(part.getSide(), 1);
  EXPECT_EQ(part.getOwnerChr(), nullptr);
}

TEST(ChrBase, LinkedParentNeedsALiveParentWithItsLinkFlag) {
  CChrStatic table;
  CChrBase* cells[2] = {};
  auto parent = std::make_unique<CTestChr>(&cells[0], 1u << 16);
  CTestChr part(&cells[1], 2u << 16);
  EXPECT_FALSE(hasLinkedParent(&part));
  part.parentHandle = parent->handle();
  EXPECT_FALSE(hasLinkedParent(&part));
  parent->linkedPartFlag = 1;
  EXPECT_TRUE(hasLinkedParent(&part));
  parent.reset();
  EXPECT_FALSE(hasLinkedParent(&part));
  EXPECT_FALSE(hasLinkedParent(nullptr));
}

TEST(ChrBase, ResettingAWindowNotesWhetherItWasTheLastHit) {
  CChrBase chr;
  ATTACK_HIT_DATA window;
  window.lastHit = 1;
  window.skillId = 12;
  chr.resetHitData(&window);
  EXPECT_TRUE(chr.resetLastHit);
  EXPECT_EQ(window.skillId, 0);
  chr.resetHitData(&window);
  EXPECT_FALSE(chr.resetLastHit);
  chr.resetHitData(nullptr);
  EXPECT_FALSE(chr.resetLastHit);
}

TEST(ChrBase, HeldActionOnlyInActionStates) {
  CChrBase chr;
  chr.heldItemId = 1234;
  for (int32_t state = 0; state < 13; ++state) {
    chr.mainStatus.current.state = state;
    const bool held = state == 1 || state == 4 || state == 5 || state == 8 || state == 11;
    EXPECT_EQ(chr.getHeldItemId(), held ? 1234 : 0) << state;
  }
}

TEST(ChrBase, AttackedStateNeedsALiveAttacker) {
  CChrStatic table;
  CChrBase* cells[2] = {};
  CTestChr chr(&cells[0], 1u << 16);
  chr.attacked.entryId = 6;
  chr.attacked.reaction = 3;
  EXPECT_EQ(chr.getAttackedState(), 1);
  EXPECT_EQ(chr.getAttackedReaction(), 0);
  {
    CTestChr attacker(&cells[1], 2u << 16);
    chr.attacked.attackerHandle = attacker.handle();
    EXPECT_EQ(chr.getAttackedState(), 6);
    EXPECT_EQ(chr.getAttackedReaction(), 3);
  }
  EXPECT_EQ(chr.getAttackedState(), 1);
}

TEST(ChrBase, TeamLeaderKeysCompareTheIdentityFields) {
  CChrTeam team;
  team.leaderKey = CChrKey::make(3, 0x40, 77).value;
  EXPECT_TRUE(isTeamLeaderKey(&team, CChrKey::make(3, 0x40, 77).value));
  EXPECT_TRUE(isTeamLeaderKey(&team, CChrKey::make(3, 0x41, 77).value));  // other flag bits are not identity
  EXPECT_FALSE(isTeamLeaderKey(&team, CChrKey::make(3, 0x00, 77).value));
  EXPECT_FALSE(isTeamLeaderKey(&team, CChrKey::make(2, 0x40, 77).value));
  EXPECT_FALSE(isTeamLeaderKey(&team, CChrKey::make(3, 0x40, 78).value));
  EXPECT_FALSE(isTeamLeaderKey(nullptr, 0));

  CChrBase a, b, c;
  team.members[0] = &a;
  team.members[1] = &b;
  team.members[2] = &c;
  team.memberCount = 3;
  a.team = &team;
  EXPECT_EQ(a.countActiveTeamMembers(), 3);
  b.mainStatus.current.state = 7;
  EXPECT_EQ(a.countActiveTeamMembers(), 2);
  EXPECT_EQ(b.countActiveTeamMembers(), 0);  // b has no team
  EXPECT_FALSE(a.isTeamInCombat());
  c.inCombat = true;
  EXPECT_TRUE(a.isTeamInCombat());
  EXPECT_FALSE(b.isTeamInCombat());
}

TEST(ChrBase, AngleDirections) {
  struct Case {
    float degrees;
    int32_t direction;
  };
  const Case cases[] = {{0, 0},    {59, 0},   {-60, 0},  {61, 1},    {-61, 2},
                        {114, 1},  {-114, 2}, {116, 3},  {-116, 3},  {180, 3}};
  for (const Case& c : cases)
    EXPECT_EQ(classifyAngleDirection(c.degrees * kDeg), c.direction) << c.degrees;
}

TEST(ChrBase, RevisedValuesUseTheLiveBlockAndTheBuffEntry) {
  CChrBase chr;
  CHR_PARAM_REVISE_ENTRY e{};
  e.pair[0] = {10.0f, 0.0f};
  *chr.param.param.revise.entry(3, 66) = e;
  EXPECT_EQ(chr.getRevisedValue(50.0f, 66), 60.0f);
  EXPECT_EQ(chr.getRevisedValue(50.0f, 65), 50.0f);
  CHR_PARAM_REVISE_ENTRY b{};
  b.pair[1] = {0.0f, 100.0f};
  chr.buff.entry.set(66, b);
  EXPECT_EQ(chr.getRevisedValue(50.0f, 66), 60.0f);  // the entry is not active yet
  chr.buff.entryActive = true;
  EXPECT_EQ(chr.getRevisedValue(50.0f, 66), 120.0f);
  EXPECT_EQ(chr.getReviseValue(66).pair[0].value, 10.0f);
}

TEST(ChrBase, ConditionsHpAndEquipment) {
  CChrBase chr;
  EXPECT_TRUE(chr.setCondition(333));
  EXPECT_TRUE(chr.hasCondition(333));
  EXPECT_FALSE(chr.hasCondition(-1));
  EXPECT_FALSE(chr.setCondition(CChrBase::kConditionCount));
  chr.param.param.hpMax = 100;
  chr.setHp(150);
  EXPECT_EQ(chr.param.param.hp, 100);
  chr.setHp(-5);
  EXPECT_EQ(chr.param.param.hp, 0);
  ITEM_DATA item{};
  item.number = 5;
  item.category = 3;
  chr.setPartEntry(2, item);
  EXPECT_TRUE(chr.equipDirty);
  ASSERT_EQ(chr.getEquippedItem(2), &chr.equipItems[2]);
  EXPECT_EQ(chr.getEquippedItem(2)->number, 5);
  EXPECT_EQ(chr.getEquippedItem(8), nullptr);
  chr.remote = true;
  EXPECT_EQ(chr.getEquippedItem(2), nullptr);
}

TEST(ChrBase, ChainControllerAndRankedEnemies) {
  CChrBase chr;
  EXPECT_FALSE(chr.isChainControlled());
  CChrControllerBase chain(CChrControllerBase::kKindChain);
  chr.controller = &chain;
  EXPECT_TRUE(chr.isChainControlled());
  chr.dataRank = 2;
  EXPECT_FALSE(chr.isHighRankEnemy());  // party side
  chr.side = CChrBase::kSideEnemy;
  EXPECT_TRUE(chr.isHighRankEnemy());
  EXPECT_TRUE(chr.isRankedEnemy());
  chr.dataRank = 1;
  EXPECT_FALSE(chr.isHighRankEnemy());
  EXPECT_TRUE(chr.isRankedEnemy());
}

// The attack-object phase entry points run on the character's one job and
// join on the pool it went to; a pending job is joined before destruction.
TEST(ChrBase, AttackObjectPhasesShareTheCharactersJob) {
  RecordingPool pool;
  const Radad::PThreadPoolJob* job = nullptr;
  {
    CChrBase chr;
    job = chr.job();
    EXPECT_EQ(chr.getJob(), nullptr);
    EXPECT_EQ(chr.submitPhase3(&pool), Radad::kResultOk);
    EXPECT_EQ(chr.lastPhase(), 3);
    EXPECT_TRUE(chr.jobPending());
    chr.joinPhase3(nullptr);  // joined where it went
    EXPECT_FALSE(chr.jobPending());
    EXPECT_EQ(chr.submitPhase5(nullptr), Radad::kResultNullArgument);
    EXPECT_EQ(chr.submitPhase5(&pool), Radad::kResultOk);
  }
  EXPECT_EQ(pool.count(RecordingPool::Event::SubmitLocked, job), 2);
  EXPECT_EQ(pool.count(RecordingPool::Event::Join, job), 2);
}

TEST(ChrController, AttackedStateEntriesAndTheReactionMap) {
  const ATTACKED_STATE_ENTRY entries[] = {{3, 0, 1u << 3}, {9, 1, 1u << 8}};
  EXPECT_EQ(findAttackedStateEntry(3), nullptr);
  bindAttackedStateTable(entries, 2);
  ASSERT_NE(findAttackedStateEntry(9), nullptr);
  EXPECT_EQ(findAttackedStateEntry(9)->flags, 1u << 8);
  EXPECT_EQ(findAttackedStateEntry(4), nullptr);
  bindAttackedStateTable(nullptr, 0);
  EXPECT_EQ(findAttackedStateEntry(9), nullptr);

  EXPECT_TRUE(setAttackedStateForReaction(15, AttackedStatePair{12, 3}));
  EXPECT_FALSE(setAttackedStateForReaction(32, AttackedStatePair{1, 1}));
  AttackedStatePair p;
  getAttackedStateForReaction(&p, 15);
  EXPECT_EQ(p.state, 12);
  EXPECT_EQ(p.subValue, 3);
  getAttackedStateForReaction(&p, 16);
  EXPECT_EQ(p.state, 0);
  getAttackedStateForReaction(&p, -1);
  EXPECT_EQ(p.state, 0);
  clearAttackedStateReactions();
  getAttackedStateForReaction(&p, 15);
  EXPECT_EQ(p.state, 0);
}

} // namespace
