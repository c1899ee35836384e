#include "game/main/game_startup.h"

#include <cstring>
#include <new>
#include <vector>

#include "engine/core/tty.h"
#include "game/battle/battle_calc.h"
#include "game/battle/battle_param.h"
#include "game/battle/damage_apply.h"
#include "game/battle/skill_data.h"
#include "game/character/chr_bonds.h"
#include "game/character/chr_cmd_kinds.h"
#include "game/character/chr_cmd_manager.h"
#include "game/character/chr_equip_rules.h"
#include "game/character/chr_records.h"
#include "game/character/chr_static.h"
#include "game/data/item_create.h"
#include "game/data/item_drop.h"
#include "game/data/item_links.h"
#include "game/data/item_registry.h"
#include "game/data/message_table.h"
#include "game/data/sys_tables.h"
#include "game/event/script_globals.h"
#include "game/main/game_progress.h"
#include "game/main/game_spine.h"
#include "game/main/trophy_requests.h"
#include "game/online/server_cmd_manager.h"
#include "platform/os/os.h"
#include "system/file/offs3.h"
#include "system/file/sys_file.h"
#include "system/memory/heap.h"
#include "system/ui/msg_font.h"

namespace {

// Table indexes in "/sys/sys".
enum : int32_t {
  kTableChrParam = 7,
  kTableSkillSet = 26,
  kTableBattleCalc = 29,
  kTableStatusCalc = 30,
  kTableBuffData = 37,
  kTableExpParam = 46,
  kTableLockParam = 55,
  kTableNpcOpact = 73,
  kTableClothColour = 79,
  kTablePartyRole = 95,
  kTableExpParamNpc = 103,
  kTableTrCustom = 111,
  kTableItemSeriesEquip = 115,
};

constexpr int32_t kGlobalCallScriptId = 1000000;
constexpr int32_t kScriptCodeOffset = 32;
constexpr int32_t kIconDrawValue = 5;
constexpr int32_t kSaveWorkEntries = 500;

struct SaveProgressBlocks {
  uint64_t count;
  GAME_PROGRESS_DATA blocks[2];
};
struct SaveWorkRecord {
  uint32_t lists[2][kSaveWorkEntries][2];
};
static_assert(sizeof(SaveWorkRecord) == 8000);

GameStartTables g_tables;
int32_t g_languageId = 1;
bool g_clusterSemaphorePresent = false;
bool g_clusterMutexPresent = false;
Platform::Os::Semaphore* g_clusterSemaphore = nullptr;
Platform::Os::Mutex* g_clusterMutex = nullptr;
// Buffers and blocks kept alive to the end of the run: a reload makes fresh
// ones, and texts or save code may still point into the old.
std::vector<void*> g_keptBuffers;
std::vector<SaveProgressBlocks*> g_keptProgress;
std::vector<SaveWorkRecord*> g_keptWork;

bool tablesReady() { return sysTableState == kSysTableReady; }

// Copies n bytes of a table: what it has, zeros for the rest (a short or
// absent table never reads past its end).
void copyTable(int32_t index, void* destination, int32_t n) {
  const uint8_t* data = tablesReady() ? sysTableData[index] : nullptr;
  const int32_t size = data != nullptr && sysTableSize[index] > 0 ? sysTableSize[index] : 0;
  const int32_t copied = size < n ? size : n;
  if (copied > 0) {
    std::memcpy(destination, data, static_cast<size_t>(copied));
  }
  std::memset(static_cast<uint8_t*>(destination) + copied, 0, static_cast<size_t>(n - copied));
}

// Publishes a table with its record count (size / recordSize; recordSize 0:
// count 0); null and 0 when absent.
void publishTable(GameTableView& view, int32_t index, int32_t recordSize) {
  const uint8_t* data = tablesReady() ? sysTableData[index] : nullptr;
  const int32_t size = data != nullptr ? sysTableSize[index] : 0;
  if (data == nullptr || size <= 0) {
    view.count.store(0, std::memory_order_release);
    view.data.store(nullptr, std::memory_order_release);
    return;
  }
  view.count.store(recordSize > 0 ? size / recordSize : 0, std::memory_order_release);
  view.data.store(data, std::memory_order_release);
}

bool isOffs3(int32_t index) {
  const uint8_t* data = tablesReady() ? sysTableData[index] : nullptr;
  return data != nullptr && sysTableSize[index] >= 4 && std::memcmp(data, "OFS3", 4) == 0;
}

// Loads a whole file, yielding while it reads; null when missing.
void* loadFile(const char* path, int32_t area, int32_t* sizeOut) {
  CSysFile* files = CSysFile::instance();
  *sizeOut = 0;
  if (files == nullptr) {
    return nullptr;
  }
  void* buffer = nullptr;
  const int32_t size = files->loadYield(&buffer, path, 0, area, 4);
  if (size <= 0 || buffer == nullptr) {
    return nullptr;
  }
  *sizeOut = size;
  return buffer;
}

void loadGlobalCallScript() {
  g_tables.globalCallScript = nullptr;
  g_tables.globalCallCode = nullptr;
  int32_t size = 0;
  void* buffer = loadFile("/script/script/_def", 9, &size);
  if (buffer == nullptr) {
    Radad::ttyPrintf(0, "script: /script/script/_def not loaded, no global-call script\n");
    return;
  }
  g_keptBuffers.push_back(buffer);
  COffs3 container;
  if (!container.parse(buffer, size)) {
    return;
  }
  const int32_t index = container.findIndexById(kGlobalCallScriptId);
  const uint8_t* record = index >= 0 ? container.getByIndex(index, true) : nullptr;
  if (record == nullptr || container.getSize(index, true) < kScriptCodeOffset) {
    return;
  }
  g_tables.globalCallScript = record;
  g_tables.globalCallCode = record + kScriptCodeOffset;
}

void buildClothColourKeys() {
  g_tables.clothColourKeyCount = 0;
  const uint8_t* data = tablesReady() ? sysTableData[kTableClothColour] : nullptr;
  const int32_t records = data != nullptr ? sysTableSize[kTableClothColour] / 48 : 0;
  for (int32_t i = 0; i < records && g_tables.clothColourKeyCount < GameStartTables::kClothColourKeys; ++i) {
    uint32_t key = 0;
    std::memcpy(&key, data + static_cast<ptrdiff_t>(i) * 48, sizeof key);
    bool known = false;
    for (int32_t k = 0; k < g_tables.clothColourKeyCount && !known; ++k) {
      known = g_tables.clothColourKeys[k] == key;
    }
    if (!known) {
      g_tables.clothColourKeys[g_tables.clothColourKeyCount++] = key;
    }
  }
}

} // namespace

