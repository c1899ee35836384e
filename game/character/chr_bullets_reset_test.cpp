// Bullets made for a character, the engagement timer, carrier attachment, the
// action resets and respawning.
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/ai/battle_notices.h"
#include "game/ai/hate_manager.h"
#include "game/battle/battle_param.h"
#include "game/battle/blt_manager.h"
#include "game/battle/blt_services.h"
#include "game/battle/testsupport/bullet_builder.h"
#include "game/battle/testsupport/skill_record.h"
#include "game/character/chr_base.h"
#include "game/character/chr_camera_set.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_move_program.h"
#include "game/character/testsupport/cell_chr.h"
#include "game/data/game_constants.h"
#include "game/event/script_contexts.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A controller that counts the notices of the resets.
class NoticeController : public CChrControllerBase {
public:
  NoticeController() : CChrControllerBase(kKindNpc) {}
  void onActionReset(CChrBase&) override { ++actionResets; }
  void onReuse(CChrBase&) override { ++reuses; }
  void onRegroup(CChrBase&) override { ++regroups; }
  void stop(int32_t moveStop) override { stops.push_back(moveStop); }
  void detach() override {
    ++detaches;
    CChrControllerBase::detach();
  }
  int32_t actionResets = 0, reuses = 0, regroups = 0, detaches = 0;
  std::vector<int32_t> stops;
};

class RespawnTest : public ::testing::Test {
protected:
  CBltRecorder effects;
  CBltServicesScope scope{&effects};
  CCellChr chr;
};

// ---- Respawn ---------------------------------------------------------------------------

