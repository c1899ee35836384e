// The start, replay and test processes: each run once on the test thread,
// with the process manager recording the process it switches to.
#include "game/main/start_procs.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/character/chr_progress_data.h"
#include "game/data/item_data.h"
#include "game/data/item_links.h"
#include "game/data/item_registry.h"
#include "game/data/module_globals.h"
#include "game/data/owned_items.h"
#include "game/data/sys_data_loader.h"
#include "game/data/sys_tables.h"
#include "game/data/testsupport/game_data_folder.h"
#include "game/data/testsupport/le_record.h"
#include "game/data/testsupport/sys_pack_writer.h"
#include "game/event/script_globals.h"
#include "game/main/game_periphery_fake.h"
#include "game/main/game_progress.h"
#include "game/main/game_spine.h"
#include "system/mt/mt.h"
#include "system/proc/proc_manager.h"
#include "system/render/sys_fade.h"
#include "system/testsupport/offs3_builder.h"
#include "system/testsupport/proc_fixture.h"

namespace {

LeRecord fix(uint16_t category, uint16_t number) {
  return LeRecord(212).u16(0, number).u16(2, category).i32(192, -1);
}

std::vector<uint8_t> table9() {
  const std::vector<LeRecord> records = {fix(1, 10), fix(2, 10), fix(3, 10), fix(3, 11)};
  return Offs3Builder(kOffs3Plain, false).add(leConcat(records)).add({}).add({}).build();
}

class NamedProc : public sysProc {
public:
  explicit NamedProc(const char* name) : sysProc(name, 0x8000, false, 0, 0) {}
  void run(MTCB*) override {}
};

CHR_PROGRESS_DATA g_main;
uint32_t g_startWeapon = 0;

// The new game's starting data: one weapon, worn by the main character in slot 0.
void startWithWeapon(int32_t mode) {
  if (mode != 1) {
    return;
  }
  ITEM_DATA item;
  initItemDataAs(&item, 3, 11, 1, true);
  int32_t index = -1;
  addItemToArray(ownedItemStores().mainBag, kMainBagSlots, &item, 1, &index, false, 0);
  initItemDataAs(&item, 1, 10, 1, true);
  addItemToArray(ownedItemStores().mainBag, kMainBagSlots, &item, 1, nullptr, false, 0);
  ITEM_DATA* worn = getMainBagItem(index);
  equipItem(worn, 0, 1);
  g_startWeapon = worn->uniqueNumber;
}

class StartProcsTest : public GameDataTest {
protected:
  void SetUp() override {
    GameDataTest::SetUp();
    ASSERT_TRUE(m_data.write("/sys/sys", SysPackWriter::sysPack().set(9, table9()).build()));
    ASSERT_EQ(loadSysData(), kSysTableReady);
    ASSERT_TRUE(buildItemCategoryRegistry());
    MtInit();
    bindGameProgress(liveGameProgress());
    resetItemLinks();
    g_main = CHR_PROGRESS_DATA{};
    g_main.charaId = 1;
    g_main.tracks[0].level = 44;
    g_main.tracks[0].experience = 999;
    setDefaultChrProgressData(1, &g_main);
    NewGameLinks links;
    links.applyChrStartData = startWithWeapon;
    setNewGameLinks(links);
    game = new CGameMain();
    CGameMain::setInstance(game);
    manager = new sysProcManager(&first);
    CSysFade::setInstance(&fade);
  }
  void TearDown() override {
    CSysFade::setInstance(nullptr);
    delete manager;
    CGameMain::setInstance(nullptr);
    delete game;
    sysTestReleaseMicroThreads();
    setNewGameLinks(NewGameLinks{});
    resetOwnedItems();
    resetItemLinks();
    for (int32_t flag : {11, 238, 315, 1020, 1022, 1023, 1025}) {
      setScriptFlag(flag, false);
    }
    shutdownSysTables();
    buildItemCategoryRegistry();
    GameDataTest::TearDown();
  }
  const char* nextName() const { return manager->next != nullptr ? manager->next->name : ""; }
  std::vector<int32_t> party() const {
    std::vector<int32_t> out;
    for (int32_t slot = 0; slot < 3; ++slot) {
      const auto found = periphery.party.find(slot);
      out.push_back(found != periphery.party.end() ? found->second : -1);
    }
    return out;
  }

