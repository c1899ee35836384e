// The world set-up: the second stage of building the game main. It binds the
// loaded tables, makes the field's managers in their fixed order and a few
// process-wide objects (only when absent), and sets worldReady last.
#include <atomic>
#include <cstring>
#include <new>

#include "game/character/chr_data_set.h"
#include "game/data/sys_tables.h"
#include "game/main/field_world.h"
#include "game/main/game_spine.h"
#include "game/main/game_world.h"
#include "game/map/field_map_set.h"
#include "game/ui/ui_ctrl.h"
#include "system/file/offs3.h"

namespace {

// Table indices of "/sys/sys".
enum : int32_t {
  kTableMotPackChara = 1,
  kTableMotCateChara = 2,
  kTableMotPackEnemy = 3,
  kTableMotCateEnemy = 4,
  kTableAvatarColour = 13,
  kTableKeyConfig = 14,
  kTableAiFlow = 28,
  kTableMainTrigger = 32,
  kTableLoadingTips = 44,
  kTableLoadingTipGroups = 45,
  kTableArrangement98 = 50,
  kTableArrangement99 = 51,
  kTableQuest = 60,
  kTableComArea2Mood = 91,
  kTableComTaste = 92,
  kTableComMoodMap = 93,
  kTableComTable = 110,
};

constexpr int32_t kMotionPackSize = 172;

// The process-wide objects: made by the first set-up, kept by later ones.
struct ProcessWide {
  bool staticPosThread = false;
  bool timeOfDay = false;
  bool hitChainManager = false;
  bool recordingStore = false;
  bool triggerManager = false;
  bool playbackManager = false;
  bool effectTextures = false;
  bool buffCampaign = false;
};
ProcessWide g_processWide;

// The time-of-day block's initial values.
struct TimeOfDayBlock {
  uint8_t flag = 0;
  float time = 0.0f;
  float spans[7] = {};
};
TimeOfDayBlock g_timeOfDay;

std::atomic<const uint8_t*> g_tipData[2] = {};
std::atomic<int32_t> g_tipCount[2] = {};

bool tablesReady() { return sysTableState == kSysTableReady; }

// A table's bytes and record count; null and 0 when tables are not loaded.
FieldTableView bindTable(int32_t index, int32_t recordSize) {
  if (!tablesReady() || sysTableData[index] == nullptr || sysTableSize[index] <= 0) {
    return {};
  }
  return FieldTableView{sysTableData[index], recordSize > 0 ? sysTableSize[index] / recordSize : 0};
}

bool isOffs3Table(int32_t index) {
  return tablesReady() && sysTableData[index] != nullptr && sysTableSize[index] >= 4 &&
         std::memcmp(sysTableData[index], "OFS3", 4) == 0;
}

// Makes a manager of the field: a named block of size bytes.
void makeShell(CFieldWorld* field, const char* name, int32_t size) {
  FieldShell shell{name, size, std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(size)]())};
  fieldNeighbours()->note(name, shell.memory != nullptr ? 1 : 0);
  if (shell.memory != nullptr) {
    field->shells.push_back(std::move(shell));
  }
}

// Makes a process-wide object unless it exists; noted with 1 when made.
void makeOnce(bool* exists, const char* name) {
  fieldNeighbours()->note(name, *exists ? 0 : 1);
  *exists = true;
}

void openMutexNoted(const char* name) {
  fieldNeighbours()->note(name, openFieldMutex(name) ? 1 : 0);
}

