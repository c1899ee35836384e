// The game spine's core: the game-main object with its mode machine and frame,
// the map change request, and what the application reads of the game (the
// shutdown micro-thread id, the shared request state that stopActivity steps
// to a stop, the input link).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "game/main/draw_mode_status.h"
#include "game/main/game_main_back.h"
#include "game/present/time_rate.h"
#include "system/input/app_input_action.h"
#include "system/mt/mt.h"

namespace Radad {
class PThreadPool;
}
namespace Utility::Core {
class WorkerThreadPool;
}
class CChrManagerCm;
class CBltManager;
class CGmLoopJob_Base;
struct GameVfxSystems;
class CUpdateBoidVecMng;


// The id of the micro-thread that runs the game's shutdown, -1 when there is
// none. Never 0: MtFind(0) finds a list head, so exit would wait forever.
int32_t gameShutdownThreadId();
// Records the shutdown micro-thread (ids 0 and below record none).
void gameSetShutdownThreadId(int32_t id);

// The map change request (copied whole). The builders write the defaults
// below; the map entry gives the other fields their meaning.
struct MAP_CHANGE_REQ {
  int32_t targetSlot = 0; // above 1: the current slot
  int32_t mapId = 0;
  uint8_t timeSlot = 0;
  uint8_t weather = 0;
  uint8_t kind = 0;
  int32_t value12 = 1;
  int32_t value16 = 1;
  int32_t value20 = 0;
  float value24 = 0.0f;
  int32_t value28 = -1;
  uint64_t value32 = 0;
  int32_t value40 = 0;
  uint8_t value44 = 0;
  int32_t values48[4] = {};
  int32_t entryPoint = -1;
  int32_t value68 = 0; // not written by the builders
};
static_assert(sizeof(MAP_CHANGE_REQ) == 72);

// Map ids with a meaning of their own.
constexpr int32_t kMapIdFirstField = 511000;
// "Start a new game": the next entry's visit reset reloads the current save
// slot and starts on 511000 unless the save gives a position.
constexpr int32_t kMapIdNewGame = 0x0FFFFFFC;

// The atmosphere parameters the sky and fog read (published while the game
// main lives).
struct GameAtmosphere {
  float values[21];
  uint8_t changed = 0;
  uint8_t pushPending = 1;
  void* sky = nullptr;
  float vectors[2][4] = {};
};
// The published atmosphere block (null when no game main exists).
GameAtmosphere* gameAtmosphere();

// One entry of the defeat watch list.
struct GameDefeatWatch {
  int32_t charaId = 0;
  int32_t eventChapter = -1;
  int32_t eventNumber = -1;
};

class CChrDamageManager;
class CGameWorld;
class CGameCamera;
class COrthoCamera;
class CUiCtrl;
class CFieldMapSet;
struct CFieldWorld;
class CChrBase;
namespace Quest {
class CGameOverRetry;
}

// The answer to a draw-mode request: {serial, 0} when taken, {-1, 26} when refused.
struct DrawModeResult {
  int32_t serial;
  uint8_t code;
};

// The game-main object: owns the world and the field's managers and runs the
// game on its micro-thread "game main mt" (made by the constructor). It steps
// the mode machine once per frame and, while the world is active, the frame
// update. Other code places requests (a map, an end code) that the machine
// carries out at its own pace, one transition per frame. Built once by the
// game start-up (the game singleton); setupWorld runs per game-data load.
// Everything runs on the main thread: the micro-thread and the request
// operations (main-list micro-threads only) interleave only at yields.
class CGameMain : public sysMtClass {
public:
  // Game modes.
  static constexpr uint8_t kModeNone = 0, kModeLoad = 1, kModeFadeIn = 2, kModeField = 3, kModeFadeOut = 4,
                           kModeMapChange = 5, kModeTeardown = 6;
  static constexpr int32_t kFlagCount = 4096; // the script flags
  static constexpr float kAssetWaitLimit = 1200.0f;
  static constexpr int32_t kDefeatWatchCount = 30;
  static constexpr int32_t kAmbientEffectCount = 9;
  static constexpr int32_t kOwnedObjectCount = 9;

  static constexpr uint32_t kStateDialogAccepted = 1u << 0;
  static constexpr uint32_t kRenderFlagFrameSet = 1u << 0;