TEST_F(RespawnTest, WarpsToThePositionOrTheFarDefaultWhenTheSumIsNotANumber) {
  const struct {
    const char* name;
    float4 at;
    float4 expected;
  } cases[] = {
      {"normal point", {3.0f, 4.0f, -5.0f, 1.0f}, {3.0f, 4.0f, -5.0f, 1.0f}},
      {"NaN x", {kNaN, 4.0f, -5.0f, 0.0f}, {20000.0f, 0.0f, 0.0f, 0.0f}},
      {"NaN y", {1.0f, kNaN, -5.0f, 0.0f}, {20000.0f, 0.0f, 0.0f, 0.0f}},
      {"NaN z", {1.0f, 2.0f, kNaN, 0.0f}, {20000.0f, 0.0f, 0.0f, 0.0f}},
      {"infinities that cancel", {kInf, -kInf, 0.0f, 0.0f}, {20000.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    for (const bool resetStatus : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (resetStatus ? " (reset status)" : ""));
      CCellChr one;
      one.warpKeepHigh = 0;
      one.warpGroundFit.flags = 3;
      if (resetStatus)
        one.respawnAtResetStatus(c.at, 1.0f, false, false);
      else
        one.respawnAt(c.at, 1.0f, false, false);
      EXPECT_EQ(one.warpPosition.x, c.expected.x);
      EXPECT_EQ(one.warpPosition.y, c.expected.y);
      EXPECT_EQ(one.warpPosition.z, c.expected.z);
      EXPECT_EQ(one.warpPosition.w, c.expected.w);
      EXPECT_EQ(one.warpPending, 1);
      EXPECT_EQ(one.warpKeepHigh, 1);
      EXPECT_EQ(one.modelResetRequest, 1);
      EXPECT_EQ(one.warpGroundFit.flags, 0);
      EXPECT_EQ(one.anglePending, 1);
      EXPECT_FLOAT_EQ(one.pendingAngle, 1.0f);
    }
  }
}

TEST_F(RespawnTest, FacingIsWrappedAndCountdownsGoIdle) {
  chr.respawnCountdown = 30.0f;
  chr.respawnCountdown2 = 12.0f;
  chr.refreshRequest = 0;
  chr.respawnAt(float4{}, 3.0f * 3.1415927f, false, false);
  EXPECT_NEAR(std::fabs(chr.pendingAngle), 3.1415927f, 1e-5f);
  EXPECT_EQ(chr.respawnCountdown, -2.0f);
  EXPECT_EQ(chr.respawnCountdown2, -2.0f);
  EXPECT_EQ(chr.refreshRequest, 255);
}

TEST_F(RespawnTest, EffectAndSoundOnlyOutsideEventScripts) {
  chr.position = float4{1.0f, 2.0f, 3.0f, 1.0f};
  chr.scale = 0.5f;
  chr.respawnAt(float4{}, 0.0f, false, false);
  ASSERT_EQ(effects.effects.size(), 1u);
  const ATTACK_DESC& e = effects.effects[0];
  EXPECT_EQ(e.effectId, CChrBase::kRespawnEffect);
  // No model: the position raised by 1.2; a scale below 1 shows at 1.
  EXPECT_FLOAT_EQ(e.position.y, 3.2f);
  EXPECT_EQ(e.scale.x, 1.0f);
  EXPECT_EQ(e.chrKey, chr.getKey());
  ASSERT_EQ(effects.sounds.size(), 1u);
  EXPECT_EQ(effects.sounds[0].id, CChrBase::kRespawnSound);

  ScriptVmContextStore::holding.store(1);
  chr.respawnAt(float4{}, 0.0f, false, false);
  chr.respawnAtResetStatus(float4{}, 0.0f, false, false);
  ScriptVmContextStore::holding.store(0);
  EXPECT_EQ(effects.effects.size(), 1u);
  EXPECT_EQ(effects.sounds.size(), 1u);
}

TEST_F(RespawnTest, ResetStatusTellsTheControllerToRegroupOnlyWithTheRespawnFlag) {
  NoticeController controller;
  chr.controller = &controller;
  chr.respawnAtResetStatus(float4{}, 0.0f, false, false);
  EXPECT_EQ(controller.regroups, 0);
  chr.dataRespawnFlag = 1;
  chr.respawnAtResetStatus(float4{}, 0.0f, false, false);
  EXPECT_EQ(controller.regroups, 1);
  chr.respawnAt(float4{}, 0.0f, false, false);
  EXPECT_EQ(controller.regroups, 1);
  chr.controller = nullptr;
}

// ---- Bullets ---------------------------------------------------------------------------

// A shooter and a target listed in a character manager with a bullet manager.
class BulletTest : public ::testing::Test {
protected:
  BulletTest() {
    manager.setBulletManager(&bullets);
    manager.insertChr(&shooter);
    manager.insertChr(&target);
    shooter.position = float4{0.0f, 0.0f, 0.0f, 1.0f};
  }
  ~BulletTest() override {
    bullets.removeAllNow();
    manager.removeChr(&target);
    manager.removeChr(&shooter);
  }
  // The record the bullet was made from (null when none was made).
  const BULLET_DESC* fire(const BULLET_SKILL_ARGS& args = {}, const float4& direction = {}) {
    BltHandle handle;
    EXPECT_EQ(shooter.createBullet(&handle, BulletSkills::kPlain, float4{1.0f, 2.0f, 3.0f, 1.0f}, direction, args),
              &handle);
    const CBltBase* bullet = handle.get();
    return bullet != nullptr ? &bullet->desc() : nullptr;
  }

  CBltRecorder services;
  CBltServicesScope scope{&services};
  BulletSkills skills;
  CBltManager bullets;
  CChrManagerCm manager;
  CCellChr shooter{7};
  CCellChr target{8};
};

TEST_F(BulletTest, ShotCounterRunsInSixBitsAndWrapsAfterTheSixtyFourthBullet) {
  const struct {
    int32_t shot;  // 1-based
    uint32_t counter;
  } cases[] = {{1, 0}, {2, 1}, {63, 62}, {64, 63}, {65, 0}, {66, 1}};
  int32_t fired = 0;
  for (const auto& c : cases) {
    const BULLET_DESC* desc = nullptr;
    while (fired < c.shot) {
      desc = fire();
      ++fired;
      bullets.removeAllNow();
    }
    ASSERT_NE(desc, nullptr) << c.shot;
    SCOPED_TRACE(c.shot);
    EXPECT_EQ((desc->ownerKey >> 8) & 0x3Fu, c.counter);
    // The rest of the owner key is the shooter's own.
    EXPECT_EQ(desc->ownerKey & ~0x3F00u, shooter.getKey() & ~0x3F00u);
  }
}

TEST_F(BulletTest, TwoBulletsTakeFiveDrawsEachFromOneAdvanceOfTheCounter) {
  const uint32_t start = shooter.randomCounter();
  const BULLET_DESC first = *fire();
  bullets.removeAllNow();
  const BULLET_DESC second = *fire();
  EXPECT_EQ(static_cast<uint32_t>(first.seed), start);
  EXPECT_EQ(static_cast<uint32_t>(second.seed), start + 5);
  EXPECT_EQ(shooter.randomCounter(), start + 10);
  for (uint32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const auto value = [](uint32_t n) {
      return static_cast<float>(static_cast<double>(BattleCalc::hashRandomCounter(n)) / 4294967296.0);
    };
    EXPECT_EQ(first.fractions[i], value(start + i));
    EXPECT_EQ(second.fractions[i], value(start + 5 + i));
    EXPECT_GE(first.fractions[i], 0.0f);
    EXPECT_LT(first.fractions[i], 1.0f);
    EXPECT_NE(first.fractions[i], second.fractions[i]);
  }
}

TEST_F(BulletTest, NothingIsMadeWithTheKeyFlagOrWithoutABulletManager) {
  const uint32_t start = shooter.randomCounter();
  shooter.keyFlags |= 1u << CChrBase::kKeyFlagLatePhase1;
  EXPECT_EQ(fire(), nullptr);
  shooter.keyFlags = 0;
  manager.setBulletManager(nullptr);
  EXPECT_EQ(fire(), nullptr);
  // Neither the shot counter nor the draw counter moved.
  EXPECT_EQ(shooter.shotCounter, 0);
  EXPECT_EQ(shooter.randomCounter(), start);
  manager.setBulletManager(&bullets);
  EXPECT_NE(fire(), nullptr);
}

TEST_F(BulletTest, AimsAtTheSkillTargetBeforeTheTargetAndRegistersBoth) {
  CCellChr other{9};
  manager.insertChr(&other);
  const BULLET_DESC* none = fire();
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->target.isEmpty());
  bullets.removeAllNow();

  shooter.setTargetHandle(target.selfHandle);
  const BULLET_DESC* aimed = fire();
  ASSERT_NE(aimed, nullptr);
  EXPECT_EQ(aimed->target.get(), &target);
  EXPECT_EQ(aimed->targetKey, target.getKey());
  EXPECT_EQ(aimed->owner.get(), &shooter);
  bullets.removeAllNow();

  shooter.skillTargetHandle = other.selfHandle;
  const BULLET_DESC* skillAimed = fire();
  ASSERT_NE(skillAimed, nullptr);
  EXPECT_EQ(skillAimed->target.get(), &other);
  bullets.removeAllNow();
  manager.removeChr(&other);
  // Owner and target of each bullet went to the owner registry (3 owners, 2 targets).
  EXPECT_EQ(services.registeredOwners.size(), 5u);
}

