#include "game/character/chr_save_dummy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/character/chr_bonds.h"
#include "game/character/chr_party.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/data/testsupport/limit_report_capture.h"
#include "game/event/script_globals.h"
#include "game/data/item_data.h"
#include "game/online/game_server.h"
#include "platform/store/store.h"

namespace {

using ChrSaveCtrl::Fake::CSaveDummy;

// Guests 2001 (progress 10, personal 1), 2002 (11, 2), 2150 (personal 150)
// and 2501 (progress 12, personal 151), and chara 5 (progress 4, personal 3).
class ChrSaveDummyTest : public LimitReportCapture {
protected:
  void SetUp() override {
    LimitReportCapture::SetUp();
    world.tables().set(74, chrFriendRankTable({0, 1, 21, 41}));
    world.install({chrParamRecord(1, 0, 0), chrParamRecord(5, 4, 3), chrParamRecord(2001, 10, 1).u16(24, 3),
                   chrParamRecord(2002, 11, 2), chrParamRecord(2150, 0xFFFF, 150),
                   chrParamRecord(2501, 12, 151).u16(24, 4)});
    archived.assign(301, CHR_PERSONAL_EX_DATA{});
    bindChrArchivedPersonalEx(archived.data());
    resetScriptGlobalsForTest();
    resetChrProgressSection(&world.section());
  }
  void TearDown() override {
    CSaveDummy::destroy();
    bindChrArchivedPersonalEx(nullptr);
    resetScriptGlobalsForTest();
    LimitReportCapture::TearDown();
  }
  void makeForeign(uint16_t charaId, uint64_t userId = 77) {
    getChrPersonalExData(charaId, true)->setUserId(userId);
  }