  // Builds what needs no game data: the world record, cameras, the
  // atmosphere block, the request record, the UI controller, the loop jobs
  // and the micro-thread (when it has none). A member whose allocation fails
  // stays null.
  CGameMain();
  // Releases the world, then ends the micro-thread.
  ~CGameMain() override;

  // The micro-thread body: until quit, the field maps' frame, stepMode and,
  // while the world is active, updateFrame; then one frame's wait.
  void run(MTCB* block) override;

  // The second stage: binds the loaded tables and makes the field's managers
  // (the field map set); sets worldReady last.
  void setupWorld();
  // Releases everything both stages made, clears worldReady and sets quit.
  // Harmless when repeated. The camera outlives it (freed by the destructor).
  void releaseWorld();

  // ---- Modes (game_modes.cpp)
  // One step of the mode machine: at most one transition.
  void stepMode();
  // Enters a mode (nothing when already in it) and runs its entry action.
  void setMode(uint8_t newMode);
  // Takes a map change request. Always true.
  bool requestMapChange(const MAP_CHANGE_REQ& request);
  // Builds a request for mapId and takes it; false, untouched, in mode 5.
  bool requestMapChangeTo(int32_t mapId);
  // Sets the first map of a game straight into the request record (no other effect).
  void setStartMap(int32_t mapId, uint8_t startFlag);
  // Ends the field with an end code: requested mode 0.
  void requestEnd(uint8_t code);
  // A requested mode differs, or the mode is one of 1, 2, 4, 5, 6.
  bool isModeChanging() const;
  // No map slot is being released and every UI mode and the field HUD may be left.
  bool isTeardownDone() const;
  // Fills a request with the builders' defaults for mapId.
  void buildMapRequest(int32_t mapId, MAP_CHANGE_REQ* request) const;
  // The map-ready test of modes 1 and 5 (counts the asset wait).
  bool isMapReady();

  // The game main's step when the application finishes its render: the
  // render-mixing batch has been waited for, so the next frame's first jobs
  // go out now.
  void finishRender() {
    ++renderFinishes;
    startFrameJobs();
  }
  // The per-frame render flags the application sets at the start of its animate.
  void setFrameRenderFlags() { renderFlags |= kRenderFlagFrameSet; }

  // Product of the time-rate factors whose masks meet categoryMask; 1 when none do.
  float getTimeRate(uint32_t categoryMask) const;
  // Sets a factor of the time-rate set (slot 0..7; count grows to cover it).
  void setTimeRate(int32_t slot, uint32_t categoryMask, float factor);
  // Script flag n (the live progress block's).
  bool getFlag(int32_t flag) const;
  // The script flags as the input actions write them.
  static AppInputFlagStore flagStore();

  // ---- 6.101 state
  MAP_CHANGE_REQ* requestRecord = nullptr;
  uint8_t endCode = 0;
  float waitCounter = 0.0f;
  uint16_t fadeFrames = 30;
  uint8_t mode = kModeNone;
  uint8_t requestedMode = kModeNone;
  uint8_t quit = 0;
  uint8_t enterWithoutFade = 0;
  uint8_t startMapFlag = 0;
  uint8_t assetSettle = 0;

  // ---- 6.120 members
  CGameWorld* world = nullptr;
  CGameCamera* camera = nullptr; // lives to the end of the process
  COrthoCamera* orthoCamera = nullptr;
  GameAtmosphere* atmosphere = nullptr;
  CUiCtrl* uiCtrl = nullptr;
  CFieldMapSet* fieldMapSet = nullptr; // made by setupWorld
  GameDefeatWatch defeatWatch[kDefeatWatchCount];
  int32_t ambientEffectIds[kAmbientEffectCount];
  void* ownedObjects[kOwnedObjectCount] = {};
  int32_t autoSaveThreadId = -1;
  int32_t previousMapId = -1;
  uint8_t defeatWatchOn = 1;
  float storedPosition[4] = {};  // x, y, z, facing (radians)
  uint8_t storedPositionFlag = 0;

