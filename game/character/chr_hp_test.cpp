// HP changes and the rules that keep a character alive, the HUD mirror of
// HP and member gauges.
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/battle/chr_buff.h"
#include "game/character/chr_hud_records.h"
#include "game/character/testsupport/chr_effects_fixture.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/game_constants.h"
#include "game/data/limited_value.h"
#include "game/event/script_globals.h"

namespace {

constexpr uint16_t kKeepAliveBuff = 30295;
constexpr uint16_t kPartyChara = 40, kOwnerChara = 41;

std::vector<std::string> g_reports;
void recordReport(const char* line) { g_reports.emplace_back(line); }

ChrHandle handleOf(const CChrBase& chr) { return ChrHandle{chr.holderCell, {chr.serial}}; }

class ChrHpTest : public ::testing::Test {
protected:
  void SetUp() override {
    BUFF_DATA keep;
    keep.id = kKeepAliveBuff;
    keep.type = 295;
    keep.list = 2;
    keep.flags = CChrBuff::kFlagOneTime;
    w.addBuff(keep);
    resetScriptGlobalsForTest();
    m_party = std::make_unique<ScopedPlayerParty>(std::initializer_list<uint16_t>{kPartyChara});
    m_party->party().side = CChrBase::kSideParty;
    g_reports.clear();
    m_constants = gameConstants();
  }
  void TearDown() override {
    setLimitReportSink(nullptr);
    resetScriptGlobalsForTest();
    gameConstants() = m_constants;
  }
  CEffectChr& make(uint16_t charaId, int64_t hp, int64_t hpMax) {
    CEffectChr& c = w.add(charaId);
    c.param.param.hp = hp;
    c.param.param.hpMax = hpMax;
    return c;
  }
  static void giveKeepAlive(CEffectChr& c) {
    CChrBuff::AddRequest add;
    add.effectId = kKeepAliveBuff;
    ASSERT_TRUE(c.buff.add(add, &c, nullptr));
    ASSERT_TRUE(c.hasCondition(295));
  }

  CEffectWorld w;
  std::unique_ptr<ScopedPlayerParty> m_party;
  CGameConstants m_constants;
};

TEST_F(ChrHpTest, LossesKeepOneHpUnderTheKeepAliveRules) {
  struct Case {
    const char* name;
    int64_t hp;
    int64_t delta;
    int32_t stateFlag;     // -1 none
    bool keepAliveBuff;
    int32_t scriptFlag;    // -1 none
    int32_t side;
    int64_t expectHp;
    bool buffLeft;
  };
  const Case cases[] = {
      {"plain loss to 0", 300, -500, -1, false, -1, CChrBase::kSideParty, 0, false},
      {"state flag 1", 300, -500, 1, false, -1, CChrBase::kSideParty, 1, false},
      {"state flag 2", 300, -500, 2, false, -1, CChrBase::kSideEnemy, 1, false},
      {"state flag 3 keeps nothing", 300, -500, 3, false, -1, CChrBase::kSideParty, 0, false},
      {"a loss within HP is untouched", 300, -100, 1, false, -1, CChrBase::kSideParty, 200, false},
      {"condition 295 used up at 1 HP", 1, -100, -1, true, -1, CChrBase::kSideParty, 1, false},
      {"condition 295 kept when HP stays", 300, -100, -1, true, -1, CChrBase::kSideParty, 200, true},
      {"condition 295 used when exactly 0", 100, -100, -1, true, -1, CChrBase::kSideParty, 1, false},
      {"flag 1024 keeps the party side", 300, -500, -1, false, 1024, CChrBase::kSideParty, 1, false},
      {"flag 1022 keeps the party side", 300, -500, -1, false, 1022, CChrBase::kSideParty, 1, false},
      {"flag 1025 keeps the party side", 300, -500, -1, false, 1025, CChrBase::kSideParty, 1, false},
      {"flag 1024 leaves enemies", 300, -500, -1, false, 1024, CChrBase::kSideEnemy, 0, false},
      {"flag 1023 keeps nobody", 300, -500, -1, false, 1023, CChrBase::kSideParty, 0, false},
      {"kept at 1 HP loses nothing", 1, -50, 1, false, -1, CChrBase::kSideParty, 1, false},
      {"a kept loss never heals from 0", 0, -50, 1, false, -1, CChrBase::kSideParty, 0, false},
      {"the most negative delta", 300, INT64_MIN, -1, false, -1, CChrBase::kSideParty, 0, false},
      {"the most negative delta kept", 300, INT64_MIN, 1, false, -1, CChrBase::kSideParty, 1, false},
      {"healing stops at the maximum", 900, 500, -1, false, -1, CChrBase::kSideParty, 1000, false},
      {"the largest heal", 900, INT64_MAX, -1, false, -1, CChrBase::kSideParty, 1000, false},
  };
  uint16_t id = 100;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    resetScriptGlobalsForTest();
    CEffectChr& c = make(id++, k.hp, 1000);
    c.side = k.side;
    if (k.stateFlag >= 0)
      c.setFlagLayer0(k.stateFlag, true);
    if (k.keepAliveBuff)
      giveKeepAlive(c);
    if (k.scriptFlag >= 0)
      setScriptFlag(k.scriptFlag, true);
    c.changeHp(k.delta);
    EXPECT_EQ(c.getHp(), k.expectHp);
    EXPECT_EQ(c.hasCondition(295), k.buffLeft);
  }
}