  ChrWorldScope world;
  std::vector<CHR_PERSONAL_EX_DATA> archived;
};

TEST_F(ChrSaveDummyTest, GuestIndexRanges) {
  struct Case {
    uint16_t id;
    int32_t index;
  } cases[] = {{2000, -1}, {2001, 0}, {2150, 149}, {2151, -1}, {2500, -1}, {2501, 150}, {2650, 299}, {2651, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(chrGuestIndex(c.id), c.index) << c.id;
  EXPECT_EQ(guestCharaIdOfSlot(1), 2001);
  EXPECT_EQ(guestCharaIdOfSlot(150), 2150);
  EXPECT_EQ(guestCharaIdOfSlot(151), 2501);
  EXPECT_EQ(guestCharaIdOfSlot(300), 2650);
  EXPECT_EQ(guestCharaIdOfSlot(0), 0);
  EXPECT_EQ(guestCharaIdOfSlot(301), 0);
}

TEST_F(ChrSaveDummyTest, RebuildWithTwoForeignGuestsStandsInForThemOnly) {
  makeForeign(2001);
  makeForeign(2501);
  CHR_SECTION& s = world.section();
  s.progress[10].tracks[0].level = 60;  // the foreign data
  s.progress[4].tracks[0].level = 20;
  const int32_t destroyNodes = _CSingletonDestroyList::get().count();
  EXPECT_EQ(rebuildChrSaveDummy(), 2);
  CSaveDummy* dummy = CSaveDummy::current();
  ASSERT_NE(dummy, nullptr);
  EXPECT_EQ(_CSingletonDestroyList::get().count(), destroyNodes + 1);
  struct Case {
    uint16_t id;
    bool active;
  } cases[] = {{2001, true}, {2501, true}, {2002, false}, {2150, false}, {2151, false}, {2500, false}, {5, false}};
  for (const Case& c : cases)
    EXPECT_EQ(isChrSaveDummyActive(c.id), c.active) << c.id;
  EXPECT_EQ(getChrProgressData(2001), dummy->getProgressCopy(10));
  EXPECT_EQ(getChrProgressData(2001)->tracks[0].level, 3);  // from the parameter record
  EXPECT_EQ(getChrProgressData(2001, true), &s.progress[10]);
  EXPECT_EQ(getChrPersonalData(2501), dummy->getPersonalCopy(151));
  EXPECT_EQ(getChrPersonalExDataEx(2501), dummy->getPersonalExData(151));
  EXPECT_EQ(getChrPersonalExDataEx(2501)->userId(), 0u);  // the copy is the game's own
  EXPECT_EQ(getChrProgressData(2002), &s.progress[11]);
  EXPECT_EQ(getChrProgressData(5), &s.progress[4]);
  EXPECT_EQ(getChrProgressData(5)->tracks[0].level, 20);
  EXPECT_EQ(dummy->getProgressCopy(420), nullptr);
  EXPECT_EQ(dummy->getPersonalExData(301), nullptr);

  // Destroying it brings the real records back and unlinks its node.
  CSaveDummy::destroy();
  EXPECT_EQ(CSaveDummy::current(), nullptr);
  EXPECT_EQ(_CSingletonDestroyList::get().count(), destroyNodes);
  EXPECT_FALSE(isChrSaveDummyActive(2001));
  EXPECT_EQ(getChrProgressData(2001)->tracks[0].level, 60);
}

TEST_F(ChrSaveDummyTest, NoForeignGuestLeavesNoDummy) {
  ASSERT_NE(CSaveDummy::instance(), nullptr);
  chrSaveDummyItems().items = new ITEM_DATA[3];
  chrSaveDummyItems().count = 3;
  getChrPersonalExData(2002, true)->setPlatformId(5);  // a platform id alone is not foreign
  EXPECT_EQ(rebuildChrSaveDummy(), 0);
  EXPECT_EQ(CSaveDummy::current(), nullptr);
  EXPECT_EQ(chrSaveDummyItems().items, nullptr);
  EXPECT_EQ(chrSaveDummyItems().count, 0);
}

TEST_F(ChrSaveDummyTest, FreshCopiesHoldTheirResetValues) {
  CSaveDummy* dummy = CSaveDummy::instance();
  ASSERT_NE(dummy, nullptr);
  EXPECT_EQ(CSaveDummy::instance(), dummy);
  const uint8_t* p = dummy->getPaletteCopy(679);
  ASSERT_NE(p, nullptr);
  uint32_t word;
  std::memcpy(&word, p, 4);
  EXPECT_EQ(word, 0u);
  std::memcpy(&word, p + 44, 4);
  EXPECT_EQ(word, 0xFF00FF00u);
  uint16_t half;
  std::memcpy(&half, p + 48, 2);
  EXPECT_EQ(half, 0xFF00);
  uint64_t wide;
  std::memcpy(&wide, p + 50, 8);
  EXPECT_EQ(wide, 0xFF00u);
  for (int32_t i = 58; i < CSaveDummy::kPaletteBytes; ++i)
    ASSERT_EQ(p[i], 0) << i;
  EXPECT_EQ(dummy->getPaletteCopy(680), nullptr);
  EXPECT_EQ(dummy->getSkillListCopy(849)[779], 0);
  EXPECT_EQ(dummy->getSkillListCopy(850), nullptr);
  EXPECT_EQ(dummy->getProgressCopy(0)->bondCategoryA, 255);
  EXPECT_FALSE(dummy->isActive(0));
}

TEST_F(ChrSaveDummyTest, ArchivedLevelsMerge) {
  struct Case {
    const char* name;
    int32_t experience;
    int16_t level;
    int32_t wantExperience;
    int16_t wantLevel;
  } cases[] = {
      {"higher level replaces", 0, 6, 0, 6},
      {"equal level keeps the higher experience", 150, 5, 150, 5},
      {"equal level with less experience keeps", 50, 5, 100, 5},
      {"lower level keeps", 900, 4, 100, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CHR_PROGRESS_DATA copy{};
    copy.tracks[0] = {100, 5, {}};
    copy.tracks[2] = {7, 2, {}};
    copy.friendPoints = 30;
    uint8_t snapshot[18] = {};
    std::memcpy(snapshot, &c.experience, 4);
    std::memcpy(snapshot + 4, &c.level, 2);
    const int32_t exp2 = 1;
    const int16_t level2 = 3;
    std::memcpy(snapshot + 8, &exp2, 4);
    std::memcpy(snapshot + 12, &level2, 2);
    const int16_t points = 12;
    std::memcpy(snapshot + 16, &points, 2);
    mergeArchivedLevels(&copy, snapshot);
    EXPECT_EQ(copy.tracks[0].experience, c.wantExperience);
    EXPECT_EQ(copy.tracks[0].level, c.wantLevel);
    EXPECT_EQ(copy.tracks[2].level, 3);
    EXPECT_EQ(copy.friendPoints, 30);
  }
  // Through a rebuild: the archived snapshot of the guest lifts its copy.
  makeForeign(2001);
  CHR_PERSONAL_EX_DATA& a = archived[1];
  const int32_t experience = 500;
  const int16_t level = 9;
  const int16_t points = 44;
  std::memcpy(reinterpret_cast<uint8_t*>(&a) + 36, &experience, 4);
  std::memcpy(reinterpret_cast<uint8_t*>(&a) + 40, &level, 2);
  std::memcpy(reinterpret_cast<uint8_t*>(&a) + 52, &points, 2);
  ASSERT_EQ(rebuildChrSaveDummy(), 1);
  EXPECT_EQ(getChrProgressData(2001)->tracks[0].level, 9);
  EXPECT_EQ(getChrProgressData(2001)->tracks[0].experience, 500);
  EXPECT_EQ(getChrFriendPoints(2001, nullptr), 44);
}

TEST_F(ChrSaveDummyTest, FlagSyncRemovesForeignMembersFromTheParty) {
  makeForeign(2001);
  CHR_PARTY_DATA& party = world.section().party;
  party.members[0] = 2001;
  party.members[1] = 5;
  party.members[2] = 2002;
  struct Step {
    const char* name;
    bool withDummy;
    bool flagBefore;
    bool keeps2001;
  } steps[] = {
      {"a new dummy: its guests leave", true, false, false},
      {"flag already agrees: nobody leaves", true, true, true},
      {"the dummy is gone: foreign records leave", false, true, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    party.members[0] = 2001;
    if (s.withDummy)
      ASSERT_EQ(rebuildChrSaveDummy(), 1);
    else
      CSaveDummy::destroy();
    setScriptFlag(kProgressFlagSaveDummy, s.flagBefore);
    syncChrSaveDummyFlag();
    EXPECT_EQ(party.members[0] == 2001, s.keeps2001);
    EXPECT_EQ(party.members[1], 5);
    EXPECT_EQ(party.members[2], 2002);
    EXPECT_EQ(getScriptFlag(kProgressFlagSaveDummy), s.withDummy);
  }
}

TEST_F(ChrSaveDummyTest, FreeGuestSlots) {
  CHR_PARTY_DATA& party = world.section().party;
  party.members[0] = 2001;                      // slot 1: in the party
  makeForeign(2002);                            // slot 2: foreign
  getChrPersonalExDataBySlot(3)->setPlatformId(9);
  getChrPersonalExDataBySlot(3)->platformKind = 3;  // slot 3: a platform id
  EXPECT_EQ(findFreeGuestSlot(false), 2);
  EXPECT_EQ(findFreeGuestSlot(true), 4);
  getChrPersonalExDataBySlot(3)->platformKind = 0;  // a platform id without kind is empty
  EXPECT_EQ(findFreeGuestSlot(true), 3);
  getChrProgressData(2002)->flags |= kChrFlagMarked10;
  EXPECT_EQ(findFreeGuestSlot(false), 3);
}

TEST_F(ChrSaveDummyTest, ReplacementPrefersAnEmptySlotWithAMatchingValue) {
  world.section().party.members[0] = 2001;
  makeForeign(2002);
  getChrPersonalExDataBySlot(2)->value32 = 500;
  // Every other record is empty with value 0xFFFFFFF: the first of them wins a tie.
  EXPECT_EQ(chooseGuestSlotToReplace(1234), 3);
  getChrPersonalExDataBySlot(7)->value32 = 500;
  EXPECT_EQ(chooseGuestSlotToReplace(500), 7);
  // Without an empty match, the foreign record whose value matches beats the
  // empty ones that do not.
  getChrPersonalExDataBySlot(7)->value32 = 1;
  EXPECT_EQ(chooseGuestSlotToReplace(500), 2);
}

TEST_F(ChrSaveDummyTest, UserIdTexts) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t value;
  } cases[] = {
      {"12345", true, 12345},
      {"18446744073709551615", true, 18446744073709551615ull},
      {"18446744073709551616", false, 0},   // past u64
      {"0", false, 0},
      {"", false, 0},
      {"12a", false, 0},
      {" 12", false, 0},
      {"-3", false, 0},
      {"000000000000000000042", true, 42},  // 21 characters
      {"0000000000000000000042", false, 0}, // 22 characters
      {nullptr, false, 0},
  };
  for (const Case& c : cases) {
    uint64_t v = 0;
    EXPECT_EQ(parseGuestUserId(c.text, &v), c.ok) << (c.text != nullptr ? c.text : "null");
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
}

TEST_F(ChrSaveDummyTest, OwnGuestRecord) {
  Platform::Store::HeadlessStore store;
  Platform::Store::ScopedStore scope(&store);
  store.setPersonaName("A persona name longer than thirty-two bytes");
  struct Case {
    const char* name;
    const char* session;
    const char* platform;
    bool ok;
    uint64_t userId;
    uint64_t platformId;
  } cases[] = {
      {"both ids", "901", "77", true, 901, 77},
      {"platform id alone", "", "77", true, 0, 77},
      {"user id alone", "901", "x", true, 901, 0},
      {"neither", "0", "", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetChrPersonalExRecord(getChrPersonalExData(5));
    GameServer::setSessionUserIdText(c.session);
    store.setUserIdString(c.platform);
    CHR_PERSONAL_EX_DATA out{};
    char name[33];
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(fillOwnGuestCompanionRecord(5, &out, name), c.ok);
    const CHR_PERSONAL_EX_DATA* x = getChrPersonalExData(5);
    EXPECT_EQ(x->userId(), c.userId);
    EXPECT_EQ(x->platformId(), c.platformId);
    EXPECT_EQ(x->platformKind, c.platformId != 0 ? 3 : 0);
    EXPECT_EQ(x->byte17, 1);
    EXPECT_EQ(x->byte18, 1);
    EXPECT_EQ(std::strlen(name), 32u);
    if (c.ok) {
      EXPECT_EQ(out.userId(), c.userId);
    }
  }
  EXPECT_FALSE(fillOwnGuestCompanionRecord(9999, nullptr, nullptr));  // no record
  store.setPersonaName(nullptr);
  EXPECT_FALSE(fillOwnGuestCompanionRecord(5, nullptr, nullptr));
  GameServer::setSessionUserIdText("");
}

TEST_F(ChrSaveDummyTest, OwnGuestRecordFillsEmptyCategories) {
  Platform::Store::HeadlessStore store;
  Platform::Store::ScopedStore scope(&store);
  store.setUserIdString("55");
  CHR_PERSONAL_EX_DATA* x = getChrPersonalExData(5);
  x->value32 = 700;
  const int32_t values[8] = {-1, 50, 1200, 0, 99999, 8, -1, 3};
  const uint32_t dates[8] = {1, 700, 700, 2, 3, 700, 4, 5};
  std::memcpy(x->values, values, sizeof values);
  std::memcpy(x->dates, dates, sizeof dates);
  CHR_PERSONAL_EX_DATA out{};
  ASSERT_TRUE(fillOwnGuestCompanionRecord(5, &out, nullptr));
  // Category 2 (dated 700, value 1200) fills -1, 0, 50 and 99999.
  const int32_t wantValues[8] = {1200, 1200, 1200, 1200, 1200, 8, 1200, 3};
  const uint32_t wantDates[8] = {700, 700, 700, 700, 700, 700, 700, 5};
  for (int32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(out.values[i], wantValues[i]) << i;
    EXPECT_EQ(out.dates[i], wantDates[i]) << i;
  }
  EXPECT_EQ(x->values[0], -1);  // the record itself keeps its values
}

} // namespace
