#include "game/character/chr_manager_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/battle/change_hooks.h"
#include "game/character/chr_bond_hooks.h"
#include "game/character/chr_camera_set.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_records.h"
#include "game/character/opc_manager.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/message_table.h"
#include "game/data/testsupport/limit_report_capture.h"
#include "game/online/testsupport/coop_fixture.h"
#include "system/testsupport/offs3_builder.h"

namespace {

uint32_t keyOf(uint8_t owner, uint16_t charaId) { return CChrKey::make(owner, 0, charaId).value; }

// Chara 1 (records, profile names 20/21), 5 (records: its own name
// "Bright"), 30 (a progress record only; profile names 13, 12, ..., 40 as
// name 4) and 31 (no profile record).
class ChrNamesTest : public LimitReportCapture {
protected:
  void SetUp() override {
    LimitReportCapture::SetUp();
    messages = Offs3Builder(kOffs3Plain, true)
                   .add(0, offs3Bytes(std::string("Nobody\0", 7)))
                   .add(11, offs3Bytes(std::string("Bright\0", 7)))
                   .add(12, offs3Bytes(std::string("Other\0", 6)))
                   .add(13, offs3Bytes(std::string("Third\0", 6)))
                   .add(20, offs3Bytes(std::string("Hero\0", 5)))
                   .add(40, offs3Bytes(std::string("Alt four\0", 9)))
                   .build();
    publishMessageTable(messages.data(), static_cast<int64_t>(messages.size()));
    world.install({chrParamRecord(1, 0, 0), chrParamRecord(5, 4, 3), chrParamRecord(30, 9), chrParamRecord(31)});
    world.tables().set(10, chrTable({chrProfileRecord(1, 20, 21), chrProfileRecord(5, 11, 12),
                                     chrProfileRecord(30, 13, 12).i32(20, 40)}));
    world.rebind();
    resetChrProgressSection(&world.section());
  }
  void TearDown() override {
    publishMessageTable(nullptr, 0);
    LimitReportCapture::TearDown();
  }
  ChrWorldScope world;
  std::vector<uint8_t> messages;
};

TEST_F(ChrNamesTest, NamesOffline) {
  struct Case {
    const char* name;
    int32_t n;
    uint16_t charaId;
    bool profileOnly;
    bool altFlag;
    const char* text;
  } cases[] = {
      {"display name of a character with records", 0, 5, false, false, "Bright"},
      {"n of 6 is empty", 6, 5, false, false, ""},
      {"negative n is empty", -1, 5, false, false, ""},
      {"profile name without a personal record", 0, 30, false, false, "Third"},
      {"profile name n", 1, 30, false, false, "Other"},
      {"alternative name in place of name 0", 0, 30, false, true, "Alt four"},
      {"alternative bit leaves other names", 1, 30, false, true, "Other"},
      {"chara 1 with profileOnly reads its profile", 0, 1, true, false, "Hero"},
      {"no profile record", 0, 31, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (CHR_PROGRESS_DATA* r = getChrProgressData(30))
      r->flags = c.altFlag ? kChrFlagAltName : 0;
    const uint32_t key = keyOf(0, c.charaId);
    EXPECT_EQ(getChrNameText(c.n, &key, c.profileOnly), c.text);
  }
  EXPECT_EQ(getChrNameText(0, nullptr, false), "");
}

TEST_F(ChrNamesTest, MenuNames) {
  struct Case {
    uint16_t charaId;
    bool altFlag;
    const char* text;
  } cases[] = {{30, false, "Third"}, {30, true, "Alt four"}, {31, false, "Nobody"}, {1, false, "Hero"}};
  for (const Case& c : cases) {
    getChrProgressData(30)->flags = c.altFlag ? kChrFlagAltName : 0;
    const uint32_t key = keyOf(0, c.charaId);
    EXPECT_EQ(getChrMenuNameText(&key), c.text) << c.charaId;
  }
}

TEST_F(ChrNamesTest, CoopNamesCarryTheOwningMembersName) {
  CoopFixture coop{0, 0b0011};
  std::snprintf(coop.state.memberInfo[1].name, sizeof coop.state.memberInfo[1].name, "second");
  coop.state.matchingThread = true;
  coop.apply();
  coop.joinMember(0, 1, 0, 0x40000007);
  coop.joinMember(1, 5, 0, 0x40000007);
  const uint32_t memberFive = keyOf(1, 5);
  const uint32_t localFive = keyOf(0, 5);
  const uint32_t hero = keyOf(0, 1);
  EXPECT_EQ(getChrNameText(0, &memberFive, false), "secondBright");
  EXPECT_EQ(getChrNameText(0, &localFive, false), "Bright");
  EXPECT_EQ(getChrNameText(0, &memberFive, true), "Bright");
  EXPECT_EQ(getChrNameText(0, &hero, true), "Hero");
  EXPECT_EQ(getChrMenuNameText(&memberFive), "secondBright");
}

TEST(ChrManagerAccessors, ProgressRecordAtAndNonNegativeStore) {
  std::vector<CHR_PROGRESS_DATA> records(420);
  EXPECT_EQ(getProgressRecordAt(records.data(), 7), &records[7]);
  EXPECT_EQ(getProgressRecordAt(records.data(), 419), &records[419]);
  EXPECT_EQ(getProgressRecordAt(records.data(), 420), &records[0]);
  EXPECT_EQ(getProgressRecordAt(nullptr, 3), nullptr);
  struct Case {
    int32_t value;
    int32_t stored;
  } cases[] = {{0, 0}, {5, 5}, {INT32_MAX, INT32_MAX}, {-1, 0}, {INT32_MIN, 0}};
  for (const Case& c : cases) {
    int32_t field = 100;
    setNonNegativeInt(&field, c.value);
    EXPECT_EQ(field, c.stored) << c.value;
  }
  setNonNegativeInt(nullptr, 3);
}

// The change hooks the manager registers, called through their tables.
class ChrChangeHooksTest : public ::testing::Test {
protected:
  void SetUp() override { chrGameView().chrManager = &manager; }
  void TearDown() override {
    for (auto& c : chrs)
      manager.removeChr(c.get());
    chrGameView().chrManager = nullptr;
  }
  CSelfHeldTestChr* add(uint16_t charaId) {
    chrs.push_back(std::make_unique<CSelfHeldTestChr>(charaId));
    EXPECT_TRUE(manager.insertChr(chrs.back().get()));
    return chrs.back().get();
  }
  CChrManagerCm manager;
  std::vector<std::unique_ptr<CSelfHeldTestChr>> chrs;
};

TEST_F(ChrChangeHooksTest, SkillLearnedMarksTheCharactersConcerned) {
  CSelfHeldTestChr* hero = add(1);
  CSelfHeldTestChr* five = add(5);
  CSelfHeldTestChr* twenty = add(20);
  struct Case {
    const char* name;
    uint16_t charaId;
    uint16_t skill;
    uint8_t hero, five, twenty;
  } cases[] = {
      {"chara 5 learns", 5, 300, 0, 1, 0},
      {"chara 1 learns: the others but 20 get bits 0 and 1", 1, 300, 1, 3, 0},
      {"skill 0 does nothing", 5, 0, 0, 0, 0},
      {"chara 0 does nothing", 0, 300, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hero->skillRefreshFlags = five->skillRefreshFlags = twenty->skillRefreshFlags = 0;
    skillLearnedHooks().call(c.charaId, &c.skill, 1);
    EXPECT_EQ(hero->skillRefreshFlags, c.hero);
    EXPECT_EQ(five->skillRefreshFlags, c.five);
    EXPECT_EQ(twenty->skillRefreshFlags, c.twenty);
  }
}

TEST_F(ChrChangeHooksTest, StyleAndBondHooksReachTheListedCharacter) {
  CSelfHeldTestChr* five = add(5);
  skillStyleHooks().call(static_cast<uint16_t>(5), 3);
  EXPECT_EQ(five->styleMotionValue, 3);
  skillStyleHooks().call(static_cast<uint16_t>(6), 9);  // nobody listed
  EXPECT_EQ(five->styleMotionValue, 3);
  bondGaugeHooks().call(static_cast<uint16_t>(5), 100, 1);
  EXPECT_EQ(five->bondRefresh, 1);
}

TEST(ChrManagerCameraSet, PartyKeysAndTheOperatedPosition) {
  ScopedPlayerParty party({2, 3});
  CChrManagerCm manager;
  struct Case {
    const char* name;
    uint8_t operatedSlot;
    uint8_t companionsAway;
    bool select;
    std::vector<uint16_t> ids;
    int32_t position;
  } cases[] = {
      {"main operated: everyone, the others from 1", 7, 0, true, {1, 2, 3}, 1},
      {"companions away: the operated one alone", 7, 1, false, {1}, 1},
      {"member 2 operated: the main character is no member", 0, 0, false, {2, 3}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CChrCameraSet::instance().reset();
    party.party().mainId = 1;
    party.party().mainSlot = -1;
    party.party().operatedSlot = c.operatedSlot;
    manager.companionsAway = c.companionsAway;
    manager.refreshPartyCameraSet(c.select);
    const CChrCameraSet& set = CChrCameraSet::instance();
    ASSERT_EQ(set.keyCount(), static_cast<int32_t>(c.ids.size()));
    for (size_t i = 0; i < c.ids.size(); ++i)
      EXPECT_EQ(CChrKey{set.key(static_cast<int32_t>(i))}.charaId(), c.ids[i]);
    EXPECT_EQ(set.position(), c.position);
    EXPECT_EQ(set.selects(), c.select ? 1 : 0);
  }
  CChrCameraSet::instance().reset();
}

TEST(ChrManagerOtherPlayers, FlushNeedsASessionAndTheOtherPlayerTable) {
  CChrManagerCm manager;
  EXPECT_FALSE(manager.flushOtherPlayerCommands());  // offline
  CoopFixture coop{0, 0b0011};
  coop.state.cmReady = true;
  coop.apply();
  COpcManager* previous = COpcManager::install(nullptr);
  EXPECT_FALSE(manager.flushOtherPlayerCommands());  // no other-player table
  COpcManager others;
  COpcManager::install(&others);
  CSelfHeldTestChr plain(12);
  others.operatedChrs[0] = &plain;  // not another player's character class
  EXPECT_FALSE(manager.flushOtherPlayerCommands());
  others.operatedChrs[0] = nullptr;
  COpcManager::install(previous);
}

TEST(ChrChangeHookTables, AFifthRegistrationIsSkipped) {
  TChangeHookTable<SkillStyleHook> table;
  static std::vector<int32_t> order;
  order.clear();
  const SkillStyleHook hooks[5] = {
      [](uint16_t, int32_t) { order.push_back(0); }, [](uint16_t, int32_t) { order.push_back(1); },
      [](uint16_t, int32_t) { order.push_back(2); }, [](uint16_t, int32_t) { order.push_back(3); },
      [](uint16_t, int32_t) { order.push_back(4); },
  };
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_TRUE(table.append(hooks[i]));
  EXPECT_FALSE(table.append(hooks[4]));
  table.call(static_cast<uint16_t>(1), 0);
  EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3}));
}

} // namespace
