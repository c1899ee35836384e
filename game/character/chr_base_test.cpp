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
  const ScopedPlayerParty partySide1({});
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
  CChrBase a, b, c;
  CChrBase* cells[3] = {&a, &b, &c};
  for (int32_t i = 0; i < 3; ++i) {
    cells[i]->holderCell = &cells[i];
    cells[i]->serial = i;
  }
  a.setKeyDefault(CChrKey::make(3, 0x40, 77).value);
  CTeamBase team;
  team.id = 4;
  team.addMember(&a);
  team.addMember(&b);
  team.addMember(&c);
  team.leaderIndex = 0;
  EXPECT_TRUE(isTeamLeaderKey(&team, CChrKey::make(3, 0x40, 77).value));
  EXPECT_TRUE(isTeamLeaderKey(&team, CChrKey::make(3, 0x41, 77).value));  // other flag bits are not identity
  EXPECT_FALSE(isTeamLeaderKey(&team, CChrKey::make(3, 0x00, 77).value));
  EXPECT_FALSE(isTeamLeaderKey(&team, CChrKey::make(2, 0x40, 77).value));
  EXPECT_FALSE(isTeamLeaderKey(&team, CChrKey::make(3, 0x40, 78).value));
  EXPECT_FALSE(isTeamLeaderKey(nullptr, 0));

  CTeamManager teams;
  CTeamManager* previous = CTeamManager::install(&teams);
  ASSERT_TRUE(teams.registerTeam(&team));
  a.teamId = 4;
  EXPECT_EQ(a.countActiveTeamMembers(), 3);
  b.mainStatus.current.state = 7;
  EXPECT_EQ(a.countActiveTeamMembers(), 2);
  EXPECT_EQ(b.countActiveTeamMembers(), 0);  // b has no team
  EXPECT_FALSE(a.isTeamInCombat());
  c.inCombat = true;
  EXPECT_TRUE(a.isTeamInCombat());
  EXPECT_FALSE(b.isTeamInCombat());
  CTeamManager::install(previous);
}

// The attack-object phase entry points run on the character's one job and
// join on the pool it went to; a pending job is joined before destruction.
TEST(ChrBase, AttackObjectPhasesShareTheCharactersJob) {
  RecordingPool pool;
  const Radad::PThreadPoolJob* job = nullptr;
  {
    CChrBase chr;
    job = chr.getJob();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(chr.submitPhase3(&pool), Radad::kResultOk);
    EXPECT_EQ(chr.jobPhase(), 3);
    chr.joinPhase3(nullptr);  // joined where it went
    EXPECT_EQ(chr.jobPhase(), 0);
    EXPECT_EQ(chr.submitPhase5(nullptr), Radad::kResultNullArgument);
    EXPECT_EQ(chr.jobPhase(), 0);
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
