#include "game/main/start_procs.h"

#include <new>

#include "game/character/chr_progress_data.h"
#include "game/data/item_create.h"
#include "game/data/item_data.h"
#include "game/data/item_links.h"
#include "game/data/module_globals.h"
#include "game/data/owned_items.h"
#include "game/data/system_data.h"
#include "game/event/script_globals.h"
#include "game/main/game_main_proc.h"
#include "game/main/game_periphery.h"
#include "game/main/game_progress.h"
#include "game/main/game_spine.h"
#include "system/proc/proc_manager.h"
#include "system/time/sys_rand.h"

namespace {

constexpr int32_t kStackSize = 1024;
constexpr int32_t kMenuOrder = 100;
constexpr int32_t kMainChara = 1;
constexpr int32_t kPartySlots = 7;
constexpr int32_t kStartLevel = 10;

constexpr int32_t kReplayStartMap = 201009;
constexpr float kReplayStartPosition[4] = {-84.89f, 30.0f, -197.19f, 2.3212881f};
constexpr int32_t kBossStartMap = 510800;
constexpr int32_t kBossWeaponCategory = 1, kBossWeaponNumber = 10;
constexpr int32_t kDemoStartMap = 301000;
constexpr float kDemoStartPosition[4] = {360.0f, 15.0f, 44.0f, -2.7925270f};
constexpr int32_t kDemoGimmickMap = 201000;
constexpr int32_t kTestStartMap = 106000;
constexpr float kTestStartPosition[4] = {-77.0f, 35.0f, 370.0f, -0.7853982f};

constexpr int32_t kFlagNoTimeOfDay = 1022;
constexpr int32_t kFlagBossReplay = 1023;
constexpr int32_t kFlagDemo = 1025;

// The demonstration start's fixed data: each member's level, eight skills and
// equipment, and the further skills of characters 1 and 2.
struct DemoMember {
  int32_t chara;
  int16_t level;
  int32_t skills[8];
  int32_t weapon[2]; // category, number
};
constexpr DemoMember kDemoMembers[] = {
    {50, 30, {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008}, {1, 10}},
    {6, 30, {2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008}, {2, 10}},
    {7, 30, {3001, 3002, 3003, 3004, 3005, 3006, 3007, 3008}, {3, 10}},
    {2, 30, {4001, 4002, 4003, 4004, 4005, 4006, 4007, 4008}, {1, 10}},
    {3, 30, {5001, 5002, 5003, 5004, 5005, 5006, 5007, 5008}, {2, 10}},
};
constexpr int32_t kDemoExtraSkills[2][8] = {{1101, 1102, 1103, 1104, 1105, 1106, 1107, 1108},
                                            {4101, 4102, 4103, 4104, 4105, 4106, 4107, 4108}};
constexpr int32_t kDemoSkillListType = 35;

template <typename Proc>
sysProc* makeProcOnce() {
  static Proc* proc = new (std::nothrow) Proc();
  return proc;
}

// The common steps of a fixed start: system data, new game, an empty party.
void newGameWithEmptyParty() {
  resetSystemData();
  startNewGame();
  for (int32_t slot = 0; slot < kPartySlots; ++slot) {
    gamePeriphery()->setPartySlot(slot, 0);
  }
}

// Sets a character's level track; nothing without its progress record.
void setChrLevel(int32_t chara, int32_t experience, int16_t level) {
  if (CHR_PROGRESS_DATA* record = itemLinks().getChrProgressData(chara)) {
    record->tracks[0].experience = experience;
    record->tracks[0].level = level;
  }
}

// Takes the main character's weapon out of its equipment, then refreshes the
// skill list states.
void unequipMainWeaponAndRefreshSkills() {
  if (CHR_PROGRESS_DATA* record = itemLinks().getChrProgressData(kMainChara)) {
    if (ITEM_DATA* item = findOwnedItem(record->equipment[0], kFindEquipment, false)) {
      unequipItem(item, kMainChara, false);
    }
  }
  gamePeriphery()->refreshSkillListStates();
}

void startAt(int32_t mapId, const float* position) {
  if (CGameMain* game = CGameMain::getInstance()) {
    game->setStartMap(mapId, 1);
    if (position != nullptr) {
      for (int32_t i = 0; i < 4; ++i) {
        game->storedPosition[i] = position[i];
      }
      game->storedPositionFlag = 1;
    }
  }
  sysProcManager::changeProc("GameMainProc");
}

// Gives a character a fresh weapon of (category, number) and equips it.
void equipFreshItem(int32_t chara, int32_t category, int32_t number) {
  ITEM_DATA item;
  initItemRecord(&item);
  if (!createItemDataFromFix(&item, CRandRef{}, category, number, kItemCreateMiddlePlain, 0, 0, nullptr, 1, nullptr)) {
    return;
  }
  ITEM_DATA* bag = ownedItemStores().mainBag;
  int32_t index = -1;
  if (bag == nullptr || addItemToArray(bag, kMainBagSlots, &item, 1, &index, true, kCarriedCapacity) != 0 || index < 0) {
    return;
  }
  equipItemByCategory(&bag[index], 0, chara);
}

} // namespace

