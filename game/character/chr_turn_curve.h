// Eased turn curves of characters: the turn record a character turns along
// and the request that starts one (easing: applyEasing, chr_move_program.h).
#pragma once

#include <cstdint>

// An eased turn: angles in radians, times in frames of 1/60 s. Kind 1 to 11
// runs (only kind 11 eases the angle; the others hold the facing until the
// end), 0 none. Direction as a turn request's: 0 positive, 1 negative,
// others the shorter way; 0xFE none. A rate turn (request variant 13) keeps
// its angular rate in duration.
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
  static constexpr uint8_t kVariantRateTurn = 13;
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

// Starts curve from request at elapsed: a turn request (variant 14, kind 11)
// copies its angles, duration, easing and direction; a rate turn (variant 13,
// kind 11) stores instead the rate |delta| / duration (0 below a duration of
// 0.0001), delta = end - start taken per direction: 0 a negative delta plus
// 2 pi, 1 a positive delta plus 2 pi, each then wrapped into -pi..pi, other
// directions wrapped. Answers 0; any other request answers 10 and leaves the
// curve alone. The answer is also written to result.
int32_t setupTurn(int32_t* result, CChrTurnCurve& curve, const CChrCurveRequest& request, float elapsed);
