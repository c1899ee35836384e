#include "game/character/chr_bonds.h"
#include "game/character/chr_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/character/chr_party.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/data/message_table.h"
#include "game/data/testsupport/limit_report_capture.h"
#include "game/online/coop_host_copy.h"
#include "system/testsupport/offs3_builder.h"

namespace {

// Hooks that note what the maintenance steps asked for.
struct HookLog {
  std::vector<uint16_t> equipped;
  std::vector<std::pair<uint16_t, int32_t>> learned;
  int32_t postResets = 0;
};
HookLog g_log;

class ChrRecordsTest : public LimitReportCapture {
protected:
  void SetUp() override {
    LimitReportCapture::SetUp();
    g_log = HookLog{};
    ChrRecordHooks hooks;
    hooks.postReset = [](CHR_SECTION*) { ++g_log.postResets; };
    hooks.equipChrInitialItems = [](uint16_t id) { g_log.equipped.push_back(id); };
    hooks.findChrListSkillOfType = [](uint16_t, int32_t group, int32_t grade) {
      return group == 2 && grade == 1 ? 201 : group == 3 && grade == 2 ? 302 : -1;
    };
    hooks.isSkillAlwaysLearned = [](int32_t skill) { return skill == 201; };
    hooks.isMainChrSkillLearned = [](int32_t skill) { return skill == 900; };
    hooks.learnChrSkill = [](uint16_t id, int32_t skill) { g_log.learned.emplace_back(id, skill); };
    hooks.listChrStyleSkills = [](uint16_t, int32_t* out, int32_t) {
      out[0] = 900;
      out[1] = 901;
      return 2;
    };
    setChrRecordHooks(hooks);
    world.tables().set(74, chrFriendRankTable({0, 1, 21, 41}));
    world.install({
        chrParamRecord(1, 0, 0).u16(24, 5).u8(33, 4),
        chrParamRecord(5, 4, 3).u16(24, 12).u8(26, 2).u16(28, 3).u8(33, 2).u8(109, 50).u8(288, 9).u8(32, 1)
            .u16(36, 12000).u8(726, 3).i32(732, 77),
        chrParamRecord(6, 7, 0xFFFF).u8(21, 0),
        chrParamRecord(7, 9, 9),
    });
  }
  void TearDown() override {
    setChrRecordHooks(ChrRecordHooks{});
    LimitReportCapture::TearDown();
  }