TEST_F(BulletTest, YawIsTheFacingPlusTheOffsetWrapped) {
  const struct {
    float facing, offset, expected;
  } cases[] = {{0.0f, 0.5f, 0.5f}, {3.0f, 0.5f, 3.5f - 2.0f * 3.1415927f}, {-3.0f, -0.5f, -3.5f + 2.0f * 3.1415927f}};
  for (const auto& c : cases) {
    shooter.yaw = c.facing;
    const BULLET_DESC* desc = fire({}, float4{0.25f, c.offset, -0.125f, 9.0f});
    ASSERT_NE(desc, nullptr);
    EXPECT_NEAR(desc->rotation.y, c.expected, 1e-5f) << c.facing;
    EXPECT_EQ(desc->rotation.x, 0.25f);
    EXPECT_EQ(desc->rotation.z, -0.125f);
    EXPECT_EQ(desc->rotation.w, 0.0f);
    bullets.removeAllNow();
  }
}

TEST_F(BulletTest, WeaponStylesFourteenAndSixteenNameTheSkillOfAStyleBullet) {
  const struct {
    const char* name;
    uint32_t style;
    int16_t skillId;
    uint16_t flags;
    int16_t expectedId;
    uint16_t expectedLevel;
  } cases[] = {
      {"style 14", 14, -1, 0x8000, 14, 77},
      {"style 16", 16, -5, 0x8001, 16, 77},
      {"other style", 15, -1, 0x8000, -1, 3},
      {"no style flag", 14, -1, 0x4000, -1, 3},
      {"a skill of its own", 14, 12, 0x8000, 12, 3},
  };
  shooter.weaponValueWord = 77;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shooter.weaponStyle = c.style;
    BULLET_SKILL_ARGS args;
    args.skillId = c.skillId;
    args.skillFlags = c.flags;
    args.levelWord = 3;
    args.values[1] = 42;
    const BULLET_DESC* desc = fire(args);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->skill.skillId, c.expectedId);
    EXPECT_EQ(desc->skill.levelWord, c.expectedLevel);
    EXPECT_EQ(desc->skill.values[1], 42);
    bullets.removeAllNow();
  }
}

// ---- Engagement timer ------------------------------------------------------------------

// A character engaged with a target ahead on +z: actionable, its command move
// in state 2, both bodies without front offset (reach 0).
class EngagementTest : public ::testing::Test {
protected:
  EngagementTest() {
    CGameConstants::EngagementBands& b = gameConstants().engagementBands[0];
    saved[0] = b;
    saved[1] = gameConstants().engagementBands[1];
    b = CGameConstants::EngagementBands{8.0f, 3.0f, 4.0f, 0.5f};
    gameConstants().engagementBands[1] = CGameConstants::EngagementBands{20.0f, 10.0f, 0.0f, 0.5f};
    chr.mainStatus.setStatusSet(StatusSet::make(0, 0));
    chr.param.param.hp = 100;
    chr.getStatus(16)->setStatusSet(StatusSet::make(2, 0));
    chr.setTargetHandle(target.handle());
  }
  ~EngagementTest() override {
    gameConstants().engagementBands[0] = saved[0];
    gameConstants().engagementBands[1] = saved[1];
  }
  // The timer after one frame with the target at distance d along z.
  float oneFrame(float d) {
    target.position = float4{0.0f, 0.0f, d, 1.0f};
    chr.updateEngagementTimer();
    return chr.engagementTimer;
  }
  CGameConstants::EngagementBands saved[2];
  CCellChr chr{1};
  CCellChr target{2};
};

TEST_F(EngagementTest, GrowthByDistanceBand) {
  const struct {
    const char* name;
    uint32_t targetStyle;
    float distance;
    float growth;
  } cases[] = {
      {"inside the inner threshold", 0, 2.0f, 0.0f},
      {"between inner and near", 0, 5.0f, 1.0f},
      {"at near", 0, 8.0f, 1.0f},
      {"one step beyond near", 0, 12.5f, 1.5f},
      {"three steps beyond near", 0, 21.0f, 2.5f},
      {"style 6 uses the second bands", 6, 12.0f, 1.0f},
      {"style 14 inside its inner threshold", 14, 9.0f, 0.0f},
      {"second bands: step 0 gives no rise", 14, 40.0f, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    target.weaponStyle = c.targetStyle;
    chr.engagementTimer = 0.0f;
    EXPECT_FLOAT_EQ(oneFrame(c.distance), c.growth);
    EXPECT_FLOAT_EQ(oneFrame(c.distance), 2.0f * c.growth);
    EXPECT_EQ(chr.engagementActive, 1);
  }
}

TEST_F(EngagementTest, DoesNotGrowWhileTheTargetSwims) {
  const struct {
    uint8_t swimming, swimMode;
    bool grows;
  } cases[] = {{1, 0, false}, {0, 2, false}, {0, 3, false}, {0, 4, false}, {0, 1, true}, {0, 5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.swimming} << "/" << int{c.swimMode});
    target.swimming = c.swimming;
    target.swimMode = c.swimMode;
    chr.engagementTimer = 0.0f;
    EXPECT_EQ(oneFrame(5.0f), c.grows ? 1.0f : 0.0f);
    EXPECT_EQ(chr.engagementActive, 1);
  }
}