// The main-episode triggers: row i of "main_trg.bin" to trigger i, kind i.
void bindMainTriggers(CFieldWorld* field) {
  for (int32_t i = 0; i < kMainEpiTriggerCount; ++i) {
    field->mainTriggers[i] = CMainEpiTrigger{};
    field->mainTriggers[i].kind = i;
  }
  if (!tablesReady() || sysTableData[kTableMainTrigger] == nullptr) {
    return;
  }
  COffs3 rows;
  if (!rows.parse(sysTableData[kTableMainTrigger], sysTableSize[kTableMainTrigger])) {
    return;
  }
  const int32_t count = rows.getCount(true);
  for (int32_t i = 0; i < kMainEpiTriggerCount && i < count; ++i) {
    const uint8_t* row = rows.getByIndex(i, true);
    const int32_t size = rows.getSize(i, true);
    if (row == nullptr || size < CMainEpiTrigger::kRecordSize) {
      continue;
    }
    CMainEpiTrigger& trigger = field->mainTriggers[i];
    trigger.row = row;
    trigger.recordCount = size / CMainEpiTrigger::kRecordSize;
    trigger.end = row + static_cast<size_t>(trigger.recordCount) * CMainEpiTrigger::kRecordSize;
  }
}

} // namespace

FieldTableView publishedLoadingTips(int32_t which) {
  if (which < 0 || which > 1) {
    return {};
  }
  return FieldTableView{g_tipData[which].load(std::memory_order_acquire),
                        g_tipCount[which].load(std::memory_order_acquire)};
}