  ChrWorldScope world;
};

TEST_F(ChrRecordsTest, NewGameResetInitialisesRecordsFromTheTable) {
  resetChrProgressSection(&world.section());
  EXPECT_EQ(g_log.postResets, 1);
  const CHR_SECTION& s = world.section();
  // Chara 1: the highest rank's friend points, side through the party.
  const CHR_PROGRESS_DATA* hero = getChrProgressData(1);
  ASSERT_EQ(hero, &s.progress[0]);
  EXPECT_EQ(hero->friendPoints, 41);
  EXPECT_EQ(s.party.side, 4);
  EXPECT_EQ(hero->side, 4);
  EXPECT_EQ(getChrSide(1), 4);
  EXPECT_EQ(hero->flags & kChrFlagPartyMain, kChrFlagPartyMain);
  EXPECT_EQ(hero->tracks[0].level, 5);

  const CHR_PROGRESS_DATA* r = getChrProgressData(5);
  ASSERT_EQ(r, &s.progress[4]);
  EXPECT_EQ(r->charaId, 5);
  EXPECT_EQ(r->tracks[0].level, 12);
  EXPECT_EQ(r->tracks[2].level, 3);
  EXPECT_EQ(r->tracks[1].level, 1);
  EXPECT_EQ(r->friendPoints, 21);
  EXPECT_EQ(r->side, 2);
  EXPECT_EQ(r->byte242, 50);
  EXPECT_EQ(r->revision, 3);
  EXPECT_EQ(r->counter246, 9999);
  EXPECT_EQ(r->byte262, 9);
  EXPECT_EQ(r->flags, kChrFlagMarked10);
  EXPECT_EQ(r->mainPoints, 10);
  EXPECT_EQ(r->costumeSlotA, 0xFFFF);
  EXPECT_EQ(r->appearanceA, -1);
  EXPECT_EQ(r->bondCategoryA, 255);

  // Personal and extra records of slot 3.
  EXPECT_EQ(getChrPersonalData(5), &s.personal[3]);
  EXPECT_EQ(s.personal[3].charaId, 5);
  EXPECT_EQ(s.personal[3].byte4, 4);
  EXPECT_EQ(s.personal[3].counters[0], -1);
  EXPECT_EQ(s.personalEx[3].charaId, 5);
  EXPECT_EQ(s.personalEx[3].value32, 77u);
  EXPECT_EQ(s.personalEx[3].dates[7], 0xFFFFFFFu);
  EXPECT_EQ(s.personalEx[3].values[0], -1);
  EXPECT_EQ(getChrPersonalExData(1), nullptr);
  EXPECT_NE(getChrPersonalExDataEx(1), nullptr);

  // Byte 21 clear: the reset writes its slot, but no lookup reaches it.
  EXPECT_EQ(getChrProgressData(6), nullptr);
  EXPECT_EQ(s.progress[7].charaId, 6);

  // The party reset.
  EXPECT_EQ(s.party.mainId, 1);
  EXPECT_EQ(s.party.mainSlot, -1);
  EXPECT_EQ(s.party.operatedSlot, 0);
  EXPECT_EQ(countPartyMembers(), 0);
}

TEST_F(ChrRecordsTest, ResetSkipsTableRecordsWithSlotsOutsideTheSection) {
  world.install({chrParamRecord(1, 0, 0), chrParamRecord(8, 420, 301).u16(24, 60)});
  resetChrProgressSection(&world.section());
  // Chara 1 keeps slot 0 to itself.
  EXPECT_EQ(world.section().progress[0].charaId, 1);
  EXPECT_EQ(world.section().progress[0].tracks[0].level, 1);
  EXPECT_EQ(world.section().personal[0].charaId, 1);
  EXPECT_EQ(world.section().personalEx[0].charaId, 1);
  EXPECT_EQ(getChrProgressData(8), nullptr);
  EXPECT_EQ(getChrPersonalData(8), nullptr);
}

TEST_F(ChrRecordsTest, FriendThresholdsWithoutRanksAnswerZero) {
  world.tables().set(74, {});
  world.install({chrParamRecord(1, 0, 0), chrParamRecord(5, 4, 3).u8(26, 3)});
  EXPECT_EQ(getFriendRankCount(), 0);
  EXPECT_EQ(getFriendRankThreshold(3), 0u);
  resetChrProgressSection(&world.section());
  EXPECT_EQ(getChrProgressData(5)->friendPoints, 0);
  EXPECT_EQ(getChrProgressData(1)->friendPoints, 0);
  // An unparsable container has no ranks either.
  world.tables().set(74, offs3Bytes("OFS3 broken"));
  EXPECT_EQ(getFriendRankCount(), -1);
  EXPECT_EQ(getFriendRankThreshold(2), 0u);
}

TEST_F(ChrRecordsTest, RaiseLevel) {
  resetChrProgressSection(&world.section());
  CHR_PROGRESS_DATA* r = getChrProgressData(5);
  struct Case {
    int16_t current;
    int32_t level;
    bool force;
    int16_t expected;
  } cases[] = {
      {3, 0, false, 12},     // 0: the initial level of the record
      {20, 0, false, 20},    // already higher, not forced
      {20, 0, true, 12},     // forced down
      {20, 20, false, 20},   // equal: unchanged
      {20, 40000, false, 32767},
  };
  for (const Case& c : cases) {
    r->tracks[0].level = c.current;
    r->tracks[0].experience = 55;
    r->raiseLevel(c.level, c.force);
    EXPECT_EQ(r->tracks[0].level, c.expected) << c.current << " " << c.level;
    EXPECT_EQ(r->tracks[0].experience, c.expected == c.current ? 55 : 0);
  }
}

TEST_F(ChrRecordsTest, TimedEffectCountsMinutesAndCapsATick) {
  resetChrProgressSection(&world.section());
  setChrTimedEffect(5, 321, 1);
  EXPECT_FALSE(tickChrTimedEffect(5, 59.5f));
  EXPECT_TRUE(tickChrTimedEffect(5, 0.5f));
  const CHR_PROGRESS_DATA* r = getChrProgressData(5);
  EXPECT_EQ(r->timedMinutes, 0);
  EXPECT_EQ(r->timedEffectId, 0);
  EXPECT_FALSE(tickChrTimedEffect(5, 60.0f)); // nothing running

  setChrTimedEffect(5, 7, 100);
  EXPECT_FALSE(tickChrTimedEffect(5, 5000.0f));
  EXPECT_EQ(r->timedMinutes, 40);
  EXPECT_FLOAT_EQ(r->timedSeconds, 0.0f);
  setChrTimedEffect(5, 50000, 200000);
  EXPECT_EQ(r->timedEffectId, 40000);
  EXPECT_EQ(r->timedMinutes, 172800);
  clearChrTimedEffect(5);
  EXPECT_EQ(r->timedMinutes, 0);
  EXPECT_FALSE(tickChrTimedEffect(99, 60.0f));
}

TEST_F(ChrRecordsTest, CostumeSlotsPackNumberAndVariant) {
  resetChrProgressSection(&world.section());
  EXPECT_EQ(getChrCostumeSlot0Number(5), -1);
  EXPECT_EQ(getChrCostumeSlot0Variant(5), -1);
  setChrCostumeSlot0(5, 12, -1);
  EXPECT_EQ(getChrProgressData(5)->costumeSlotA, 12 | 63 << 10);
  EXPECT_EQ(getChrCostumeSlot0Number(5), 12);
  EXPECT_EQ(getChrCostumeSlot0Variant(5), -1);
  setChrCostumeSlot1(5, 0x7FF, 5);
  EXPECT_EQ(getChrCostumeSlot1Number(5), -1); // bits 0-9 all set
  EXPECT_EQ(getChrCostumeSlot1Variant(5), 5);
  EXPECT_EQ(getChrCostumeSlot1Number(99), -1);
}

TEST_F(ChrRecordsTest, ParamPointsAndClampedFields) {
  resetChrProgressSection(&world.section());
  struct Case {
    int32_t n;
    int32_t start;
    int32_t delta;
    int32_t expected;
  } cases[] = {
      {5, 9990, 50, 9999}, {0, 9990, 50, 10000}, {9, 0, 99999, 9999}, {10, 5, -20, 0}, {40, 1, 2, 3}, {31, 1, 2, 3},
  };
  for (const Case& c : cases) {
    getChrProgressData(5)->params[c.n < 32 ? c.n : 0] = static_cast<int16_t>(c.start);
    EXPECT_EQ(addChrParamPoints(5, c.n, c.delta), c.expected) << c.n;
  }
  EXPECT_EQ(addChrParamPoints(99, 0, 5), 0);

  setChrAppearanceValue(5, 224, -10);
  setChrAppearanceValue(5, 228, -10);
  EXPECT_EQ(getChrProgressData(5)->appearanceA, -3);
  EXPECT_EQ(getChrProgressData(5)->costumeKind0, -1);
  EXPECT_TRUE(addChrProgressCounter246(5, -9999));
  EXPECT_FALSE(addChrProgressCounter246(5, -1));
  EXPECT_TRUE(addChrProgressCounter246(5, 20000));
  EXPECT_EQ(getChrProgressData(5)->counter246, 9999);
  setMainChrPoints(5000);
  EXPECT_EQ(getMainChrPoints(), 1000);
  addMainChrPoints(-2000);
  EXPECT_EQ(getMainChrPoints(), 0);
  setChrLevel(5, 0);
  int32_t level = 0;
  EXPECT_TRUE(getChrLevel(5, &level));
  EXPECT_EQ(level, 1);
  EXPECT_FALSE(lines().empty());
}

TEST_F(ChrRecordsTest, ExperienceGoesThroughTheRuleAndTheLevelCap) {
  world.tables().set(46, chrExpParamTable(100, 50));
  resetChrProgressSection(&world.section());
  int32_t gained = 0;
  addChrExperience(5, 150, &gained);
  EXPECT_EQ(gained, 98); // 12 up to the cap of 110
  EXPECT_EQ(getChrProgressData(5)->tracks[0].level, 110);
  addChrExperience(5, -1000, &gained);
  EXPECT_EQ(gained, 0);
  EXPECT_EQ(getChrProgressData(5)->tracks[0].experience, 0);
  ChrRecordHooks hooks = chrRecordHooks();
  hooks.experienceRule2 = [](int32_t gain, int32_t* experience, int32_t* level) {
    *experience += gain;
    *level += 2;
  };
  setChrRecordHooks(hooks);
  addChrTrack2Experience(5, 10, &gained);
  EXPECT_EQ(gained, 2);
  EXPECT_EQ(getChrProgressData(5)->tracks[2].experience, 10);
}

TEST_F(ChrRecordsTest, UpgradeAfterLoadRebuildsOldAndNewRecords) {
  resetChrProgressSection(&world.section());
  CHR_SECTION& s = world.section();
  // Chara 5 was saved at revision 2 with a changed level; chara 7 was added
  // to the table after the save (its record is free); chara 1 is current.
  s.progress[4].revision = 2;
  s.progress[4].tracks[0].level = 70;
  s.progress[9] = CHR_PROGRESS_DATA{};
  s.progress[0].tracks[0].level = 33;
  upgradeChrRecordsAfterLoad();
  EXPECT_EQ(s.progress[4].revision, 3);
  EXPECT_EQ(s.progress[4].tracks[0].level, 12);
  EXPECT_EQ(s.progress[9].charaId, 7);
  EXPECT_EQ(s.progress[0].tracks[0].level, 33);
  EXPECT_EQ(g_log.equipped, (std::vector<uint16_t>{7, 5}));
  // Skill 201 is always learned, 900 the main character knows; 302 and 901 neither.
  const std::vector<std::pair<uint16_t, int32_t>> learned = {{7, 201}, {7, 900}, {5, 201}, {5, 900}};
  EXPECT_EQ(g_log.learned, learned);

  // Revision 3 now: nothing happens again.
  g_log = HookLog{};
  upgradeChrRecordsAfterLoad();
  EXPECT_TRUE(g_log.equipped.empty());
}

TEST_F(ChrRecordsTest, InvalidRecordRows) {
  world.tables().set(46, chrExpParamTable(1000, 500));
  world.rebind();
  CHR_PROGRESS_DATA good{};
  resetChrProgressRecord(&good);
  good.charaId = 5;
  good.tracks[0].level = 110;
  good.tracks[0].experience = 1000;
  good.tracks[2].experience = 500;
  good.byte242 = 3;
  EXPECT_FALSE(isChrProgressDataInvalid(&good));
  struct Case {
    const char* name;
    void (*change)(CHR_PROGRESS_DATA*);
  } cases[] = {
      {"chara 0", [](CHR_PROGRESS_DATA* r) { r->charaId = 0; }},
      {"chara 10000", [](CHR_PROGRESS_DATA* r) { r->charaId = 10000; }},
      {"item number", [](CHR_PROGRESS_DATA* r) { r->equipment[7] = 0x1000000; }},
      {"level 111", [](CHR_PROGRESS_DATA* r) { r->tracks[0].level = 111; }},
      {"experience", [](CHR_PROGRESS_DATA* r) { r->tracks[0].experience = 1001; }},
      {"track 2 experience", [](CHR_PROGRESS_DATA* r) { r->tracks[2].experience = 501; }},
      {"byte 242", [](CHR_PROGRESS_DATA* r) { r->byte242 = 4; }},
      {"side", [](CHR_PROGRESS_DATA* r) { r->side = 3; }},
      {"state", [](CHR_PROGRESS_DATA* r) { r->conditionState = 15; }},
      {"byte 256", [](CHR_PROGRESS_DATA* r) { r->byte256 = 9; }},
      {"byte 258", [](CHR_PROGRESS_DATA* r) { r->bytes257[1] = 100; }},
      {"byte 262", [](CHR_PROGRESS_DATA* r) { r->byte262 = 100; }},
      {"word 244", [](CHR_PROGRESS_DATA* r) { r->value244 = 10000; }},
  };
  for (const Case& c : cases) {
    CHR_PROGRESS_DATA bad = good;
    c.change(&bad);
    EXPECT_TRUE(isChrProgressDataInvalid(&bad)) << c.name;
  }
  // Without the experience table every limit is 1.
  world.tables().clear(46);
  EXPECT_TRUE(isChrProgressDataInvalid(&good));
  good.tracks[0].experience = 1;
  good.tracks[2].experience = 0;
  EXPECT_FALSE(isChrProgressDataInvalid(&good));
}

TEST_F(ChrRecordsTest, GuestCompanionExportAndDisplayNames) {
  const std::vector<uint8_t> messages = Offs3Builder(kOffs3Plain, true)
                                            .add(11, offs3Bytes(std::string("Bright\0", 7)))
                                            .add(12, offs3Bytes(std::string("Other\0", 6)))
                                            .add(20, offs3Bytes(std::string("Hero alt\0", 9)))
                                            .build();
  publishMessageTable(messages.data(), static_cast<int64_t>(messages.size()));
  world.tables().set(10, chrTable({chrProfileRecord(1, 0, 20), chrProfileRecord(5, 11, 12),
                                   chrProfileRecord(7, 11, 12)}));
  world.rebind();
  resetChrProgressSection(&world.section());
  EXPECT_STREQ(getChrDisplayName(5), "Bright");
  EXPECT_STREQ(getChrPersonalData(5)->altName, "Other");

  CHR_PERSONAL_EX_DATA* x = getChrPersonalExDataEx(7);
  x->setUserId(0x1122334455667788ull);
  x->setPlatformId(42);
  x->platformKind = 3;
  x->byte17 = 9;
  EXPECT_STREQ(getChrDisplayName(7), "Hero alt");
  {
    CoopSessionState offlineOnly;
    offlineOnly.onlineAllowed = false;
    CoopGuestScope scope(offlineOnly);
    EXPECT_STREQ(getChrDisplayName(7), "Other");
  }
  EXPECT_EQ(getChrDisplayName(99), nullptr);

  std::vector<CHR_GUEST_COMPANION_RECORD> out(300);
  std::memset(static_cast<void*>(out.data()), 0xCC, out.size() * sizeof(CHR_GUEST_COMPANION_RECORD));
  EXPECT_EQ(exportGuestCompanionRecords(out.data()), 2); // charas 5 and 7 (1 never)
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&out[1]);
  EXPECT_EQ(bytes[0], 0x88);
  EXPECT_EQ(bytes[7], 0x11);
  EXPECT_EQ(bytes[8], 42);
  EXPECT_EQ(bytes[16], 3);
  EXPECT_EQ(bytes[17], 0);
  EXPECT_EQ(bytes[18] | bytes[19] << 8, 7);
  EXPECT_EQ(out[2].charaId, 0);
  publishMessageTable(nullptr, 0);
}

