#include "game/ai/hate_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/ai/battle_notices.h"

namespace {

TEST(HateManager, ReadsTheTwoTuningFloats) {
  std::vector<uint8_t> table(64, 0);
  const float a = 1.25f, b = -3.5f;
  std::memcpy(table.data() + 48, &a, 4);
  std::memcpy(table.data() + 52, &b, 4);
  CHateManager manager;
  ASSERT_TRUE(manager.bindParams(table.data(), static_cast<int64_t>(table.size())));
  EXPECT_EQ(manager.paramA(), 1.25f);
  EXPECT_EQ(manager.paramB(), -3.5f);
  // A table that ends before byte 56 is refused and reads as zeros.
  EXPECT_FALSE(manager.bindParams(table.data(), 55));
  EXPECT_EQ(manager.paramA(), 0.0f);
  EXPECT_EQ(manager.paramB(), 0.0f);
  EXPECT_FALSE(manager.bindParams(nullptr, 64));
}

TEST(HateManager, FindsTheRecordOfOneHolderTowardOneTarget) {
  CHateManager manager;
  int holderA = 0, holderB = 0, target = 0;
  const auto* a = reinterpret_cast<const CChrBase*>(&holderA);
  const auto* b = reinterpret_cast<const CChrBase*>(&holderB);
  const auto* t = reinterpret_cast<const CChrBase*>(&target);
  ASSERT_TRUE(manager.setHate(a, t, 10.0f));
  ASSERT_TRUE(manager.setHate(b, t, 4.0f));
  ASSERT_TRUE(manager.setHate(a, t, 12.0f));
  ASSERT_NE(manager.findHateRecord(a, t), nullptr);
  EXPECT_EQ(manager.findHateRecord(a, t)->amount, 12.0f);
  EXPECT_EQ(manager.findHateRecord(b, t)->amount, 4.0f);
  EXPECT_EQ(manager.findHateRecord(t, a), nullptr);
  manager.clear();
  EXPECT_EQ(manager.findHateRecord(a, t), nullptr);
}

TEST(BattleNotices, LogKeepsOrderAndCountsOverflow) {
  CHitNoticeLog log;
  int x = 0;
  for (int32_t i = 0; i < CHitNoticeLog::kCapacity + 3; ++i)
    log.add(&x, nullptr, i);
  EXPECT_EQ(log.count(), CHitNoticeLog::kCapacity + 3);
  EXPECT_EQ(log.at(5).skillId, 5);
  EXPECT_EQ(log.at(CHitNoticeLog::kCapacity - 1).skillId, CHitNoticeLog::kCapacity - 1);
  log.clear();
  EXPECT_EQ(log.count(), 0);
  EXPECT_FALSE(CSkillAlliedStatus{}.isActive());
}

} // namespace