TEST_F(EngagementTest, StopsWhenTheEngagementEndsAndSaturates) {
  chr.engagementTimer = std::numeric_limits<float>::max();
  EXPECT_EQ(oneFrame(30.0f), std::numeric_limits<float>::max());
  // Vertical gaps count too.
  chr.engagementTimer = 0.0f;
  target.position = float4{0.0f, 12.5f, 0.0f, 1.0f};
  chr.updateEngagementTimer();
  EXPECT_FLOAT_EQ(chr.engagementTimer, 1.5f);

  // The command move leaves state 2: stopped and back to 0.
  chr.getStatus(16)->setStatusSet(StatusSet::make(1, 0));
  chr.updateEngagementTimer();
  EXPECT_EQ(chr.engagementTimer, 0.0f);
  EXPECT_EQ(chr.engagementActive, 0);
  // A reserved state 2 is enough.
  chr.getStatus(16)->reserved = StatusSet::make(2, 0);
  EXPECT_FLOAT_EQ(oneFrame(5.0f), 1.0f);
  // Without a target it stops as well.
  chr.setTargetHandle(ChrHandle{});
  chr.updateEngagementTimer();
  EXPECT_EQ(chr.engagementTimer, 0.0f);
  EXPECT_EQ(chr.engagementActive, 0);
  // The no-revision byte freezes it.
  chr.setTargetHandle(target.handle());
  chr.engagementTimer = 4.0f;
  chr.noRevision = 1;
  EXPECT_EQ(oneFrame(5.0f), 4.0f);
  chr.noRevision = 0;
  chr.clearEngagementTimer();
  EXPECT_EQ(chr.engagementTimer, 0.0f);
}

// ---- Carrier ---------------------------------------------------------------------------

TEST(CarrierTest, AttachTakesThePushOutAwayAndDetachGivesBackWhatWasThere) {
  for (const uint8_t flags : {uint8_t{0x07}, uint8_t{0x03}}) {
    SCOPED_TRACE(int{flags});
    CCellChr carried{1};
    CCellChr carrier{2};
    carried.collisionFlags = flags;
    carried.attachToCarrier(carrier.handle(), 5, float4{0.0f, 1.0f, 0.0f, 1.0f});
    EXPECT_TRUE(carried.isAttachedToCarrier());
    EXPECT_EQ(carried.attachTargetBone.joint, 5);
    EXPECT_EQ(carried.attachTargetBone.linked.get(), &carrier);
    EXPECT_EQ(carried.collisionFlags, flags & ~4);
    // A second attach while attached changes nothing.
    CCellChr other{3};
    carried.attachToCarrier(other.handle(), 7, float4{});
    EXPECT_EQ(carried.attachTargetBone.linked.get(), &carrier);
    EXPECT_EQ(carried.attachTargetBone.joint, 5);

    carried.detachFromCarrier();
    EXPECT_FALSE(carried.isAttachedToCarrier());
    EXPECT_EQ(carried.attachTargetBone.joint, -1);
    EXPECT_TRUE(carried.attachTargetBone.linked.isEmpty());
    EXPECT_EQ(carried.collisionFlags, flags);
    EXPECT_EQ(carried.attachTargetBone.savedCollisionFlags, 0u);
  }
}

TEST(CarrierTest, APendingLinkIsDroppedByDetachAndByAnActionReset) {
  CCellChr carried{1};
  CCellChr carrier{2};
  for (const bool byReset : {false, true}) {
    carried.attachTargetBone.secondLink = 1;
    carried.attachTargetBone.linked = carrier.handle();
    carried.attachToCarrier(carrier.handle(), 5, float4{});
    EXPECT_FALSE(carried.isAttachedToCarrier()) << "pending: ignored";
    if (byReset)
      carried.resetActionState();
    else
      carried.detachFromCarrier();
    EXPECT_EQ(carried.attachTargetBone.secondLink, 0);
    EXPECT_TRUE(carried.attachTargetBone.linked.isEmpty());
  }
  // An action reset leaves a made link alone.
  carried.attachToCarrier(carrier.handle(), 5, float4{});
  carried.resetActionState();
  EXPECT_TRUE(carried.isAttachedToCarrier());
  EXPECT_EQ(carried.attachTargetBone.linked.get(), &carrier);
}

// ---- Action reset ----------------------------------------------------------------------

class ActionResetTest : public ::testing::Test {
protected:
  static constexpr uint16_t kLockSkill = 405, kPlainSkill = 406;
  ActionResetTest() {
    SkillRecord().u16(SkillField::kId, kLockSkill).u8(46, 3).addTo(skills, kLockSkill);
    SkillRecord().u16(SkillField::kId, kPlainSkill).u8(46, 2).addTo(skills, kPlainSkill);
  }
  // The character in skill state 1 using skill (0: none).
  void useSkill(uint16_t skill) {
    chr.mainStatus.setStatusSet(StatusSet::make(1, 0));
    chr.heldItemId = skill;
  }
  CSkillDataRegistry skills;
  CSkillDataScope scope{&skills};
  CBltRecorder effects;
  CBltServicesScope effectScope{&effects};
  CCellChr chr{1};
};

