#include "game/main/trophy_requests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>
#include <vector>

#include "game/event/script_globals.h"
#include "game/main/game_progress.h"
#include "system/platform_services/achievement_client.h"
#include "system/platform_services/trophy_queue.h"

namespace {

std::map<int32_t, int32_t> g_levels;

class TrophyRequestTest : public ::testing::Test {
protected:
  void SetUp() override {
    bindGameProgress(liveGameProgress());
    CAchievementClient* client = CAchievementClient::create();
    client->setAchievementCount(60);
    for (int32_t n = 0; n < 60; ++n)
      client->setAchievementEntry(n, true, false);
    queue = CTrophyUnlockQueue::create();
    ASSERT_NE(queue, nullptr);
    setScriptFlag(kScriptFlagNoTrophies, false);
    setScriptWorkByte(kDefeatCollectionWorkByte, 0);
    liveGameProgress()->countedActions = 0;
    g_levels.clear();
    TrophyLinks links;
    links.isKnownChara = [](int32_t id) { return id >= 1 && id < 2000; };
    links.calcChrLevel = [](int32_t id) {
      const auto found = g_levels.find(id);
      return found != g_levels.end() ? found->second : 0;
    };
    setTrophyLinks(links);
  }
  void TearDown() override {
    CTrophyUnlockQueue::destroy();
    CAchievementClient::destroy();
    setTrophyLinks(TrophyLinks{});
  }
  // The numbers waiting in the queue, in slot order (taken out).
  std::vector<int32_t> drain() {
    std::vector<int32_t> out;
    for (int32_t n = queue->take(); n != CTrophyUnlockQueue::kFreeSlot; n = queue->take())
      out.push_back(n);
    return out;
  }

