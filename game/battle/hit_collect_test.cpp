#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "game/battle/damage_apply.h"
#include "game/battle/damage_info.h"
#include "game/battle/testsupport/hit_scene.h"
#include "system/math/math_helpers.h"

namespace {

constexpr uint16_t kSkill = 700;

class HitCollect : public ::testing::Test {
protected:
  void SetUp() override {
    scene.skill(kSkill, 2, 2, 1);
    scene.commitSkills();
    atk = &scene.add(0x00010000, float4{0.0f, 0.0f, 0.0f, 0.0f});
    atk->heldSkill = kSkill;
    atk->listOut = true;
    atk->placements.reserve(16);
    hitLandedLog().clear();
  }

  CHitChr& enemyAt(uint16_t id, float x, float z) {
    return scene.add(static_cast<uint32_t>(id) << 16, float4{x, 0.0f, z, 0.0f}).enemyOf(*atk);
  }
  // A box one length long and wide, just ahead of the attacker.
  bool armBox(int32_t tag, float length, float width, int32_t frames = 10) {
    HIT_WINDOW_REQUEST r;
    r.shapeKind = kHitShapeBox;
    r.tag = tag;
    r.frames = frames;
    r.boxLength = length;
    r.boxWidth = width;
    r.boxSide = -width * 0.5f;
    r.top = 3.0f;
    r.bottom = -1.0f;
    if (!atk->startHitWindow(r))
      return false;
    HIT_REACTION_AMEND amend;
    amend.tagWord = static_cast<int16_t>(tag);
    amend.targetMask = 1;
    return atk->applyReactionAmend(amend);
  }
  int32_t queued() { return scene.damage.queuedCount(); }

