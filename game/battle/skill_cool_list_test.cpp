// Skill cool-downs: one entry per group, counted down each frame, with the
// skills that finished in the frame.
#include <gtest/gtest.h>

#include "game/battle/skill_cool_list.h"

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

} // namespace