  CTrophyUnlockQueue* queue = nullptr;
};

TEST_F(TrophyRequestTest, RequestsAreFiltered) {
  CAchievementClient* client = CAchievementClient::getInstance();
  client->setAchievementEntry(7, true, true);
  client->setAchievementEntry(8, false, true);
  for (const int32_t n : {0, -1, -2, 60, 1000, 7, 5, 8, 59})
    requestTrophyUnlock(n);
  // 8 is marked unlocked but does not exist: only an existing unlocked entry is skipped.
  EXPECT_EQ(drain(), (std::vector<int32_t>{5, 8, 59}));

  setScriptFlag(kScriptFlagNoTrophies, true);
  requestTrophyUnlock(5);
  EXPECT_TRUE(drain().empty());
  setScriptFlag(kScriptFlagNoTrophies, false);

  CTrophyUnlockQueue::destroy();
  requestTrophyUnlock(5);
  CAchievementClient::destroy();
  queue = CTrophyUnlockQueue::create();
  requestTrophyUnlock(5);
  EXPECT_TRUE(drain().empty());
}

TEST_F(TrophyRequestTest, AFullQueueDropsTheRequest) {
  CAchievementClient::getInstance()->setAchievementCount(CAchievementClient::kMaxAchievementNumbers);
  for (int32_t n = 1; n <= 65; ++n) {
    CAchievementClient::getInstance()->setAchievementEntry(n, true, false);
    requestTrophyUnlock(n);
  }
  const std::vector<int32_t> pending = drain();
  ASSERT_EQ(pending.size(), 64u);
  EXPECT_EQ(pending.back(), 64);
}

TEST_F(TrophyRequestTest, DefeatCollectionGroups) {
  const struct {
    int32_t id;
    uint8_t bits;
  } cases[] = {{1801, 0}, {1802, 1}, {1804, 1}, {1805, 0}, {1812, 2}, {1813, 0}, {1814, 2}, {1815, 2},
               {1821, 0}, {1822, 4}, {1824, 4}, {1832, 8}, {1834, 8}, {1835, 0}, {2802, 0}};
  for (const auto& c : cases) {
    setScriptWorkByte(kDefeatCollectionWorkByte, 0);
    checkDefeatCollection(c.id);
    EXPECT_EQ(getScriptWorkByte(kDefeatCollectionWorkByte), c.bits) << c.id;
  }
  EXPECT_TRUE(drain().empty());

  // Unknown to the character data set: nothing (1802 is a group id otherwise).
  setTrophyLinks(TrophyLinks{});
  setScriptWorkByte(kDefeatCollectionWorkByte, 0);
  checkDefeatCollection(1802);
  EXPECT_EQ(getScriptWorkByte(kDefeatCollectionWorkByte), 0);
}

TEST_F(TrophyRequestTest, AllFourGroupsRequestAchievement54) {
  for (const int32_t id : {1803, 1815, 1823})
    checkDefeatCollection(id);
  EXPECT_TRUE(drain().empty());
  checkDefeatCollection(1833);
  EXPECT_EQ(drain(), (std::vector<int32_t>{54}));
  // Again with every bit set: requested again (the platform knows it is unlocked).
  checkDefeatCollection(1802);
  EXPECT_EQ(drain(), (std::vector<int32_t>{54}));
}

TEST_F(TrophyRequestTest, CountedActionStopsAt60000) {
  GAME_PROGRESS_DATA* block = liveGameProgress();
  block->countedActions = 498;
  countPlayerAction(1);
  EXPECT_EQ(block->countedActions, 499);
  EXPECT_TRUE(drain().empty());
  countPlayerAction(0);
  EXPECT_EQ(block->countedActions, 499);
  countPlayerAction(1);
  EXPECT_EQ(drain(), (std::vector<int32_t>{11}));

  block->countedActions = 59999;
  countPlayerAction(1);
  countPlayerAction(1);
  countPlayerAction(-3);
  EXPECT_EQ(block->countedActions, 60000);
  EXPECT_EQ(drain(), (std::vector<int32_t>{11, 11, 11}));
}

TEST_F(TrophyRequestTest, CompanionLevels) {
  const int32_t companions[] = {2, 3, 50, 51, 52, 53, 54, 55, 6, 7, 5, 11, 12, 13, 16, 17, 20, 4, 14, 15};
  for (const int32_t id : companions)
    g_levels[id] = 4;
  g_levels[2] = 3;
  // Below level 4: nothing, even with every other companion there.
  checkCompanionLevels(2);
  EXPECT_TRUE(drain().empty());
  checkCompanionLevels(3);
  EXPECT_EQ(drain(), (std::vector<int32_t>{13}));
  g_levels[2] = 9;
  checkCompanionLevels(2);
  EXPECT_EQ(drain(), (std::vector<int32_t>{12, 32}));
  // Not a companion but level 4: only the all-companions check.
  g_levels[99] = 4;
  checkCompanionLevels(99);
  EXPECT_EQ(drain(), (std::vector<int32_t>{32}));
}

// Skill lists: class-1 skills of the group-A types in the collected list
// types must all be learned; the tree count reaches 400 through the entries
// and their follow-ups.
TEST_F(TrophyRequestTest, SkillCollection) {
  static SkillListEntryView listA[] = {{100, 1}, {101, 1}, {102, 0}};
  static SkillListEntryView listB[] = {{200, 0}};
  static SkillListView lists[] = {{1, listA, 3}, {52, listB, 1}};
  static bool skill102Learned = false;
  // The lambdas below read these statics: start each run from the same state.
  listA[2].state = 0;
  skill102Learned = false;
  TrophyLinks links;
  links.mainSkillLists = [](int32_t kind, const SkillListView** out) {
    *out = lists;
    return kind == 3 ? 2 : 0;
  };
  links.skillRecord = [](int32_t id, int32_t* cls, int32_t* type, uint32_t* flags) {
    *cls = id == 101 ? 2 : 1; // 101 is of another class
    *type = 1;
    *flags = id >= 5000 && id < 6000 ? 0x1000u : 0u;
    return id != 0;
  };
  links.isLearnedByMain = [](int32_t id) { return (id >= 1000 && id < 1400) || (id == 102 && skill102Learned); };
  setTrophyLinks(links);

  // 40 entries of a learned skill and 8 learned follow-ups (360), then 5
  // entries of skills that always count (45).
  std::vector<SkillTreeEntryView> tree(45);
  for (int32_t i = 0; i < 40; ++i) {
    tree[i] = SkillTreeEntryView{1, 1000 + i * 9, {}};
    for (int32_t f = 0; f < 8; ++f)
      tree[i].followUps[f] = 1000 + i * 9 + 1 + f;
  }
  for (int32_t i = 40; i < 45; ++i) {
    tree[i] = SkillTreeEntryView{1, 5000 + i * 9, {}};
    for (int32_t f = 0; f < 8; ++f)
      tree[i].followUps[f] = 5000 + i * 9 + 1 + f;
  }
  // 102 is class 1 type 1 in list type 1 and not learned: incomplete.
  EXPECT_FALSE(checkSkillCollection(tree.data(), 3, 45));
  EXPECT_EQ(drain(), (std::vector<int32_t>{8}));
  EXPECT_FALSE(checkSkillCollection(tree.data(), 3, 44)); // 360 + 36
  EXPECT_TRUE(drain().empty());

  skill102Learned = true;
  // The state in the list counts, not the learned lookup.
  EXPECT_FALSE(checkSkillCollection(tree.data(), 3, 0));
  listA[2].state = 1;
  EXPECT_TRUE(checkSkillCollection(tree.data(), 3, 0));
  EXPECT_EQ(drain(), (std::vector<int32_t>{10}));
  // Kind 2 entries count only their own skill.
  std::vector<SkillTreeEntryView> kind2(400, SkillTreeEntryView{2, 5001, {1000, 1001}});
  EXPECT_TRUE(checkSkillCollection(kind2.data(), 4, 400));
  EXPECT_EQ(drain(), (std::vector<int32_t>{10}));
  kind2.assign(400, SkillTreeEntryView{2, 1000, {}});
  checkSkillCollection(kind2.data(), 4, 400);
  EXPECT_EQ(drain(), (std::vector<int32_t>{8, 10}));
}

// Requests from several threads while the trophy thread unlocks.
TEST_F(TrophyRequestTest, ThreadsRequestWhileTheTrophyThreadUnlocks) {
  ASSERT_TRUE(queue->startThread());
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int32_t n = 1 + t; n < 60; n += 4) {
        // A full queue drops: ask until the platform has it.
        while (!CAchievementClient::getInstance()->achievementUnlocked(n)) {
          requestTrophyUnlock(n);
          std::this_thread::yield();
        }
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  queue->stopThread();
  for (int32_t n = 1; n < 60; ++n)
    EXPECT_TRUE(CAchievementClient::getInstance()->achievementUnlocked(n)) << n;
  EXPECT_EQ(CAchievementClient::getInstance()->numberUnlockCount(), 59);
}

} // namespace
