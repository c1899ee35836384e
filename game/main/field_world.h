// The field's world: what the world set-up binds and makes for the map
// sequences (table views, key records, the quest id index, the main-episode
// triggers, the time-scale mixer and the field managers), and the neighbours
// those sequences call.
//
// The world set-up fills a CFieldWorld once per data load and releaseWorld
// frees it; the load, map change and teardown entries, enterMap and leaveMap
// read and write it on the game-main micro-thread only.
//
// CFieldNeighbours is every call the sequences make into subsystems that do
// not exist here yet (map engine, loaders, events, UI, sessions). Its methods
// do nothing and report idle: that is the null form, installed by default.
// A test or the headless run installs a scripted one (field_fake_world.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CGameMain;
struct CHR_ARRANGEMENT_CMD;
namespace Quest {
class CGameOverRetry;
}
namespace Platform::Os {
struct Mutex;
}

// One record of the map table (88 bytes). The sequences read single bytes by
// offset; an absent record reads as zeros with the stated fallbacks.
struct MAP_INFO_DATA {
  uint8_t bytes[88];
};
static_assert(sizeof(MAP_INFO_DATA) == 88);

namespace MapInfo {
constexpr int32_t kSavePermission = 24; // byte
constexpr int32_t kGimmickSet = 26;     // int16, -1 none
constexpr int32_t kLimitFlag = 28;      // byte
constexpr int32_t kEntryPoint = 52;     // int16, -1 none
constexpr int32_t kEffectBank = 58;     // byte
constexpr int32_t kAreaFlag = 59;       // byte
constexpr int32_t kVisitFlag = 68;      // int32: the script flag set on a visit
constexpr int32_t kArrangement = 76;    // byte
constexpr int32_t kMarked = 77;         // byte
constexpr int32_t kMapFlag84 = 84;      // byte
// Byte at offset of info; 0 for a null record.
uint8_t byteAt(const MAP_INFO_DATA* info, int32_t offset);
// Little-endian int16 / int32 at offset; fallback for a null record.
int16_t int16At(const MAP_INFO_DATA* info, int32_t offset, int16_t fallback);
int32_t int32At(const MAP_INFO_DATA* info, int32_t offset, int32_t fallback);
} // namespace MapInfo

// Map ids the sequences treat specially.
namespace FieldMap {
constexpr int32_t kFarClip5000 = 548000;
constexpr int32_t kStateBitMap = 121000;
constexpr int32_t kNoMapDataSave = 502010;
constexpr int32_t kArrivalMarker = 680000;
constexpr int32_t kRenderFlagMap = 3000;
constexpr int32_t kEffect304000 = 304000;
constexpr int32_t kEffect151000 = 151000;
} // namespace FieldMap

// The time-scale mixer: 24 entries of {factor, category mask}. The time scale
// of a category set is the product of the factors of the entries whose mask
// shares a bit with it.
class CTimeScaleMixer {
public:
  static constexpr int32_t kEntryCount = 24;
  // Every factor 1.0, the masks of the game's categories.
  CTimeScaleMixer();
  // Sets entry's factor clamped to 0..100 (NaN gives 0); nothing outside 0..23.
  void setFactor(int32_t entry, float factor);
  // The factor of entry; 1.0 outside 0..23.
  float factor(int32_t entry) const;
  // The mask of entry; 0 outside 0..23.
  uint32_t mask(int32_t entry) const;
  // Product of the factors whose masks meet categories (1.0 when none do).
  float scale(uint32_t categories) const;
  // Sets an entry's factor and its second value (both clamped as above).
  void setEntry(int32_t entry, float factor, float second);
  // The second value of entry; 1.0 outside 0..23.
  float second(int32_t entry) const;

  // The overall percentage the draw modes set (1.0 = normal speed).
  float percentage = 1.0f;

private:
  float m_seconds[kEntryCount];
  float m_factors[kEntryCount];
  uint32_t m_masks[kEntryCount];
};

// The key-configuration table: 20-byte records, id at byte 9, value at bytes 12-13.
constexpr int32_t kKeyRecordSize = 20;
constexpr int32_t kKeyRecordMax = 192;
constexpr int32_t kKeyIdCount = 187;
// Records in a table of tableBytes bytes, clamped to 0..192.
int32_t keyRecordCount(int32_t tableBytes);
// The per-id values: for each record with id below 187, the value when the
// slot is still 0, else the smaller of the two. out is zeroed first.
void buildKeyConfig(const uint8_t* records, int32_t count, uint16_t out[kKeyIdCount]);

