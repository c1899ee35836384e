#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstring>
#include <numeric>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/battle/testsupport/scoped_frame_step.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/testsupport/chr_battle_fixture.h"
#include "game/data/game_constants.h"
#include "game/data/info_message.h"

namespace {

std::vector<std::pair<int32_t, int32_t>>& postedInfo() {
  static std::vector<std::pair<int32_t, int32_t>> posts;
  return posts;
}

int32_t recordPost(int32_t infoId, const InfoMsgValues* values, const CChrBase*, int32_t, int32_t) {
  postedInfo().emplace_back(infoId, values != nullptr ? values->values[0] : 0);
  return 0;
}

class BattleMode : public ::testing::Test {
protected:
  void SetUp() override {
    savedConstants = gameConstants();
    postedInfo().clear();
    chrGameView().postInfoMessage = recordPost;
    chr.controller = &controller;
  }
  void TearDown() override {
    chr.controller = nullptr;
    gameConstants() = savedConstants;
    resetChrGameView();
  }

  CGameConstants savedConstants;
  CSkillDataRegistry skills;
  CSkillDataScope scope{&skills};
  CBattleTestController controller;
  CBattleTestChr chr{400};
};

TEST_F(BattleMode, EnterSetsFlagsAndAlreadyInBattleChangesNothing) {
  chr.setBattleMode(true, true, false);
  EXPECT_EQ(0, chr.battleStatus.current.state);
  EXPECT_EQ(CChrBase::kBattleFlagFirst | CChrBase::kBattleFlagNotSecond,
            chr.battleStatus.flags & (CChrBase::kBattleFlagFirst | CChrBase::kBattleFlagNotSecond));

  // Already in battle (states 0 and 1): nothing changes.
  for (uint8_t state : {0, 1}) {
    chr.battleStatus.forceStatus(state, 3, chr);
    const uint8_t flags = chr.battleStatus.flags;
    chr.setBattleMode(true, false, true);
    EXPECT_EQ(state, chr.battleStatus.current.state);
    EXPECT_EQ(3, chr.battleStatus.current.subState);
    EXPECT_EQ(flags, chr.battleStatus.flags);
  }

  // Leaving (state 2) counts as out of battle: entering again is accepted.
  chr.battleStatus.forceStatus(2, 0, chr);
  chr.setBattleMode(true, false, true);
  EXPECT_EQ(0, chr.battleStatus.current.state);
  EXPECT_EQ(0, chr.battleStatus.flags & (CChrBase::kBattleFlagFirst | CChrBase::kBattleFlagNotSecond));
}

TEST_F(BattleMode, LeaveRequestsStateTwoAndTellsTheController) {
  chr.battleStatus.forceStatus(1, 0, chr);
  chr.battleCounter = 7;
  chr.setBattleMode(false, true, true);
  EXPECT_EQ(2, chr.battleStatus.current.state);
  EXPECT_EQ(0, chr.battleCounter);
  EXPECT_EQ(1, controller.battleStates);
  EXPECT_EQ(0, controller.battleResets);

  // Already leaving: the counter still clears, the controller hears nothing more.
  chr.battleCounter = 3;
  chr.setBattleMode(false, false, false);
  EXPECT_EQ(0, chr.battleCounter);
  EXPECT_EQ(1, controller.battleStates);
}

TEST_F(BattleMode, LeaveEndsARunningHolyCharge) {
  struct Case {
    uint8_t holyState;
    bool battleActive;
    int32_t resets;
    bool ends;
  } cases[] = {
      {4, true, 1, true}, {4, false, 0, true}, {3, true, 0, true}, {5, true, 0, true}, {1, true, 0, false},
  };
  for (const Case& c : cases) {
    controller.battleResets = 0;
    chr.holyCharge.forceStatus(c.holyState, 0, chr);
    if (c.battleActive)
      chr.battleStatus.forceStatus(0, 0, chr);
    else
      chr.battleStatus.forceStatus(StatusSet::kNone, StatusSet::kNone, chr);
    chr.setBattleMode(false, false, true);
    EXPECT_EQ(c.resets, controller.battleResets) << int(c.holyState);
    EXPECT_EQ(c.ends, chr.holyCharge.reserved.state == 7) << int(c.holyState);
  }
}

TEST_F(BattleMode, BattleModeOff) {
  EXPECT_TRUE(chr.isBattleModeOff(false));
  chr.battleStatus.forceStatus(0, 0, chr);
  EXPECT_FALSE(chr.isBattleModeOff(false));
  EXPECT_FALSE(chr.isBattleModeOff(true));
  chr.battleStatus.forceStatus(2, 0, chr);
  EXPECT_FALSE(chr.isBattleModeOff(false));
  EXPECT_TRUE(chr.isBattleModeOff(true));
}

TEST(TensionGauge, CeilingThenValueRules) {
  struct Case {
    float value, ceiling, floor, cap, c, d;
    float expectedValue, expectedCeiling;
  } cases[] = {
      {0.2f, 0.5f, 0.0f, 1.0f, 0.1f, 0.0f, 0.3f, 0.5f},   // plain rise
      {0.45f, 0.5f, 0.0f, 1.0f, 0.1f, 0.0f, 0.5f, 0.5f},  // capped at the ceiling
      {0.45f, 0.5f, 0.0f, 1.0f, 0.1f, 0.2f, 0.55f, 0.7f}, // the ceiling grows first
      {0.5f, 0.9f, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f, 1.0f},   // up to the cap
      {0.5f, 1.2f, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f, 1.2f},   // above the cap: no growth
      {0.2f, 0.5f, 0.1f, 1.0f, -0.5f, 0.0f, 0.1f, 0.5f},  // floored
  };
  for (const Case& c : cases) {
    CTensionGauge g;
    g.set(c.value, c.ceiling);
    g.floor = c.floor;
    g.ceilingCap = c.cap;
    const CTensionGauge::Change change = g.apply(c.c, c.d);
    EXPECT_FLOAT_EQ(c.expectedValue, g.value());
    EXPECT_FLOAT_EQ(c.expectedCeiling, g.ceiling());
    EXPECT_FLOAT_EQ(c.ceiling, g.previousCeiling());
    EXPECT_FLOAT_EQ(c.value, change.oldValue);
  }
}

// Members' damage jobs report on their owner's gauge at once: every event
// lands, and value and ceiling always move together.
TEST(TensionGauge, ConcurrentEventsAllLand) {
  CTensionGauge g;
  g.set(0.0f, 0.0f);
  g.ceilingCap = 1.0e9f;
  constexpr int32_t kThreads = 4, kEvents = 2000;
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&g] {
      for (int32_t i = 0; i < kEvents; ++i)
        g.apply(1.0f, 1.0f);
    });
  for (std::thread& t : threads)
    t.join();
  EXPECT_FLOAT_EQ(static_cast<float>(kThreads * kEvents), g.ceiling());
  EXPECT_FLOAT_EQ(static_cast<float>(kThreads * kEvents), g.value());
}