void CGameInitProc::run(MTCB* /*block*/) { sysProcManager::changeProc("BumperProc"); }

CReplayGameStart::CReplayGameStart() : sysProc("ReplayStart", kStackSize, true, 0, kMenuOrder) {}

void CReplayGameStart::run(MTCB* /*block*/) {
  newGameWithEmptyParty();
  setChrLevel(kMainChara, 0, kStartLevel);
  CGamePeriphery* p = gamePeriphery();
  p->setPartySlot(0, 50);
  p->setPartySlot(1, 3);
  p->setPartySlot(2, 2);
  setScriptFlag(kFlagNoTimeOfDay, true);
  setScriptWorkByte(20, 40);
  setScriptWorkByte(21, 40);
  setScriptFlag(238, false);
  setScriptFlag(315, false);
  unequipMainWeaponAndRefreshSkills();
  startAt(kReplayStartMap, kReplayStartPosition);
}

CReplayGameBossStart::CReplayGameBossStart() : sysProc("ReplayStartBoss", kStackSize, true, 0, kMenuOrder) {}

void CReplayGameBossStart::run(MTCB* /*block*/) {
  CGamePeriphery* p = gamePeriphery();
  newGameWithEmptyParty();
  p->setPartySlot(0, 2);
  setChrLevel(kMainChara, 0, kStartLevel);
  setScriptFlag(11, true);
  setScriptFlag(1020, true);
  setScriptWorkByte(20, 40);
  setScriptWorkByte(21, 40);
  p->refreshChrParameters();
  setScriptFlag(kFlagNoTimeOfDay, true);
  setScriptFlag(kFlagBossReplay, true);
  p->setProgressWordBit(2, 28);
  setScriptFlag(238, true);
  setScriptFlag(315, true);
  if (ITEM_DATA* bag = ownedItemStores().mainBag) {
    for (int32_t i = 0; i < kMainBagSlots; ++i) {
      if (bag[i].category == kBossWeaponCategory && bag[i].number == kBossWeaponNumber) {
        equipItemByCategory(&bag[i], 0, kMainChara);
        break;
      }
    }
  }
  unequipMainWeaponAndRefreshSkills();
  startAt(kBossStartMap, nullptr);
}

CReplayGameStart202001::CReplayGameStart202001()
    : sysProc("ReplayStart202001", kStackSize, true, 0, kMenuOrder) {}

