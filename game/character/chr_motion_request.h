// Motion requests of a character and the records its motion choices read.
//
// Statuses, controllers, skills and event commands never play motions on the
// models: they fill a request into one of the character's three motion
// channels (CChrBase::buildMotionRequest), and once per frame the main update
// hands the filled channels to the model set (CChrBase::applyMotionRequests)
// and empties them. A channel is written between phases or by the
// character's own jobs only.
#pragma once

#include <cstdint>

// One motion channel's request.
struct CChrMotionRequest {
  // Playback rate, already multiplied by the character's motion speed factor.
  float speed = 1.0f;
  // Blend weights: 0 -> 1 for ordinary requests, 1 -> 0 for full-weight ones.
  float weightFrom = 0.0f;
  float weightTo = 1.0f;
  float startFrame = 0.0f;
  // Blend frames; -1 the model's default.
  float blend = -1.0f;
  int32_t reservedA = 0;
  int32_t reservedB = -1;
  // The motion to play (negative: none) and the request's channel serial.
  int32_t motionId = -1;
  int32_t serial = -1;
  // A motion to request once the one playing finished (-1 none; channel 0
  // only, set by event commands). Emptying the channel keeps it.
  int32_t queuedMotionId = -1;
  // 0 normal set, 1 battle set.
  int16_t motionSet = -1;
  // Loops the motion plays before it may end (0: as its table says).
  uint8_t loopCount = 0;
  uint8_t flag = 0;
  // Only the speed of channel 0 changed: no motion to start.
  uint8_t speedOnly = 0;
  // Seek the playing motion to startFrame instead of starting one.
  uint8_t spare = 0;
  // Apply this channel even while the character's motion time scale is 0.
  uint8_t applyNow = 0;

  // Back to an empty channel; the queued motion, the loop count and the
  // caller's flag stay.
  void clear() {
    speed = 1.0f;
    weightFrom = 0.0f;
    weightTo = 1.0f;
    startFrame = 0.0f;
    blend = -1.0f;
    reservedA = 0;
    reservedB = -1;
    motionId = -1;
    serial = -1;
    motionSet = -1;
    speedOnly = 0;
    spare = 0;
    applyNow = 0;
  }
};
static_assert(sizeof(CChrMotionRequest) == 48);

// The motion fields of a character's parameter record: how fast its motions
// play, its strides per movement set and its stand, walk and run motions.
struct CHR_MOTION_PARAM {
  // One movement set: walk and run strides (distance covered by one motion
  // cycle), the frames of a cycle and the factor the speed is scaled by.
  struct MoveSet {
    float walkStride = 0.0f;
    float walkFrames = 0.0f;
    float walkFactor = 1.0f;
    float runStride = 0.0f;
    float runFrames = 0.0f;
    float runFactor = 1.0f;
  };
  // 1: the battle movement set whatever the battle status says.
  uint8_t alwaysBattle = 0;
  // Playback rate factor of every motion request (0 or below: 1).
  float motionSpeed = 0.0f;
  float strideScale = 1.0f;
  MoveSet sets[2];  // normal, battle
  // Motion ids (-1: the default).
  int32_t standId = -1;
  int32_t battleStandId = -1;
  int32_t walkId = -1;
  int32_t battleWalkId = -1;
  int32_t runId = -1;
  int32_t battleRunId = -1;
};

// The motion fields of a character's model parameter record.
struct CHR_MODEL_MOTION_PARAM {
  // The motion a mimicking character copies when no mimic status names one.
  int32_t defaultMotionId = -1;
  // Divides the blend frames of a "-2" frame value (0 or below: 1).
  float cycleDivisor = 0.0f;
  // Added (times the character's scale) to a leap's start height when a
  // leap motion starts during the leap.
  float leapHeightOffset = 0.0f;
};

// Locomotion speeds a character computed, pairs of (normal set, battle set);
// -1 means not computed yet.
struct CChrSpeedCache {
  static constexpr int32_t kPairs = 19;
  static constexpr int32_t kWalk = 0, kRun = 1;
  float pairs[kPairs][2];
  CChrSpeedCache() { reset(); }
  void reset() {
    for (float(&p)[2] : pairs)
      p[0] = p[1] = -1.0f;
  }
};