  // ---- Player-facing services (field_interaction.cpp, weather.cpp,
  // login_bonus_notice.cpp, game_main_queries.cpp)
  // The pre-update's hooks in field mode: gimmicks, gathering and area
  // scripts, then talking to and calling characters.
  void updateFieldInteraction();
  void updateTalkInteraction();
  // The character is given, its team is out of combat and no refusal is cooling down.
  bool canInteract(int32_t chara) const;
  // Turns the character to its top hate target with a message and a sound;
  // silent while the refusal cools down.
  void refuseInteraction(int32_t chara);
  // The nine particle instances around the camera: made by the map entry,
  // released by the map leave, driven by the late stage.
  void createWeatherInstances();
  void releaseWeatherInstances();
  void updateWeatherEffects();
  // The map entry's login-bonus notices, one window after the other (many frames).
  void showLoginBonus();
  // Map queries (the current map is the field map set's current slot, the
  // first map the one in slot 0).
  bool isCurrentMapMarked() const;
  bool getMapLimitFlag(int32_t slot) const;
  bool getMapFlag84() const;
  bool getMapAreaFlag(bool* isTwo) const;
  int32_t getMapSoundCategory() const;
  int32_t getFirstMapId() const;
  bool isMapId680000() const;
  // The map in slot 0 or 1 (other indexes: the current slot); a
  // CFieldMapSet::Map, null when none.
  const void* getMapSlot(int32_t index) const;
  bool updateMapClass();
  bool isSpecialMapUseAllowed(bool useRequest) const;
  // Sound, light and loading.
  void startMapSoundCategory();
  void releaseMapSounds();
  void requestChrSoundPacks(bool wait);
  void releaseChrSoundPacks();
  void requestBgm(int32_t id, int32_t a, int32_t b);
  void updateLightDirection();
  void showLoadingInField();
  // Battle-mode queries.
  int32_t getFinishArtsPartner() const;
  bool addFinishArtsTarget(int32_t chara);
  bool isFinishArtsActing() const;
  bool getCompetitionPosition(float position[4], float* angle, int32_t chara) const;
  bool isAlliedSkillActive() const;
  bool isMapDrawSuspended() const;
  // UI connection keys.
  void openConnectionMenu();
  void openConnectionMenuFromMap();
  bool isConnectionKeyBusy() const;
  bool isConnectionMenuOpen() const;
  void closeConnectionEntry0();
  void closeConnectionEntry1();
  int32_t closeConnectionEntry2();
  // Other services.
  void clearEntryFlag() { entryFlag = 0; }
  void runMapEntryOnlineSteps();
  void grantTeamExperience();
  void queueArrangementRequest(int32_t value, const int32_t* charaIds, int32_t count);

  float interactionCooldown = 0.0f; // frames a refusal stays silent
  uint8_t weatherSuppressed = 0;    // event scripts turn the ambient effects off
  uint8_t entryFlag = 0;
  int32_t bgmRequestId = 0;
  uint8_t cachedMapClass = 0;
  uint8_t soundPackRequested = 0;
  uint8_t allowSpecialMapUse = 0;
  uint8_t coopWaitState = 0;
  // The UI connection keys: entry states 0 closed, 1 opening, 2 closing, 3
  // open, 4 open with a request, 5 closing after a request.
  struct ConnectionKeys {
    uint8_t active = 0;
    int32_t states[4] = {0, 0, 0, 0};
    int32_t values[4] = {0, 0, 0, 0};
    uint8_t menuFlag = 0;
    int32_t menuValue = 0;
  } connectionKeys;

  // ---- field A: world set-up, mode entries, map entry and leave
  // (world_setup.cpp, mode_entry.cpp, map_entry.cpp, map_leave.cpp)
  // Mode 1's entry: prepares the request's slot, the key configuration and
  // the game speed, then enters the map.
  void onEnterLoadMode();
  // Mode 5's entry: leaves the map, saves for the change, enters the next map. Always false.
  bool onEnterMapChangeMode();
  // Mode 6's entry: leaves the map and releases the map slots once model work is done.
  void onEnterTeardownMode();
  // The new-game reset: true when the map change may go on without a save of its own.
  bool resetVisitState();
  // Brings the map of the first slot into play (many frames).
  void enterMap(bool newGame);
  // Takes the current map out of play once its workers are idle (many frames).
  void leaveMap();
  // Waits a frame at a time while busy() holds; logs the pending wait every
  // few hundred frames. The frames waited.
  template <class Busy>
  int32_t fieldWaitWhile(const char* what, Busy busy);
  // The request's slot (0 or 1; any other value the current one).
  int32_t requestSlot() const;