  CHitScene scene;
  CHitChr* atk = nullptr;
};

TEST_F(HitCollect, AFastMoveIsSweptInSubSteps) {
  struct Case {
    float moved;
    int32_t steps;
  };
  enemyAt(50, 3.0f, 0.0f);  // in reach, outside every box, so the sweep runs to its end
  for (const Case c : {Case{3.5f, 4}, Case{20.0f, 10}, Case{0.0f, 1}}) {
    atk->moveTo(float4{0.0f, 0.0f, 0.0f, 0.0f}, float4{0.0f, 0.0f, -c.moved, 0.0f});
    atk->placements.clear();
    ASSERT_TRUE(armBox(0, 1.0f, 1.0f));
    atk->processHitWindows(CAtkObjBase::kHitReach);
    ASSERT_EQ(static_cast<int32_t>(atk->placements.size()), c.steps) << c.moved;
    for (int32_t k = 0; k < c.steps; ++k)
      EXPECT_NEAR(atk->placements[static_cast<size_t>(k)].z, -static_cast<float>(k), 1e-5f) << c.moved;
    scene.damage.clearQueue();
    for (int32_t i = 0; i < 6; ++i)
      resetAttackHitData(&atk->hitData(i));
  }
}

// Candidates are the characters of the manager's index on the attacker's
// side of the key-flag split, whatever order they were listed in.
TEST_F(HitCollect, CandidatesComeFromTheAttackersKeyFlagGroup) {
  constexpr uint32_t kFlag = 0x4000u;
  CHitChr& flagged = scene.add((81u << 16) | kFlag, float4{0.6f, 0.0f, 1.0f, 0.0f}).enemyOf(*atk);
  CHitChr& plain = enemyAt(82, -0.6f, 1.0f);
  CHitChr& flaggedAtk = scene.add((80u << 16) | kFlag, float4{});
  flaggedAtk.heldSkill = kSkill;
  flaggedAtk.listOut = true;
  ASSERT_TRUE(flaggedAtk.isKeyFlagSet());
  ASSERT_EQ(scene.manager.indexCount(), 4);
  struct Case {
    CHitChr* attacker;
    const CHitChr* hit;
  };
  for (const Case& c : {Case{atk, &plain}, Case{&flaggedAtk, &flagged}}) {
    SCOPED_TRACE(c.attacker->getCharaId());
    scene.damage.clearQueue();
    ASSERT_TRUE(CHitScene::armFan(*c.attacker, 0, 3.0f, 120));
    c.attacker->processHitWindows(CAtkObjBase::kHitReach);
    ASSERT_EQ(queued(), 1);
    EXPECT_EQ(scene.damage.queued(0).defenderKey, c.hit->getKey());
  }
}

TEST_F(HitCollect, ACharacterInsideTwoSubStepsIsHitOnce) {
  CHitChr& d = enemyAt(60, 0.0f, -1.5f);
  atk->moveTo(float4{0.0f, 0.0f, 0.0f, 0.0f}, float4{0.0f, 0.0f, -3.5f, 0.0f});
  ASSERT_TRUE(armBox(0, 1.0f, 1.0f));
  atk->processHitWindows(CAtkObjBase::kHitReach);
  ASSERT_EQ(queued(), 1);
  EXPECT_EQ(scene.damage.queued(0).defenderKey, d.getKey());
  EXPECT_EQ(scene.damage.queued(0).attackerKey, atk->getKey());
  EXPECT_EQ(scene.damage.queued(0).skillId, kSkill);
  EXPECT_EQ(scene.damage.queued(0).flags2 & DAMAGE_INFO::kFlag2NotProbe, DAMAGE_INFO::kFlag2NotProbe);
}

TEST_F(HitCollect, WindowsSharingATagShareTheirHits) {
  CHitChr& d = enemyAt(61, 0.0f, 1.0f);
  ASSERT_TRUE(CHitScene::armFan(*atk, 0, 3.0f, 90));
  ASSERT_TRUE(CHitScene::armFan(*atk, 0, 3.0f, 90));
  atk->processHitWindows(CAtkObjBase::kHitReach);
  EXPECT_EQ(queued(), 1);
  EXPECT_NE(atk->hitData(1).hitSet & hitSetBit(d.hitSlot), 0u);
  // A later frame of the same windows hits nothing more.
  atk->processHitWindows(CAtkObjBase::kHitReach);
  EXPECT_EQ(queued(), 1);
  // A window with another tag may hit the same character.
  ASSERT_TRUE(CHitScene::armFan(*atk, 1, 3.0f, 90));
  atk->processHitWindows(CAtkObjBase::kHitReach);
  EXPECT_EQ(queued(), 2);
}

TEST_F(HitCollect, AnUnarmedWindowHitsNothing) {
  enemyAt(62, 0.0f, 1.0f);
  ASSERT_TRUE(atk->startHitWindowFan(0, -1, -1, -1, 10, 0, 3.0f, -1.0f, 0, 0.0f, 3.0f, 90, 0));
  atk->processHitWindows(CAtkObjBase::kHitReach);
  EXPECT_EQ(queued(), 0);
}

TEST_F(HitCollect, TargetModeOneEndsTheWindowAtItsFirstHit) {
  scene.skill(701, 1, 1, 1);
  scene.commitSkills();
  atk->heldSkill = 701;
  enemyAt(63, 0.0f, 1.0f);
  enemyAt(64, 0.0f, 1.5f);
  ASSERT_TRUE(CHitScene::armFan(*atk, 0, 3.0f, 90));
  atk->processHitWindows(CAtkObjBase::kHitReach);
  EXPECT_EQ(queued(), 1);
  EXPECT_FALSE(atk->hitData(0).isLive());
}

TEST_F(HitCollect, ReachFilterAndItsWideningForHighRanks) {
  CHitChr& far = enemyAt(65, 0.0f, 60.0f);
  ASSERT_TRUE(CHitScene::armFan(*atk, 0, 100.0f, 90));
  atk->processHitWindows(CAtkObjBase::kHitReach);
  EXPECT_EQ(queued(), 0);
  far.dataRank = 3;
  resetAttackHitData(&atk->hitData(0));
  ASSERT_TRUE(CHitScene::armFan(*atk, 1, 100.0f, 90));
  atk->processHitWindows(CAtkObjBase::kHitReach);
  EXPECT_EQ(queued(), 1);
  EXPECT_EQ(CAtkObjBase::bulletHitReach(10.0f), 50.0f);
  EXPECT_EQ(CAtkObjBase::bulletHitReach(80.0f), 80.0f);
}

TEST_F(HitCollect, ARunningFinishingArtHitsOnlyItsParticipants) {
  CHitChr& in = enemyAt(66, -0.5f, 1.0f);
  enemyAt(67, 0.5f, 1.0f);
  scene.finishArts.setActive(true);
  scene.finishArts.addParticipant(&in);
  ASSERT_TRUE(CHitScene::armFan(*atk, 0, 3.0f, 120));
  atk->processHitWindows(CAtkObjBase::kHitReach);
  ASSERT_EQ(queued(), 1);
  EXPECT_EQ(scene.damage.queued(0).defenderKey, in.getKey());
}

TEST_F(HitCollect, ProbeSecondPassMeetingTheSameDefenderQueuesTheStoredRecord) {
  CHitChr& d = enemyAt(70, 0.0f, 1.5f);
  ASSERT_TRUE(CHitScene::armFan(*atk, 0, 3.0f, 90));
  ATTACK_HIT_DATA& w = atk->hitData(0);
  w.probe = 1;
  w.probeReachA = 30.0f;  // the second pass narrows the fan's opening
  atk->processHitWindows(CAtkObjBase::kHitReach);
  ASSERT_EQ(queued(), 1);
  EXPECT_EQ(scene.damage.queued(0).defenderKey, d.getKey());
  EXPECT_EQ(scene.damage.queued(0).flags2 & DAMAGE_INFO::kFlag2NotProbe, DAMAGE_INFO::kFlag2NotProbe);
  EXPECT_EQ(w.s6, 30.0f);  // the window took the second pass's shape
  EXPECT_NE(w.hitSet & hitSetBit(d.hitSlot), 0u);
}

TEST_F(HitCollect, ProbeSecondPassMissingQueuesTheFirstPassRecord) {
  CHitChr& d = enemyAt(71, 1.2f, 1.2f);  // 45 degrees off the facing
  ASSERT_TRUE(CHitScene::armFan(*atk, 0, 3.0f, 120));
  ATTACK_HIT_DATA& w = atk->hitData(0);
  w.probe = 1;
  w.probeReachA = 20.0f;
  atk->processHitWindows(CAtkObjBase::kHitReach);
  ASSERT_EQ(queued(), 1);
  EXPECT_EQ(scene.damage.queued(0).defenderKey, d.getKey());
  EXPECT_EQ(scene.damage.queued(0).flags2 & DAMAGE_INFO::kFlag2NotProbe, 0);
  EXPECT_EQ(w.s6, 120.0f);
  EXPECT_NE(w.hitSet & hitSetBit(d.hitSlot), 0u);
}

TEST_F(HitCollect, ProbeWithNothingFoundLeavesTheWindow) {
  ASSERT_TRUE(CHitScene::armFan(*atk, 0, 3.0f, 90));
  atk->hitData(0).probe = 1;
  atk->processHitWindows(CAtkObjBase::kHitReach);
  EXPECT_EQ(queued(), 0);
}

TEST_F(HitCollect, HitSlotsAtOrAbove64MarkNothing) {
  CHitChr& d = enemyAt(72, 0.0f, 1.0f);
  d.hitSlot = 64;
  ASSERT_TRUE(CHitScene::armFan(*atk, 0, 3.0f, 90));
  atk->processHitWindows(CAtkObjBase::kHitReach);
  EXPECT_EQ(queued(), 1);
  EXPECT_EQ(atk->hitData(0).hitSet, 0u);
}

TEST_F(HitCollect, RemovingAHitSlotKeepsTheOtherMarks) {
  CHitChr& a = enemyAt(73, -0.6f, 1.0f);
  CHitChr& b = enemyAt(74, 0.6f, 1.0f);
  ASSERT_TRUE(CHitScene::armFan(*atk, 0, 3.0f, 120, 20));
  atk->processHitWindows(CAtkObjBase::kHitReach);
  ASSERT_EQ(queued(), 2);
  // a's slot goes away: b's slot moves down by one and keeps its mark.
  const int16_t removed = a.hitSlot;
  atk->shiftHitSets(removed, false);
  b.hitSlot = static_cast<int16_t>(b.hitSlot - 1);
  a.hitSlot = -1;
  atk->processHitWindows(CAtkObjBase::kHitReach);
  EXPECT_EQ(queued(), 3);  // a has no slot now, so no mark: it is hit again; b is not
  EXPECT_EQ(scene.damage.queued(2).defenderKey, a.getKey());
}

TEST_F(HitCollect, ABulletWithoutOwnerQueuesWithItsKeyAndRollsNothing) {
  CHitBullet bullet;
  bullet.heldSkill = kSkill;
  bullet.attackCylinder.valid = 1;
  bullet.attackCylinder.height = 2.0f;
  CHitChr& d = enemyAt(75, 0.0f, 1.0f);
  const uint32_t counter = d.randomCounter();
  ASSERT_TRUE(CHitScene::armFan(bullet, 0, 3.0f, 90));
  bullet.processHitWindows(CAtkObjBase::bulletHitReach(0.0f));
  ASSERT_EQ(queued(), 1);
  EXPECT_EQ(scene.damage.queued(0).bulletKey, 0x1234u);
  EXPECT_EQ(scene.damage.queued(0).attackerKey, 0u);
  EXPECT_EQ(d.randomCounter(), counter);
  EXPECT_EQ(hitLandedLog().count(), 0);
  EXPECT_EQ(scene.collabo.skillHits().count(), 0);  // no owner to credit
}

TEST_F(HitCollect, AMaskWithoutBit0NeverRolls) {
  enemyAt(76, 0.0f, 1.0f);
  const uint32_t counter = atk->randomCounter();
  ASSERT_TRUE(CHitScene::armFan(*atk, 0, 3.0f, 90, 10, 2));
  atk->processHitWindows(CAtkObjBase::kHitReach);
  ASSERT_EQ(queued(), 1);
  EXPECT_EQ(atk->randomCounter(), counter);
  EXPECT_EQ(hitLandedLog().count(), 0);
  EXPECT_EQ(scene.damage.queued(0).targetMask, 2);
  EXPECT_EQ(scene.damage.queued(0).flags & DAMAGE_INFO::kFlagMissed, 0);
}

TEST_F(HitCollect, AWindowNamingAKind10BuffDeliversSupport) {
  registerBuffData(9001, 10);
  scene.skill(703, 1, 2, 4).u16(HitSkillField::kEffects, 9001).u8(HitSkillField::kEffects + 2, 7);
  scene.commitSkills();
  atk->heldSkill = 703;
  CHitChr& far = scene.add(0x00460000, float4{40.0f, 0.0f, 0.0f, 0.0f});  // no shape test for support
  ASSERT_TRUE(CHitScene::armFan(*atk, 0, 1.0f, 10, 10, 0));
  atk->processHitWindows(CAtkObjBase::kHitReach);
  ASSERT_EQ(queued(), 1);
  const DAMAGE_INFO& d = scene.damage.queued(0);
  EXPECT_EQ(d.defenderKey, far.getKey());
  EXPECT_EQ(d.hitKind, 8);
  EXPECT_EQ(d.targetMask, 2);
  EXPECT_EQ(d.effectIds[0], 9001);
  EXPECT_EQ(d.effectValues[0], 7);
  EXPECT_EQ(d.contactPoint[0], 40.0f);
  clearBuffData();
}

TEST_F(HitCollect, TheDamageRecordCarriesTheWindow) {
  enemyAt(77, 0.0f, 1.0f);
  ASSERT_TRUE(atk->startHitWindowFan(1, 33, 44, -1, 10, 0, 3.0f, -1.0f, 0, 0.0f, 3.0f, 90, 0));
  HIT_REACTION_AMEND amend;
  amend.tagWord = 1;
  amend.targetMask = 1;
  amend.reaction[0] = 9;
  amend.reaction[1] = 8;
  amend.reaction[2] = 0x105;
  amend.reaction[3] = 6;
  amend.extra1 = 5;
  amend.extra2 = 4;
  amend.extra3 = 3000;
  ASSERT_TRUE(atk->applyReactionAmend(amend));
  atk->hitData(0).effects[0].effectId = 12;
  atk->processHitWindows(CAtkObjBase::kHitReach);
  ASSERT_EQ(queued(), 1);
  const DAMAGE_INFO& d = scene.damage.queued(0);
  EXPECT_EQ(d.wordA, 44);
  EXPECT_EQ(d.wordB, 33);
  EXPECT_EQ(d.tag, 1);
  EXPECT_EQ(d.reaction[0], 9);
  EXPECT_EQ(d.reaction[1], 8);
  EXPECT_EQ(d.reactionWord3, 5);
  EXPECT_EQ(d.reactionWord4, 6);
  EXPECT_EQ(d.extra1, 5);
  EXPECT_EQ(d.extra2, 4);
  EXPECT_EQ(d.extra3, 3000);
  EXPECT_EQ(d.effects[0].effectId, 12);
  EXPECT_EQ(d.breakLevel, 4);
}

TEST_F(HitCollect, TargetModeZeroHitsTheRelatedCharacterOnly) {
  scene.skill(705, 1, 0, 1);
  scene.commitSkills();
  atk->heldSkill = 705;
  enemyAt(90, 0.0f, 1.0f);
  CHitChr& named = enemyAt(91, 0.5f, 1.0f);
  atk->related = &named;
  HIT_WINDOW_REQUEST r;
  r.shapeKind = kHitShapeFan;
  r.frames = 10;
  r.selector = 0x02;
  r.top = 3.0f;
  r.bottom = -1.0f;
  r.fanRadius = 3.0f;
  r.fanOpening = 120;
  ASSERT_TRUE(atk->startHitWindow(r));
  HIT_REACTION_AMEND amend;
  amend.tagWord = 0;
  amend.targetMask = 1;
  ASSERT_TRUE(atk->applyReactionAmend(amend));
  atk->processHitWindows(CAtkObjBase::kHitReach);
  ASSERT_EQ(queued(), 1);
  EXPECT_EQ(scene.damage.queued(0).defenderKey, named.getKey());
}

TEST_F(HitCollect, AForcedTargetGoesFirst) {
  scene.skill(706, 1, 1, 1).flags(1u << 26);  // first hit only
  scene.commitSkills();
  atk->heldSkill = 706;
  enemyAt(92, 0.0f, 1.0f);                   // nearest in the list
  CHitChr& forced = enemyAt(93, 0.6f, 2.0f);
  forced.listOut = true;                     // not a candidate of its own
  atk->related = &forced;
  atk->forcedTargetMode = true;
  ASSERT_TRUE(CHitScene::armFan(*atk, 0, 3.0f, 120));
  atk->hitData(0).selector = 0x02;
  atk->processHitWindows(CAtkObjBase::kHitReach);
  ASSERT_EQ(queued(), 1);
  EXPECT_EQ(scene.damage.queued(0).defenderKey, forced.getKey());
}

TEST_F(HitCollect, ARemoteAttackerLeavesEnemyHitsToItsPeer) {
  atk->remote = true;
  enemyAt(94, 0.0f, 1.0f);
  ASSERT_TRUE(CHitScene::armFan(*atk, 0, 3.0f, 90));
  atk->processHitWindows(CAtkObjBase::kHitReach);
  EXPECT_EQ(queued(), 0);
}

TEST_F(HitCollect, ATeamPlacedShapeStandsAtTheNearestTeamMate) {
  scene.skill(707, 1, 2, 1).type(13);
  scene.commitSkills();
  atk->heldSkill = 707;
  atk->setCondition(230);
  CHitChr& mate = scene.add(0x00600000, float4{10.0f, 0.0f, 0.0f, 0.0f});
  mate.listOut = true;
  CHitChr& farMate = scene.add(0x00610000, float4{30.0f, 0.0f, 0.0f, 0.0f});
  farMate.listOut = true;
  CTeamBase team;
  team.id = 2;
  team.addMember(atk);
  team.addMember(&farMate);
  team.addMember(&mate);
  CTeamManager teams;
  CTeamManager* previousTeams = CTeamManager::install(&teams);
  teams.registerTeam(&team);
  atk->teamId = 2;
  CHitChr& d = enemyAt(95, 10.0f, 1.0f);  // in front of the mate, out of the attacker's fan
  ASSERT_TRUE(CHitScene::armFan(*atk, 0, 3.0f, 90));
  atk->processHitWindows(CAtkObjBase::kHitReach);
  ASSERT_EQ(queued(), 1);
  EXPECT_EQ(scene.damage.queued(0).defenderKey, d.getKey());
  ASSERT_EQ(atk->placements.size(), 1u);
  EXPECT_EQ(atk->placements[0].x, 10.0f);
  atk->teamId = -1;
  CTeamManager::install(previousTeams);
}

// ---- Part order

class HitParts : public HitCollect {
protected:
  // An enemy whose part table names no part characters: every group is hit
  // on the body itself.
  CHitChr& partedEnemy(uint16_t id, float z, const PartTable& parts) {
    CHitChr& d = enemyAt(id, 0.0f, z);
    for (CHR_PART_ENTRY& e : d.partTable)
      e = CHR_PART_ENTRY{0xffffffffu, 0};
    EXPECT_TRUE(d.bindParts(parts));
    return d;
  }
};

TEST_F(HitParts, TwoPartsOfOneGroupAreHitOnceAtTheNearer) {
  const PartTable parts({hitPart(0.0f, 0.0f, 0.6f, 0.2f, 1.0f, 4), hitPart(0.0f, 0.0f, -0.6f, 0.2f, 1.0f, 4)});
  CHitChr& d = partedEnemy(80, 2.0f, parts);
  ASSERT_TRUE(CHitScene::armFan(*atk, 0, 4.0f, 90));
  atk->processHitWindows(CAtkObjBase::kHitReach);
  ASSERT_EQ(queued(), 1);
  // The contact lies on the nearer part (z = 1.4), half its radius toward the attacker.
  EXPECT_NEAR(scene.damage.queued(0).contactPoint[2], 1.3f, 1e-4f);
  EXPECT_EQ(scene.damage.queued(0).defenderKey, d.getKey());
}

TEST_F(HitParts, EachGroupOfABodyWithoutPartCharactersIsHit) {
  const PartTable parts({hitPart(0.0f, 0.0f, 0.0f, 0.2f, 1.0f, 1), hitPart(0.5f, 0.0f, 0.0f, 0.2f, 1.0f, 2)});
  partedEnemy(81, 2.0f, parts);
  ASSERT_TRUE(CHitScene::armFan(*atk, 0, 4.0f, 90));
  atk->processHitWindows(CAtkObjBase::kHitReach);
  EXPECT_EQ(queued(), 2);
}

TEST_F(HitParts, TheTargetedPartIsHitBeforeNearerParts) {
  scene.skill(704, 1, 1, 1);  // target mode 1: only the first part is hit
  scene.commitSkills();
  atk->heldSkill = 704;
  const PartTable parts({hitPart(0.0f, 0.0f, 0.0f, 0.2f, 1.0f, 0), hitPart(0.0f, 0.0f, 1.0f, 0.2f, 1.0f, 3)});
  CHitChr& d = partedEnemy(82, 1.5f, parts);
  // The attacker aims at the part character of group 3 (part index 2).
  CHitChr& aimed = scene.add(0x00530000, float4{30.0f, 0.0f, 30.0f, 0.0f});
  aimed.listOut = true;
  aimed.parentHandle = d.handle();
  aimed.partIndex = 2;
  atk->target = &aimed;
  ASSERT_TRUE(CHitScene::armFan(*atk, 0, 4.0f, 90));
  atk->processHitWindows(CAtkObjBase::kHitReach);
  ASSERT_EQ(queued(), 1);
  EXPECT_NEAR(scene.damage.queued(0).contactPoint[2], 2.4f, 1e-4f);
  // Without a target the nearer part goes first.
  atk->target = nullptr;
  scene.damage.clearQueue();
  ASSERT_TRUE(CHitScene::armFan(*atk, 0, 4.0f, 90));
  atk->processHitWindows(CAtkObjBase::kHitReach);
  ASSERT_EQ(queued(), 1);
  EXPECT_NEAR(scene.damage.queued(0).contactPoint[2], 1.4f, 1e-4f);
}

// ---- Contact points

TEST(ContactPoint, AgreesWithTheAngleForm) {
  // The angle form: yaw toward the attacker, then half the radius along it.
  const auto byAngle = [](const CColCylinder& c, const float4& a) {
    const float yaw = fastAtan2f(a.x - c.base.x, a.z - c.base.z);
    return float4{c.base.x + std::sin(yaw) * c.radius * 0.5f, 0.0f, c.base.z + std::cos(yaw) * c.radius * 0.5f, 0.0f};
  };
  CColCylinder c;
  c.radius = 0.8f;
  c.height = 2.0f;
  for (int32_t i = 0; i < 500; ++i) {
    c.base = float4{static_cast<float>(i % 17) - 8.0f, 1.0f, static_cast<float>(i % 11) * 0.7f - 3.0f, 0.0f};
    const float4 a{static_cast<float>(i % 7) * 1.3f - 4.0f, 0.0f, static_cast<float>(i % 5) * -2.1f + 4.0f, 0.0f};
    const float4 mine = contactOnCylinder(c, a, 2.5f);
    const float4 plain = byAngle(c, a);
    EXPECT_NEAR(mine.x, plain.x, 2e-4f) << i;
    EXPECT_NEAR(mine.z, plain.z, 2e-4f) << i;
    EXPECT_EQ(mine.y, 2.5f);
  }
  // On the axis the angle form's yaw is 0: the point lies toward +z.
  c.base = float4{1.0f, 0.0f, 1.0f, 0.0f};
  const float4 on = contactOnCylinder(c, float4{1.0f, 5.0f, 1.0f, 0.0f}, -4.0f);
  EXPECT_EQ(on.x, 1.0f);
  EXPECT_EQ(on.z, 1.4f);
  EXPECT_EQ(on.y, 0.0f);  // clamped to the bottom
}

// ---- Target conditions

struct ConditionCase {
  uint32_t condition;
  bool enemy;
  bool down;
  bool expected;
};

TEST(TargetCondition, ByteAgainstSideAndState) {
  CHitScene scene;
  CHitChr& atk = scene.add(0x00010000, float4{});
  CHitChr& other = scene.add(0x00020000, float4{});
  const ConditionCase cases[] = {
      {0, true, false, false},   {0, false, false, false}, {0, true, true, false},  {0, false, true, false},
      {1, true, false, true},    {1, true, true, false},   {1, false, false, false}, {2, true, true, true},
      {2, true, false, false},   {4, false, false, true},  {4, true, false, false}, {8, false, true, true},
      {31, true, true, true},    {31, false, false, true}, {3, true, true, true},   {16, false, false, false},
  };
  for (const ConditionCase& c : cases) {
    other.side = c.enemy ? CChrBase::kSideEnemy : CChrBase::kSideParty;
    other.mainStatus.current.state = c.down ? 7 : 0;
    other.param.param.hp = c.down ? 0 : 100;  // a downed character cannot act
    EXPECT_EQ(matchesTargetCondition(&atk, c.condition, &other), c.expected)
        << c.condition << " enemy " << c.enemy << " down " << c.down;
  }
  // 16 is the attacker alone (a bullet: its owner).
  atk.mainStatus.current.state = 0;
  EXPECT_TRUE(matchesTargetCondition(&atk, 16, &atk));
  CHitBullet bullet;
  bullet.owner = &atk;
  EXPECT_TRUE(matchesTargetCondition(&bullet, 16, &atk));
  EXPECT_FALSE(matchesTargetCondition(&bullet, 16, &other));
  EXPECT_TRUE(matchesTargetCondition(&atk, 0, nullptr));
}

// ---- Gauge gains from several jobs at once

TEST(GaugeGain, CompareExchangeLoopLosesNothingAndClamps) {
  float gauge = 0.0f;
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int32_t i = 0; i < 1000; ++i)
        addGaugeGain(&gauge, 1e9f, 1.9f);  // truncated to 1 per hit
    });
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(gauge, 4000.0f);
  EXPECT_EQ(addGaugeGain(&gauge, 4100.0f, 500.0f), 4100.0f);
  EXPECT_EQ(addGaugeGain(&gauge, 4100.0f, -5000.0f), 0.0f);
}

} // namespace
