#include "game/data/info_message.h"

#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/data/message_table.h"
#include "game/data/sys_tables.h"
#include "game/data/testsupport/le_record.h"
#include "game/ui/info_panels.h"
#include "platform/os/os.h"
#include "system/testsupport/offs3_builder.h"
#include "game/data/testsupport/message_image.h"

namespace {

// An info record from the documented offsets.
struct Info {
  uint32_t id = 10;
  int32_t textId = 600;
  int32_t slots[4] = {0, 1, -1, -1};
  uint16_t displayTime = 90;
  uint32_t routing = 0;
  uint8_t logStyle = 0;
  uint8_t icon = 0;
};
LeRecord infoRecord(const Info& info) {
  return LeRecord(36)
      .u32(0, info.id)
      .i32(4, info.textId)
      .i32(8, info.slots[0])
      .i32(12, info.slots[1])
      .i32(16, info.slots[2])
      .i32(20, info.slots[3])
      .u16(26, info.displayTime)
      .u32(28, info.routing)
      .u8(32, info.logStyle)
      .u8(33, info.icon);
}

// A character as the routing sees it.
struct FakeChr {
  InfoCharacterFacts facts;
  const CChrBase* chr() const { return reinterpret_cast<const CChrBase*>(this); }
};
InfoCharacterFacts factsOf(const CChrBase* character) { return reinterpret_cast<const FakeChr*>(character)->facts; }
bool g_eventBusy = false;
bool eventBusy() { return g_eventBusy; }

class InfoMessageTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_messages = messageImage({{600, "Hit {0} for {1}\ndamage"},
                               {601, "{4} left"},
                               {519750, "[A]"},
                               {519751, "[B]"},
                               {519752, "[C]"},
                               {504101, "[D]"}});
    publishMessageTable(m_messages.data(), static_cast<int64_t>(m_messages.size()));
    install({Info{}});
    setBattleLogPanel(&m_log);
    setMessageLinePanel(&m_line);
    setLogHistoryPanel(&m_history);
    setUiCtrlRunningMode(-1);
    g_eventBusy = false;
    setInfoMsgQueries({factsOf, eventBusy});
  }
  void TearDown() override {
    setInfoMsgQueries({});
    setBattleLogPanel(nullptr);
    setMessageLinePanel(nullptr);
    setLogHistoryPanel(nullptr);
    setUiCtrlRunningMode(-1);
    publishMessageTable(nullptr, 0);
    sysTableState = kSysTableNotStarted;
    sysTableData[kInfoMsgTable] = nullptr;
    sysTableSize[kInfoMsgTable] = 0;
  }
  void install(const std::vector<Info>& infos) {
    std::vector<LeRecord> records;
    for (const Info& info : infos)
      records.push_back(infoRecord(info));
    m_table = leConcat(records);
    sysTableState = kSysTableReady;
    sysTableData[kInfoMsgTable] = m_table.data();
    sysTableSize[kInfoMsgTable] = static_cast<int32_t>(m_table.size());
  }
  void clearPanels() {
    m_log = CBattleLogPanel();
    m_line = CMessageLinePanel();
    m_history = CLogHistoryPanel();
  }
  // What the panels hold, as a result mask.
  int32_t writtenMask() const {
    return (m_log.entries().empty() ? 0 : kInfoPostedLog) | (m_line.entries().empty() ? 0 : kInfoPostedLine) |
           (m_history.entries().empty() ? 0 : kInfoPostedHistory);
  }

  std::vector<uint8_t> m_messages;
  std::vector<uint8_t> m_table;
  CInfoMsg m_service;
  CBattleLogPanel m_log;
  CMessageLinePanel m_line;
  CLogHistoryPanel m_history;
};

FakeChr chara(int32_t controllerKind, bool playerChara = false) {
  FakeChr c;
  c.facts.controllerKind = controllerKind;
  c.facts.isPlayerChara = playerChara;
  return c;
}
FakeChr otherPlayers(bool led) {
  FakeChr c;
  c.facts.isOtherPlayers = true;
  c.facts.ledByItsPlayer = led;
  return c;
}
FakeChr partySide(bool companion) {
  FakeChr c;
  c.facts.sideRelation = 1;
  c.facts.countsAsCompanion = companion;
  return c;
}
FakeChr enemy(bool ranked) {
  FakeChr c;
  c.facts.isRankedEnemy = ranked;
  return c;
}

