// Skill cool-downs: one entry per group, counted down each frame, with the
// skills that finished in the frame.
#include <gtest/gtest.h>

#include "game/battle/skill_cool_list.h"

#include <vector>

#include "game/battle/skill_lists.h"
#include "game/battle/testsupport/skill_record.h"
#include "game/data/info_message.h"

namespace {

TEST(SkillCoolList, FinishedSkillsAreListedForTheirFrameOnly) {
  CSkillCoolList list;
  ASSERT_TRUE(list.start(1, 101, 3.0f));
  ASSERT_TRUE(list.start(2, 102, 2.0f));
  ASSERT_TRUE(list.start(3, 103, 10.0f));
  list.update(2.0f);
  ASSERT_EQ(list.finishedCount, 1);
  EXPECT_EQ(list.finished[0], 102);
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.entries[0].skillId, 101) << "the running entries keep their order";
  EXPECT_EQ(list.entries[0].remaining, 1.0f);
  EXPECT_EQ(list.entries[0].length, 3.0f);
  EXPECT_EQ(list.entries[1].skillId, 103);
  list.update(0.5f);
  EXPECT_EQ(list.finishedCount, 0) << "last frame's finished list is emptied";
  list.update(0.5f);
  ASSERT_EQ(list.finishedCount, 1);
  EXPECT_EQ(list.finished[0], 101);
  EXPECT_EQ(list.find(1), nullptr);
  ASSERT_NE(list.find(3), nullptr);
  EXPECT_EQ(list.find(3)->remaining, 7.0f);
}

TEST(SkillCoolList, AGroupHoldsOneCooldownAndAFullListRefuses) {
  CSkillCoolList list;
  ASSERT_TRUE(list.start(4, 101, 5.0f));
  ASSERT_TRUE(list.start(4, 105, 8.0f));
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.entries[0].skillId, 105);
  EXPECT_EQ(list.entries[0].remaining, 8.0f);
  for (int32_t g = 0; g < CSkillCoolList::kMaxEntries; ++g)
    list.start(100 + g, 1, 1.0f);
  EXPECT_EQ(list.count, CSkillCoolList::kMaxEntries);
  EXPECT_FALSE(list.start(999, 1, 1.0f));
  EXPECT_TRUE(list.start(4, 7, 1.0f)) << "a group already listed is replaced even when full";
  list.update(1.0f);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.finishedCount, CSkillCoolList::kMaxEntries);
}

struct Told {
  int32_t id;
  int32_t values[4];
};
std::vector<Told> g_told;
int32_t g_refusalSounds = 0;

class SkillCoolListBlocked : public ::testing::Test {
protected:
  void SetUp() override {
    g_told.clear();
    g_refusalSounds = 0;
    SkillRefusalLinks links;
    links.post = [](int32_t id, const InfoMsgValues& v, const CChrBase*) {
      g_told.push_back(Told{id, {v.values[0], v.values[1], v.values[2], v.values[3]}});
    };
    links.playSe = [](int32_t id, float) { g_refusalSounds += id == -4 ? 1 : 0; };
    setSkillRefusalLinks(links);
    SkillRecord().id(500).addTo(m_skills, 500);
    SkillRecord().id(501).baseSkill(500).addTo(m_skills, 501);
    SkillRecord().id(600).skillClass(1).type(6).addTo(m_skills, 600);
    SkillRecord().id(700).skillClass(3).addTo(m_skills, 700);
  }
  void TearDown() override { setSkillRefusalLinks(SkillRefusalLinks{}); }

  CSkillDataRegistry m_skills;
  CSkillDataScope m_scope{&m_skills};
  CSkillCoolList list;
};

TEST_F(SkillCoolListBlocked, VariantsShareTheBaseSkillsCooldown) {
  ASSERT_TRUE(list.start(1, 501, 30.0f));
  uint16_t id = 500;
  EXPECT_TRUE(list.checkBlocked(&id, false, nullptr));
  id = 501;
  EXPECT_TRUE(list.checkBlocked(&id, false, nullptr));
  EXPECT_EQ(id, 500) << "the id is normalised in place";
  id = 600;
  EXPECT_FALSE(list.checkBlocked(&id, true, nullptr));
  EXPECT_TRUE(g_told.empty());
  EXPECT_EQ(g_refusalSounds, 0);
}

TEST_F(SkillCoolListBlocked, TheNoticeNamesTheSkillOrTheSecondsLeft) {
  struct Case {
    uint16_t skill;
    float framesLeft;
    int32_t message;
    int32_t value0, value1;
  };
  const Case cases[] = {
      {500, 45.0f, 1503, 1, -1}, {500, 61.0f, 1503, 2, -1}, {500, 0.5f, 1503, 0, -1},
      {600, 45.0f, 1520, -1, 600}, // class 1 of a group-A type (no character: key -1)
      {700, 45.0f, 1521, -1, 700},
  };
  for (const Case& c : cases) {
    CSkillCoolList fresh;
    ASSERT_TRUE(fresh.start(3, c.skill, c.framesLeft));
    g_told.clear();
    uint16_t id = c.skill;
    EXPECT_TRUE(fresh.checkBlocked(&id, true, nullptr));
    ASSERT_EQ(g_told.size(), 1u) << c.skill;
    EXPECT_EQ(g_told[0].id, c.message) << c.skill << " " << c.framesLeft;
    EXPECT_EQ(g_told[0].values[0], c.value0) << c.skill << " " << c.framesLeft;
    EXPECT_EQ(g_told[0].values[1], c.value1);
  }
  EXPECT_EQ(g_refusalSounds, 5);
}

TEST_F(SkillCoolListBlocked, AFullListBlocksEverySkill) {
  for (int32_t g = 0; g < CSkillCoolList::kMaxEntries; ++g)
    ASSERT_TRUE(list.start(g, static_cast<uint16_t>(800 + g), 10.0f));
  uint16_t id = 600;
  EXPECT_TRUE(list.checkBlocked(&id, false, nullptr));
  EXPECT_TRUE(list.checkBlocked(&id, true, nullptr));
  ASSERT_EQ(g_told.size(), 1u);
  EXPECT_EQ(g_told[0].id, 1523);
  EXPECT_EQ(g_refusalSounds, 1);
}

} // namespace