GameStartTables& gameStartTables() { return g_tables; }
CChrCmdManager* gameChrCmdManager() { return CChrCmdManager::get(); }

bool gameLanguageUsesSpaces(int32_t languageId) {
  return (languageId >= 1 && languageId <= 8) || (languageId >= 12 && languageId <= 22);
}

void gameSetLanguageId(int32_t languageId) { g_languageId = languageId; }

void startGameSystems() {
  gameInstallInputLink();
  // The message font and its inline-icon spacing by language.
  CMsgFont* font = CMsgFont::getInstance();
  if (font == nullptr) {
    font = new (std::nothrow) CMsgFont();
    CMsgFont::setInstance(font);
  }
  if (font != nullptr) {
    font->iconDrawValue = kIconDrawValue;
    if (font->stack != nullptr) {
      font->stack->iconSpacing = gameLanguageUsesSpaces(g_languageId) ? 0 : 1;
    }
  }
  // The character data cluster cache's locks.
  if (g_clusterSemaphore == nullptr) {
    g_clusterSemaphore = Platform::Os::createSemaphore(100, 100, nullptr);
    g_clusterSemaphorePresent = g_clusterSemaphore != nullptr;
  }
  if (g_clusterMutex == nullptr) {
    g_clusterMutex = Platform::Os::createMutex("CChrDataClusterSync");
    g_clusterMutexPresent = g_clusterMutex != nullptr;
  }
  // The back-end command manager only with a running game-server thread.
  if (startGameServerThread() && CServerCmdManager::getInstance() == nullptr) {
    CServerCmdManager::setInstance(new (std::nothrow) CServerCmdManager());
  }
  CChrCmdManager::instance();
  ChrCmdLinks commandLinks = chrCmdLinks();
  commandLinks.worldChrManager = [] {
    CGameMain* game = CGameMain::getInstance();
    return game != nullptr ? game->chrManager : nullptr;
  };
  setChrCmdLinks(commandLinks);
  if (CGameMain::getInstance() == nullptr) {
    CGameMain::setInstance(new (std::nothrow) CGameMain());
  }
  // The item code reaches the characters' progress records through its link.
  ItemLinks links = itemLinks();
  links.getChrProgressData = getChrProgressDataById;
  links.isExclusiveEquipmentOf = isFixDataExclusiveToChr;
  setItemLinks(links);
  // The battle rules read a character's weapon style from its equipment.
  SkillLinks skills = skillLinks();
  skills.getChrWeaponStyle = [](uint32_t charaId) -> uint32_t {
    return charaId <= 0xFFFF ? static_cast<uint32_t>(getChrWeaponStyle(static_cast<uint16_t>(charaId), false)) : 0;
  };
  setSkillLinks(skills);
  // The friend ranks request their achievement through the trophy queue.
  ChrBondLinks bondLinks = chrBondLinks();
  bondLinks.requestTrophyUnlock = requestTrophyUnlock;
  setChrBondLinks(bondLinks);
}

void prepareMsgFontStack() {
  CMsgFont* font = CMsgFont::getInstance();
  if (font == nullptr || font->ready) {
    return;
  }
  if (font->stack == nullptr) {
    font->stack = new (std::nothrow) CMsgFontStack();
  }
  font->ready = font->stack != nullptr;
}

