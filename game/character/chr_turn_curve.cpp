#include "game/character/chr_turn_curve.h"

float easeCurve(uint8_t /*easing*/, float ratio) { return ratio; }

int32_t startCurve(int32_t* result, CChrTurnCurve& curve, const CChrCurveRequest& request, float elapsed) {
  int32_t answer = 10;
  if (request.variant == CChrCurveRequest::kVariantTurn && request.kind == CChrCurveRequest::kKindEasedTurn) {
    curve.start = request.start;
    curve.end = request.end;
    curve.duration = request.duration;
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