TEST_F(InfoMessageTest, RoutingFollowsTheFlagsTheCharacterClassAndTheOverrides) {
  const FakeChr none = chara(-1);
  struct Case {
    const char* name;
    uint32_t routing;
    const FakeChr* character; // null: no character
    int32_t logOverride;
    int32_t lineOverride;
    bool raid;
    int32_t mask;
  };
  const FakeChr controlled = chara(0, true), chain = chara(7), mine = chara(-1, true), led = otherPlayers(true),
                others = otherPlayers(false), party = partySide(false), companion = partySide(true),
                ranked = enemy(true), plain = enemy(false);
  const Case cases[] = {
      {"no flags", 0, nullptr, -1, -1, false, 0},
      {"none: log", 0x20, nullptr, -1, -1, false, 1},
      {"chain: log", 0x20, &chain, -1, -1, false, 1},
      {"controlled is not none", 0x20, &controlled, -1, -1, false, 0},
      {"none: line", 0x4000, nullptr, -1, -1, false, 2},
      {"chain: line", 0x4000, &chain, -1, -1, false, 2},
      {"controlled: log", 0x1, &controlled, -1, -1, false, 1},
      {"controlled: line", 0x200, &controlled, -1, -1, false, 2},
      {"log forced off", 0x1, &controlled, 0, -1, false, 0},
      {"line forced off", 0x4200, nullptr, -1, 0, false, 0},
      {"log forced on", 0, &plain, 1, -1, false, 1},
      {"line forced on", 0, nullptr, -1, 1, false, 2},
      {"controlled matches first", 0x2, &controlled, -1, -1, false, 0},
      {"local player", 0x2, &mine, -1, -1, false, 1},
      {"local player: line", 0x400, &mine, -1, -1, false, 2},
      {"other player's own", 0x40, &led, -1, -1, false, 1},
      {"other player's own is not other", 0x80, &led, -1, -1, false, 0},
      {"other player's other", 0x80, &others, -1, -1, false, 1},
      {"other player's other: line", 0x10000, &others, -1, -1, false, 2},
      {"own: line", 0x8000, &led, -1, -1, false, 2},
      {"party side", 0x4, &party, -1, -1, false, 1},
      {"party side: line", 0x800, &party, -1, -1, false, 2},
      {"companion counts as the player's", 0x2, &companion, -1, -1, false, 1},
      {"companion is not party side", 0x4, &companion, -1, -1, false, 0},
      {"ranked enemy", 0x10, &ranked, -1, -1, false, 1},
      {"ranked is not other", 0x8, &ranked, -1, -1, false, 0},
      {"other", 0x8, &plain, -1, -1, false, 1},
      {"other: line", 0x1000, &plain, -1, -1, false, 2},
      {"ranked: line", 0x2000, &ranked, -1, -1, false, 2},
      {"a character without facts is other", 0x8, &none, -1, -1, false, 1},
      {"history", 0x20000, &plain, -1, -1, false, 4},
      {"history and log", 0x20020, nullptr, -1, -1, false, 5},
      {"all three", 0x24020, nullptr, -1, -1, false, 7},
      {"raid drops the log", 0x20, nullptr, -1, -1, true, 0},
      {"raid keeps it with 0x100", 0x120, nullptr, -1, -1, true, 1},
      {"raid drops a forced log", 0, nullptr, 1, -1, true, 0},
      {"raid keeps the line", 0x4020, nullptr, -1, -1, true, 2},
  };
  for (const Case& c : cases) {
    Info info;
    info.routing = c.routing;
    install({info});
    clearPanels();
    setUiCtrlRunningMode(c.raid ? kUiModeRaid : 3);
    const CChrBase* character = c.character != nullptr ? c.character->chr() : nullptr;
    EXPECT_EQ(c.mask, postInfoMessage(&m_service, 10, character, 1, 2, 3, 4, c.logOverride, c.lineOverride)) << c.name;
    EXPECT_EQ(c.mask, writtenMask()) << c.name;
  }
}

