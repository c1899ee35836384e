#include "game/battle/chr_gauge.h"

namespace {
float clampToGauge(float value, float maximum) {
  if (maximum > 0.0f)
    return value < 0.0f ? 0.0f : value > maximum ? maximum : value;
  return value < maximum ? maximum : value > 0.0f ? 0.0f : value;
}
} // namespace

void CChrGauge::update(float frames) {
  if (mode < 0 || mode >= kModeStopped)
    return;
  const Rate& rate = rates[mode];
  if (rate.interval <= 0)
    return;
  accumulator += frames;
  const float interval = static_cast<float>(rate.interval);
  float sum = 0.0f;
  while (accumulator >= interval) {
    accumulator -= interval;
    sum += maximum * rate.factor + rate.addend;
  }
  if (mode == 1)
    sum = -sum;
  if (sum != 0.0f)
    value = clampToGauge(value + sum, maximum);
}

void CChrGauge::add(float amount) {
  if (amount != 0.0f)
    value = clampToGauge(value + amount, maximum);
}

void CEmergencyAvoidGauge::update(float scaledStep) {
  ++updates;
  const float next = value + rate * scaledStep;
  value = next < 0.0f ? 0.0f : next > maximum ? maximum : next;
}

void CHitDamageRate::setOverride(const float* rates, float frames) {
  for (int32_t i = 0; i < kRateCount; ++i)
    current[i] = rates[i];
  overrideTimer = frames;
}

void CHitDamageRate::update(float scaledStep) {
  if (!(overrideTimer > 0.0f))
    return;
  overrideTimer -= scaledStep;
  if (overrideTimer > 0.0f)
    return;
  overrideTimer = 0.0f;
  for (int32_t i = 0; i < kRateCount; ++i)
    current[i] = base[i];
}
