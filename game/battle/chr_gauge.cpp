#include "game/battle/chr_gauge.h"

#include <cstring>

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

uint64_t CTensionGauge::pack(float value, float ceiling) {
  uint32_t v = 0;
  uint32_t c = 0;
  std::memcpy(&v, &value, sizeof v);
  std::memcpy(&c, &ceiling, sizeof c);
  return static_cast<uint64_t>(v) | (static_cast<uint64_t>(c) << 32);
}

CTensionGauge::Pair CTensionGauge::unpack(uint64_t word) {
  const uint32_t v = static_cast<uint32_t>(word);
  const uint32_t c = static_cast<uint32_t>(word >> 32);
  Pair p{};
  std::memcpy(&p.value, &v, sizeof v);
  std::memcpy(&p.ceiling, &c, sizeof c);
  return p;
}

CTensionGauge::Change CTensionGauge::apply(float valueStep, float ceilingStep) {
  uint64_t seen = m_word.load(std::memory_order_acquire);
  Change change;
  for (;;) {
    const Pair old = unpack(seen);
    float ceiling = old.ceiling;
    if (ceiling < ceilingCap) {
      ceiling += ceilingStep;
      if (ceiling > ceilingCap)
        ceiling = ceilingCap;
    }
    float value = old.value + valueStep;
    if (value > ceiling)
      value = ceiling;
    if (value < floor)
      value = floor;
    change = Change{old.value, old.ceiling, value, ceiling};
    if (m_word.compare_exchange_weak(seen, pack(value, ceiling), std::memory_order_acq_rel,
                                     std::memory_order_acquire))
      break;
  }
  m_previousCeiling.store(change.oldCeiling, std::memory_order_relaxed);
  return change;
}