// A bound table: its bytes and record count (null and 0 when not bound).
struct FieldTableView {
  const uint8_t* data = nullptr;
  int32_t count = 0;
};

// One pair of the quest id index.
struct QuestIndexEntry {
  int32_t questId;
  const uint8_t* record;
};
constexpr int32_t kQuestRecordSize = 296;
// The index of a quest table: records whose id (int32 at byte 0) is neither 0
// nor 999999, sorted by id.
std::vector<QuestIndexEntry> buildQuestIndex(const uint8_t* table, int32_t bytes);

// A main-episode trigger: its kind and the row of "main_trg.bin" it accepted.
struct CMainEpiTrigger {
  static constexpr int32_t kRecordSize = 568;
  int32_t kind = -1;
  const uint8_t* row = nullptr;
  int32_t recordCount = 0;
  const uint8_t* end = nullptr; // just past the last record
};
constexpr int32_t kMainEpiTriggerCount = 23;

// A manager the field owns whose subsystem lives elsewhere: a named block of
// the stated size, made in set-up order and released in reverse.
struct FieldShell {
  const char* name;
  int32_t size;
  std::unique_ptr<uint8_t[]> memory;
};

// Where the next load puts the player (the local copy; kinds 2 to 4 of the
// game main's saves fill it).
struct SavePositionRecord {
  int32_t mapId = -1;
  int32_t visitSerial = 0;
  int32_t entryPoint = -1;
  float position[3] = {};
  float angle = 0.0f;
  uint8_t flag = 0;
};

// Everything the world set-up binds and makes.
struct CFieldWorld {
  // Views of the loaded tables.
  FieldTableView keyRecords;            // table 14
  FieldTableView arrangementTables[2];  // tables 51, then 50
  FieldTableView loadingTips[2];        // tables 44, 45
  FieldTableView companionTables[4];    // tables 91, 92, 93, 110
  const uint8_t* avatarColours = nullptr; // table 13 (parsed OFS3)
  std::vector<QuestIndexEntry> questIndex;
  CMainEpiTrigger mainTriggers[kMainEpiTriggerCount];
  // Managers made in order.
  std::vector<FieldShell> shells;
  std::unique_ptr<CTimeScaleMixer> mixer;
  // Built by the load entry.
  uint16_t keyConfig[kKeyIdCount] = {};
  // What the map entry set last (the owners' setters are not here yet).
  float nearClip = 0.0f, farClip = 0.0f;
  int32_t effectLimitOther = 24, effectLimitGroup200 = 8;
  int32_t chrLimits[2] = {0, 0};
  uint32_t loaderBudget = 0x1F400000u;
  uint8_t worldMapBgExists = 0;
  int32_t arrangementValue = 6;
  float arrangementWait = 60.0f;
  uint8_t chrManagerByte = 0;
  uint8_t triggersEnabled = 0;
  float ambientValue = 0.0f;
  uint8_t fieldFlag = 0;     // set by the map entry, cleared by the teardown
  uint8_t voicePackRequested = 0;
  uint8_t sessionFlag = 0;   // recorded by the entries, compared after the entry
  uint8_t serverEventFlag = 0;
  float entryPosition[4] = {};
  uint32_t arrangementClears = 0;
  uint32_t arrangementCarryOvers = 0;
  uint8_t transitionPending = 0;
  uint8_t scriptMapChange = 0; // the event script's map-change command ran
  SavePositionRecord savePosition;

  // The shell of that name (null when it was not made).
  const FieldShell* shell(const char* name) const;
};

// What the sequences call of other subsystems. Null form: nothing happens,
// nothing is busy, no map data.
class CFieldNeighbours {
public:
  virtual ~CFieldNeighbours() = default;
  // A step the sequences pass, with a value (the trace and the tests read it).
  virtual void note(const char* step, int32_t value = 0);
  // One frame's wait: MtWait on a micro-thread, else nothing.
  virtual void waitFrame();
  // A wait still pending after frames frames (logged every few hundred).
  virtual void waitPending(const char* what, int32_t frames);

  virtual const MAP_INFO_DATA* mapInfo(int32_t mapId);
  // The map's start position and angle; false (zeros) when unknown.
  virtual bool mapStartPosition(int32_t mapId, float out[4]);
  // A route search for entry point; false when nothing was found.
  virtual bool routeSearch(int32_t mapId, int32_t entryPoint, float out[4]);
  virtual bool routeManagerExists();
  virtual bool fileExists(const char* path);

