// The frame's pre-update helpers: the visual-effect systems and their pool,
// the frame step and the game clock.
#pragma once

#include <cstdint>

#include "system/thread/worker_thread_pool.h"

// One unit of effect work (an effect job node or a particle instance): state
// 1 asks for an update this frame.
class GameVfxWork : public Utility::Core::WorkerThreadJob {
public:
  void execute(int, int) override {}
  uint8_t state = 0;
  GameVfxWork* next = nullptr;
};

// A particle-effect system: its texture, enabled byte and instances (not owned).
struct GameParticleSystem {
  const char* texturePath = nullptr;
  uint8_t enabled = 0;
  GameVfxWork* instances = nullptr;
};

enum GameParticleSystemIndex : int {
  kParticleSpaceResource,
  kParticleFluff,
  kParticleSpark,
  kParticlePetal,
  kParticleRain,
  kParticleSnow,
  kParticlePhoton,
  kParticleLeaf,
  kParticleSnowDust,
  kParticleSystemCount,
};

// The effect job nodes, the nine particle systems and the "VFXThreadPool"
// pool (4 workers, 2048 jobs a batch).
struct GameVfxSystems {
  static constexpr int32_t kPoolCapacity = 2048;

  GameVfxSystems();
  Utility::Core::WorkerThreadPool pool{kPoolCapacity};
  bool poolCreated = false;
  GameVfxWork* nodes = nullptr; // effect job nodes (not owned)
  GameParticleSystem systems[kParticleSystemCount];
  uint32_t kicks = 0;           // VFX pool kicks by the pre-update (frames with effect work)
};

// The frame step (frames elapsed this frame) and the game clock (the sum of
// the frame steps). Written by the pre-update on the game-main micro-thread;
// the frame's jobs read them after it.
//
// The clock is a float32 sum, kept as the game reads it: at 2^24 (about 155
// hours at 30 frames a second) adding a step of 1.0 no longer changes it.
float gameFrameStep();
float gameClock();
void setGameClock(float clock);
// The largest clock value; the clock is brought back below it by subtracting it.
constexpr float kGameClockWrap = 1.7014117e38f;
// Advances the clock by step, wrapping it below kGameClockWrap.
float advanceGameClock(float clock, float step);

// The variable time step's elapsed seconds of this frame. With no source
// installed (the default) the fixed step of 1.0 is used.
using GameElapsedSecondsSource = float (*)();
void setGameElapsedSecondsSource(GameElapsedSecondsSource source);
