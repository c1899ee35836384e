// What the application object uses of the game spine: the game start-up, the
// game-main object's flags and end request, the shutdown micro-thread id and
// the shared request state that stopActivity steps to a stop.
#pragma once

#include <atomic>
#include <cstdint>

// The game start-up (game-main object, managers, game-server thread, physics).
// None of them exists yet: nothing to start.
void startGameSystems();

// The id of the micro-thread that runs the game's shutdown, -1 when there is
// none. Never 0: MtFind(0) finds a list head, so exit would wait forever.
int32_t gameShutdownThreadId();
// Records the shutdown micro-thread (ids 0 and below record none).
void gameSetShutdownThreadId(int32_t id);

// The game-main object, as far as the application reads and sets it.
class CGameMain {
public:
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
