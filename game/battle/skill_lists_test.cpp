// The skill lists: palette slots, upgrades, level priorities, availability
// and group matching over fixture lists.
#include "game/battle/skill_lists.h"

#include <gtest/gtest.h>

#include "game/battle/testsupport/skill_list_fixture.h"
#include "game/battle/testsupport/skill_record.h"

namespace {

constexpr uint32_t kChara = 12, kStyle = 4;

class SkillLists : public ::testing::Test {
protected:
  void SetUp() override {
    SkillRecord().id(100).costs(10, 6).priority(3).upgrade(0, 101).upgrade(2, 102).addTo(m_skills, 100);
    SkillRecord().id(101).costs(2, -20).priority(7).addTo(m_skills, 101);
    SkillRecord().id(102).costs(3, 1).priority(255).addTo(m_skills, 102);
    SkillRecord().id(200).flags(SkillField::kFlagAlwaysAvailable).addTo(m_skills, 200);
    SkillRecord().id(300).group(9, 2).addTo(m_skills, 300);
    lists.weaponStyle(kChara, kStyle);
  }
  CSkillDataRegistry m_skills;
  CSkillDataScope m_scope{&m_skills};
  SkillListFixture lists;
};

TEST_F(SkillLists, PaletteSlotCodesMapToTheirSlotWords) {
  struct Case {
    int32_t code, index;
  };
  const Case cases[] = {{',', 0}, {'/', 3}, {'0', 4}, {'3', 7}, {'\'', 8}, {'<', 9}, {'4', 10}, {';', 17},
                        {'A', -1}, {0, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(paletteSlotIndex(c.code), c.index) << c.code;
  lists.paletteSlot(kChara, kStyle, 0, 5, 100, 3);
  const CHR_PALETTE_DATA* palette = findChrPalette(kChara, kStyle, 0);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->slotSkill(5), 100);
  EXPECT_EQ(palette->slotLevel(5), 3);
  EXPECT_EQ(palette->slotWord(8), 0u) << "only eight slot words";
  EXPECT_EQ(findChrPalette(kChara, kStyle, 1), nullptr);
}

TEST_F(SkillLists, UpgradesFollowTheLevelMask) {
  const SKILL_DATA* skill = findSkillData(100);
  uint16_t ids[8] = {};
  EXPECT_EQ(getUpgradeSkills(ids, 100, 0x00), 0);
  ASSERT_EQ(getUpgradeSkills(ids, 100, 0xFF), 2);
  EXPECT_EQ(ids[0], 101);
  EXPECT_EQ(ids[1], 102);
  EXPECT_EQ(getUpgradeSkills(ids, 999, 0xFF), 0);
  EXPECT_EQ(calcGaugeCostWithUpgrades(skill, 0x00), 10);
  EXPECT_EQ(calcGaugeCostWithUpgrades(skill, 0x04), 13);
  EXPECT_EQ(calcGaugeCostWithUpgrades(nullptr, 0xFF), 0);
  // The point cost takes the learned entry's mask and never goes below 0.
  EXPECT_EQ(calcPointCostWithUpgrades(skill, kChara), 6);
  lists.learn(kChara, kStyle, 100, 1, 0x04);
  EXPECT_EQ(calcPointCostWithUpgrades(skill, kChara), 7);
  lists.clear();
  lists.weaponStyle(kChara, kStyle);
  lists.learn(kChara, kStyle, 100, 1, 0x01);
  EXPECT_EQ(calcPointCostWithUpgrades(skill, kChara), 0);
}

TEST_F(SkillLists, LevelPriorityIs255WhenAnUnlockedVariantHasIt) {
  const SKILL_DATA* skill = findSkillData(100);
  EXPECT_EQ(getSkillLevelPriority(nullptr, 0), 1);
  EXPECT_EQ(getSkillLevelPriority(skill, 0x00), 3);
  EXPECT_EQ(getSkillLevelPriority(skill, 0x01), 3);
  EXPECT_EQ(getSkillLevelPriority(skill, 0x04), 255);
}

TEST_F(SkillLists, AvailabilityBySideLearnedStateAndSkillSet) {
  lists.learn(kChara, kStyle, 100, 1, 0);
  lists.learn(kChara, kStyle, 101, 2, 0);
  lists.skillSetEntry(kChara, kStyle, 0, 300, 2, 10);
  lists.skillSetEntry(kChara, kStyle, 136, 101, 1, 0);
  struct Case {
    uint32_t skill;
    bool otherSide;
    int32_t level;
    bool checkAlways;
    bool available;
  };
  const Case cases[] = {
      {200, false, 1, true, true},  {200, false, 1, false, false}, {100, false, 1, true, true},
      {101, false, 1, true, false}, {300, true, 9, true, false},   {300, true, 10, true, true},
      {101, true, 1, true, true},   {100, true, 99, true, false},  {0, true, 99, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isSkillAvailable(kChara, c.skill, c.otherSide, c.level, 0, c.checkAlways), c.available)
        << c.skill << " " << c.otherSide << " " << c.level;
  EXPECT_FALSE(isSkillAvailable(kChara, 100, false, 1, kStyle + 1, true)) << "another style's list";
}

TEST_F(SkillLists, GroupAndTierMatching) {
  const SKILL_DATA* skill = findSkillData(300);
  struct Case {
    int32_t group, tier;
    bool exact, matches;
  };
  const Case cases[] = {{9, 0, false, true}, {9, 2, true, true},   {9, 3, false, true},
                        {9, 3, true, false}, {9, 1, false, false}, {8, 0, false, false}};
  for (const Case& c : cases)
    EXPECT_EQ(matchSkillGroup(skill, c.group, c.tier, c.exact), c.matches) << c.group << " " << c.tier;
  EXPECT_FALSE(matchSkillGroup(nullptr, 0, 0, false));
}

} // namespace