  CFieldWorld* fieldWorld = nullptr;       // made by setupWorld
  int32_t framePacingInterval = 2;          // 1 during a map entry, 2 (30 per second) otherwise
  int32_t framePacingIntervalCopy = 2;
  uint8_t saveBlocked = 0;     // saves refused while set
  uint8_t mapChangeReason = 0; // the reason byte of the map change's save
  uint8_t gameOverActive = 0;
  uint8_t markedMap = 0;       // byte 77 of the current map's record
  int32_t gameSpeedPercent = 100;
  float gameSpeedFactors[2] = {1.0f, 1.0f};

  // ---- field B: saves, party defeat, draw modes, blur and game speed
  // (field_save.cpp, party_defeat.cpp, draw_mode_requests.cpp)
  // Whether a save may start now (the refusal rules in order).
  bool canAutoSave(bool ignoreRunningSave, bool checkOnline, uint8_t reason);
  // A save on the calling micro-thread, dimmed and with the game's time
  // stopped; kind 2 is saveGameNow itself. True when the save job started.
  bool saveGame(int32_t kind, bool wait, int32_t* resultOut, uint8_t reason);
  // The save itself: records the position for the kind, then starts the save job.
  bool saveGameNow(int32_t kind, bool wait, int32_t* resultOut, uint8_t reason);
  // Starts "ActSaveDataSaveMT" running saveGame; false when refused or one runs.
  bool startAutoSave(int32_t kind, uint8_t reason);
  void addDefeatWatch(int32_t charaId);
  void clearDefeatWatch();
  void packDefeatWatch();
  bool isDefeatWatched(const CChrBase* chr) const;
  bool isPartyDefeated(int32_t* chapter, int32_t* number) const;
  // The pre-update's defeat check (field mode, no return sequence running).
  bool checkPartyDefeat();
  bool updateDefeat(CChrBase* chr, int32_t chapter, int32_t number);
  void finishDefeat(bool retry);
  Quest::CGameOverRetry* getGameOverRetry();
  DrawModeResult requestDrawMode(int32_t drawMode, float value);
  uint8_t getDrawMode() const;
  bool isDrawMode(int32_t drawMode) const;
  bool isDrawModeOne() const;
  bool isDrawModeEight() const;
  // Asks the status back to state 0 when the stored request is its current
  // one; false when the status refuses.
  bool cancelDrawModeRequest();
  // Stops the focus blur over frames and clears its priority and time.
  void stopBlur(float frames);
  // Both blur objects idle and the blur centre cleared (the map leave).
  void resetBlurObjects();
  // Loop job 5's draw-mode step: one loop of the status machine.
  void stepDrawModeStatus();

  int32_t defeatWatchCount = 0;
  int32_t defeatStep = 0;      // 0 none, 17 start, 18 window and event or retry, 19 retry running
  int32_t defeatMode = 0;      // 0 the hero, 1 player and operated member, 2 the party
  Quest::CGameOverRetry* gameOverRetry = nullptr;
  uint8_t savingNow = 0;       // set while saveGame runs
  float gameSpeedThird = 1.0f; // the third speed factor
  float drawModeValue = 0.0f;  // the last accepted draw-mode request
  int32_t drawModeSerial = -1;
  std::mutex drawModeLock;     // a request's check and store, and the status loop
  CScreenBlurFocus blurFocus;
  CScreenBlurEnvelope blurEnvelope;
  CGameDrawModeStatus drawModeStatus{this};

  TimeRateSet timeRates;
  AppInputGameState gameState; // the local game state the input actions read
  uint32_t stateFlags = 0;
  uint32_t renderFlags = 0;
  uint32_t renderFinishes = 0;
  uint32_t modeChanges = 0;

  // ---- The frame (game_frame.cpp, loop_jobs.cpp, pre_update.cpp) ----
  static constexpr int32_t kLoopJobCount = 9;
  // framePhase values: what the main thread is doing with the frame.
  static constexpr int32_t kFramePhaseIdle = 0, kFramePhaseUpdate = 1, kFramePhaseStartJobs = 2;

