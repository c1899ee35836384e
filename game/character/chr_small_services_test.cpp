// The lock-on delay, spoor upkeep, hit group, allied-skill queries, the
// running play's accessors, the skill in use and the end of a skill's last step.
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/ai/battle_notices.h"
#include "game/battle/sa_manager.h"
#include "game/battle/skill_data.h"
#include "game/battle/testsupport/skill_record.h"
#include "game/character/chr_base.h"
#include "game/character/testsupport/cell_chr.h"
#include "game/techrec/tr_playback.h"

namespace {

class ServiceChr final : public CCellChr {
public:
  explicit ServiceChr(uint16_t id = 1) : CCellChr(id) {}
  bool isRemoteA() const override { return remotePeer; }
  int32_t getActionSkillId() const override { return actionSkill; }
  bool remotePeer = false;
  int32_t actionSkill = 0;
};

// ---- Lock-on delay

TEST(LockOnDelay, ReleaseNeverGoesBelowZero) {
  struct Case {
    int32_t start, expected;
  } cases[] = {{0, 0}, {300, 0}, {600, 0}, {601, 1}, {1800, 1200}, {-50, 0}};
  ServiceChr target;
  for (const Case& c : cases) {
    target.downDelay.store(c.start);
    CChrBase::releaseLockOnDelay(&target);
    EXPECT_EQ(target.downDelay.load(), c.expected) << c.start;
  }
  CChrBase::releaseLockOnDelay(nullptr);
}

TEST(LockOnDelay, SixteenCharactersLockingOnAndReleasingInAnyOrderLeaveZero) {
  ServiceChr target;
  constexpr int32_t kThreads = 16, kFrames = 1000;
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&target, t] {
      std::mt19937 random(static_cast<uint32_t>(t));
      for (int32_t frame = 0; frame < kFrames; ++frame) {
        CChrBase::addLockOnDelay(&target);
        if ((random() & 1u) != 0)
          std::this_thread::yield();
        CChrBase::releaseLockOnDelay(&target);
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(target.downDelay.load(), 0);
}

TEST(LockOnDelay, TwoLockOnsReleasedInEitherOrder) {
  // A locks on, B locks on; they release in either order, or A ends before B starts.
  ServiceChr target;
  CChrBase::addLockOnDelay(&target);
  CChrBase::addLockOnDelay(&target);
  EXPECT_EQ(target.downDelay.load(), 1200);
  CChrBase::releaseLockOnDelay(&target);
  EXPECT_EQ(target.downDelay.load(), 600);
  CChrBase::releaseLockOnDelay(&target);
  EXPECT_EQ(target.downDelay.load(), 0);
  CChrBase::addLockOnDelay(&target);
  CChrBase::releaseLockOnDelay(&target);
  CChrBase::addLockOnDelay(&target);
  CChrBase::releaseLockOnDelay(&target);
  EXPECT_EQ(target.downDelay.load(), 0);
}

// ---- Spoor

TEST(Spoor, ClearSpoorGivesAFreshTrailOf129NodesEvenOverAnOldOne) {
  ServiceChr chr;
  EXPECT_FALSE(chr.hasSpoorData());
  chr.clearSpoor();
  ASSERT_TRUE(chr.hasSpoorData());
  chr.groundHitKind = 1;
  for (int32_t i = 0; i < 5; ++i)
    chr.updateSpoor();
  EXPECT_EQ(chr.spoor.ring.count, 5u);
  chr.clearSpoor();
  const CSrNodeRing& ring = chr.spoor.ring;
  EXPECT_EQ(ring.capacity, 129u);
  EXPECT_EQ(ring.head, 0u);
  EXPECT_EQ(ring.count, 0u);
  for (uint64_t i = 0; i < ring.capacity; ++i) {
    EXPECT_EQ(ring.buffer[i].flag, 255);
    EXPECT_EQ(ring.buffer[i].words[0], 0u);
    EXPECT_EQ(ring.buffer[i].words[1], 0u);
  }
  chr.resetSpoor();
  EXPECT_FALSE(chr.hasSpoorData());
  EXPECT_EQ(chr.spoor.ring.capacity, 0u);
}

TEST(Spoor, SamplesOnlyOnGroundHitSwimmingOrAirborne) {
  struct Case {
    const char* name;
    uint8_t groundHit, swimming, airborne;
    bool samples;
  } cases[] = {
      {"ground ray hit", 1, 0, 0, true},     {"ground ray missed", 2, 0, 0, false},
      {"not cast", 0, 0, 0, false},          {"swimming", 0, 1, 0, true},
      {"airborne", 2, 0, 1, true},
  };
  for (const Case& c : cases) {
    ServiceChr chr;
    chr.clearSpoor();
    chr.groundHitKind = c.groundHit;
    chr.swimming = c.swimming;
    chr.airborne = c.airborne;
    chr.updateSpoor();
    EXPECT_EQ(chr.spoor.ring.count, c.samples ? 1u : 0u) << c.name;
  }
}

TEST(Spoor, TheSampleCarriesTheLeadersState) {
  ServiceChr chr;
  chr.clearSpoor();
  chr.swimming = 1;
  chr.position = float4{1.0f, 2.0f, 3.0f, 1.0f};
  chr.waterHeight = 7.5f;
  chr.yaw = 0.25f;
  chr.warpPending = 1;
  chr.verticalSpeed = 0.5f;
  chr.jumpAirTime = 4.0f;
  chr.jumpStatus.setStatusSet(StatusSet::make(3, 0));
  chr.ladderStatus.setStatusSet(StatusSet::make(1, 0));
  chr.ladderStatus.ladderId = 12;
  chr.updateSpoor();
  const SR_SPOOR_NODE* node = chr.spoor.ring.newest(0);
  ASSERT_NE(node, nullptr);
  const SR_SPOOR_SAMPLE& s = node->sample;
  EXPECT_EQ(s.position.x, 1.0f);
  EXPECT_EQ(s.position.y, 7.5f) << "the water height while swimming";
  EXPECT_EQ(s.facing, 0.25f);
  EXPECT_EQ(s.warp, 1);
  EXPECT_EQ(s.jumpActive, 1);
  EXPECT_EQ(s.jumpEnd, 0);
  EXPECT_EQ(s.rising, 1);
  EXPECT_EQ(s.jumpAirTime, 4.0f);
  EXPECT_EQ(s.ladder, 1);
  EXPECT_EQ(s.ladderId, 12);

  chr.ladderStatus.ladderId = 0x8001;  // negative as a signed number
  chr.updateSpoor();
  EXPECT_EQ(chr.spoor.ring.newest(0)->sample.ladderId, -1);
}

TEST(Spoor, TheRingKeepsItsNewest129Samples) {
  ServiceChr chr;
  chr.clearSpoor();
  chr.groundHitKind = 1;
  for (int32_t i = 0; i < 200; ++i) {
    chr.yaw = static_cast<float>(i);
    chr.updateSpoor();
  }
  EXPECT_EQ(chr.spoor.ring.count, 129u);
  EXPECT_EQ(chr.spoor.ring.newest(0)->sample.facing, 199.0f);
  EXPECT_EQ(chr.spoor.ring.newest(128)->sample.facing, 71.0f);
  EXPECT_EQ(chr.spoor.ring.newest(129), nullptr);
}

TEST(Spoor, TrailLeaders) {
  ServiceChr plain;
  EXPECT_FALSE(plain.isTrailLeader());
  plain.remotePeer = true;
  EXPECT_TRUE(plain.isTrailLeader());
  ServiceChr player;
  CChrControllerBase controller(CChrControllerBase::kKindPlayer);
  player.controller = &controller;
  EXPECT_TRUE(player.isTrailLeader());
  player.controller = nullptr;
}

// ---- Hit group, fierce competition

TEST(SmallServices, HitGroupAddsTheGroundBitAndFierceHoldIsRead) {
  ServiceChr chr;
  const uint32_t word = static_cast<const CAtkObjBase&>(chr).CAtkObjBase::getHitGroup();
  chr.airborne = 0;
  EXPECT_EQ(chr.getHitGroup(), (word & 0xFFFFu) | 0x200u);
  chr.airborne = 1;
  EXPECT_EQ(chr.getHitGroup(), word & 0xFFFFu);

  EXPECT_EQ(chr.getFierceCompetitionHold(), 0);
  chr.fierceStatus.hold = 1;
  EXPECT_EQ(chr.getFierceCompetitionHold(), 1);
  chr.registerStatus(nullptr, CChrBase::kFierceStatusId, false, false);
  EXPECT_EQ(chr.getFierceCompetitionHold(), 0);
}

// ---- Allied skill

class AlliedSkillTest : public ::testing::Test {
protected:
  void SetUp() override { previous = installWorldAlliedSkillStatus(&status); }
  void TearDown() override { installWorldAlliedSkillStatus(previous); }
  CSkillAlliedStatus status;
  CSkillAlliedStatus* previous = nullptr;
  ServiceChr initiator{1}, participant{2}, member{3}, other{4};
};

TEST_F(AlliedSkillTest, InactiveOrMissingStatusAnswersFalse) {
  const CChrBase* list[] = {&member};
  status.setMembers(list, 1);
  EXPECT_FALSE(member.isHiddenByAlliedSkill());
  EXPECT_FALSE(initiator.isHeldByWorld());
  installWorldAlliedSkillStatus(nullptr);
  EXPECT_FALSE(member.isHiddenByAlliedSkill());
  EXPECT_FALSE(member.isHeldByAlliedSkill());
  EXPECT_FALSE(member.isInAlliedSkillParty());
}

TEST_F(AlliedSkillTest, HeldAndPartyBySubState) {
  initiator.selfHandle = initiator.handle();
  participant.selfHandle = participant.handle();
  status.setInitiator(&initiator);
  const CChrBase* parts[] = {&participant};
  status.setParticipants(parts, 1);
  struct Case {
    uint8_t state, subState;
    bool heldByWorld, heldByAllied;
  } cases[] = {{0, 24, true, true}, {0, 25, false, true}, {0, 26, false, true}, {0, 27, false, false},
               {1, 0, false, false}};
  for (const Case& c : cases) {
    status.setState(c.state, c.subState);
    EXPECT_EQ(initiator.isHeldByWorld(), c.heldByWorld) << int{c.subState};
    EXPECT_EQ(participant.isHeldByAlliedSkill(), c.heldByAllied) << int{c.subState};
    EXPECT_EQ(initiator.isInAlliedSkillParty(), c.heldByAllied) << int{c.subState};
    EXPECT_FALSE(other.isHeldByAlliedSkill());
  }
}

TEST_F(AlliedSkillTest, HiddenAsListedMemberOrByThePresentation) {
  initiator.selfHandle = initiator.handle();
  member.selfHandle = member.handle();
  other.selfHandle = other.handle();
  status.setInitiator(&initiator);
  const CChrBase* list[] = {&member};
  status.setMembers(list, 1);
  status.setState(0, 30);
  EXPECT_TRUE(member.isHiddenByAlliedSkill());
  EXPECT_FALSE(other.isHiddenByAlliedSkill());
  status.setState(0, 10);  // the presentation hides the uninvolved
  EXPECT_TRUE(other.isHiddenByAlliedSkill());
  EXPECT_FALSE(initiator.isHiddenByAlliedSkill());
  const CChrBase* visible[] = {&other};
  status.setVisibility(visible, 1);  // a visibility entry shows only who it names
  EXPECT_FALSE(other.isHiddenByAlliedSkill());
  EXPECT_TRUE(initiator.isHiddenByAlliedSkill());
}

// ---- The running play

class PlayTest : public ::testing::Test {
protected:
  void SetUp() override {
    previous = CSaManager::install(&manager);
    ASSERT_GE(manager.startPlay(77), 0);
    play = manager.getPlayById(77);
    chr.skillActionPlayId = 77;
    chr.skillAction.playing = true;
    chr.activeSkillAction.skillId = 300;
  }
  void TearDown() override { CSaManager::install(previous); }
  CSaManager manager;
  CSaManager* previous = nullptr;
  CSaPlay* play = nullptr;
  ServiceChr chr;
};

TEST_F(PlayTest, EventsMarkBranchesAndTheValueSlotIsWritten) {
  play->branchCount = 2;
  play->branches[0] = CSaBranchEntry{20, 501};
  play->branches[1] = CSaBranchEntry{21, 502};
  chr.raiseSkillActionEvent(21);
  EXPECT_EQ(play->branches[0].raised, 0);
  EXPECT_EQ(play->branches[1].raised, 1);
  EXPECT_EQ(play->raisedEvents, uint64_t{1} << 21);
  uint16_t skill = 9;
  chr.getBranchSkillForEvent(&skill, 20);
  EXPECT_EQ(skill, 501);
  chr.getBranchSkillForEvent(&skill, 22);
  EXPECT_EQ(skill, 0);
  chr.setSkillActionValue(uint16_t{44});
  EXPECT_EQ(play->valueWord, 44);

  chr.skillAction.playing = false;
  chr.raiseSkillActionEvent(20);
  EXPECT_EQ(play->branches[0].raised, 0) << "nothing while no play runs";
  skill = 9;
  chr.getBranchSkillForEvent(&skill, 20);
  EXPECT_EQ(skill, 0);
}

TEST_F(PlayTest, FollowUpWindowKinds) {
  play->branchCount = 2;
  play->currentBranch = 1;
  struct Case {
    const char* name;
    uint8_t kind;
    uint8_t flag;
    uint16_t lower, upper;
    float frame;
    uint32_t playFlags;
    bool expected;
  } cases[] = {
      {"kind 1 by flag bit 1", 1, 1, 0, 0, 0.0f, 2u, true},
      {"kind 1 without it", 1, 1, 0, 0, 0.0f, 1u, false},
      {"kind 2 open upper bound", 2, 1, 10, 0, 50.0f, 1u, true},
      {"kind 2 needs flag bit 0", 2, 1, 10, 0, 50.0f, 0u, false},
      {"kind 3 inside", 3, 1, 10, 20, 15.0f, 0u, true},
      {"kind 3 after", 3, 1, 10, 20, 21.0f, 0u, false},
      {"kind 4 at the upper bound", 4, 1, 0, 20, 20.0f, 0u, true},
      {"no window flag", 3, 0, 10, 20, 15.0f, 0u, false},
  };
  for (const Case& c : cases) {
    CSaBranchEntry& e = play->branches[1];
    e = CSaBranchEntry{};
    e.followUpSkillId = 301;
    e.windowKind = c.kind;
    e.windowFlags[0] = c.flag;
    e.bounds[0] = c.lower;
    e.bounds[1] = c.upper;
    play->frame = c.frame;
    play->flags = c.playFlags;
    EXPECT_EQ(chr.isInFollowUpWindow(300), c.expected) << c.name;
  }
  EXPECT_FALSE(chr.isInFollowUpWindow(299)) << "another skill";
  play->endFlags = CSaPlay::kEndFlagEnded;
  EXPECT_FALSE(chr.isInFollowUpWindow(300)) << "an ending play";
  play->endFlags = 0;
  play->branchCount = 1;
  EXPECT_FALSE(chr.isInFollowUpWindow(300)) << "one branch";
}

TEST_F(PlayTest, PaletteCodeAndEndForThePendingSkill) {
  play->paletteCode = 44;
  EXPECT_EQ(chr.getSkillPaletteCode(), 44);
  chr.endPlayForPendingSkill();
  EXPECT_FALSE(play->hasEnded()) << "no valid pending copy";

  chr.pendingSkillAction.skillId = 310;
  chr.pendingSkillAction.playId = 3;
  chr.pendingSkillAction.value = 0;
  chr.pendingSkillAction.paletteCode = 51;
  chr.pendingSkillQueued = 1;
  play->queuedSkillId = 310;
  play->raisedEvents = 5;
  chr.endPlayForPendingSkill();
  EXPECT_TRUE(play->hasEnded());
  EXPECT_EQ(play->queuedSkillId, 0);
  EXPECT_EQ(play->raisedEvents, 0u);
  EXPECT_EQ(chr.pendingSkillAction.skillId, 0);
  EXPECT_EQ(chr.pendingSkillAction.playId, -1);

  chr.skillAction.playing = false;
  EXPECT_EQ(chr.getSkillPaletteCode(), -1);
  chr.pendingSkillAction.playId = 2;
  chr.pendingSkillAction.value = 4;
  chr.pendingSkillAction.paletteCode = 51;
  chr.pendingSkillQueued = 1;
  EXPECT_EQ(chr.getSkillPaletteCode(), 51);
}

// ---- The skill in use, the last step

class SkillInUseTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (uint16_t id : {400, 401, 402, 403})
      SkillRecord().u16(SkillField::kId, id).u16(16, 1).addTo(skills, id);
    SkillRecord().u16(SkillField::kId, 404).addTo(skills, 404);  // field at 16 is 0
    SkillRecord().u16(SkillField::kId, 405).u16(16, 1).u8(46, 3).addTo(skills, 405);
  }
  CSkillDataRegistry skills;
  CSkillDataScope scope{&skills};
  ServiceChr chr;
};

