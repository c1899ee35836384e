#include "game/character/chr_turn_curve.h"

#include <cmath>

#include "system/math/vec_math.h"

namespace {
constexpr float kTwoPi = 6.28318530717959f;
}  // namespace

int32_t setupTurn(int32_t* result, CChrTurnCurve& curve, const CChrCurveRequest& request, float elapsed) {
  int32_t answer = 10;
  const bool rated = request.variant == CChrCurveRequest::kVariantRateTurn;
  if ((request.variant == CChrCurveRequest::kVariantTurn || rated) &&
      request.kind == CChrCurveRequest::kKindEasedTurn) {
    curve.start = request.start;
    curve.end = request.end;
    curve.duration = request.duration;
    if (rated) {
      float delta = request.end - request.start;
      if (request.direction == 0) {
        if (delta < 0.0f)
          delta = wrapAnglePi(delta + kTwoPi);
      } else if (request.direction == 1) {
        if (delta > 0.0f)
          delta = wrapAnglePi(delta + kTwoPi);
      } else {
        delta = wrapAnglePi(delta);
      }
      curve.duration = request.duration < 0.0001f ? 0.0f : std::fabs(delta) / request.duration;
    }
    curve.elapsed = elapsed;
    curve.kind = request.kind;
    curve.easing = request.easing;
    curve.direction = request.direction;
    answer = 0;
  }
  if (result != nullptr)
    *result = answer;
  return answer;
}
