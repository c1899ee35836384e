#include "game/present/time_rate.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {
std::atomic<CTimeRateService*> g_service{nullptr};
std::mutex g_stopSeMutex;
std::map<uint32_t, int32_t> g_stopSeCalls;
} // namespace

CTimeRateService* timeRateService() { return g_service.load(std::memory_order_acquire); }

CTimeRateService* installTimeRateService(CTimeRateService* service) { return g_service.exchange(service); }

float getWorldTimeRate(uint32_t mask) {
  const CTimeRateService* service = timeRateService();
  return service != nullptr ? getTimeRate(service->rates, mask) : 1.0f;
}

float getChrTimeRate(uint32_t mask, const ChrTimeRateInputs& chr, bool includeState, bool includeAction, bool exclude) {
  const CTimeRateService* service = timeRateService();
  if (chr.overrideScale >= 0.0f && mask != 0x20000u) {
    float rate = chr.overrideScale;
    if (service != nullptr) {
      for (int32_t i = 2; i <= 3 && i < service->rates.count; ++i)
        if ((service->rates.factors[i].mask & mask) != 0)
          rate *= service->rates.factors[i].factor;
    }
    return rate;
  }
  if (chr.decaying)
    return chr.decayValue;
  float rate = (mask & 0xFFFFFu) != 0 && service != nullptr ? getTimeRate(service->rates, mask) : 1.0f;
  if (service != nullptr)
    rate *= service->sideFactors[chr.sideRelation == 1 ? 0 : 1];
  if (chr.scaleProduct != nullptr)
    rate *= chr.scaleProduct(chr.chr, mask, includeState, includeAction, exclude);
  return rate;
}

void stopSe(int32_t, uint32_t ownerKey, int32_t) {
  std::lock_guard<std::mutex> lock(g_stopSeMutex);
  ++g_stopSeCalls[ownerKey];
}

int32_t stopSeCalls(uint32_t ownerKey) {
  std::lock_guard<std::mutex> lock(g_stopSeMutex);
  const auto it = g_stopSeCalls.find(ownerKey);
  return it != g_stopSeCalls.end() ? it->second : 0;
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