  virtual bool assetManagerBusy();
  virtual bool loaderPending();
  // The character model manager has loads queued or is held busy.
  virtual bool modelThreadBusy();
  virtual bool saManagerActive();
  virtual bool arrangementLoading();
  virtual int32_t trVectorJobs();
  virtual bool systemDialogOpen();

  // Event scripts: whether one runs, the start kind of the running one
  // (-1 none), a trigger test of a kind (true: an event started).
  virtual bool eventScriptRunning();
  virtual int32_t eventStartKind();
  virtual bool checkEventTriggers(int32_t kind);
  // Stops every running event whose start kind is not 0 or 3.
  virtual void abortEvents();
  // Stops the events of start kind 0 and 3 (teardown).
  virtual void stopKeptEvents();

  virtual bool sessionPresent();
  virtual bool serverEventsPending();
  virtual bool coopSession();
  virtual bool graphicsQuality();

  // Recorded effects on the world.
  virtual void setPresentInterval(int32_t interval);
  virtual void placeParty(const float position[4]);
  virtual void warpPlayer(const float position[4]);
  virtual void showMessage(int32_t messageId, int32_t windowId);

  // Saves: the request's online save state (1: a co-op change that must not
  // save), whether the UI is in (or about to enter) the main menu.
  virtual int32_t onlineSaveState();
  virtual bool mainMenuOpen();

  // Defeat: the UI controller busy with a mode request; the field HUD's
  // result window; an event for a chapter and number (false: cannot start
  // yet); the active quest's id and first active objective (false: none);
  // a new retry object (null: none, owned by the caller).
  virtual bool uiModeRequestBusy();
  virtual void openResultWindow();
  virtual bool resultWindowOpen();
  virtual bool startEvent(int32_t chapter, int32_t number);
  virtual bool currentQuest(int32_t* questId, int32_t* objective);
  virtual Quest::CGameOverRetry* createGameOverRetry();

  // Arrangement: the field record's command queue (false: no queue).
  virtual bool arrangementQueueExists();
  virtual void queueArrangementCommand(const CHR_ARRANGEMENT_CMD& command);

  // Draw modes: the player's personal time (started with a factor, or
  // restarted), the character constants' slow-motion selector, the focus
  // character's position (false: none), whether the game main has a focus
  // source, and whether the player character has an ability.
  virtual void startPlayerTime(float factor);
  virtual void restartPlayerTime();
  virtual float slowMotionSelector();
  virtual bool focusPosition(float out[2]);
  virtual bool hasFocusSource();
  virtual bool playerHasAbility(int32_t ability);
};
// Prints every noted step of the null form (the headless run's trace).
void fieldSetTrace(bool on);
// The installed neighbours (never null).
CFieldNeighbours* fieldNeighbours();
// The game main's field map exists and the neighbours' asset manager is not
// busy: the characters' wait before the party is placed.
bool fieldMapAssetsReady();
// Installs neighbours; null restores the null form.
void setFieldNeighbours(CFieldNeighbours* neighbours);


// Opens one of the world set-up's named mutexes ("Bullete", "Section Save",
// "SaManager", ...) the first time it is asked for and keeps that one handle
// for the process: opening a name again would add a handle on every data
// load. False when the name cannot be opened.
bool openFieldMutex(const char* name);
// Handles the world set-up holds on name (0 when none).
int32_t fieldMutexHandles(const char* name);

// A schedule entry's time from its five signed bytes:
// b0 × 10,000,000 + b1 × 100,000 + b2 × 1,000 + b3 × 10 + b4.
int32_t scheduleTime(const int8_t bytes[5]);
// Stores the schedule time in *value only when it is above 0.
void applyScheduleTime(int32_t* value, const int8_t bytes[5]);

// The loading-tip views the world set-up publishes (null and 0 until then).
FieldTableView publishedLoadingTips(int32_t which);

// Effect limits of a map: (other effects, group-200 effects), clamped to 48
// and 16, the defaults 24 and 8 halved without the graphics quality flag
// except on the maps that keep them.
void fieldEffectLimits(int32_t mapId, bool graphicsQuality, int32_t* other, int32_t* group200);
// Character-manager limits of a map (first, second) and the loader's memory budget.
void fieldChrLimits(const MAP_INFO_DATA* info, bool graphicsQuality, int32_t limits[2], uint32_t* budget);