TEST_F(BattleMode, BattleEventGainsByKind) {
  CGameConstants& k = gameConstants();
  k.tensionBaseGain[0] = 0.1f;
  k.tensionBaseGain[1] = 0.3f;
  k.tensionFlaggedGain = 0.2f;
  k.tensionFlaggedCeilingGain = 0.05f;
  k.tensionKind1CeilingGain[0] = 0.15f;
  k.tensionLoss[0] = 0.25f;
  k.tensionClass4Gain[0][0] = 0.1f;
  k.tensionClass4Gain[0][1] = 0.5f;
  k.tensionLimitParty = 10.0f;
  k.tensionLimitOther = 10.0f;
  skills.add(60, BattleSkillRecord{}.tensionGains(0.4f, 0.2f).record);
  skills.add(61, BattleSkillRecord{}.skillClass(4).record);
  struct Case {
    const char* name;
    int32_t kind;
    uint32_t flags;
    uint16_t skill;
    uint8_t mode;
    float value;
    float expectedValue;
    float expectedCeiling;
  } cases[] = {
      {"base gain", 0, 0, 0, 0, 0.0f, 0.6f, 1.0f},
      {"base gain by mode", 0, 0, 0, 1, 0.0f, 0.8f, 1.0f},
      {"class 4 mix", 0, 0, 61, 0, 0.5f, 0.8f, 1.0f},
      {"flagged", 0, 1, 61, 0, 0.0f, 0.7f, 1.05f},
      {"flagged, excluded", 0, 3, 0, 0, 0.0f, 0.5f, 1.0f},
      {"kind 1", 1, 0, 60, 0, 0.0f, 0.9f, 1.15f},
      {"skill gains", 2, 0, 60, 0, 0.0f, 0.9f, 1.2f},
      {"loss", 3, 0, 0, 0, 0.0f, 0.25f, 1.0f},
      {"other kind", 9, 0, 0, 0, 0.0f, 0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    CTensionGauge& g = chr.hitDamageRate.tension;
    g.set(0.5f, 1.0f);
    g.ceilingCap = 2.0f;
    chr.buff.battleMode = c.mode;
    chr.mainStatus.forceStatus(c.skill != 0 ? 1 : 0, 0, chr);
    chr.heldItemId = c.skill;
    chr.reportBattleEvent(nullptr, c.value, nullptr, c.flags, c.kind);
    EXPECT_NEAR(c.expectedValue, g.value(), 1e-6f) << c.name;
    EXPECT_NEAR(c.expectedCeiling, g.ceiling(), 1e-6f) << c.name;
  }
}

TEST_F(BattleMode, ShareMessagesAndTheOwnersGauge) {
  CGameConstants& k = gameConstants();
  k.tensionBaseGain[0] = 0.3f;
  k.tensionFlaggedGain = 0.3f;
  k.tensionFlaggedCeilingGain = 0.5f;
  k.tensionLimitParty = 2.0f;
  k.tensionLimitOther = 2.0f;
  CBattleTestChr owner{401};
  owner.hitDamageRate.tension.set(0.8f, 1.5f);
  owner.hitDamageRate.tension.ceilingCap = 3.0f;
  chr.ownerHandle = owner.handle();

  float share = -1.0f;
  chr.reportBattleEvent(nullptr, 0.0f, &share, 0, 0);
  EXPECT_FLOAT_EQ(1.1f, owner.hitDamageRate.tension.value());
  EXPECT_FLOAT_EQ(0.0f, chr.hitDamageRate.tension.value());
  EXPECT_FLOAT_EQ(1.1f, share);
  EXPECT_FLOAT_EQ(1.1f, chr.getTensionShare());
  // trunc(2 x 0.8) = 1 is below 2.2: message 2011 with 5 x int(2.2).
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{2011, 10}}), postedInfo());

  postedInfo().clear();
  chr.reportBattleEvent(nullptr, 0.0f, &share, CChrBase::kBattleEventFlagged, 0);
  EXPECT_FLOAT_EQ(2.0f, owner.hitDamageRate.tension.ceiling());
  EXPECT_FLOAT_EQ(1.5f, owner.hitDamageRate.tension.previousCeiling());
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{2011, 10}, {2020, 20}}), postedInfo());
}