  CSysFade fade;
  CFakePeriphery periphery;
  CGameMain* game = nullptr;
  NamedProc first{"FirstProc"};
  NamedProc title{"Title"};
  NamedProc gameMain{"GameMainProc"};
  sysProcManager* manager = nullptr;
};

TEST_F(StartProcsTest, EachStartSwitchesToItsSuccessorWithItsMapAndPosition) {
  struct Case {
    sysProc* (*make)();
    const char* next;
    int32_t mapId;
    uint8_t positionFlag;
    float position[4];
  };
  const Case cases[] = {
      {[]() -> sysProc* { return new CReplayGameStart(); }, "GameMainProc", 201009, 1, {-84.89f, 30.0f, -197.19f, 2.3212881f}},
      {[]() -> sysProc* { return new CReplayGameBossStart(); }, "GameMainProc", 510800, 0, {}},
      {[]() -> sysProc* { return new CReplayGameStart202001(); }, "GameMainProc", 301000, 1, {360.0f, 15.0f, 44.0f, -2.7925270f}},
      {[]() -> sysProc* { return new CTestEntryvsArac(); }, "GameMainProc", 106000, 1, {-77.0f, 35.0f, 370.0f, -0.7853982f}},
      {[]() -> sysProc* { return new CTitle202001(); }, "Title", 511000, 0, {}},
      {[]() -> sysProc* { return new CGameStart(); }, "Title", 511000, 0, {}},
  };
  for (const Case& c : cases) {
    game->requestRecord->mapId = 511000;
    game->storedPositionFlag = 0;
    for (float& v : game->storedPosition) {
      v = 0.0f;
    }
    manager->next = nullptr;
    sysProc* proc = c.make();
    proc->run(nullptr);
    EXPECT_STREQ(nextName(), c.next) << proc->name;
    EXPECT_EQ(game->requestRecord->mapId, c.mapId) << proc->name;
    EXPECT_EQ(game->storedPositionFlag, c.positionFlag) << proc->name;
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(game->storedPosition[i], c.position[i]) << proc->name << " " << i;
    }
    delete proc;
  }
}

TEST_F(StartProcsTest, ProcessesAreListedByNameWithTheirMenuOrder) {
  CGameStart start;
  CTitle202001 title202001;
  EXPECT_EQ(std::strlen(start.name), 10u); // "GameStart " keeps its blank
  EXPECT_EQ(start.order, 0);
  EXPECT_EQ(title202001.order, 100);
  EXPECT_EQ(sysProcManager::findProc("GameStart "), &start);
  registerGameMainProcesses();
  for (const char* name : {"InitProc", "ReplayStart", "ReplayStartBoss", "ReplayStart202001", "Title202001",
                           "TestEntryvsArac", "GameStart ", "GameMainProc"}) {
    EXPECT_NE(gameProcessFactory(gameProcessPosition(name)), nullptr) << name;
  }
}

TEST_F(StartProcsTest, ReplayStartPreparesTheMainCharacterPartyAndScriptState) {
  setScriptFlag(238, true);
  CReplayGameStart proc;
  proc.run(nullptr);
  EXPECT_EQ(g_main.tracks[0].level, 10);
  EXPECT_EQ(g_main.tracks[0].experience, 0);
  EXPECT_EQ(party(), (std::vector<int32_t>{50, 3, 2}));
  EXPECT_EQ(periphery.count("partySlot 6 0"), 1);
  EXPECT_TRUE(getScriptFlag(1022));
  EXPECT_FALSE(getScriptFlag(238));
  EXPECT_EQ(getScriptWorkByte(20), 40);
  EXPECT_EQ(getScriptWorkByte(21), 40);
  // The starting weapon is taken off.
  EXPECT_EQ(g_main.equipment[0], 0u);
  ITEM_DATA* weapon = findOwnedItem(g_startWeapon, kFindEquipment, false);
  ASSERT_NE(weapon, nullptr);
  EXPECT_EQ(weapon->equippedBy, 0);
  EXPECT_TRUE(periphery.has("refreshSkillLists"));
}

TEST_F(StartProcsTest, BossReplayEquipsTheFirstWeapon1_10) {
  CReplayGameBossStart proc;
  proc.run(nullptr);
  EXPECT_EQ(party(), (std::vector<int32_t>{2, 0, 0}));
  for (int32_t flag : {11, 1020, 1022, 1023, 238, 315}) {
    EXPECT_TRUE(getScriptFlag(flag)) << flag;
  }
  EXPECT_TRUE(periphery.has("progressWordBit 2 28"));
  EXPECT_TRUE(periphery.has("refreshChrParameters"));
  ITEM_DATA* weapon = getEquippedItem(getEquipSlotsOfCategory(1, false), 1);
  ASSERT_NE(weapon, nullptr);
  EXPECT_EQ(weapon->category, 1);
  EXPECT_EQ(weapon->number, 10);
  EXPECT_EQ(g_main.equipment[0], 0u); // the starting slot-0 item came off
}

