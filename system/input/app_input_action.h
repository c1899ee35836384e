// The game's layer over the action mapping: loads the two input files, keeps
// the working copy of the bindings that the key configuration edits and the
// save data stores, answers the game's action queries with the game's
// blocking rules, and once per frame mirrors the action states into game
// flags 1400 to 1911 from an engine thread-pool job.
#pragma once

#include <cstdint>

#include "engine/job/thread_pool.h"

// The part of a game state the action queries read.
struct AppInputGameState {
  static constexpr int32_t kDisabledActionCount = 2104;
  uint32_t disabledActions[(kDisabledActionCount + 31) / 32] = {}; // bit n refuses action n
  uint8_t action172Lock = 0;                                       // bit 0 refuses action 172
  int32_t progress = 0;                                            // above 75: action 33 is never refused
};

// A store of game flags: bit (n % 32) of word n / 32 is flag n.
struct AppInputFlagStore {
  uint32_t* words = nullptr;
  int32_t flagCount = 0;
};

// The co-op shared data as the action queries use it.
struct AppInputCoopShare {
  bool inSession = false;
  bool isHost = false;
  uint8_t owners[2] = {0, 0};                     // equal: this machine owns the data outside a session
  const AppInputGameState* sharedState = nullptr; // the host's game state
  AppInputFlagStore ownFlags;                     // this machine's flag record in the shared data
};

// What the action layer needs of the game; the game installs one when it
// starts. Without one no game-main object exists: every action is refused.
class AppInputGameLink {
public:
  virtual ~AppInputGameLink() = default;
  // Whether the game-main object exists.
  virtual bool gameMainExists() = 0;
  // Game mode: 0 none, 1 load, 2 fade in, 3 field, 4 fade out, 5 map change, 6 teardown.
  virtual int32_t gameMode() = 0;
  // Product of the game-main time-rate factors whose masks meet categoryMask (1 when none).
  virtual float timeRate(uint32_t categoryMask) = 0;
  // Whether the gasha draw process exists.
  virtual bool gashaProcRunning() = 0;
  // The local game state and flag store (null state / empty store when absent).
  virtual const AppInputGameState* localGameState() = 0;
  virtual AppInputFlagStore localFlags() = 0;
  // The co-op shared data while it is active, else null.
  virtual const AppInputCoopShare* coopShare() = 0;
  // The player controller's action-condition update, run after the flags are published.
  virtual void updatePlayerActionConditions() = 0;
};

// One entry of a saved key-configuration table (8 bytes, as stored).
struct AppKeyConfigEntry {
  uint8_t id1, query1, mode, id2, query2;
  uint8_t flags;  // kAppKeyConfigWhole, kAppKeyConfigChanged
  int16_t slotId; // -1: free
};
static_assert(sizeof(AppKeyConfigEntry) == 8);

constexpr uint8_t kAppKeyConfigWhole = 1;   // the whole binding is stored
constexpr uint8_t kAppKeyConfigChanged = 2; // input 1 was changed by the player
constexpr int32_t kAppKeyConfigEntries = 500;
constexpr int32_t kAppKeyConfigSlotMax = 999;

// The saved key configuration: pad table first, then keyboard.
struct AppKeyConfig {
  AppKeyConfigEntry pad[kAppKeyConfigEntries];
  AppKeyConfigEntry key[kAppKeyConfigEntries];
};
static_assert(sizeof(AppKeyConfig) == 8000);

// One record of the default key configuration: five key bytes and two
// action ids (a record counts only when both agree).
struct AppDefaultKeyRecord {
  uint8_t keys[5];
  uint8_t pad5;
  uint16_t actionA;
  uint16_t actionB;
};
static_assert(sizeof(AppDefaultKeyRecord) == 10);

struct CSysInputBindingRecord;

namespace AppInputAction {

constexpr const char* kActionFilePath = "/sys/input_action.sia";
constexpr const char* kNameFilePath = "/sys/input_action.str";
constexpr int32_t kFirstActionFlag = 1400;
constexpr int32_t kActionFlagCount = 512;
constexpr uint32_t kTimeRateCategory = 16;

// Runs the per-frame work on a pool worker: publishes the action flags, then
// the player's action-condition update.
class CInputActionJob : public Radad::PThreadPoolJob {
public:
  Radad::PResult execute(void* scratch, uint32_t scratchSize, uint32_t workerIndex) override;
  void run();
};

// Installs the game's link (null: none).
void setGameLink(AppInputGameLink* link);
AppInputGameLink* gameLink();

// Frees everything, then reads both files through the file-load thread; false
// (everything freed) when either is missing or unreadable.
bool loadFiles();
// Takes both files from memory instead of the file layer (copied).
bool loadBuffers(const void* actionFile, int64_t actionSize, const void* nameFile, int64_t nameSize);
// Creates and loads the mapping, resets the set stack to 255, fills the
// working copy, marks sets 1, 4, 12 and 37 not exclusive and creates the job.
bool start();
// Frees the mapping, the job, the working copy and both files.
void release();

// The game's action query: the mapping's state, refused without the game
// main, with the category-16 time rate at 0 or below (unless force), outside
// game modes 2 and 3 with inMenu false (unless the gasha draw runs), in mode 4
// with inMenu true, or by the game state: its disabled bit (actions below
// 2104; action 33 is exempt once the progress is above 75) and, for action
// 172, bit 0 of its lock byte. A co-op guest reads the host's state.
bool getAction(int32_t action, bool inMenu, bool force);
// The mapping's analogue value; false without a mapping.
bool getAnalog(int32_t action, float* x, float* y);
// Clears flags 1400..1911 and sets 1400 + id for every action that holds now.
void publishActionFlags();
// The job (null before start).
CInputActionJob* getJob();

// ---- key configuration
// The working copy of the bindings (null before start).
CSysInputBindingRecord* getWorkingCopy(int32_t* count);
// The saved tables the system save data stores.
AppKeyConfig& savedKeyConfig();
// Keeps the saved tables in storage (the system data block's key lists);
// null: this module's own tables again.
void bindSavedKeyConfig(AppKeyConfig* storage);
// The default key configuration and its record count (none yet: null, 0).
const AppDefaultKeyRecord* defaultKeyTable(int32_t* count);
// Restores the default bindings from the action file into the mapping and the working copy.
bool resetKeyConfig();
// Working copy -> saved tables.
void exportKeyConfig();
// Saved tables -> working copy -> mapping.
void applyKeyConfig();
// Set input 1 of a slot's saved entry (value clamped to 0..255) and mark it
// changed; false when no entry holds the slot.
bool setPadInput(int32_t slotId, int32_t value);
bool setKeyInput(int32_t slotId, int32_t value);
// Whether the key-table entry of the slot was changed by the player.
bool isKeyInputChanged(int32_t slotId);

} // namespace AppInputAction