TEST_F(SkillInUseTest, FirstSourceThatApplies) {
  EXPECT_EQ(chr.getCurrentSkillRecord(), nullptr);
  chr.bltKnockOff.skill = findSkillData(403);
  chr.bltKnockOff.reserved = StatusSet::make(0, 0);
  EXPECT_EQ(chr.getCurrentSkillRecord(), findSkillData(403));
  chr.aimingStatus.skill = findSkillData(402);
  chr.aimingStatus.setStatusSet(StatusSet::make(0, 0));
  EXPECT_EQ(chr.getCurrentSkillRecord(), findSkillData(402));
  chr.skillAction.playing = true;
  chr.actionSkill = 401;
  EXPECT_EQ(chr.getCurrentSkillRecord(), findSkillData(401));
  chr.activeSkillAction.extra = 3;  // an allied skill's play
  EXPECT_EQ(chr.getCurrentSkillRecord(), nullptr);
  chr.commandSkill.skillNo = 400;
  EXPECT_EQ(chr.getCurrentSkillRecord(), findSkillData(400));
  chr.commandSkill.skillNo = 404;
  EXPECT_EQ(chr.getCurrentSkillRecord(), nullptr) << "its field at 16 is 0";
}

TEST_F(SkillInUseTest, ThePlaybacksSkillWhenNothingElseApplies) {
  CTrPlaybackMng playbacks;
  CTrPlaybackMng* previous = CTrPlaybackMng::install(&playbacks);
  CTrPlaybackObj* p = playbacks.addPlayback(chr.getKey());
  p->skill = findSkillData(402);
  p->state = 1;
  EXPECT_EQ(chr.getCurrentSkillRecord(), nullptr);
  p->state = 3;
  EXPECT_EQ(chr.getCurrentSkillRecord(), findSkillData(402));
  CTrPlaybackMng::install(previous);
}

TEST_F(SkillInUseTest, RemovingTheLastStepsObjectEndsTheLockOn) {
  ServiceChr target(9);
  CChrBase::addLockOnDelay(&target);
  chr.lockOnHandle = target.handle();
  chr.skillAction.playing = true;
  chr.actionSkill = 405;
  chr.resetLastHit = false;
  chr.onHitObjectRemoved(0);
  EXPECT_EQ(chr.finalStepDone, 0);
  chr.resetLastHit = true;
  chr.onHitObjectRemoved(0);
  EXPECT_EQ(chr.finalStepDone, 1);
  EXPECT_EQ(target.downDelay.load(), 0);
  EXPECT_TRUE(chr.lockOnHandle.isEmpty());

  chr.finalStepDone = 0;
  chr.actionSkill = 401;  // no lock-on kind 3
  chr.lockOnHandle = target.handle();
  chr.onHitObjectRemoved(0);
  EXPECT_EQ(chr.finalStepDone, 1);
  EXPECT_FALSE(chr.lockOnHandle.isEmpty());
}

} // namespace