TEST_F(StartProcsTest, The202001PartyFollowsFlag1023AsItWasBeforeTheReset) {
  struct Case {
    bool flag1023;
    std::vector<int32_t> party;
  };
  for (const Case& c : {Case{true, {2, 3, 50}}, Case{false, {50, 6, 7}}}) {
    periphery.party.clear();
    setScriptFlag(1023, c.flag1023);
    CReplayGameStart202001 proc;
    proc.run(nullptr);
    EXPECT_EQ(party(), c.party) << c.flag1023;
    EXPECT_TRUE(getScriptFlag(1025));
    EXPECT_EQ(getScriptVar(1), 2000);
    EXPECT_EQ(getScriptVar(20), 3999);
    EXPECT_EQ(getScriptWorkByte(22), 20);
    EXPECT_EQ(getScriptWorkByte(23), 30);
    EXPECT_STREQ(nextName(), "GameMainProc");
  }
  EXPECT_TRUE(periphery.has("skillListByte 1 35 6 1"));
  EXPECT_TRUE(periphery.has("learnSkills 1 8"));
  EXPECT_TRUE(periphery.has("learnSkills 2 8"));
  for (const char* bit : {"progressWordBit 1 16", "progressWordBit 2 4", "progressWordBit 2 12", "progressWordBit 1 6"}) {
    EXPECT_TRUE(periphery.has(bit)) << bit;
  }
}

TEST_F(StartProcsTest, The202001GimmickStatesNeedTheMapRecord) {
  {
    CReplayGameStart202001 proc;
    proc.run(nullptr);
  }
  EXPECT_TRUE(periphery.has("loadTempGimmicks 201000"));
  EXPECT_TRUE(periphery.starting("tempGimmickState").empty());
  EXPECT_STREQ(nextName(), "GameMainProc");
  periphery.tempGimmickMaps.insert(201000);
  CReplayGameStart202001 proc;
  proc.run(nullptr);
  EXPECT_EQ(periphery.starting("tempGimmickState"),
            (std::vector<std::string>{"tempGimmickState 102030 1 1", "tempGimmickState 102031 0 0"}));
  EXPECT_TRUE(periphery.has("releaseTempGimmicks"));
}

TEST_F(StartProcsTest, Title202001ChangesNothingButFlag1025) {
  std::vector<uint8_t> before(sizeof(GAME_PROGRESS_DATA));
  std::memcpy(before.data(), liveGameProgress(), before.size());
  CTitle202001 proc;
  proc.run(nullptr);
  const uint8_t* after = reinterpret_cast<const uint8_t*>(liveGameProgress());
  std::vector<size_t> changed;
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] != after[i]) {
      changed.push_back(i);
    }
  }
  EXPECT_EQ(changed, (std::vector<size_t>{988 + 1025 / 8}));
  EXPECT_TRUE(getScriptFlag(1025));
  EXPECT_TRUE(periphery.log.empty());
  EXPECT_STREQ(nextName(), "Title");
}

TEST_F(StartProcsTest, TestEntryNormalisesItemsInMode101AndStartsCharacter2) {
  CTestEntryvsArac proc;
  proc.run(nullptr);
  EXPECT_TRUE(periphery.has("applyChrStartData 101"));
  EXPECT_EQ(party(), (std::vector<int32_t>{2, 0, 0}));
  EXPECT_TRUE(getScriptFlag(1022));
}

TEST_F(StartProcsTest, GameStartLeavesTheFadeBlackEvenWhenAFadeWasRunning) {
  fade.level = 200.0f;
  fade.request(60, 0, 0); // clearing
  ASSERT_TRUE(fade.isMoving());
  CGameStart proc;
  proc.run(nullptr);
  EXPECT_EQ(fade.state, 1);
  EXPECT_FLOAT_EQ(fade.level, 255.0f);
  EXPECT_FLOAT_EQ(fade.stepPerFrame, 0.0f);
  for (int32_t i = 0; i < 5; ++i) {
    fade.step();
  }
  EXPECT_FLOAT_EQ(fade.level, 255.0f);
  EXPECT_STREQ(nextName(), "Title");
}

} // namespace