void loadGameData() {
  copyTable(kTableChrParam, g_tables.chrParam, GameStartTables::kChrParamSize);
  setChrParamConstants(g_tables.chrParam); // the gauge gain and level gap the hit rolls read
  setItemParamConstants(g_tables.chrParam); // the item and proficiency factors
  prepareMsgFontStack();

  // Fresh save-work blocks on every load; the previous ones stay alive.
  if (g_tables.saveProgressBlocks != nullptr) {
    g_keptProgress.push_back(static_cast<SaveProgressBlocks*>(g_tables.saveProgressBlocks));
  }
  if (g_tables.saveWorkRecords != nullptr) {
    g_keptWork.push_back(static_cast<SaveWorkRecord*>(g_tables.saveWorkRecords));
  }
  auto* progress = new (std::nothrow) SaveProgressBlocks();
  if (progress != nullptr) {
    progress->count = 2;
  }
  g_tables.saveProgressBlocks = progress;
  g_tables.saveWorkRecords = new (std::nothrow) SaveWorkRecord[2]();

  buildItemCategoryRegistry();
  buildItemDropIndex();

  int32_t size = 0;
  void* messages = loadFile("/msg/localize_msg.dat", 0, &size);
  if (messages != nullptr) {
    g_keptBuffers.push_back(messages);
  } else {
    Radad::ttyPrintf(0, "messages: /msg/localize_msg.dat not loaded, texts are empty\n");
  }
  publishMessageTable(messages, size);

  publishTable(g_tables.buffData, kTableBuffData, 76);
  publishTable(g_tables.skillSet, kTableSkillSet, 1128);
  resetScriptGlobalsByClass(kScriptResetAll);
  ++g_tables.loads;
}

void initGameModules(const void* /*shaderArgs*/, int32_t /*a*/, int32_t /*b*/, int32_t /*c*/) {
  if (CGameMain* game = CGameMain::getInstance()) {
    game->setupWorld();
  }
  loadGlobalCallScript();
  if (!setupGameData()) {
    Radad::ttyPrintf(0, "input actions: /sys/input_action.sia or /sys/input_action.str not loaded\n");
  }

  // Battle and character constants: copies first, then the ready flag.
  g_tables.constantsReady.store(false, std::memory_order_relaxed);
  copyTable(kTableStatusCalc, g_tables.statusCalc, GameStartTables::kStatusCalcSize);
  setStatusCalcBlock(g_tables.statusCalc); // the status tables the battle views read
  copyTable(kTableBattleCalc, g_tables.battleCalc, GameStartTables::kBattleCalcSize);
  BattleCalc::loadBattleCalcData(); // the live block the battle formulas read
  copyTable(kTableLockParam, g_tables.lockParam, static_cast<int32_t>(sizeof g_tables.lockParam));
  for (int32_t i = 0; i < 8; i += 2) {
    g_tables.lockParam[i] = g_tables.lockParam[i] * 3.1415927f / 180.0f;
  }
  g_tables.constantsReady.store(true, std::memory_order_release);
  publishTable(g_tables.expParam, kTableExpParam, 0);
  publishTable(g_tables.expParamNpc, kTableExpParamNpc, 0);
  publishTable(g_tables.itemSeriesEquip, kTableItemSeriesEquip, 84);
  publishTable(g_tables.npcOpactSetting, kTableNpcOpact, 184);
  if (isOffs3(kTablePartyRole)) {
    g_tables.partyRoleSetting.count.store(0, std::memory_order_release);
    g_tables.partyRoleSetting.data.store(nullptr, std::memory_order_release);
  } else {
    publishTable(g_tables.partyRoleSetting, kTablePartyRole, 36);
  }
  publishTable(g_tables.trCustomSysData, kTableTrCustom, 8);
  buildClothColourKeys();
}

void gameDataLoads() {
  loadGameData();
  initGameModules(nullptr, 0, 0, 0);
}

void releaseGameStartData() {
  CChrCmdManager::destroy();
  if (g_clusterSemaphore != nullptr) {
    Platform::Os::closeSemaphore(g_clusterSemaphore);
    g_clusterSemaphore = nullptr;
    g_clusterSemaphorePresent = false;
  }
  if (g_clusterMutex != nullptr) {
    Platform::Os::closeMutex(g_clusterMutex);
    g_clusterMutex = nullptr;
    g_clusterMutexPresent = false;
  }
  publishMessageTable(nullptr, 0);
  for (void* buffer : g_keptBuffers) {
    sysMemFree(buffer);
  }
  g_keptBuffers.clear();
  for (SaveProgressBlocks* blocks : g_keptProgress) {
    delete blocks;
  }
  g_keptProgress.clear();
  for (SaveWorkRecord* records : g_keptWork) {
    delete[] records;
  }
  g_keptWork.clear();
  delete static_cast<SaveProgressBlocks*>(g_tables.saveProgressBlocks);
  g_tables.saveProgressBlocks = nullptr;
  delete[] static_cast<SaveWorkRecord*>(g_tables.saveWorkRecords);
  g_tables.saveWorkRecords = nullptr;
  g_tables.globalCallScript = nullptr;
  g_tables.globalCallCode = nullptr;
}