TEST_F(ActionResetTest, LockOnPartnersDownDelayFallsBy600NeverBelowZero) {
  const struct {
    const char* name;
    uint16_t skill;
    int32_t before, after;
    bool handleKept;
  } cases[] = {
      {"250 leaves 0", kLockSkill, 250, 0, false},
      {"600 leaves 0", kLockSkill, 600, 0, false},
      {"1000 leaves 400", kLockSkill, 1000, 400, false},
      {"0 stays 0", kLockSkill, 0, 0, false},
      {"another lock-on kind", kPlainSkill, 250, 250, true},
      {"no skill", 0, 250, 250, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CCellChr partner{2};
    partner.downDelay.store(c.before);
    useSkill(c.skill);
    chr.lockOnHandle = partner.handle();
    chr.resetActionState();
    EXPECT_EQ(partner.downDelay.load(), c.after);
    EXPECT_EQ(chr.lockOnHandle.isEmpty(), !c.handleKept);
  }
}

TEST_F(ActionResetTest, ClearsTheFinalFlagLayerOfLiveMembersOnly) {
  CCellChr live{2};
  auto gone = std::make_unique<CCellChr>(3);
  CCellChr notMember{4};
  chr.children[0] = live.handle();
  chr.children[5] = gone->handle();
  for (CCellChr* c : {&live, gone.get(), &notMember}) {
    c->flagFinalMask = 1u << 4;
    c->flagFinalValue = 1u << 4;
    ASSERT_TRUE(c->testFlag(4));
  }
  CCellChr* stale = gone.get();
  stale->cell = nullptr;  // the handle no longer resolves
  chr.resetActionState();
  EXPECT_FALSE(live.testFlag(4));
  EXPECT_EQ(live.flagFinalMask.load(), 0u);
  EXPECT_EQ(live.flagFinalValue.load(), 0u);
  EXPECT_TRUE(stale->testFlag(4));
  EXPECT_TRUE(notMember.testFlag(4));
  // Base and override layers are the member's own.
  live.flagBase = 1u << 4;
  chr.resetActionState();
  EXPECT_TRUE(live.testFlag(4));
}

TEST_F(ActionResetTest, PushOutComesBackUnlessFlag17OrASkillConnectionKeepsIt) {
  const struct {
    const char* name;
    bool flag17, connection, pushOut;
  } cases[] = {{"plain", false, false, true},
               {"state flag 17", true, false, false},
               {"skill connection", false, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CCellChr one{5};
    one.collisionFlags = 1;
    one.flagBase = c.flag17 ? 1u << 17 : 0u;
    chrGameView().skillConnectionActive = c.connection;
    one.resetActionState();
    chrGameView().skillConnectionActive = false;
    EXPECT_EQ((one.collisionFlags & 4) != 0, c.pushOut);
    EXPECT_EQ(one.collisionFlags & 1, 1);
  }
}

TEST_F(ActionResetTest, TimersRootMotionAndTimeScale) {
  chr.gravityScale = 1.0f;
  chr.rootMotionFlags = CChrBase::kRootMotionVertical;
  chr.forceGravity = 1;
  chr.mainTimers.skillUseLock = 5.0f;
  chr.mainTimers.specialState = 3.0f;
  chr.mainTimers.specialStateWord = 9;
  chr.mainTimers.controller = 2.0f;
  chr.mainTimers.displayFlagBytes[0] = chr.mainTimers.displayFlagBytes[1] = 1;
  chr.mainTimers.displayFlag = 4.0f;
  chr.mainTimers.modelState = 8.0f;
  chr.timeParams.overrideTimeScale = 0.25f;
  chr.resetActionState();
  EXPECT_EQ(chr.gravityScale, 0.0f);
  EXPECT_EQ(chr.rootMotionFlags, CChrBase::kRootMotionHorizontal | CChrBase::kRootMotionRotation);
  EXPECT_EQ(chr.forceGravity, 0);
  EXPECT_EQ(chr.mainTimers.skillUseLock, 0.0f);
  EXPECT_EQ(chr.mainTimers.specialState, 0.0f);
  EXPECT_EQ(chr.mainTimers.specialStateWord, 0u);
  EXPECT_EQ(chr.mainTimers.controller, 60.0f);
  EXPECT_EQ(chr.mainTimers.displayFlagBytes[0], 0);
  EXPECT_EQ(chr.mainTimers.displayFlagBytes[1], 0);
  EXPECT_EQ(chr.mainTimers.displayFlag, -1.0f);
  EXPECT_EQ(chr.mainTimers.modelState, 0.0f);
  EXPECT_EQ(chr.timeParams.overrideTimeScale, -1.0f);

  chr.keyFlags |= 1u << CChrBase::kKeyFlagLatePhase1;
  chr.resetActionState();
  EXPECT_EQ(chr.timeParams.overrideTimeScale, gameConstants().actionResetTimeScale);
  chr.keyFlags = 0;
  chrGameView().skillConnectionActive = true;
  chr.timeParams.overrideTimeScale = 0.25f;
  chr.resetActionState();
  chrGameView().skillConnectionActive = false;
  EXPECT_EQ(chr.timeParams.overrideTimeScale, 0.25f);
}

TEST_F(ActionResetTest, HideLinkTintsHudScaleAndAssist) {
  CCellChr hidden{2};
  hidden.effectHideCount2 = -3;
  chr.hideLinkByte = 1;
  chr.hideLinkHandle = hidden.handle();
  chr.hideLinkHandle2 = hidden.handle();
  chr.auraHideCount = -2;
  chr.tints[0].kind = 3;
  chr.tints[0].id = 11;
  chr.tints[1].kind = 2;
  chr.tints[1].alpha = 7;
  chr.tints[2].kind = 3;
  chr.tints[2].id = 12;
  chr.charaDataEntry = 1;
  chr.dataScalePercent = 150;
  chr.pendingSkillAction.playId = 2;
  chr.pendingSkillAction.value = 4;
  chr.assistByte = 1;
  chr.resetActionState();
  EXPECT_EQ(hidden.effectHideCount2, -2);
  EXPECT_EQ(chr.auraHideCount, 0);
  EXPECT_EQ(chr.hideLinkByte, 0);
  EXPECT_TRUE(chr.hideLinkHandle.isEmpty());
  EXPECT_TRUE(chr.hideLinkHandle2.isEmpty());
  // The first entry of each kind is freed; the second of kind 3 stays.
  EXPECT_EQ(chr.tints[0].kind, 0);
  EXPECT_EQ(chr.tints[0].id, -1);
  EXPECT_EQ(chr.tints[1].kind, 0);
  EXPECT_EQ(chr.tints[1].alpha, 255);
  EXPECT_EQ(chr.tints[2].kind, 3);
  EXPECT_EQ(chr.tints[2].id, 12);
  EXPECT_FLOAT_EQ(chr.hudScale, 1.5f);
  EXPECT_EQ(chr.assistByte, 1) << "a filed request keeps the assist";
  chr.pendingSkillAction.playId = -1;
  chr.resetActionState();
  EXPECT_EQ(chr.assistByte, -1);
  chr.charaDataEntry = 0;
  chr.resetActionState();
  EXPECT_EQ(chr.hudScale, 1.0f);
}

// The owner clears its members' final layer from its job while each member's
// own job reads the layer through testFlag and sets it again.
TEST_F(ActionResetTest, MembersReadTheirFinalLayerWhileTheOwnerClearsIt) {
  constexpr int32_t kMembers = 4, kRounds = 2000;
  std::vector<std::unique_ptr<CCellChr>> members;
  for (int32_t i = 0; i < kMembers; ++i) {
    members.push_back(std::make_unique<CCellChr>(static_cast<uint16_t>(10 + i)));
    chr.children[i] = members.back()->handle();
    members.back()->flagBase = 1u << 5;
  }
  std::atomic<bool> done{false};
  std::atomic<int32_t> badReads{0};
  std::vector<std::thread> jobs;
  for (int32_t i = 0; i < kMembers; ++i)
    jobs.emplace_back([&, m = members[i].get()] {
      while (!done.load(std::memory_order_acquire)) {
        m->flagFinalValue = 1u << 3;
        m->flagFinalMask = 1u << 3;
        // Flag 3 reads the layer or, once cleared, the base (also off): flag
        // 5 is never in the layer and reads the base's on.
        (void)m->testFlag(3);
        if (!m->testFlag(5))
          badReads.fetch_add(1);
      }
    });
  for (int32_t r = 0; r < kRounds; ++r)
    chr.resetActionState();
  done.store(true, std::memory_order_release);
  for (std::thread& t : jobs)
    t.join();
  EXPECT_EQ(badReads.load(), 0);
  chr.resetActionState();
  for (auto& m : members)
    EXPECT_FALSE(m->testFlag(3));
}

TEST_F(RespawnTest, ResetStatusSendsTheMainStatusBackToRest) {
  const struct {
    uint8_t mainState;
    bool requested;
  } cases[] = {{3, true}, {1, true}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.mainState});
    CCellChr one{3};
    one.mainStatus.setStatusSet(StatusSet::make(c.mainState, 1));
    one.respawnAtResetStatus(float4{}, 0.0f, false, false);
    EXPECT_TRUE(one.mainStatus.isInOrReserved(0));
    if (!c.requested) {
      EXPECT_EQ(one.mainStatus.current.subState, 1) << "already at rest: untouched";
    }
    EXPECT_EQ(one.warpPending, 1);
  }
}

