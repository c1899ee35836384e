#include "game/present/time_rate.h"

#include <atomic>

namespace {
std::atomic<CTimeRateService*> g_service{nullptr};
} // namespace

CTimeRateService* timeRateService() { return g_service.load(std::memory_order_acquire); }

CTimeRateService* installTimeRateService(CTimeRateService* service) { return g_service.exchange(service); }

float getWorldTimeRate(uint32_t mask) {
  const CTimeRateService* service = timeRateService();
  return service != nullptr ? getTimeRate(service->rates, mask) : 1.0f;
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
