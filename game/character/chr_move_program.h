// Move programs: scripted and data-driven displacements (circles, leaps and
// knock-up arcs, dashes with acceleration, launches along a yaw and pitch with
// a homing window, curves through a control point). An initialiser fills a
// MOVE_TARGET_DATA record once from a descriptor; updateMoveTarget advances it
// every frame and writes the new position. Characters, bullets, statuses and
// script commands all move through this one evaluator.
//
// Time is in frames, angles in radians, yaw measured as atan2(x, z). Float
// formulas stay float32 (the module is built without contraction); degenerate
// descriptors (a duration of 0 with an arc, say) give IEEE results, no trap.
#pragma once

#include <cstdint>

#include "game/battle/atk_obj_base.h"
#include "system/math/vec_math.h"

// Easing kinds: 1 slow start, 2 slow end, 3 slow start and end, others linear.
float applyEasing(uint8_t kind, float x);

// ---------------------------------------------------------------- initialisers

struct MOVE_CIRCLE_DESC {
  float4 centre{};
  float duration = 0.0f;
  float arcLength = 0.0f;
  uint8_t easing = 0;
};

struct MOVE_DIRECTED_DESC {
  float4 target{};
  float stopDistance = 0.0f;
  float speed = 0.0f;
  float yaw = 0.0f;
  float arrivalDistance = 0.0f;
  float turnRate = 0.0f;
  uint16_t windowStart = 0;
  uint16_t windowEnd = 0;
  uint16_t flags = 0;
  uint8_t easing = 0;
};

struct MOVE_ARC_DESC {
  float4 endPosition{};
  float endHeight = 0.0f;
  float apexHeight = 0.0f;
  float duration = 0.0f;
  uint8_t easing = 0;
};

struct MOVE_ACCEL_DESC {
  float4 endPosition{};
  float initialSpeed = 0.0f;
  float acceleration = 0.0f;
};

struct MOVE_LAUNCH_DESC {
  float distance = 0.0f;
  float rise = 0.0f;
  float apexHeight = 0.0f;
  float duration = 0.0f;
  float yaw = 0.0f;
  float pitch = 0.0f;  // positive lifts the launch
  float endTime = 0.0f;
  float stopDistance = 0.0f;
  float windowStart = 0.0f;  // truncated to whole frames
  float windowEnd = 0.0f;
  float turnRate = 0.0f;
  float4 curveControl{};
  float arrivalDistance = 0.0f;
  uint16_t flags = 0;
  uint8_t verticalArc = 0;
  uint8_t homing = 0;
  uint8_t curve = 0;
  uint8_t rotate = 0;
  uint8_t easing = 0;
};

// Each resets the record, sets its source and kind, stores start as the start
// position and time as the elapsed time, and fills the rest from desc.
// Circle (source 8, kind 5): start turned about the centre's vertical axis by
// arcLength / (2 pi radius) of a turn over desc.duration; ends at the end time.
void setupMoveCircle(MOVE_TARGET_DATA& record, const float4& start, float time, const MOVE_CIRCLE_DESC& desc);
// Directed (source 9, kind 4): |target - start| along the yaw's ground
// direction at speed, with the homing window; flags default to 0x11.
void setupMoveDirected(MOVE_TARGET_DATA& record, const float4& start, float time, const MOVE_DIRECTED_DESC& desc);
// Arc (source 10, kind 7): to the end position over the duration, the height
// rising to the apex and landing at the end height (a negative end height is
// reached at a constant speed).
void setupMoveArc(MOVE_TARGET_DATA& record, const float4& start, float time, const MOVE_ARC_DESC& desc);
// Accelerated (source 11, kind 6): toward the end position along the ground
// at initial speed plus acceleration, ending (at the end point) after
// horizontal distance / initial speed frames.
void setupMoveAccelerated(MOVE_TARGET_DATA& record, const float4& start, float time, const MOVE_ACCEL_DESC& desc);
// Launch (source 12): distance along yaw and pitch plus the rise; kind 10
// when rotating, else 9 with a curve, else 8 with homing, else 7.
void setupMoveLaunch(MOVE_TARGET_DATA& record, const float4& start, float time, const MOVE_LAUNCH_DESC& desc);

// The arc coefficients (initial speed, acceleration) of end height a, apex
// height apex and duration T; allowSinking: a negative end height sinks at the
// constant speed a / T (else it counts as 0).
void computeMoveArc(MOVE_TARGET_DATA& record, float a, float apex, float T, bool allowSinking);

// ---------------------------------------------------------------- evaluator

// Advances the record by dt frames and writes the position into *position
// (whose height is kept unless the program owns it). False for kind 0 (the
// position untouched); true while a program runs and on the frame it ends
// (the record is then reset with its end reason: 1 end time, 16 stop
// distance, 32 arrival).
bool updateMoveTarget(float4* position, MOVE_TARGET_DATA& record, float dt);

// One step of straight flight: from moved by velocity x time (frames) through
// a launch program in record (left reset). A zero velocity or time stays.
float4 stepStraightProgram(MOVE_TARGET_DATA& record, const float4& from, const float4& velocity, float time);

// The forward axis (0, 0, 1) turned by pitch about X, then by yaw about Y.
float4 moveForward(float pitch, float yaw);

// ---------------------------------------------------------------- quaternions

// (0, sin(angle / 2), 0, cos(angle / 2)).
float4 quatFromYaw(float angle);
// v rotated by the unit quaternion q (q v q*); w of the result is v.w.
float4 quatRotateVector(const float4& q, const float4& v);
