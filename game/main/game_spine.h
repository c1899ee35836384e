// What the application object uses of the game spine: the game start-up, the
// game-main object's flags and end request, the shutdown micro-thread id and
// the shared request state that stopActivity steps to a stop.
#pragma once

#include <atomic>
#include <cstdint>

#include "system/input/app_input_action.h"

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
  // The game-main object's step when the application finishes its render.
  void finishRender() { ++renderFinishes; }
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