void CGameMain::setupWorld() {
  CFieldNeighbours* n = fieldNeighbours();
  delete fieldWorld;
  fieldWorld = new (std::nothrow) CFieldWorld();
  CFieldWorld* field = fieldWorld;
  if (field == nullptr) {
    return;
  }

  // 1. The character loader's motion tables, the key records, the data set.
  if (world != nullptr) {
    const FieldTableView playerPacks = bindTable(kTableMotPackChara, kMotionPackSize);
    const FieldTableView enemyPacks = bindTable(kTableMotPackEnemy, kMotionPackSize);
    world->loader.playerMotionPacks = playerPacks.data;
    world->loader.playerPackCount = playerPacks.count;
    world->loader.playerMotionCategories = bindTable(kTableMotCateChara, 0).data;
    world->loader.enemyMotionPacks = enemyPacks.data;
    world->loader.enemyPackCount = enemyPacks.count;
    world->loader.enemyMotionCategories = bindTable(kTableMotCateEnemy, 0).data;
  }
  n->note("bind motion tables", world != nullptr ? world->loader.playerPackCount : 0);
  n->note("character loader tables");
  {
    FieldTableView keys = bindTable(kTableKeyConfig, kKeyRecordSize);
    keys.count = keys.data != nullptr ? keyRecordCount(sysTableSize[kTableKeyConfig]) : 0;
    field->keyRecords = keys;
    if (world != nullptr) {
      world->keyRecordCount = keys.count;
    }
    n->note("bind key records", keys.count);
  }
  if (world != nullptr && world->dataSet != nullptr)
    world->dataSet->initialize();
  n->note("data set tables");

  // 2. The bullet manager's mutex.
  openMutexNoted("Bullete");
  // 3. The bullet manager's texture.
  n->note("bullet texture");
  // 4. The UI controller's modes.
  if (uiCtrl != nullptr) {
    for (CUiModeCtrl* uiMode : uiCtrl->modes) {
      if (uiMode != nullptr) {
        uiMode->prepare();
      }
    }
    uiCtrl->reset();
  }
  n->note("ui prepared");
  // 5. Shared layouts.
  n->note("shared layouts reset");
  // 6. "StaticPosCreate".
  makeOnce(&g_processWide.staticPosThread, "StaticPosCreate");
  // 7. The time-of-day holder and block.
  makeShell(field, "time-of-day holder", 1);
  if (!g_processWide.timeOfDay) {
    g_timeOfDay = TimeOfDayBlock{1, 28800.0f, {10800.0f, 10800.0f, 7200.0f, 7200.0f, 18000.0f, 10800.0f, 10800.0f}};
  }
  makeOnce(&g_processWide.timeOfDay, "time-of-day block");
  // 8. Avatar colours, the game camera, the AI flow table.
  if (isOffs3Table(kTableAvatarColour) && COffs3(sysTableData[kTableAvatarColour], sysTableSize[kTableAvatarColour]).isValid()) {
    field->avatarColours = sysTableData[kTableAvatarColour];
  }
  if (world != nullptr) {
    world->avatarColourTable = field->avatarColours;
    world->aiFlowTable = isOffs3Table(kTableAiFlow) ? sysTableData[kTableAiFlow] : nullptr;
  }
  n->note("bind avatar colours", field->avatarColours != nullptr ? 1 : 0);
  n->note("game camera");
  n->note("bind ai flow", world != nullptr && world->aiFlowTable != nullptr ? 1 : 0);
  // 9. The field map set, the star texture, the gimmick triggers.
  if (fieldMapSet == nullptr) {
    fieldMapSet = new (std::nothrow) CFieldMapSet();
  }
  n->note("CFieldMapSet", fieldMapSet != nullptr ? 1 : 0);
  n->note("star texture");
  n->note("gimmick triggers");
  // 10-11. Routes and navigation.
  makeShell(field, "sysRoute::CRtManager", 256);
  n->note("route pack", n->fileExists("/map/route/all_route_pack.bin") ? 1 : 0);
  makeShell(field, "sysNavi::CNaviMng", 64);
  makeShell(field, "RouteNavigation::CRouteNaviMng", 64);
  // 12. Hate.
  makeShell(field, "CHateManager", 256);
  // 13. Sections, wired to each other.
  makeShell(field, "Section::CSectionTimerMng", 8 * 32);
  openMutexNoted("Section Timer");
  makeShell(field, "Section::CSectionArea", 64);
  makeShell(field, "Section::CSectionCompliteWatcher", 64);
  makeShell(field, "Section::CSectionCheckMng", 64);
  makeShell(field, "Section::CSectionOccurrenceMng", 256);
  n->note("sections wired");
  openMutexNoted("Section Save");
  n->note("section module set-up");
  // 14-15. Arrangement and its triggers.
  makeShell(field, "ChrArrangement::CChrArrangementMng", 256);
  openMutexNoted("ChrArrangementQueue");
  makeShell(field, "ChrArrangement::CChrArrangementTriggerMng", 64);
  makeShell(field, "ChrArrangement::CChrArrangementTriggerStanding", 64);
  makeShell(field, "ChrArrangement::CChrArrangementTriggerMap", 64);
  makeShell(field, "ChrArrangement::CChrArrangementTriggerPreset", 64);
  // 16. Skill sequences.
  makeShell(field, "CSaManager", 8 * 64);
  openMutexNoted("SaManager");
  n->note("skill sequence loaded");
  // 17. The time-scale mixer.
  field->mixer.reset(new (std::nothrow) CTimeScaleMixer());
  n->note("time-scale mixer", field->mixer != nullptr ? 1 : 0);
  // 18. The arrangement loader and its two tables, 51 before 50.
  makeShell(field, "CChrArrangementJob", 128);
  if (field->shell("CChrArrangementJob") != nullptr) {
    field->arrangementTables[0] = bindTable(kTableArrangement99, 236);
    field->arrangementTables[1] = bindTable(kTableArrangement98, 236);
  }
  n->note("bind arrangement tables", field->arrangementTables[0].count);
  // 19-23.
  makeShell(field, "TeamFormation::CTeamFormationData", 15 * 16 + 3 * 30 * 4);
  makeShell(field, "InfoMsgSync holder", 16);
  openMutexNoted("InfoMsgSync");
  makeShell(field, "CPartyCollabo", 64);
  makeShell(field, "CMapVesharResources", 9 * 16 + 16 + 32);
  makeShell(field, "one-byte holder", 1);
  // 24-31.
  makeShell(field, "CTrVectorSaveReqMng", 130 * 16);
  makeShell(field, "TChrHazardAreaBuf 150", 150 * 64);
  makeShell(field, "TChrHazardAreaBuf 50", 50 * 64);
  makeShell(field, "avoidance pool", 100 * 32);
  makeShell(field, "CChrTargetGaugeMng", 220 * 16);
  makeShell(field, "CSkillAlliedMng", 64);
  makeShell(field, "CObstacleAgentMng", 40 * 32 + 150 * 12);
  makeShell(field, "playback conditions", 30 * 32);
  makeShell(field, "CRaidCommandMngCm", 64);
  // 32-35.
  n->note("ui removed-character listener");
  n->note("recording tuning table");
  makeOnce(&g_processWide.hitChainManager, "CHitChainMng");
  makeShell(field, "heat map holder", 64);
  openMutexNoted("CHeatMapManager");
  // 36. The main-episode triggers.
  makeShell(field, "CMainEpiTrigger", kMainEpiTriggerCount * static_cast<int32_t>(sizeof(CMainEpiTrigger)));
  bindMainTriggers(field);
  n->note("bind main triggers", field->mainTriggers[0].recordCount);
  // 37-39.
  makeShell(field, "CCheckTalk", 16);
  makeShell(field, "CDestinationMng", 40 * 16);
  makeShell(field, "Quest::CQuestTimerJob", 8 * 16);
  makeShell(field, "Commu::Quest::CQuestManagerCm", 256);
  makeShell(field, "Quest::CQuestCheckStandbyJob", 64);
  makeShell(field, "Quest::CQuestCheckCondJob", 64);
  makeShell(field, "Quest::CQuestCacheManager", 43 * 16);
  // 40. The quest id index.
  if (field->shell("Commu::Quest::CQuestManagerCm") != nullptr && tablesReady()) {
    field->questIndex = buildQuestIndex(sysTableData[kTableQuest], sysTableSize[kTableQuest]);
  }
  n->note("quest index", static_cast<int32_t>(field->questIndex.size()));
  // 41. The loading tips, published for other threads.
  field->loadingTips[0] = bindTable(kTableLoadingTips, 104);
  field->loadingTips[1] = bindTable(kTableLoadingTipGroups, 20);
  for (int32_t i = 0; i < 2; ++i) {
    g_tipCount[i].store(field->loadingTips[i].count, std::memory_order_release);
    g_tipData[i].store(field->loadingTips[i].data, std::memory_order_release);
  }
  n->note("loading tips", field->loadingTips[0].count);
  // 42-48.
  makeShell(field, "Gather::CGatherManagerJob", 64);
  makeShell(field, "AreaName::CAreaNameManagerJob", 64);
  makeShell(field, "CNpcScheduleMngJob", 64);
  makeShell(field, "CUpdateBoidVecMng", 100 * 32);
  openMutexNoted("UpdateBoidVecMng");
  makeShell(field, "CFinishArtsMode", 16);
  makeShell(field, "CFierceCompetitionMode", 16);
  makeShell(field, "CPartsBreak", 16);
  makeShell(field, "AreaMapFog::CAreaMapFogCheckJob", 256 * 4);
  makeShell(field, "CAreaMapPinJob", 64);
  makeShell(field, "guide manager job", 64);
  // 49. The companion-conversation tables.
  field->companionTables[0] = bindTable(kTableComArea2Mood, 28);
  field->companionTables[1] = bindTable(kTableComTaste, 168);
  field->companionTables[2] = bindTable(kTableComMoodMap, 32);
  field->companionTables[3] = bindTable(kTableComTable, 152);
  n->note("bind companion tables", field->companionTables[3].count);
  // 50. Recording.
  makeOnce(&g_processWide.recordingStore, "recording store");
  makeOnce(&g_processWide.triggerManager, "CTrTriggerMng");
  openMutexNoted("TechRecorder");
  makeShell(field, "CTrPlaybackHistory", 64);
  makeOnce(&g_processWide.playbackManager, "CTrPlaybackMng");
  // 51. The two effect textures.
  makeOnce(&g_processWide.effectTextures, "effect textures");
  // 52. The field map set's load callback and the gimmick data files.
  n->note("gimmick files");
  // 53-54.
  n->note("model preload");
  makeOnce(&g_processWide.buffCampaign, "buff campaign data");
  // 55.
  worldReady = 1;
  n->note("worldReady");
}