TEST_F(InfoMessageTest, NothingIsPostedForAnAbsentRecordOrUnreadyTables) {
  Info a, b;
  a.id = 10;
  b.id = 30;
  a.routing = b.routing = 0x24020;
  install({a, b});
  for (const int32_t id : {-1, 0, 9, 11, 20, 31})
    EXPECT_EQ(0, postInfoMessage(&m_service, id, nullptr, 0, 0, 0, 0, 1, 1)) << id;
  EXPECT_EQ(0, writtenMask());
  EXPECT_EQ(7, postInfoMessage(&m_service, 30, nullptr, 0, 0, 0, 0, -1, -1));
  clearPanels();
  sysTableState = kSysTableLoading;
  EXPECT_EQ(0, postInfoMessage(&m_service, 30, nullptr, 0, 0, 0, 0, 1, 1));
  EXPECT_EQ(0, writtenMask());
}

TEST_F(InfoMessageTest, AFailedFormatReportsNothingWritten) {
  Info info;
  info.textId = 777; // no such message
  info.routing = 0x24020;
  install({info});
  EXPECT_EQ(0, postInfoMessage(&m_service, 10, nullptr, 0, 0, 0, 0, -1, -1));
  EXPECT_EQ(0, writtenMask());
}

TEST_F(InfoMessageTest, TheTextCarriesTheValuesOnOneLine) {
  Info hit, left;
  hit.id = 10;
  hit.slots[0] = 1; // the first value shows at {1}, the second at {0}
  hit.slots[1] = 0;
  hit.routing = 0x24020;
  left.id = 11;
  left.textId = 601;
  left.routing = 0x20000;
  install({hit, left});
  EXPECT_EQ(7, postInfoMessage(&m_service, 10, nullptr, 10, 20, 0, 0, -1, -1));
  ASSERT_EQ(1u, m_log.entries().size());
  EXPECT_EQ("Hit 20 for 10 damage", m_log.entries()[0].text);
  EXPECT_EQ(90.0f, m_log.entries()[0].displayTime);
  ASSERT_EQ(1u, m_line.entries().size());
  EXPECT_EQ("Hit 20 for 10 damage", m_line.entries()[0].text);
  EXPECT_EQ(10, m_line.entries()[0].infoId);
  ASSERT_EQ(1u, m_history.entries().size());
  EXPECT_EQ("Hit 20 for 10 damage", m_history.entries()[0]);

  EXPECT_EQ(4, postInfoMessageWithExtra(&m_service, 11, nullptr, 0, 0, 0, 0, 7));
  ASSERT_EQ(2u, m_history.entries().size());
  EXPECT_EQ("7 left", m_history.entries()[1]);
}

TEST_F(InfoMessageTest, LogStyleChoosesTheLaneAndTheIconCodeTheIconText) {
  struct Case {
    uint8_t style;
    uint8_t icon;
    int32_t lane;
    const char* iconText; // null: none
  };
  const Case cases[] = {{0, 0, 0, nullptr}, {1, 1, 2, "[A]"}, {2, 2, 0, "[B]"}, {3, 3, 0, "[C]"},
                        {4, 4, 1, "[D]"},   {5, 5, 0, nullptr}, {6, 0, 1, nullptr}, {7, 255, 0, nullptr}};
  for (const Case& c : cases) {
    Info info;
    info.routing = 0x20;
    info.logStyle = c.style;
    info.icon = c.icon;
    install({info});
    clearPanels();
    EXPECT_EQ(1, postInfoMessage(&m_service, 10, nullptr, 0, 0, 0, 0, -1, -1));
    ASSERT_EQ(1u, m_log.entries().size()) << int(c.style);
    EXPECT_EQ(c.lane, m_log.entries()[0].lane) << int(c.style);
    EXPECT_EQ(c.iconText != nullptr, m_log.entries()[0].hasIcon) << int(c.style);
    if (c.iconText != nullptr) {
      EXPECT_EQ(c.iconText, m_log.entries()[0].iconText);
    }
  }
}

