// Motion fixtures for character tests, the motion scenario and the
// benchmarks: a humanoid model with a motion table (walk 100 of 30 frames,
// run 200 of three strides, dash, swim and jump motions, a battle-bank walk)
// and a parameter record with two stride sets.
#pragma once

#include <cstdint>

#include "game/character/chr_base.h"
#include "game/character/chr_motion_request.h"
#include "game/character/testsupport/chr_model_fixture.h"

// Entries: id, length, loop start, flags (bit 0 loops), bank.
inline CChrModel* makeMotionTestModel(const CTestSkeleton& skeleton, bool human = true) {
  CChrModel* m = makeTestChrModel(skeleton,
                                  {
                                      {50, 40.0f, 0.0f, 1u, 0},    // stand
                                      {60, 20.0f, 0.0f, 0u, 0},    // a base pose
                                      {99, 20.0f, 0.0f, 0u, 0},
                                      {100, 30.0f, 0.0f, 1u, 0},   // walk
                                      {100, 24.0f, 0.0f, 1u, 1},   // battle walk bank
                                      {101, 40.0f, 10.0f, 1u, 0},  // half-stride walk
                                      {150, 30.0f, 0.0f, 0u, 0},   // an action
                                      {200, 60.0f, 0.0f, 1u, 0},   // run: three strides
                                      {210, 30.0f, 0.0f, 1u, 0},
                                      {300, 45.0f, 0.0f, 1u, 0},   // dash
                                      {302, 30.0f, 0.0f, 0u, 0},
                                      {360, 60.0f, 0.0f, 1u, 0},   // swim run
                                      {383, 90.0f, 0.0f, 1u, 0},
                                      {500, 20.0f, 0.0f, 0u, 0},   // jump start
                                      {540, 20.0f, 0.0f, 0u, 0},   // landing
                                      {4100, 20.0f, 0.0f, 0u, 0},
                                      {10200, 30.0f, 0.0f, 0u, 0}, // a leap motion
                                      {21510, 30.0f, 0.0f, 1u, 0},
                                  },
                                  human);
  m->hasMotionState = 1;
  return m;
}

// Normal set: walk stride 1.5 over 30 frames, factor 1.2; run 6 over 45,
// factor 1.1. Battle set: walk 1.2 over 24, factor 1; run 5 over 40, 1.3.
inline CHR_MOTION_PARAM motionTestParam() {
  CHR_MOTION_PARAM p;
  p.sets[0] = {1.5f, 30.0f, 1.2f, 6.0f, 45.0f, 1.1f};
  p.sets[1] = {1.2f, 24.0f, 1.0f, 5.0f, 40.0f, 1.3f};
  p.standId = 50;
  return p;
}

// Puts model into slot 0 as the current model (the character releases it).
inline CChrModel* useMotionModel(CChrBase& chr, CChrModel* model) {
  chr.modelSet->models[0] = model;
  chr.modelSet->current = 0;
  return model;
}
