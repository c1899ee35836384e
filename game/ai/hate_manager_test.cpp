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

TEST(HateManager, HolderTablesAnswerTheThresholdQueriesAndListValidTargets) {
  CHateManager manager;
  int cells[4] = {};
  const auto* holder = reinterpret_cast<const CChrBase*>(&cells[0]);
  const auto* low = reinterpret_cast<const CChrBase*>(&cells[1]);
  const auto* high = reinterpret_cast<const CChrBase*>(&cells[2]);
  // A target whose handle no longer resolves (its cell is empty) is not valid.
  CChrBase* emptyCell = nullptr;
  const auto* gone = reinterpret_cast<const CChrBase*>(&cells[3]);
  manager.setThreshold(5.0f);
  ASSERT_TRUE(manager.setHate(holder, low, 4.0f));
  ASSERT_TRUE(manager.setHate(holder, high, 8.0f));
  ASSERT_TRUE(manager.setHate(holder, gone, 20.0f, ChrHandle{&emptyCell, {3}}));
  EXPECT_TRUE(manager.hasHateOverThreshold(holder));
  EXPECT_FALSE(manager.hasHateOverThreshold(high));
  EXPECT_EQ(manager.findTopHateTarget(holder), high);
  EXPECT_TRUE(manager.isHateTarget(low));
  EXPECT_FALSE(manager.isHateTarget(holder));
  const CHateTable* table = nullptr;
  ASSERT_TRUE(manager.findHolderTable(holder, &table));
  EXPECT_EQ(table->count(), 3);
  EXPECT_FALSE(manager.findHolderTable(low, &table));
  EXPECT_EQ(table, nullptr);
  const CChrBase* out[CHateManager::kListMax];
  ASSERT_EQ(manager.listTargets(holder, out, CHateManager::kListMax), 1);
  EXPECT_EQ(out[0], high);
  manager.setThreshold(4.0f);
  EXPECT_EQ(manager.listTargets(holder, out, CHateManager::kListMax), 2);
  EXPECT_EQ(manager.listTargets(holder, out, 1), 1);

  // A holder's table holds at most 64 targets.
  std::vector<int> many(CHateTable::kMaxEntries + 1);
  for (size_t i = 0; i < many.size(); ++i)
    EXPECT_EQ(manager.setHate(low, reinterpret_cast<const CChrBase*>(&many[i]), 1.0f), i < many.size() - 1);
}

TEST(HateManager, RequestsAreQueuedInOrderUntilTheQueueIsFull) {
  CHateManager manager;
  ChrHandleWithKey a, b;
  a.key = CChrKey::make(0, 0, 1);
  b.key = CChrKey::make(0, 0, 2);
  ASSERT_TRUE(manager.pushRequest(23, a, b));
  HATE_REQUEST r;
  r.kind = 2;
  r.values[0] = 7.5f;
  ASSERT_TRUE(manager.pushRequest(r));
  HATE_REQUEST out[4];
  ASSERT_EQ(manager.copyRequests(out, 4), 2);
  EXPECT_EQ(out[0].kind, 23);
  EXPECT_EQ(out[0].first.key.value, a.key.value);
  EXPECT_EQ(out[0].second.key.value, b.key.value);
  EXPECT_EQ(out[1].values[0], 7.5f);
  for (int32_t i = 2; i < CHateManager::kRequestMax; ++i)
    ASSERT_TRUE(manager.pushRequest(r));
  EXPECT_FALSE(manager.pushRequest(r));
  manager.clearRequests();
  EXPECT_EQ(manager.requestCount(), 0);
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