  // Render time: the first wave of the next frame's jobs (phase 1 of the
  // characters without key flag bit 6, the bullets' phase 1, the early jobs).
  void startFrameJobs();
  // The frame update on the game-main micro-thread: pre-update, then the six
  // stages of character and bullet phases.
  void updateFrame();
  // The first step of updateFrame: effect pushes, loop jobs, field hooks,
  // frame step and game clock.
  void preUpdate();
  void stageFinishPhase1();
  void stagePhase2();
  void stagePhase3();
  void stagePostUpdate();
  void stagePhase4();
  void stagePhase5();
  void stageLate();
  // The nine loop jobs, in index order; false when any allocation failed
  // (the ones made are kept and used).
  bool createLoopJobs();
  void releaseLoopJobs();
  // The screen-blur step run by the blur loop job.
  void updateBlur();
  // What the blur advances by this frame: frame step times the blur rate.
  float blurStep() const;
  // The "VFXThreadPool" pool and the nine particle systems; false when the
  // pool cannot be made or another game main holds it (effects then go to
  // the render-mixing pool).
  bool createEffectSystems();
  void releaseEffectSystems();
  // The engine pool the frame's jobs go to (framePool, else the default pool).
  Radad::PThreadPool* jobPool() const;
  // The pool the loop jobs go to (loopJobPool, else the render-mixing pool).
  Utility::Core::WorkerThreadPool* loopPool() const;

  std::atomic<int> frameStage{0};     // 1 in startFrameJobs, 2..6 through the stages
  std::atomic<int> framePhase{0};     // kFramePhase*: loop jobs assert they never run in the update
  uint8_t worldReady = 0;             // set by the world set-up, cleared by its release
  uint8_t startJobsGate = 0;          // modes 1, 5, 6: startFrameJobs once per update
  uint8_t uiUpdateEnabled = 0;        // the late stage runs the UI controller's updates
  uint32_t fieldHiddenFlags = 0;      // bit 0: a menu screen hides the field
  float prevTimeRate = 1.0f;          // the previous frame's time rate (cloth step)
  float clothStep = 0.0f;             // this frame's cloth step (stage 5 to the late stage)
  bool worldActive = false;           // the world runs frames
  bool fullUpdateRequest = false;     // every character takes the full pre-step
  int32_t returnState = 0;            // 0 idle, 1 requested, 2 window open, 3 finished
  int32_t downCharaId = 0;            // the party member whose defeat is handled
  bool loadingCloseDeferred = false;  // close the now-loading screen once the fade allows
  CChrManagerCm* chrManager = nullptr; // the world's character manager (not owned; null: none)
  CBltManager* bltManager = nullptr;   // the world's bullet manager (not owned; null: none)
  CChrDamageManager* damageManager = nullptr; // the world's damage manager (not owned; null: none)
  CGmLoopJob_Base* loopJobs[kLoopJobCount] = {};
  GameVfxSystems* vfx = nullptr;
  // The followers' flock steering: armed and joined in stage 3, its entry
  // jobs on the loop pool (null: none).
  CUpdateBoidVecMng* boidMng = nullptr;
  CGameMainBack backJob; // its micro-thread starts at the first load-mode entry
  Radad::PThreadPool* framePool = nullptr;                  // null: the engine's default pool
  Utility::Core::WorkerThreadPool* loopJobPool = nullptr;   // null: the render-mixing pool

  // The game-main object (entry 4 of the game singletons; null when none).
  static CGameMain* getInstance();
  static void setInstance(CGameMain* game);
  // Prints each mode change (the headless run's trace).
  static void setTrace(bool on);
};

// The game's shared request record and the loader's request values.
struct GameRequestState {
  int32_t state = 0;       // 0 to 8
  int32_t requestId = -1;
  int32_t values[2] = {0, 0};
};
struct GameLoaderRequest {
  int32_t values[2] = {0, 0};
  std::atomic<int32_t> pending{0};
};
GameRequestState& gameRequestState();
GameLoaderRequest& gameLoaderRequest();

// Installs the game's input link (the game start-up's first step).
void gameInstallInputLink();
// When the game's data are set up: installs the game's input link, loads the
// input files and starts the input-action layer. False when either step fails
// (the game then runs without input actions).
bool setupGameData();
// The game's input link (what the input-action layer reads of the game);
// startGameSystems and setupGameData install it.
AppInputGameLink* gameInputLink();
// The co-op shared data the input link reports (null: none).
void gameSetCoopShare(const AppInputCoopShare* share);

// Whether the gasha draw process exists. It does not exist yet: false until set.
bool gashaProcRunning();
void gashaSetProcRunning(bool running);