// ---- Respawn: members and hate ----------------------------------------------------------

TEST_F(RespawnTest, DownMembersReviveAtOnceAndHateHearsOfEveryone) {
  CHateManager hate;
  CHateManager* previous = CHateManager::install(&hate);
  chr.param.param.hp = 100;
  chr.setSelfHandle(chr.handle());
  const struct {
    const char* name;
    bool present;
    bool down;
    float repop, expectedRepop;
    uint8_t regroup;
  } cases[] = {
      {"down, timer stopped", true, true, -1.0f, 0.0f, 1},
      {"down, timer running", true, true, 40.0f, 0.0f, 1},
      {"up", true, false, 40.0f, 40.0f, 0},
      {"entry not present", false, true, 40.0f, 40.0f, 0},
  };
  std::vector<std::unique_ptr<CCellChr>> members;
  for (int32_t i = 0; i < 4; ++i) {
    const auto& c = cases[i];
    members.push_back(std::make_unique<CCellChr>(static_cast<uint16_t>(20 + i)));
    CCellChr& m = *members.back();
    m.setSelfHandle(m.handle());
    m.ownerHandle = chr.handle();
    m.mainStatus.setStatusSet(StatusSet::make(0, 0));
    m.param.param.hp = c.down ? 0 : 50;
    m.repopCount.set(c.repop);
    chr.children[i] = m.handle();
    chr.memberEntries[i].present = c.present ? 1 : 0;
  }
  chr.respawnAt(float4{}, 0.0f, false, false);
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(members[i]->repopCount.count, cases[i].expectedRepop);
    EXPECT_EQ(members[i]->regroupRequest, cases[i].regroup);
  }
  // The character and its member with HP left (down characters are not queued).
  HATE_REQUEST requests[8];
  const int32_t n = hate.copyRequests(requests, 8);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(requests[0].kind, 20);
  EXPECT_EQ(requests[0].first.handle.get(), &chr);
  EXPECT_EQ(requests[1].kind, 20);
  EXPECT_EQ(requests[1].first.handle.get(), members[2].get());
  CHateManager::install(previous);
}

