// The story clear over a loaded item table, the live progress block and a
// scripted periphery whose windows answer from a list of choices.
#include "game/main/story_clear.h"

#include <algorithm>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "game/character/chr_progress_data.h"
#include "game/data/item_data.h"
#include "game/data/item_links.h"
#include "game/data/item_registry.h"
#include "game/data/message_table.h"
#include "game/data/owned_items.h"
#include "game/data/sys_data_loader.h"
#include "game/data/sys_tables.h"
#include "game/data/testsupport/game_data_folder.h"
#include "game/data/testsupport/le_record.h"
#include "game/data/testsupport/sys_pack_writer.h"
#include "game/event/script_globals.h"
#include "game/main/game_main_proc.h"
#include "game/main/game_periphery_fake.h"
#include "game/main/game_progress.h"
#include "game/main/trophy_requests.h"
#include "system/platform_services/achievement_client.h"
#include "system/platform_services/trophy_queue.h"
#include "system/render/sys_fade.h"
#include "system/testsupport/offs3_builder.h"
#include "game/data/testsupport/message_image.h"

namespace {

LeRecord fix(uint16_t category, uint16_t number, uint8_t trophy = 0) {
  return LeRecord(212).u16(0, number).u16(2, category).u32(12, 5).u8(191, trophy).i32(192, -1);
}

std::vector<uint8_t> table9() {
  std::vector<LeRecord> records = {fix(1, 10), fix(1, 816, 1), fix(1, 1816)};
  for (uint16_t n = 1; n <= 3; ++n) {
    records.push_back(fix(3, n));
  }
  return Offs3Builder(kOffs3Plain, false).add(leConcat(records)).add({}).add({}).build();
}

std::vector<int32_t> g_saveReasons;
int32_t startSave(int32_t /*counter*/, int32_t reason, int32_t /*writeMap*/) {
  g_saveReasons.push_back(reason);
  return -1;
}

constexpr int32_t kStoryFlags[] = {2, 3, 5, 10, 1990};

class StoryClearTest : public GameDataTest {
protected:
  void SetUp() override {
    GameDataTest::SetUp();
    ASSERT_TRUE(m_data.write("/sys/sys", SysPackWriter::sysPack().set(9, table9()).build()));
    ASSERT_EQ(loadSysData(), kSysTableReady);
    ASSERT_TRUE(buildItemCategoryRegistry());
    m_messages = messageImage({{519500, "Save now?"},
                               {519501, "Leave without saving?"},
                               {7841002, "Reward {0}-{1}"},
                               {7841003, "Sent to storage"}});
    publishMessageTable(m_messages.data(), static_cast<int64_t>(m_messages.size()));
    bindGameProgress(liveGameProgress());
    resetItemLinks();
    resetOwnedItems();
    town = CHR_PROGRESS_DATA{};
    town.charaId = 50;
    reinterpret_cast<uint8_t*>(&town)[238] = 9;
    setDefaultChrProgressData(50, &town);
    for (int32_t flag : kStoryFlags) {
      setScriptFlag(flag, false);
    }
    setScriptFlag(10, true);
    setScriptWorkByte(15, 0);
    setScriptFlag(kScriptFlagNoTrophies, false);
    playClock().playTime = 1000;
    restartPlayClock();
    CAchievementClient* client = CAchievementClient::create();
    client->setAchievementCount(60);
    for (int32_t n = 0; n < 60; ++n) {
      client->setAchievementEntry(n, true, false);
    }
    queue = CTrophyUnlockQueue::create();
    g_saveReasons.clear();
    setGameSaveStarter(startSave);
    CSysFade::setInstance(&fade);
    periphery.marks = kMarkFirstClearPending;
  }
  void TearDown() override {
    CSysFade::setInstance(nullptr);
    setGameSaveStarter(nullptr);
    CTrophyUnlockQueue::destroy();
    CAchievementClient::destroy();
    for (int32_t flag : kStoryFlags) {
      setScriptFlag(flag, false);
    }
    resetOwnedItems();
    resetItemLinks();
    publishMessageTable(nullptr, 0);
    shutdownSysTables();
    buildItemCategoryRegistry();
    GameDataTest::TearDown();
  }
  std::vector<int32_t> trophies() {
    std::vector<int32_t> out;
    for (int32_t n = queue->take(); n != CTrophyUnlockQueue::kFreeSlot; n = queue->take()) {
      out.push_back(n);
    }
    return out;
  }
  std::vector<std::string> windowTexts() const {
    std::vector<std::string> out;
    for (const GameWindowRequest& w : periphery.windows) {
      out.push_back(w.text);
    }
    return out;
  }
  int32_t rewardsInBag() const {
    int32_t n = 0;
    for (int32_t i = 0; i < kMainBagSlots; ++i) {
      const ITEM_DATA& item = ownedItemStores().mainBag[i];
      n += item.category == 1 && item.number % 1000 == 816 ? 1 : 0;
    }
    return n;
  }
  void own(int32_t category, int32_t number, uint16_t equippedBy = 0) {
    ITEM_DATA item;
    initItemDataAs(&item, category, number, 1, true);
    int32_t index = -1;
    ASSERT_EQ(addItemToArray(ownedItemStores().mainBag, kMainBagSlots, &item, 1, &index, false, 0), 0);
    ownedItemStores().mainBag[index].equippedBy = equippedBy;
  }