TEST_F(BattleMode, ShareLimits) {
  CGameConstants& k = gameConstants();
  struct Case {
    float limit;
    float value;
    float expected;
  } cases[] = {
      {1.0f, -0.5f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 0.4f, 0.4f}, {1.0f, 1.0f, 1.0f}, {1.0f, 3.0f, 1.0f},
      {-1.0f, -3.0f, -1.0f}, {-1.0f, -1.0f, -1.0f}, {-1.0f, -0.5f, -0.5f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.0f},
  };
  for (const Case& c : cases) {
    k.tensionLimitParty = c.limit;
    k.tensionLimitOther = c.limit;
    EXPECT_FLOAT_EQ(c.expected, chr.tensionShareOf(c.value)) << c.limit << " " << c.value;
  }
}

TEST_F(BattleMode, DamageExtras) {
  CBattleTestChr attacker{402};
  uint8_t hit[406] = {};
  DAMAGE_EXTRAS e;

  // No record, or flag bit 0 at 405: nothing.
  attacker.buff.setBaseCondition(55, true);
  chr.fillDamageExtras(&e, 100.0f, nullptr, &attacker);
  hit[405] = 0x01;
  chr.fillDamageExtras(&e, 100.0f, hit, &attacker);
  EXPECT_FLOAT_EQ(0.0f, e.attackerHeal);

  // A revision percent gives x * p / 100 for a positive amount, -x * p / 100
  // otherwise, -x below -100; a positive value is taken as it is.
  struct Case {
    float amount;
    RevisionPair pair;
    float expected;
  } cases[] = {
      {100.0f, {0.0f, 20.0f}, 20.0f}, {-100.0f, {0.0f, 20.0f}, 20.0f},
      {100.0f, {0.0f, -150.0f}, -100.0f}, {100.0f, {7.0f, 50.0f}, 7.0f},
  };
  hit[405] = 0;
  for (const Case& c : cases) {
    CBattleTestChr a{403};
    a.buff.setBaseCondition(55, true);
    a.param.param.revise.entry(0, 231)->pair[0] = c.pair;
    DAMAGE_EXTRAS out;
    chr.fillDamageExtras(&out, c.amount, hit, &a);
    EXPECT_FLOAT_EQ(c.expected, out.attackerHeal) << c.amount;
  }

  // Flag bit 4 at 405 with a repeat byte.
  hit[405] = 0x10;
  hit[403] = 3;
  e = DAMAGE_EXTRAS{};
  chr.fillDamageExtras(&e, 40.0f, hit, &attacker);
  EXPECT_FLOAT_EQ(40.0f, e.repeatAmount);
  EXPECT_EQ(2, e.repeatCount);

  // Flag bit 3 at 404 stops before the extras.
  hit[404] = 0x08;
  e = DAMAGE_EXTRAS{};
  chr.fillDamageExtras(&e, 40.0f, hit, &attacker);
  EXPECT_EQ(0, e.repeatCount);
}