// ---- Reuse, records and the controller --------------------------------------------------

TEST(ActionRecordsTest, EveryRecordHandleIsEmptiedAndTheControllerStops) {
  CCellChr chr{1};
  CCellChr other{2};
  NoticeController controller;
  chr.controller = &controller;
  ChrHandle* handles[] = {&chr.targetHandle,         &chr.lookHandle,           &chr.gazeHandle,
                          &chr.pushedBy,             &chr.lastAttackerHandle,   &chr.lastHitterHandle,
                          &chr.attackRecordHandles[0], &chr.attackRecordHandles[3], &chr.hideLinkHandle,
                          &chr.hideLinkHandle2,      &chr.lockOnHandle};
  for (ChrHandle* h : handles)
    *h = other.handle();
  chr.attackRecordHandles[1] = other.handle();  // not an action record
  chr.lastAttackerValue = chr.lastHitterValue = 5;
  chr.attackRecordId = 9;
  chr.gazePoint = float4{1.0f, 2.0f, 3.0f, 1.0f};
  chr.inWater = 1;
  chr.waterHeight = 2.0f;
  chr.waterNormal = float4{};
  chr.clearActionRecords(1);
  for (ChrHandle* h : handles)
    EXPECT_TRUE(h->isEmpty()) << (h - &chr.targetHandle);
  EXPECT_EQ(chr.attackRecordHandles[1].get(), &other);
  EXPECT_EQ(chr.lastAttackerValue, 0u);
  EXPECT_EQ(chr.lastHitterValue, 0u);
  EXPECT_EQ(chr.attackRecordId, -1);
  EXPECT_EQ(chr.gazePoint.x, 0.0f);
  EXPECT_EQ(chr.inWater, 0);
  EXPECT_EQ(chr.waterHeight, 0.0f);
  EXPECT_EQ(chr.waterNormal.y, 1.0f);
  EXPECT_EQ(controller.stops, std::vector<int32_t>{1});
  chr.controller = nullptr;
}

TEST(ActionRecordsTest, DetachControllerAndReuse) {
  CCellChr chr{1};
  NoticeController controller;
  chr.controller = &controller;
  chr.heldItemId = 33;
  chr.refreshRequest = 0;
  chr.resetForReuse();
  EXPECT_EQ(controller.reuses, 1);
  EXPECT_EQ(chr.heldItemId, 0);
  EXPECT_EQ(chr.refreshRequest, 255);
  chr.resetActionState();
  EXPECT_EQ(controller.actionResets, 1);
  chr.detachController();
  EXPECT_EQ(controller.detaches, 1);
  EXPECT_EQ(chr.controller, nullptr);
  chr.detachController();  // nothing left to detach
  EXPECT_EQ(controller.detaches, 1);
}

// ---- Action reset: HUD and camera ------------------------------------------------------

// Installs a battle HUD and a game camera in the game view for the test.
class ResetViewTest : public ActionResetTest {
protected:
  ResetViewTest() {
    chrGameView().battleHud = &hud;
    chrGameView().camera = &camera;
    chrGameView().uiMode = 1;
    CChrCameraSet::instance().reset();
  }
  ~ResetViewTest() override { resetChrGameView(); CChrCameraSet::instance().reset(); }
  CChrGameView::BattleHudGauges hud;
  CChrGameView::CameraView camera;
};

TEST_F(ResetViewTest, GaugesRefillForThePlayerAndForAlliedSkillMembers) {
  const struct {
    const char* name;
    bool player, alliedActive, participant;
    float allied, playerGauge;
  } cases[] = {
      {"player", true, true, true, 0.0f, 1.0f},
      {"allied participant", false, true, true, 1.0f, 0.0f},
      {"allied skill over", false, false, true, 0.0f, 0.0f},
      {"not in the allied skill", false, true, false, 0.0f, 0.0f},
  };
  chr.setSelfHandle(chr.handle());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hud = {};
    NoticeController controller;
    CChrControllerBase player(CChrControllerBase::kKindPlayer);
    chr.controller = c.player ? &player : &controller;
    CSkillAlliedStatus allied;
    allied.setState(c.alliedActive ? 0 : 0xFF, 0);
    const CChrBase* participants[2] = {nullptr, c.participant ? &chr : nullptr};
    allied.setParticipants(participants, 2);
    CSkillAlliedStatus* previous = installWorldAlliedSkillStatus(&allied);
    chr.resetActionState();
    installWorldAlliedSkillStatus(previous);
    chr.controller = nullptr;
    EXPECT_EQ(hud.allied, c.allied);
    EXPECT_EQ(hud.player, c.playerGauge);
  }
}

