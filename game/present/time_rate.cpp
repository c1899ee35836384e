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
