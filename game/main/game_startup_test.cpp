// The game start-up and the game-data loads over tables set in the store:
// language spacing, the game-server thread's command manager, fixed-size
// copies of short and absent tables, published views and fresh save-work
// blocks on a second load.
#include "game/main/game_startup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/battle/battle_calc.h"
#include "game/battle/battle_param.h"
#include "game/battle/skill_data.h"
#include "game/data/sys_tables.h"
#include "game/main/game_spine.h"
#include "game/online/server_cmd_manager.h"
#include "system/ui/msg_font.h"

namespace {

// Puts byte tables into the store (state ready) for the test's life.
class TableScope {
public:
  TableScope() { sysTableState = kSysTableReady; }
  ~TableScope() {
    for (int32_t i = 0; i < kSysTableCount; ++i) {
      sysTableData[i] = nullptr;
      sysTableSize[i] = 0;
    }
    sysTableState = kSysTableNotStarted;
  }
  void set(int32_t index, std::vector<uint8_t> bytes) {
    m_tables[index] = std::move(bytes);
    sysTableData[index] = m_tables[index].data();
    sysTableSize[index] = static_cast<int32_t>(m_tables[index].size());
  }
  void setFloats(int32_t index, const std::vector<float>& values) {
    std::vector<uint8_t> bytes(values.size() * sizeof(float));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    set(index, std::move(bytes));
  }

private:
  std::vector<uint8_t> m_tables[kSysTableCount];
};

bool allBytes(const uint8_t* bytes, int32_t from, int32_t to, uint8_t value) {
  for (int32_t i = from; i < to; ++i) {
    if (bytes[i] != value) {
      return false;
    }
  }
  return true;
}

class GameStartupTest : public ::testing::Test {
protected:
  void TearDown() override {
    delete CGameMain::getInstance();
    CGameMain::setInstance(nullptr);
    delete CServerCmdManager::getInstance();
    CServerCmdManager::setInstance(nullptr);
    setGameServerStarter(nullptr);
    delete CMsgFont::getInstance();
    CMsgFont::setInstance(nullptr);
    gameSetLanguageId(1);
    releaseGameStartData();
  }
};

TEST_F(GameStartupTest, LanguagesWithoutSpacesKeepTheIconSpacingByte) {
  const struct {
    int32_t language;
    uint8_t spacing;
  } cases[] = {{0, 1}, {1, 0}, {3, 0}, {8, 0}, {9, 1}, {10, 1}, {11, 1}, {12, 0}, {22, 0}, {23, 1}};
  for (const auto& c : cases) {
    auto* font = new CMsgFont();
    font->stack = new CMsgFontStack();
    CMsgFont::setInstance(font);
    gameSetLanguageId(c.language);
    startGameSystems();
    EXPECT_EQ(font->stack->iconSpacing, c.spacing) << c.language;
    EXPECT_EQ(CMsgFont::getInstance(), font); // an existing font is kept
    delete font;
    CMsgFont::setInstance(nullptr);
  }
}

TEST_F(GameStartupTest, TheCommandManagerExistsOnlyWithAGameServerThread) {
  setGameServerStarter([] { return false; });
  startGameSystems();
  EXPECT_EQ(CServerCmdManager::getInstance(), nullptr);
  EXPECT_NE(gameChrCmdManager(), nullptr);
  ASSERT_NE(CGameMain::getInstance(), nullptr);
  EXPECT_NE(CMsgFont::getInstance(), nullptr);

  setGameServerStarter([] { return true; });
  CGameMain* game = CGameMain::getInstance();
  startGameSystems();
  EXPECT_NE(CServerCmdManager::getInstance(), nullptr);
  EXPECT_EQ(CGameMain::getInstance(), game); // made once
}

TEST_F(GameStartupTest, FixedSizeCopiesOfShortAndAbsentTablesAreZeroFilled) {
  GameStartTables& t = gameStartTables();
  // A first load over full tables of 0xEE fills every copy.
  {
    TableScope tables;
    tables.set(7, std::vector<uint8_t>(700, 0xEE));
    tables.set(29, std::vector<uint8_t>(608, 0xEE));
    tables.set(30, std::vector<uint8_t>(1284, 0xEE));
    loadGameData();
    initGameModules(nullptr, 0, 0, 0);
    ASSERT_TRUE(allBytes(t.chrParam, 0, 700, 0xEE));
    ASSERT_TRUE(allBytes(t.battleCalc, 0, 608, 0xEE));
  }
  // Then a short table 7, a longer 29 and no 30 or 55.
  TableScope tables;
  tables.set(7, std::vector<uint8_t>(10, 0xAB));
  tables.set(29, std::vector<uint8_t>(700, 0x11));
  loadGameData();
  initGameModules(nullptr, 0, 0, 0);
  EXPECT_TRUE(allBytes(t.chrParam, 0, 10, 0xAB));
  EXPECT_TRUE(allBytes(t.chrParam, 10, 700, 0));
  EXPECT_TRUE(allBytes(t.battleCalc, 0, 608, 0x11));
  EXPECT_TRUE(allBytes(reinterpret_cast<const uint8_t*>(BattleCalc::liveConstants()), 0, 608, 0x11))
      << "the battle formulas read the loaded table";
  EXPECT_TRUE(allBytes(t.statusCalc, 0, 1284, 0));
  for (float f : t.lockParam) {
    EXPECT_EQ(f, 0.0f);
  }
  EXPECT_TRUE(t.constantsReady.load());
}

TEST_F(GameStartupTest, LockParamAnglesTurnToRadians) {
  TableScope tables;
  tables.setFloats(55, {90.0f, 0.0f, 180.0f, 7.0f, 45.0f, 2.0f, -90.0f, 3.0f, 90.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f,
                        10.0f, 11.0f});
  initGameModules(nullptr, 0, 0, 0);
  const float* p = gameStartTables().lockParam;
  EXPECT_EQ(p[0], 1.5707964f);
  EXPECT_EQ(p[1], 0.0f);
  EXPECT_EQ(p[2], 3.1415927f);
  EXPECT_EQ(p[3], 7.0f);
  EXPECT_EQ(p[4], 45.0f * 3.1415927f / 180.0f);
  EXPECT_EQ(p[6], -1.5707964f);
  EXPECT_EQ(p[8], 90.0f); // only floats 0, 2, 4 and 6 are angles
}

TEST_F(GameStartupTest, ViewsAreNullWithoutTablesAndCountedWithThem) {
  GameStartTables& t = gameStartTables();
  loadGameData();
  initGameModules(nullptr, 0, 0, 0);
  EXPECT_EQ(t.buffData.data.load(), nullptr);
  EXPECT_EQ(t.buffData.count.load(), 0);
  EXPECT_EQ(t.trCustomSysData.data.load(), nullptr);

  TableScope tables;
  tables.set(37, std::vector<uint8_t>(76 * 3 + 5, 1));
  tables.set(26, std::vector<uint8_t>(1128, 1));
  tables.set(115, std::vector<uint8_t>(84 * 2, 1));
  tables.set(95, std::vector<uint8_t>(36 * 4, 1));
  tables.set(111, std::vector<uint8_t>(8 * 5, 1));
  loadGameData();
  initGameModules(nullptr, 0, 0, 0);
  EXPECT_EQ(t.buffData.count.load(), 3);
  EXPECT_EQ(t.skillSet.count.load(), 1);
  EXPECT_EQ(t.itemSeriesEquip.count.load(), 2);
  EXPECT_EQ(t.partyRoleSetting.count.load(), 4);
  EXPECT_EQ(t.trCustomSysData.count.load(), 5);
  EXPECT_EQ(t.npcOpactSetting.data.load(), nullptr);

  // A party-role table that is itself an OFS3 container is not bound.
  std::vector<uint8_t> ofs3(64, 0);
  std::memcpy(ofs3.data(), "OFS3", 4);
  tables.set(95, ofs3);
  initGameModules(nullptr, 0, 0, 0);
  EXPECT_EQ(t.partyRoleSetting.data.load(), nullptr);
  EXPECT_EQ(t.partyRoleSetting.count.load(), 0);
}

TEST_F(GameStartupTest, ClothColourKeysAreDistinctAndAtMost64) {
  TableScope tables;
  std::vector<uint8_t> records(48 * 70, 0);
  for (int32_t i = 0; i < 70; ++i) {
    const uint32_t key = i < 4 ? 5u : static_cast<uint32_t>(100 + i); // four records share key 5
    std::memcpy(records.data() + i * 48, &key, 4);
  }
  tables.set(79, records);
  initGameModules(nullptr, 0, 0, 0);
  const GameStartTables& t = gameStartTables();
  ASSERT_EQ(t.clothColourKeyCount, 64);
  EXPECT_EQ(t.clothColourKeys[0], 5u);
  EXPECT_EQ(t.clothColourKeys[1], 104u);
  EXPECT_EQ(t.clothColourKeys[63], 166u);
}

TEST_F(GameStartupTest, ASecondLoadMakesFreshSaveWorkBlocksAndKeepsTheOld) {
  GameStartTables& t = gameStartTables();
  loadGameData();
  void* firstBlocks = t.saveProgressBlocks;
  void* firstRecords = t.saveWorkRecords;
  ASSERT_NE(firstBlocks, nullptr);
  ASSERT_NE(firstRecords, nullptr);
  EXPECT_EQ(*static_cast<uint64_t*>(firstBlocks), 2u);
  static_cast<uint8_t*>(firstRecords)[0] = 0x5A;
  loadGameData();
  EXPECT_NE(t.saveProgressBlocks, firstBlocks);
  EXPECT_NE(t.saveWorkRecords, firstRecords);
  EXPECT_EQ(static_cast<uint8_t*>(t.saveWorkRecords)[0], 0);
  // The old blocks are still there for whoever holds them.
  EXPECT_EQ(static_cast<uint8_t*>(firstRecords)[0], 0x5A);
}

TEST_F(GameStartupTest, TheMessageFontStackIsPreparedOnce) {
  auto* font = new CMsgFont();
  CMsgFont::setInstance(font);
  prepareMsgFontStack();
  ASSERT_NE(font->stack, nullptr);
  EXPECT_TRUE(font->ready);
  EXPECT_EQ(font->stack->iconSpacing, 1);
  CMsgFontStack* stack = font->stack;
  prepareMsgFontStack();
  EXPECT_EQ(font->stack, stack);
}

} // namespace

TEST_F(GameStartupTest, TheBattleViewsReadTheLoadedStatusTablesAndHolySkills) {
  TableScope tables;
  std::vector<uint8_t> status(1284, 0);
  const float rate = 2.5f;
  std::memcpy(status.data() + 212 + 4 * 3, &rate, 4);
  tables.set(30, status);
  std::vector<uint8_t> holy(200, 0);
  holy[0] = 2;
  holy[1] = 3;  // element 2: class 2
  holy[100] = 5;
  holy[101] = 1;  // element 5: class 0
  tables.set(75, holy);
  loadGameData();
  initGameModules(nullptr, 0, 0, 0);
  EXPECT_EQ(statusCalcBlock(), gameStartTables().statusCalc);
  EXPECT_EQ(statusCalcEntry(212, 3), 2.5f);
  EXPECT_EQ(getElementClass(2), 2);
  EXPECT_EQ(getElementClass(5), 0);
  EXPECT_EQ(getElementClass(4), 3);
}