TEST_F(ResetViewTest, CameraMarkerAndTheFollowCamerasReselect) {
  const struct {
    const char* name;
    int32_t kind;
    bool targetIsChr, overrideActive, coopIdle, maySwitch;
    uint8_t uiMode;
    uint8_t marker;
    int32_t selects;
  } cases[] = {
      {"plain camera", 0, false, false, false, false, 1, 255, 0},
      {"plain camera, other UI mode", 0, false, false, false, false, 2, 0, 0},
      {"plain camera, idle co-op link", 0, false, false, true, false, 1, 0, 0},
      {"override runs", 0, false, true, false, false, 1, 0, 0},
      {"follow camera on the character", 5, true, false, false, true, 1, 255, 1},
      {"follow camera, no switch allowed", 5, true, false, true, false, 1, 255, 0},
      {"follow camera on another", 5, false, false, false, true, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CChrCameraSet& set = CChrCameraSet::instance();
    set.reset();
    set.maySwitch = c.maySwitch;
    set.pendingTime = 12.0f;
    camera = CChrGameView::CameraView{c.kind, c.targetIsChr ? chr.getKey() : chr.getKey() + 1, c.overrideActive};
    chrGameView().cameraMarker = 0;
    chrGameView().uiMode = c.uiMode;
    chrGameView().coopLinkIdle = c.coopIdle;
    const int32_t notices = chrGameView().battleSupportNotices;
    chr.resetActionState();
    EXPECT_EQ(chrGameView().cameraMarker, c.marker);
    EXPECT_EQ(set.selects(), c.selects);
    if (c.selects != 0) {
      EXPECT_EQ(set.lastFade(), 30.0f);
      EXPECT_EQ(set.lastPending(), 12.0f);
      EXPECT_EQ(set.pendingTime, 0.0f);
    }
    EXPECT_EQ(chrGameView().battleSupportNotices, notices + 1);
  }
}

TEST_F(ResetViewTest, AilmentEffectsEndSoftlyOrAtOnce) {
  effects.setEffectState(7, true, false);
  effects.setEffectState(8, true, false);
  chr.ailmentEffects[0] = {7, 1};
  chr.ailmentEffects[1] = {8, 0};
  chr.cancelRequestsAndAilments();
  ASSERT_EQ(effects.faded.size(), 1u);
  EXPECT_EQ(effects.faded[0].id, 7);
  EXPECT_EQ(effects.killed, std::vector<int32_t>{8});
  EXPECT_EQ(chr.ailmentEffects[0].id, -1);
  EXPECT_EQ(chr.ailmentEffects[1].id, -1);
  // An effect the manager no longer holds is only forgotten.
  chr.ailmentEffects[0] = {99, 0};
  chr.cancelRequestsAndAilments();
  EXPECT_EQ(effects.killed.size(), 1u);
  EXPECT_EQ(chr.ailmentEffects[0].id, -1);
}

TEST_F(ResetViewTest, SavingTheHudCycleModeSwitchesItOff) {
  chr.saveHudCycleMode();
  EXPECT_EQ(chr.hudCycleSaved, 1);
  EXPECT_EQ(chr.hudCycleWasOn, 0);
  for (const uint8_t mode : {uint8_t{2}, uint8_t{0}}) {
    uint8_t ui = mode;
    chrGameView().hudCycleMode = &ui;
    chr.saveHudCycleMode();
    EXPECT_EQ(chr.hudCycleWasOn, mode != 0 ? 1 : 0);
    EXPECT_EQ(ui, 0);
  }
}

} // namespace

// ---- Launch toward the target ----------------------------------------------------------

namespace {

TEST(LaunchRecordTest, DistanceAndRiseTowardTheTargetOnlyWhenAskedAndTheFacingAlways) {
  constexpr float kFacing = 0.5f;
  const float4 start{1.0f, 2.0f, 3.0f, 0.0f};
  const float4 targetAt{4.0f, 7.0f, 7.0f, 0.0f};  // 3-4-5 away, 5 higher
  const struct {
    const char* name;
    bool hasTarget;
    bool useTarget;
    float distance;
    float rise;
  } cases[] = {
      {"asked, with a target", true, true, 5.0f, 5.0f},
      {"not asked", true, false, 10.0f, 0.0f},
      {"asked, without a target", false, true, 10.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CCellChr chr{1};
    CCellChr target{2};
    chr.position = start;
    chr.yaw = kFacing;
    target.position = targetAt;
    if (c.hasTarget)
      chr.setTargetHandle(target.handle());
    MOVE_LAUNCH_DESC desc;
    desc.distance = -1.0f;
    desc.rise = -1.0f;
    desc.duration = 30.0f;
    desc.endTime = 30.0f;
    chr.fillMoveRecordToTarget(&desc, c.useTarget);
    EXPECT_FLOAT_EQ(desc.distance, c.distance);
    EXPECT_FLOAT_EQ(desc.rise, c.rise);
    EXPECT_EQ(desc.yaw, kFacing);
    EXPECT_EQ(desc.duration, 30.0f) << "the caller's fields stay";
    // The launch runs on the move target: along the facing, not toward the target.
    const MOVE_TARGET_DATA& move = chr.moveTarget();
    EXPECT_EQ(move.source, 12);
    EXPECT_EQ(move.kind, 7);
    EXPECT_EQ(move.startPosition.x, start.x);
    EXPECT_NEAR(move.endPosition.x, start.x + c.distance * std::sin(kFacing), 1e-4f);
    EXPECT_NEAR(move.endPosition.z, start.z + c.distance * std::cos(kFacing), 1e-4f);
    EXPECT_NEAR(move.endPosition.y, start.y + c.rise, 1e-4f);
  }
}

TEST(LaunchRecordTest, NoRecordLeavesTheMoveTargetAlone) {
  CCellChr chr{1};
  const MOVE_TARGET_DATA before = chr.moveTarget();
  chr.fillMoveRecordToTarget(nullptr, true);
  EXPECT_EQ(chr.moveTarget(), before);
}

} // namespace
