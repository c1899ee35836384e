// What the application object uses of the game spine: the game start-up, the
// game-main object's flags and end request, the shutdown micro-thread id and
// the shared request state that stopActivity steps to a stop.
#pragma once

#include <atomic>
#include <cstdint>

#include "system/input/app_input_action.h"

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

// The game start-up (game-main object, managers, game-server thread, physics).
// None of them exists yet: nothing to start.
void startGameSystems();

// The id of the micro-thread that runs the game's shutdown, -1 when there is
// none. Never 0: MtFind(0) finds a list head, so exit would wait forever.
int32_t gameShutdownThreadId();
// Records the shutdown micro-thread (ids 0 and below record none).
void gameSetShutdownThreadId(int32_t id);

// The game-main object, as far as the application and the input actions read
// and set it.
class CGameMain {
public:
  // Game modes.
  static constexpr int32_t kModeNone = 0, kModeLoad = 1, kModeFadeIn = 2, kModeField = 3, kModeFadeOut = 4,
                           kModeMapChange = 5, kModeTeardown = 6;
  static constexpr int32_t kTimeRateSlots = 8;
  static constexpr int32_t kFlagCount = 2048;

  static constexpr uint32_t kStateDialogAccepted = 1u << 0;
  static constexpr uint32_t kRenderFlagFrameSet = 1u << 0;

  // Asks the game main to end with that code (recorded).
  void requestEnd(int32_t code) {
    endRequested = true;
    endCode = code;
  }
  // The game-main object's step when the application finishes its render:
  // the render-mixing batch has been waited for, so the next frame's first
  // jobs go out now.
  void finishRender() {
    ++renderFinishes;
    startFrameJobs();
  }
  // The per-frame render flags the application sets at the start of its animate.
  void setFrameRenderFlags() { renderFlags |= kRenderFlagFrameSet; }

  // One factor of the time-rate set (categoryMask 0: unused slot).
  struct TimeRate {
    uint32_t categoryMask = 0;
    float factor = 1.0f;
  };
  // Product of the factors whose masks meet categoryMask; 1 when none do.
  float getTimeRate(uint32_t categoryMask) const;
  // Sets a factor of the time-rate set (slot 0..7).
  void setTimeRate(int32_t slot, uint32_t categoryMask, float factor);
  // Flag n of the local flag store.
  bool getFlag(int32_t flag) const;

  int32_t gameMode = kModeNone;
  TimeRate timeRates[kTimeRateSlots];
  AppInputGameState gameState;           // the local game state the input actions read
  uint32_t flags[kFlagCount / 32] = {};  // the local flag store

  bool active = false;
  uint32_t stateFlags = 0;
  uint32_t renderFlags = 0;
  bool endRequested = false;
  int32_t endCode = -1;
  uint32_t renderFinishes = 0;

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
  // pool cannot be made (effects then go to the render-mixing pool).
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
  int32_t mtId = -1;                  // "game main mt" (-1: none)
  int32_t returnState = 0;            // 0 idle, 1 requested, 2 window open, 3 finished
  int32_t downCharaId = 0;            // the party member whose defeat is handled
  bool loadingCloseDeferred = false;  // close the now-loading screen once the fade allows
  CChrManagerCm* chrManager = nullptr; // the world's character manager (not owned; null: none)
  CBltManager* bltManager = nullptr;   // the world's bullet manager (not owned; null: none)
  CGmLoopJob_Base* loopJobs[kLoopJobCount] = {};
  GameVfxSystems* vfx = nullptr;
  Radad::PThreadPool* framePool = nullptr;                  // null: the engine's default pool
  Utility::Core::WorkerThreadPool* loopJobPool = nullptr;   // null: the render-mixing pool

  // The game-main object (null while the game does not run).
  static CGameMain* getInstance();
  static void setInstance(CGameMain* game);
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
