// Characters walking, running, dashing and swimming on the shared physics
// test world, for the motion demo and its test. Character i takes gait
// i % 4 (walk, run, dash, swim), each on its own row along z. Walkers,
// runners and dashers pace to and fro on the flat ground between the wall
// and the step; swimmers start on the shore and pace inside the 1.4 deep
// water (walking until they are half a unit past the shore). Every frame each character
// asks for its gait's motion (phase-preserving start, the gait's playback
// rate) and moves at its gait's speed. Characters 0-3, 8-11 are driven by a
// player controller (the controller's speeds and the fixed strides), the
// others by an NPC controller (the parameter record's strides).
//
// One scenario at a time, on the thread that made it (it installs the world
// scenario's physics world, managers and character table).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/job/thread_pool.h"
#include "game/character/chr_motion_request.h"
#include "game/character/testsupport/chr_world_scenario.h"

class ChrMotionScenario {
public:
  enum class Gait : uint8_t { Walk, Run, Dash, Swim };

  static constexpr int32_t kMaxChars = 16;
  // Frames the characters take to land before they set off.
  static constexpr int32_t kStartFrame = 60;

  // chars is clamped to 1..kMaxChars.
  explicit ChrMotionScenario(int32_t chars);
  ~ChrMotionScenario();
  ChrMotionScenario(const ChrMotionScenario&) = delete;
  ChrMotionScenario& operator=(const ChrMotionScenario&) = delete;

  // One frame: each character's motion and move requests, then the phases on pool (not null).
  void step(Radad::PThreadPool* pool);

  int32_t frame() const { return m_world.frame(); }
  int32_t count() const { return m_world.count(); }
  const CTestChr& chr(int32_t i) const { return m_world.chr(i); }
  static Gait gaitOf(int32_t i) { return static_cast<Gait>(i % 4); }
  static const char* gaitName(Gait gait);
  // The motion character i asked for last (-1 none yet) and its gait's speed and rate.
  int32_t requestedMotion(int32_t i) const { return m_state[static_cast<size_t>(i)].motion; }
  float gaitSpeed(int32_t i) const { return m_state[static_cast<size_t>(i)].speed; }
  float gaitRate(int32_t i) const { return m_state[static_cast<size_t>(i)].rate; }
  // Where character i paces between (b: the far end, its first way out).
  static float4 endPoint(int32_t i, bool b);
  // Whether character i swims now (a swimmer on the water past the shore).
  bool swimmingNow(int32_t i) const;

private:
  struct State {
    int32_t motion = -1;
    float speed = 0.0f;
    float rate = 1.0f;
    uint8_t towardB = 1;  // heading to end point B (the first way out)
    uint8_t moving = 0;
  };
  void drive(int32_t i);

  ChrWorldScenario m_world{ChrWorldScenario::Scene::Bare};
  CTestSkeleton m_skeleton;
  CHR_MOTION_PARAM m_param;
  std::vector<State> m_state;
};