TEST_F(ChrHpTest, SetHpStoresWithinZeroAndTheMaximum) {
  setLimitReportSink(recordReport);
  struct Case {
    int64_t value, hpMax, expect;
    bool reported;
  };
  const Case cases[] = {{400, 1000, 400, false}, {1500, 1000, 1000, false}, {-5, 1000, 0, true},
                        {0, 1000, 0, false},     {10, -3, 0, true}};
  uint16_t id = 200;
  for (const Case& k : cases) {
    g_reports.clear();
    CEffectChr& c = make(id++, 7, k.hpMax);
    c.setHp(k.value);
    EXPECT_EQ(c.getHp(), k.expect) << k.value;
    EXPECT_EQ(!g_reports.empty(), k.reported) << k.value;
    EXPECT_EQ(c.isHpZero(), k.expect == 0);
  }
}

TEST_F(ChrHpTest, MemberGaugeShowsAnyHpAboveZeroAsAtLeastOne) {
  struct Case {
    int64_t hp, hpMax;
    uint8_t expect;
  };
  const Case cases[] = {{1, 10000, 1},      {9950, 10000, 100}, {0, 10000, 0},  {10000, 10000, 100},
                        {5000, 10000, 51},  {9899, 10000, 99},  {5, 0, 0},      {5, -10, 0},
                        {1, INT64_MAX, 1},  {3, 7, 43}};
  for (const Case& k : cases)
    EXPECT_EQ(CChrBase::memberGaugeValue(k.hp, k.hpMax), k.expect) << k.hp << " of " << k.hpMax;
}

TEST_F(ChrHpTest, HpIsMirroredIntoTheHudRecordsWhileTheirMirrorByteIsSet) {
  CEffectChr& owner = make(kOwnerChara, 1000, 1000);
  CEffectChr& member = make(kOwnerChara + 1, 1000, 1000);
  CChrHudRecord ownerRecord;
  CChrHudRecord memberRecord;
  owner.hudRecord = &ownerRecord;
  member.hudRecord = &memberRecord;
  owner.children[3] = handleOf(member);
  member.ownerHandle = handleOf(owner);

  // Mirror bytes clear: nothing is written.
  member.setHp(250);
  EXPECT_EQ(memberRecord.hp, 0);
  EXPECT_EQ(ownerRecord.memberGauges[3], 0);

  ownerRecord.mirror = 1;
  memberRecord.mirror = 1;
  member.setHp(250);
  EXPECT_EQ(memberRecord.hp, 250);
  EXPECT_EQ(ownerRecord.memberGauges[3], 26);
  member.changeHp(-249);
  EXPECT_EQ(memberRecord.hp, 1);
  EXPECT_EQ(ownerRecord.memberGauges[3], 1);

  // The owner's own change refreshes the gauges of its present members.
  member.param.param.hp = 600;
  owner.changeHp(-10);
  EXPECT_EQ(ownerRecord.hp, 990);
  EXPECT_EQ(ownerRecord.memberGauges[3], 1) << "no member entry in use";
  owner.memberEntries[3].present = 1;
  owner.changeHp(-10);
  EXPECT_EQ(ownerRecord.memberGauges[3], 61);

  // Without its own record the owner does not refresh them.
  owner.hudRecord = nullptr;
  member.param.param.hp = 100;
  owner.changeHp(-10);
  EXPECT_EQ(ownerRecord.memberGauges[3], 61);
  EXPECT_EQ(ownerRecord.hp, 980);
}

TEST_F(ChrHpTest, RisingHpClearsTheExhaustedMarkAtTheThreshold) {
  gameConstants().hpThreshold = 50;
  struct Case {
    int64_t hp, delta;
    uint8_t markAfter;
  };
  // Percentages after the change, rounded up: 50 clears, 51 keeps.
  const Case cases[] = {{400, 100, 0}, {400, 101, 1}, {600, -101, 0}, {600, -99, 1}};
  uint16_t id = 300;
  for (const Case& k : cases) {
    CEffectChr& c = make(id++, k.hp, 1000);
    c.poolCExhaustedSwimming = 1;
    c.changeHp(k.delta);
    EXPECT_EQ(c.poolCExhaustedSwimming, k.markAfter) << k.hp << " " << k.delta;
  }
}

} // namespace