TEST_F(BattleMode, LockListsKeepTwentyKeys) {
  auto key = [](uint16_t charaId) { return (static_cast<uint32_t>(charaId) << 16) | 0x4002u; };
  for (uint16_t i = 0; i < 20; ++i)
    chr.addToLockList(1, key(static_cast<uint16_t>(100 + i)), static_cast<float>(10 + i));
  const CChrBase::RecentKeyList& list = chr.mainTimers.recentKeyLists[1];
  EXPECT_EQ(20, list.count);

  chr.addToLockList(1, key(500), 50.0f);  // full: a new key is ignored
  EXPECT_EQ(20, list.count);
  EXPECT_FALSE(chr.isInLockList1(key(500)));

  chr.addToLockList(1, key(100), 50.0f);  // a known key refreshes upward
  EXPECT_FLOAT_EQ(50.0f, list.records[0].time);
  chr.addToLockList(1, key(100), 5.0f);   // never downward
  EXPECT_FLOAT_EQ(50.0f, list.records[0].time);
  chr.addToLockList(1, key(101), -1.0f);  // -1 means 120
  EXPECT_FLOAT_EQ(120.0f, list.records[1].time);

  EXPECT_TRUE(chr.isInLockList1(key(119)));
  EXPECT_FALSE(chr.isInLockList1(key(119) & ~0x4000u));  // bit 14 differs
  EXPECT_FALSE(chr.isInLockList0(key(119)));
  chr.addToLockList(2, key(7), 1.0f);  // no third list
  EXPECT_EQ(0, chr.mainTimers.recentKeyLists[0].count);

  chr.setLastHit(key(9), -1.0f);
  EXPECT_EQ(key(9), chr.mainTimers.recentKeys[0].key);
  EXPECT_FLOAT_EQ(120.0f, chr.mainTimers.recentKeys[0].time);
}

