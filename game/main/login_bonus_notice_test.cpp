// The login-bonus notices: which entries become windows, what each window
// says, the pending reward notice, and the reward item's clamps.
#include "game/main/login_bonus_notice.h"

#include <cstring>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "game/data/item_data.h"
#include "game/data/limited_value.h"
#include "game/data/message_table.h"
#include "game/main/game_periphery_fake.h"
#include "game/main/game_spine.h"
#include "game/online/login_bonus.h"
#include "system/testsupport/offs3_builder.h"
#include "game/data/testsupport/message_image.h"

namespace {

Online::LoginBonusEntry entry(const char* messageId, std::vector<Online::LoginBonusReward> rewards, uint8_t used = 1) {
  Online::LoginBonusEntry e;
  e.used = used;
  std::memcpy(e.messageId, messageId, std::min<size_t>(std::strlen(messageId), sizeof(e.messageId)));
  e.rewardCount = static_cast<int32_t>(rewards.size());
  for (size_t i = 0; i < rewards.size() && i < 4; ++i) {
    e.rewards[i] = rewards[i];
  }
  return e;
}

std::vector<std::string> g_reports;

class LoginBonusNoticeTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_messages = messageImage({{9001, "Day one"},
                               {9002, "Day two"},
                               {570305, "You received:\n"},
                               {570306, "{0} x{1}"},
                               {516262, "Rewards are waiting"},
                               {520401, "Gift"}});
    publishMessageTable(m_messages.data(), static_cast<int64_t>(m_messages.size()));
    Online::installLoginBonusChecker();
    checker = Online::loginBonusChecker();
    checker->rewardItems = {{10, 3, 5}, {11, 100, 1}, {12, 300, 20000}};
    checker->specialRewardIds = {11};
    g_reports.clear();
  }
  void TearDown() override {
    setLimitReportSink(nullptr);
    Online::releaseLoginBonusChecker();
    publishMessageTable(nullptr, 0);
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const GameWindowRequest& w : periphery.windows) {
      out.push_back(w.text);
    }
    return out;
  }

  std::vector<uint8_t> m_messages;
  Online::LoginBonusChecker* checker = nullptr;
  CFakePeriphery periphery;
  CGameMain game;
};

TEST_F(LoginBonusNoticeTest, EachUsedNoticeWithRewardsAndATextGetsAWindow) {
  checker->entries = {
      entry("9001", {{10, 2, 1}, {11, 1, 2}, {0, 5, 1}, {10, 0, 1}}), // two shown lines
      entry("9999", {{10, 1, 1}}),                                    // no text: not shown
      entry("9002", {{10, 1, 1}}, 0),                                 // not used
      entry("9002", {}),                                              // no reward
      entry("9002", {{10, 1, 3}}),                                    // kind 3 lists nothing
  };
  game.showLoginBonus();
  EXPECT_EQ(texts(), (std::vector<std::string>{"You received:\nGift x2\n\nGift x1", "Day two"}));
  EXPECT_TRUE(checker->entries.empty());
  for (const GameWindowRequest& w : periphery.windows) {
    EXPECT_EQ(w.kind, kGameWindowGeneral);
    EXPECT_EQ(w.layer, 9995);
    EXPECT_EQ(w.paneMessageId, 520490);
  }
  EXPECT_EQ(periphery.count("releaseWindow"), 2);
}

TEST_F(LoginBonusNoticeTest, EachWindowRunsUntilItIsClosed) {
  checker->entries = {entry("9001", {{10, 1, 1}}), entry("9002", {{10, 1, 1}})};
  periphery.windowFrames = 4;
  game.showLoginBonus();
  EXPECT_EQ(periphery.windows.size(), 2u);
  EXPECT_EQ(periphery.frames, 6);
}

TEST_F(LoginBonusNoticeTest, AtMostEightNoticesAndNoneWhileTheListLoads) {
  for (int32_t i = 0; i < 10; ++i) {
    checker->entries.push_back(entry("9002", {{10, 1, 3}}));
  }
  checker->loading = true;
  game.showLoginBonus();
  EXPECT_TRUE(periphery.windows.empty());
  EXPECT_EQ(checker->entries.size(), 10u);
  checker->loading = false;
  game.showLoginBonus();
  EXPECT_EQ(periphery.windows.size(), 8u);
}

TEST_F(LoginBonusNoticeTest, APendingRewardListIsClearedAndAnnouncedLast) {
  checker->entries = {entry("9002", {{10, 1, 3}})};
  checker->pending.count = 2;
  checker->pending.state = 4;
  checker->pending.counters[7] = 9;
  checker->pending.rewards = {1, 2};
  game.showLoginBonus();
  EXPECT_EQ(texts(), (std::vector<std::string>{"Day two", "Rewards are waiting"}));
  EXPECT_EQ(checker->pending.count, 0);
  EXPECT_EQ(checker->pending.state, 0);
  EXPECT_EQ(checker->pending.counters[7], 0u);
  EXPECT_TRUE(checker->pending.rewards.empty());
}

TEST_F(LoginBonusNoticeTest, NothingWithoutAChecker) {
  Online::releaseLoginBonusChecker();
  game.showLoginBonus();
  EXPECT_TRUE(periphery.windows.empty());
}

TEST_F(LoginBonusNoticeTest, TheMessageIdIsReadOnlyInsideItsField) {
  // A full field without a terminator: the digits end with the field.
  Online::LoginBonusEntry full = entry("0000000000009001", {{10, 1, 3}});
  EXPECT_EQ(Online::parseLoginBonusMessageId(full.messageId, Online::kLoginBonusMessageIdBytes), 9001);
  struct Case {
    const char* text;
    int32_t size;
    int32_t id;
  };
  const Case cases[] = {{"9001", 4, 9001},     {"9001", 2, 90},          {" -12x", 5, -12}, {"", 0, 0},
                        {"abc", 3, 0},         {"99999999999", 11, 2147483647}};
  for (const Case& c : cases) {
    EXPECT_EQ(Online::parseLoginBonusMessageId(c.text, c.size), c.id) << c.text;
  }
  checker->entries = {full};
  game.showLoginBonus();
  EXPECT_EQ(texts(), (std::vector<std::string>{"Day one"}));
}

TEST_F(LoginBonusNoticeTest, RewardItemsAreClampedWithARangeReport) {
  setLimitReportSink([](const char* line) { g_reports.emplace_back(line); });
  ITEM_DATA item;
  buildLoginBonusRewardItem(Online::LoginBonusRewardItem{12, 300, 20000}, &item);
  EXPECT_EQ(item.category, 255);
  EXPECT_EQ(item.number, 10000);
  EXPECT_EQ(item.count, 1);
  EXPECT_EQ(g_reports.size(), 2u);
  buildLoginBonusRewardItem(Online::LoginBonusRewardItem{10, 3, 10000}, &item);
  EXPECT_EQ(item.category, 3);
  EXPECT_EQ(item.number, 10000);
  EXPECT_EQ(g_reports.size(), 2u);
}

} // namespace