TEST_F(ChrRecordsTest, SectionBytesSurviveASaveRoundTrip) {
  resetChrProgressSection(&world.section());
  setChrCostumeSlot0(5, 3, 2);
  setChrTimedEffect(5, 9, 30);
  addPartyMember(5);
  std::vector<uint8_t> saved(sizeof(CHR_SECTION));
  std::memcpy(saved.data(), &world.section(), saved.size());
  // The documented offsets of a few fields in the saved bytes.
  auto u16At = [&](size_t o) { return static_cast<uint16_t>(saved[o] | saved[o + 1] << 8); };
  EXPECT_EQ(u16At(4 * 336 + 218), 5);
  EXPECT_EQ(u16At(4 * 336 + 220), 3 | 2 << 10);
  EXPECT_EQ(u16At(141120 + 3 * 772), 5);
  EXPECT_EQ(u16At(373492 + 3 * 100 + 30), 5);
  EXPECT_EQ(u16At(403592), 5);
  EXPECT_EQ(u16At(403592 + 14), 1);
  EXPECT_EQ(saved[403592 + 17], 255);

  std::memset(static_cast<void*>(&world.section()), 0, sizeof(CHR_SECTION));
  EXPECT_EQ(getChrCostumeSlot0Number(5), 0);
  std::memcpy(static_cast<void*>(&world.section()), saved.data(), saved.size());
  EXPECT_EQ(getChrCostumeSlot0Number(5), 3);
  EXPECT_EQ(getChrProgressData(5)->timedMinutes, 30);
  EXPECT_EQ(getPartyMemberId(0), 5);
}

} // namespace