TEST_F(InfoMessageTest, TheLogIsHeldBackWhereItCannotBeShown) {
  Info gated, other;
  gated.id = 10;
  gated.icon = 1;
  gated.routing = 0x24020;
  other.id = 11;
  other.icon = 2;
  other.routing = 0x20;
  install({gated, other});

  g_eventBusy = true; // icon 1 waits for the event slots; the line and history do not
  EXPECT_EQ(7, postInfoMessage(&m_service, 10, nullptr, 0, 0, 0, 0, -1, -1));
  EXPECT_EQ(6, writtenMask());
  clearPanels();
  EXPECT_EQ(1, postInfoMessage(&m_service, 11, nullptr, 0, 0, 0, 0, -1, -1));
  EXPECT_EQ(1, writtenMask());
  g_eventBusy = false;

  clearPanels();
  m_log.setSuspended(true);
  EXPECT_EQ(7, postInfoMessage(&m_service, 10, nullptr, 0, 0, 0, 0, -1, -1));
  EXPECT_EQ(6, writtenMask());

  clearPanels();
  setBattleLogPanel(nullptr);
  setMessageLinePanel(nullptr);
  setLogHistoryPanel(nullptr);
  EXPECT_EQ(7, postInfoMessage(&m_service, 10, nullptr, 0, 0, 0, 0, -1, -1));
  EXPECT_EQ(7, postInfoMessage(nullptr, 10, nullptr, 0, 0, 0, 0, -1, -1)); // no service: unlocked
  EXPECT_EQ(0, writtenMask());
}

TEST_F(InfoMessageTest, BattleLogTextGoesToItsLane) {
  for (const int32_t lane : {-1, 0, 1, 2, 3})
    EXPECT_EQ(4, postBattleLogText(&m_service, "plain", 2.5f, lane));
  ASSERT_EQ(3u, m_log.entries().size());
  for (int32_t lane = 0; lane < 3; ++lane) {
    EXPECT_EQ(lane, m_log.entries()[static_cast<size_t>(lane)].lane);
    EXPECT_EQ(2.5f, m_log.entries()[static_cast<size_t>(lane)].displayTime);
    EXPECT_FALSE(m_log.entries()[static_cast<size_t>(lane)].hasIcon);
  }
  m_log.setSuspended(true);
  EXPECT_EQ(4, postBattleLogText(&m_service, "plain", 1.0f, 0));
  EXPECT_EQ(3u, m_log.entries().size());
}

// Posts from four threads, each through its own service object: the panels
// (which do not lock) see every text whole (run under tsan as well).
TEST_F(InfoMessageTest, PostsFromFourThreadsAreSerialised) {
  Info info;
  info.routing = 0x24020;
  install({info});
  constexpr int32_t kPosts = 300;
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      CInfoMsg service;
      for (int32_t i = 0; i < kPosts; ++i) {
        if (i % 10 == 9)
          postBattleLogText(&service, "direct", 1.0f, 0);
        else
          postInfoMessage(&service, 10, nullptr, t, i, 0, 0, -1, -1);
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(4u * kPosts, m_log.entries().size());
  EXPECT_EQ(4u * kPosts * 9 / 10, m_line.entries().size());
  EXPECT_EQ(4u * kPosts * 9 / 10, m_history.entries().size());
  for (const std::string& text : m_history.entries())
    ASSERT_EQ(0u, text.rfind("Hit ", 0)) << text;
}

TEST_F(InfoMessageTest, APostWaitsWhileInfoMsgSyncIsHeld) {
  Info info;
  info.routing = 0x20000;
  install({info});
  ASSERT_TRUE(m_service.hasMutex());
  Platform::Os::Mutex* sync = Platform::Os::createMutex("InfoMsgSync");
  ASSERT_NE(nullptr, sync);
  ASSERT_EQ(Platform::Os::WaitResult::Signaled, Platform::Os::lockMutex(sync, Platform::Os::kInfinite));
  std::thread poster([this] { postInfoMessage(&m_service, 10, nullptr, 0, 0, 0, 0, -1, -1); });
  Platform::Os::sleepMs(50);
  const size_t whileHeld = m_history.entries().size();
  Platform::Os::unlockMutex(sync);
  poster.join();
  Platform::Os::closeMutex(sync);
  EXPECT_EQ(0u, whileHeld);
  EXPECT_EQ(1u, m_history.entries().size());
}

} // namespace