  std::vector<uint8_t> m_messages;
  CHR_PROGRESS_DATA town{};
  CTrophyUnlockQueue* queue = nullptr;
  CSysFade fade;
  CFakePeriphery periphery;
};

TEST_F(StoryClearTest, AFirstClearMarksTheStoryGrantsTheRewardAndSaves) {
  fade.request(30, 0, 0); // a fade still running
  storyClear();
  for (int32_t flag : {2, 3, 5, 1990}) {
    EXPECT_TRUE(getScriptFlag(flag)) << flag;
  }
  EXPECT_FALSE(getScriptFlag(10));
  EXPECT_EQ(getScriptVar(1), kStoryClearValue);
  EXPECT_EQ(storyProgressCopy(), kStoryClearValue);
  EXPECT_EQ(periphery.marks, kMarkStoryCleared | kMarkFirstClear);
  EXPECT_TRUE(periphery.has("savePosition 547000 10 750 25 0 1"));
  for (int32_t quest : {106070, 106080, 106090, 106100, 106110}) {
    EXPECT_TRUE(periphery.has("resetQuest " + std::to_string(quest)));
  }
  EXPECT_TRUE(periphery.starting("questProgress").empty()); // 106061 has no record
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&town)[238], 0);
  EXPECT_TRUE(periphery.has("arrangementTrigger 50 -1"));
  EXPECT_TRUE(periphery.has("restorePartyState"));
  EXPECT_EQ(rewardsInBag(), 1);
  EXPECT_TRUE(periphery.has("questEvent 2 1 816 1"));
  EXPECT_EQ(trophies(), (std::vector<int32_t>{kTrophyRewardObtained}));
  EXPECT_EQ(g_saveReasons, (std::vector<int32_t>{10}));
  EXPECT_EQ(liveGameProgress()->lastSaveKind, 2);
  EXPECT_TRUE(periphery.has("notifyStoryClear"));
  EXPECT_EQ(windowTexts(), (std::vector<std::string>{"Save now?", "Reward 1-816"}));
  EXPECT_EQ(periphery.windows[0].kind, kGameWindowYesNo);
  EXPECT_EQ(periphery.windows[0].layer, 9992);
  EXPECT_EQ(periphery.windows[1].paneMessageId, 520490);
  EXPECT_TRUE(periphery.has("playSe 7"));
  EXPECT_EQ(storyClearByte(), 1);
  EXPECT_EQ(fade.state, 1);
  EXPECT_FLOAT_EQ(fade.level, 255.0f);
}