TEST_F(BattleMode, AllMembersHitRequestsReaction) {
  CBattleTestChr a{404};
  CBattleTestChr b{405};
  CBattleTestChr stranger{406};
  chr.partHandles[0] = a.handle();
  chr.partHandles[2] = b.handle();
  chr.memberRequiredMask = 0x05;
  chr.attacked.attackerHandle = stranger.handle();
  chr.checkAllMembersHit(&stranger);
  EXPECT_EQ(0, chr.memberHitMask);
  chr.checkAllMembersHit(&a);
  EXPECT_EQ(0x01, chr.memberHitMask);
  EXPECT_EQ(0, chr.attacked.requestCount);
  chr.checkAllMembersHit(&b);
  EXPECT_EQ(0x05, chr.memberHitMask);
  EXPECT_EQ(1, chr.attacked.requestCount);
}

TEST_F(BattleMode, HoldGauge) {
  ScopedFrameStep step(2.0f);
  // Without a record the maximum is drawn between 300 and 600.
  chr.resetHoldGauge();
  EXPECT_GE(chr.holdGauge.maximum, 300.0f);
  EXPECT_LE(chr.holdGauge.maximum, 600.0f);
  EXPECT_FLOAT_EQ(chr.holdGauge.maximum, chr.holdGauge.value);
  EXPECT_FALSE(chr.isHoldGaugeEmpty());

  chr.holdGauge = {3.0f, 100.0f, 40.0f};
  chr.updateHoldGauge(false);
  EXPECT_FLOAT_EQ(1.0f, chr.holdGauge.value);
  EXPECT_FLOAT_EQ(0.0f, chr.holdGauge.delay);
  chr.updateHoldGauge(false);
  EXPECT_FLOAT_EQ(0.0f, chr.holdGauge.value);
  EXPECT_TRUE(chr.isHoldGaugeEmpty());

  // Free: the delay runs to 300 first, then the value refills at 0.01 a frame.
  chr.holdGauge.delay = 298.0f;
  chr.updateHoldGauge(true);
  EXPECT_FLOAT_EQ(300.0f, chr.holdGauge.delay);
  EXPECT_FLOAT_EQ(0.0f, chr.holdGauge.value);
  chr.updateHoldGauge(true);
  EXPECT_FLOAT_EQ(0.02f, chr.holdGauge.value);

  // A record with minimum and maximum 0: maximum 0, value 9999, never empty.
  CHR_PARAM_SETTING record{};
  chr.setting = &record;
  chr.resetHoldGauge();
  EXPECT_FLOAT_EQ(0.0f, chr.holdGauge.maximum);
  EXPECT_FLOAT_EQ(9999.0f, chr.holdGauge.value);
  EXPECT_FALSE(chr.isHoldGaugeEmpty());
  chr.holdGauge.value = 0.0f;
  EXPECT_FALSE(chr.isHoldGaugeEmpty());
  chr.updateHoldGauge(false);  // nothing while the maximum is 0
  EXPECT_FLOAT_EQ(0.0f, chr.holdGauge.value);
  chr.setting = nullptr;
}