void CReplayGameStart202001::run(MTCB* /*block*/) {
  CGamePeriphery* p = gamePeriphery();
  // The reset clears flag 1023: it chooses the party as it was before.
  const bool bossReplay = getScriptFlag(kFlagBossReplay);
  newGameWithEmptyParty();
  setScriptFlag(kFlagDemo, true);
  const int32_t party[3][2] = {{50, 2}, {6, 3}, {7, 50}};
  for (int32_t slot = 0; slot < 3; ++slot) {
    p->setPartySlot(slot, party[slot][bossReplay ? 1 : 0]);
  }
  p->setSkillListByte(kMainChara, kDemoSkillListType, 6, 1);
  setScriptVar(1, 2000);
  setScriptWorkByte(20, 40);
  setScriptWorkByte(21, 40);
  setScriptWorkByte(22, 20);
  setScriptWorkByte(23, 30);
  p->setProgressWordBit(1, 16);
  p->setProgressWordBit(2, 4);
  p->setProgressWordBit(2, 12);
  for (int32_t slot = 0; slot < 3; ++slot) {
    const int32_t chara = party[slot][bossReplay ? 1 : 0];
    for (const DemoMember& member : kDemoMembers) {
      if (member.chara != chara) {
        continue;
      }
      setChrLevel(chara, 0, member.level);
      p->learnSkills(chara, member.skills, 8);
      equipFreshItem(chara, member.weapon[0], member.weapon[1]);
      p->setupDemoMember(chara);
    }
  }
  p->learnSkills(1, kDemoExtraSkills[0], 8);
  p->learnSkills(2, kDemoExtraSkills[1], 8);
  setScriptVar(20, 3999);
  if (p->loadTempGimmicks(kDemoGimmickMap)) {
    p->setTempGimmickState(102030, 1, 1);
    p->setTempGimmickState(102031, 0, 0);
    p->releaseTempGimmicks();
  }
  p->setProgressWordBit(1, 6);
  startAt(kDemoStartMap, kDemoStartPosition);
}

CTitle202001::CTitle202001() : sysProc("Title202001", kStackSize, true, 0, kMenuOrder) {}

void CTitle202001::run(MTCB* /*block*/) {
  setScriptFlag(kFlagDemo, true);
  sysProcManager::changeProc("Title");
}

CTestEntryvsArac::CTestEntryvsArac() : sysProc("TestEntryvsArac", kStackSize, true, 0, kMenuOrder) {}

void CTestEntryvsArac::run(MTCB* /*block*/) {
  CGamePeriphery* p = gamePeriphery();
  resetSystemData();
  startNewGame();
  p->applyChrStartData(101);
  for (int32_t slot = 0; slot < kPartySlots; ++slot) {
    p->setPartySlot(slot, 0);
  }
  p->setPartySlot(0, 2);
  setScriptFlag(kFlagNoTimeOfDay, true);
  setScriptWorkByte(20, 40);
  setScriptWorkByte(21, 40);
  startAt(kTestStartMap, kTestStartPosition);
}

CGameStart::CGameStart() : sysProc("GameStart ", kStackSize, true, 0, 0) {}

void CGameStart::run(MTCB* /*block*/) {
  setScreenFadeBlack();
  sysProcManager::changeProc("Title");
}

void registerGameMainProcesses() {
  gameSetProcessFactory(gameProcessPosition("InitProc"), makeProcOnce<CGameInitProc>);
  gameSetProcessFactory(gameProcessPosition("ReplayStart"), makeProcOnce<CReplayGameStart>);
  gameSetProcessFactory(gameProcessPosition("ReplayStartBoss"), makeProcOnce<CReplayGameBossStart>);
  gameSetProcessFactory(gameProcessPosition("ReplayStart202001"), makeProcOnce<CReplayGameStart202001>);
  gameSetProcessFactory(gameProcessPosition("Title202001"), makeProcOnce<CTitle202001>);
  gameSetProcessFactory(gameProcessPosition("TestEntryvsArac"), makeProcOnce<CTestEntryvsArac>);
  gameSetProcessFactory(gameProcessPosition("GameStart "), makeProcOnce<CGameStart>);
  gameSetProcessFactory(gameProcessPosition("GameMainProc"), makeProcOnce<CGameMainProc>);
}
