// Eased turn curves of characters: the curve record a character turns along,
// the request that starts one, and the easing of its ratio.
#pragma once

#include <cstdint>

// An eased turn: angles in radians, times in frames of 1/60 s. Kind 1 to 11
// runs (only kind 11 eases the angle; the others hold the facing until the
// end), 0 none. Direction as a turn request's: 0 positive, 1 negative,
// others the shorter way; 0xFE none.
struct CChrTurnCurve {
  float start = 0.0f;
  float end = 0.0f;
  float duration = 0.0f;
  float elapsed = 0.0f;
  uint8_t kind = 0;
  uint8_t easing = 0;
  uint8_t direction = 0xFE;

  bool isRunning() const { return kind >= 1 && kind <= 11; }
  // Kind 0 and no direction; the angles and times stay.
  void clear() {
    kind = 0;
    direction = 0xFE;
  }
};

// What a curve start asks for.
struct CChrCurveRequest {
  static constexpr uint8_t kVariantTurn = 14;
  static constexpr uint8_t kKindEasedTurn = 11;
  uint8_t variant = 0;
  uint8_t kind = 0;
  uint8_t easing = 0;
  float value = 0.0f;
  float end = 0.0f;
  float duration = 0.0f;
  float start = 0.0f;
  uint8_t direction = 0xFE;
};

// The eased ratio of easing kind for a ratio in 0..1. Every easing kind is
// linear so far.
float easeCurve(uint8_t easing, float ratio);

// Starts curve from request at elapsed: a turn request (variant 14, kind 11)
// fills the turn curve and answers 0; any other request answers 10 and
// leaves the curve alone. The answer is also written to result.
int32_t startCurve(int32_t* result, CChrTurnCurve& curve, const CChrCurveRequest& request, float elapsed);