TEST_F(BattleMode, TargetMask) {
  CBattleTestChr a{407};
  CBattleTestChr b{408};
  chr.partHandles[1] = a.handle();
  chr.partHandles[3] = b.handle();
  uint32_t mask = 0;
  chr.getTargetMask(&mask, nullptr);
  EXPECT_EQ(0x1u | 0x4u | 0x10u, mask);

  chr.noHit = 1;
  b.flagBase |= 1u << 4;
  chr.getTargetMask(&mask, nullptr);
  EXPECT_EQ(0x4u, mask);

  chr.noHit = 0;
  b.flagBase = 0;
  chr.hitSlot = 5;
  a.hitSlot = 9;
  ATTACK_HIT_DATA hit{};
  hit.hitSet = (1ull << 9);
  chr.getTargetMask(&mask, &hit);
  EXPECT_EQ(0x1u | 0x10u, mask);
  hit.hitSet |= 1ull << 5;
  chr.getTargetMask(&mask, &hit);
  EXPECT_EQ(0x10u, mask);
}

TEST_F(BattleMode, ControllerLockState) {
  EXPECT_EQ(255, chr.getControllerLockState());
  controller.softLock = true;
  EXPECT_EQ(1, chr.getControllerLockState());
  controller.heldLock = true;
  EXPECT_EQ(3, chr.getControllerLockState());
  chr.controller = nullptr;
  EXPECT_EQ(255, chr.getControllerLockState());
}

TEST_F(BattleMode, DamageEntryWritesTheOutcome) {
  DAMAGE_INFO record;
  initDamageInfo(&record);
  record.flags = DAMAGE_INFO::kFlagMissed;
  uint8_t outcome = 0;
  chr.receiveDamage(&outcome, nullptr, &record);
  EXPECT_EQ(18, outcome);
  record.flags = 0;
  chr.receiveDamage(&outcome, nullptr, &record);
  EXPECT_EQ(1, outcome);
  chr.receiveDamage(nullptr, nullptr, nullptr);  // no outcome pointer, no record
}

}  // namespace

namespace {

// Sixteen characters lock on to one target and release in a random order,
// four worker threads at a time, for 1000 frames: every add of 600 meets one
// release, so between frames the counter is 600 per held lock, and 0 at the end.
TEST(LockOnDelay, SixteenCharactersLockAndReleaseInAnyOrder) {
  constexpr int32_t kChrs = 16, kThreads = 4, kFrames = 1000;
  CBattleTestChr target{450};
  bool locked[kChrs] = {};
  std::atomic<int32_t> mismatches{0};
  auto checkFrame = [&]() noexcept {
    int32_t held = 0;
    for (bool l : locked)
      held += l ? 1 : 0;
    if (target.downDelay.load() != 600 * held)
      mismatches.fetch_add(1);
  };
  std::barrier frame(kThreads, checkFrame);
  std::vector<std::thread> workers;
  for (int32_t t = 0; t < kThreads; ++t)
    workers.emplace_back([&, t] {
      std::mt19937 random(static_cast<uint32_t>(1234 + t));
      for (int32_t f = 0; f < kFrames; ++f) {
        int32_t order[kChrs / kThreads];
        std::iota(order, order + kChrs / kThreads, t * (kChrs / kThreads));
        std::shuffle(order, order + kChrs / kThreads, random);
        for (int32_t c : order) {
          if ((random() & 1u) == 0)
            continue;
          if (locked[c])
            CChrBase::releaseLockOnDelay(&target);
          else
            CChrBase::addLockOnDelay(&target);
          locked[c] = !locked[c];
        }
        frame.arrive_and_wait();
      }
      for (int32_t c = t * (kChrs / kThreads); c < (t + 1) * (kChrs / kThreads); ++c)
        if (locked[c]) {
          CChrBase::releaseLockOnDelay(&target);
          locked[c] = false;
        }
    });
  for (std::thread& w : workers)
    w.join();
  EXPECT_EQ(0, mismatches.load());
  EXPECT_EQ(0, target.downDelay.load());
}

}  // namespace