TEST_F(StoryClearTest, AnOwnedRewardIsNotGrantedAgain) {
  struct Case {
    const char* what;
    int32_t number;
    uint16_t equippedBy;
    bool granted;
  };
  const Case cases[] = {{"weapon 1816", 1816, 0, false},
                        {"worn by the main character", 816, 1, false},
                        {"worn by character 2", 816, 2, true},
                        {"another weapon", 10, 0, true}};
  for (const Case& c : cases) {
    resetOwnedItems();
    periphery.windows.clear();
    own(1, c.number, c.equippedBy);
    const int32_t before = rewardsInBag();
    storyClear();
    EXPECT_EQ(rewardsInBag() - before, c.granted ? 1 : 0) << c.what;
    EXPECT_EQ(periphery.windows.size(), c.granted ? 2u : 1u) << c.what;
  }
}

TEST_F(StoryClearTest, DecliningAndThenChoosingNoAsksTheSaveQuestionAgain) {
  periphery.choices = {1, 1, 0};
  storyClear();
  EXPECT_EQ(windowTexts(),
            (std::vector<std::string>{"Save now?", "Leave without saving?", "Save now?", "Reward 1-816"}));
  EXPECT_EQ(periphery.windows[1].cursor, 1);
  EXPECT_EQ(g_saveReasons.size(), 1u);
  EXPECT_EQ(storyClearByte(), 1);
}

TEST_F(StoryClearTest, DecliningTwiceLeavesWithoutSavingOrRewardWindow) {
  periphery.choices = {1, 0};
  storyClear();
  EXPECT_EQ(windowTexts(), (std::vector<std::string>{"Save now?", "Leave without saving?"}));
  EXPECT_TRUE(g_saveReasons.empty());
  EXPECT_EQ(storyClearByte(), 0);
  EXPECT_EQ(rewardsInBag(), 1); // granted all the same
}

TEST_F(StoryClearTest, OneHundredHoursOfPlayRequestAchievement39) {
  struct Case {
    uint32_t seconds;
    bool requested;
  };
  for (const Case& c : {Case{359990, false}, Case{360000, true}, Case{400000, true}}) {
    resetOwnedItems();
    own(1, 816); // no reward achievement in the way
    playClock().playTime = c.seconds;
    restartPlayClock();
    storyClear();
    const std::vector<int32_t> got = trophies();
    EXPECT_EQ(std::count(got.begin(), got.end(), kTrophyPlayTime), c.requested ? 1 : 0) << c.seconds;
  }
}

TEST_F(StoryClearTest, AnEarlierClearKeepsTheFirstClearMarks) {
  setScriptFlag(2, true);
  periphery.marks = kMarkFirstClearPending;
  setScriptWorkByte(15, 2);
  storyClear();
  EXPECT_EQ(periphery.marks, kMarkFirstClearPending | kMarkStoryCleared | kMarkWorkByte15);
}

TEST_F(StoryClearTest, QuestRestartStatusFollowsItsType) {
  struct Case {
    uint8_t type;
    int32_t status;
  };
  const Case cases[] = {{2, 0},  {3, 0},  {7, 0},  {9, 0},  {44, 0},  {48, 0}, {60, 0},
                        {255, 0}, {1, 2}, {4, 2}, {43, 2}, {49, 2}, {59, 2}};
  for (const Case& c : cases) {
    periphery.log.clear();
    periphery.questTypes[106061] = c.type;
    storyClear();
    EXPECT_TRUE(periphery.has("questProgress 106061 " + std::to_string(c.status) + " 0 0")) << int(c.type);
  }
}

TEST_F(StoryClearTest, ARewardWithNoRoomGoesToTheOverflowStoreWithASecondWindow) {
  for (int32_t i = 0; i < kCarriedCapacity; ++i) {
    own(3, 1 + i % 3);
  }
  storyClear();
  EXPECT_EQ(rewardsInBag(), 0);
  EXPECT_EQ(ownedItemStores().overflow[0].number, 816);
  EXPECT_TRUE(periphery.has("questEvent 2 1 816 0"));
  EXPECT_EQ(windowTexts(), (std::vector<std::string>{"Save now?", "Reward 1-816", "Sent to storage"}));
  // The overflow store counts as owned.
  periphery.windows.clear();
  storyClear();
  EXPECT_EQ(windowTexts(), (std::vector<std::string>{"Save now?"}));
}

} // namespace
