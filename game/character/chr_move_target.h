// Path records of a character and the character-management services that
// fill and advance them: the path builders (toward a position, toward a
// character, along a straight skill line), the path follower and the eased
// timed-move stepper. These are the plain straight-line forms: every step of a
// path is a one-frame directed move program (game/character/chr_move_program.h),
// which advances the point; the record here only aims it, stops it and
// reports why it ended. Steering
// around obstacles and navigation-mesh paths come with the character
// manager's own path finder.
//
// Threads: a record belongs to its character and is touched only by that
// character's jobs and by the frame thread between phases.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/battle/atk_obj_base.h"
#include "system/math/vec_math.h"

// A character's path-move record. The fields up to targetPrevPosition and
// from duration on are cleared by initMoveTarget; keptBlock survives it.
struct CChrMoveTarget {
  // Kinds and variants of the records the builders make.
  static constexpr uint8_t kKindNone = 0, kKindToCharacter = 4, kKindToPosition = 6;
  static constexpr uint8_t kVariantLine = 6, kVariantCharacter = 9, kVariantPosition = 11;
  // Result codes.
  static constexpr uint16_t kResultArrived = 32, kResultNoTarget = 64;
  // requestFlags bit 6: the record ends when no target resolves.
  static constexpr uint16_t kFlagEndWithoutTarget = 1u << 6;

  float4 start{};
  float4 destination{};
  // Displacement that root motion and pivots added while the record runs.
  float4 accumulated{};
  // Advanced by acceleration once per step; acceleration is then cleared.
  float4 velocity{};
  float4 acceleration{};
  // The position taken before each follow step.
  float4 current{};
  // The followed character's point and its previous position.
  float4 targetPoint{};
  float4 targetPrevPosition{};
  // A block of the record that resets leave alone.
  float4 keptBlock{};
  float duration = 0.0f;       // frames (straight moves)
  float totalDuration = 0.0f;  // frames
  float yaw = 0.0f;            // start -> destination
  float stopDistance = 0.0f;   // horizontal arrival distance toward a character
  float speed = 0.0f;          // per step
  float accel = 0.0f;          // speed change per step
  float extra = 0.0f;
  float factor = 0.5f;
  // progress is advanced by progressStep each step, the step then cleared.
  float progress = 0.0f;
  float progressStep = 0.0f;
  uint16_t requestFlags = 0;
  uint16_t result = 0;
  uint8_t skillFlags = 0;
  // A skill's play record took the request flags.
  uint8_t skillLinked = 0;
  uint8_t variant = 0;
  uint8_t kind = kKindNone;
  // The move program of the current step.
  MOVE_TARGET_DATA line;
};

// Every field 0 but keptBlock (untouched) and factor (0.5).
void initMoveTarget(CChrMoveTarget& target);

// A move toward a position: destination, speed and acceleration per step.
struct CChrPathRequest {
  float4 destination{};
  float speed = 0.0f;
  float accel = 0.0f;
};

// A move toward a character, as the AI and the statuses pass it (the speed at
// byte 20, read so by the move starts).
struct CChrChaseRequest {
  float4 offset{};       // unused by the straight form
  float accel = 0.0f;
  float speed = 0.0f;
  float stopDistance = 0.0f;
  uint16_t requestFlags = 0;
  uint8_t skillFlags = 0;
  uint8_t reserved = 0;
};
static_assert(offsetof(CChrChaseRequest, speed) == 20);
static_assert(sizeof(CChrChaseRequest) == 32);

// A skill's straight move: the point, the frames it takes and the flags.
struct CChrSkillMoveRequest {
  float4 destination{};
  float duration = 0.0f;
  uint16_t flags = 0;
  uint8_t flag = 0;
};

// Classification of a builder's speeds: 0 numbers, 2 NaN among them.
constexpr int16_t kPathSpeedsNaN = 2;

// Resets the record, then a path to request.destination from start: variant
// 11, kind 6; durations = horizontal distance / speed (speed 0.0001 or more);
// yaw of start -> destination; request flags 1. Answers the classification of
// the speeds (kPathSpeedsNaN for NaN, else 0).
int16_t buildPositionPath(CChrMoveTarget& record, const CChrPathRequest& request, const float4& start, float extra);
// Resets the record, then a path toward a character from start: variant 9,
// kind 4 with the request's speeds, stop distance and flags. The follower
// aims at targetPoint, which the movement step refreshes.
void buildCharacterPath(CChrMoveTarget& record, const CChrChaseRequest& request, const float4& start);
// Resets the record, then a straight line from start to request.destination
// over request.duration frames: variant 6, kind 4, request flags with bit 0.
void buildSkillLine(CChrMoveTarget& record, const CChrSkillMoveRequest& request, const float4& start);

// Advances *moved along the record by step frames (x and z; the height is
// the map step's). A record that arrives is reset with result 32; a straight
// line without frames ends at once. Kind 0 leaves *moved alone.
void followPath(float4* moved, CChrMoveTarget& record, float step);

// A simple move (status moves): straight between two points (kind 1) or
// turned about the centre by angle (kind 2) over a duration (frames), eased.
struct CChrTimedMove {
  static constexpr uint8_t kKindFinished = 0, kKindStraight = 1, kKindRotate = 2;
  float4 start{};
  float4 end{};
  float4 centre{};  // zero after every set-up
  float4 current{};
  float angle = 0.0f;
  float duration = 0.0f;
  float elapsed = 0.0f;
  uint8_t kind = kKindFinished;  // 1..11 running, 0 finished
  uint8_t easing = 0;
};

// What a status asks a simple move for: kind 1-5 with format 1.
// 1: distance along facing + angle offset at speed; 2: to the point at speed;
// 3: speed x time along facing + offset in time; 4: distance along facing +
// offset in time; 5: to the point in time.
struct SIMPLE_MOVE_DESC {
  uint8_t kind = 0;
  uint8_t format = 1;
  uint8_t easing = 0;
  float angleOffset = 0.0f;
  float distance = 0.0f;
  float speed = 0.0f;
  float time = 0.0f;
  float4 point{};
};

class CChrBase;

// Result codes of the simple moves and turns.
constexpr int32_t kSimpleMoveFinished = 0, kSimpleMoveRunning = 1, kSimpleMoveBad = 10;

// Starts a straight simple move from the character's position at time time.
// Answers 0, or 10 (record untouched) for a missing descriptor or character
// or a kind or format it does not take; the answer also goes to *code.
int32_t setupSimpleMove(int32_t* code, CChrTimedMove& record, const SIMPLE_MOVE_DESC* desc, const CChrBase* chr,
                        float time);
// Advances a running simple move by dt: the point goes to *out and current.
// Answers 1 running, 0 finished (the end point given, kind 0), 10 for a
// record that is not running (*out untouched); the answer also goes to *code.
int32_t updateSimpleMove(int32_t* code, float4* out, CChrTimedMove& record, float dt);
