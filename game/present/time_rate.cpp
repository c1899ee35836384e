#include "game/present/time_rate.h"

CTimeRateService* installTimeRateService(CTimeRateService* service) {
  return TimeRateServiceStore::service.exchange(service);
}

float getTimeRate(const TimeRateSet& set, uint32_t mask) {
  float rate = 1.0f;
  const int32_t count = set.count < 0 ? 0 : (set.count > TimeRateSet::kMaxFactors ? TimeRateSet::kMaxFactors : set.count);
  for (int32_t i = 0; i < count; ++i) {
    if ((set.factors[i].mask & mask) != 0) {
      rate *= set.factors[i].factor;
    }
  }
  return rate;
}

void stopAmbientSe(int32_t /*layer*/) {}
