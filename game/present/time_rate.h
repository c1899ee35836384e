// Presentation extras the application and the input actions use: time rates
// by category, and stopping the ambient sound layers.
#pragma once

#include <atomic>
#include <cstdint>

// A set of time-rate factors, each applying to the categories in its mask.
struct TimeRateSet {
  static constexpr int32_t kMaxFactors = 8;
  struct Factor {
    uint32_t mask;
    float factor;
  };
  Factor factors[kMaxFactors] = {};
  int32_t count = 0;
};

// The product of the factors whose masks meet mask; 1.0 when none match.
float getTimeRate(const TimeRateSet& set, uint32_t mask);

// The game world's time-rate service: its factor set and a factor per side
// relation (index 0: the player's side, 1: the other side). Absent until the
// world makes it; then every rate is 1.0.
struct CTimeRateService {
  TimeRateSet rates;
  float sideFactors[2] = {1.0f, 1.0f};
};
// The installed service (read on every time-scale query, so inline).
struct TimeRateServiceStore {
  static inline std::atomic<CTimeRateService*> service{nullptr};
};
// The installed service, or null.
inline CTimeRateService* timeRateService() { return TimeRateServiceStore::service.load(std::memory_order_acquire); }
// Installs a service (null removes it); answers the previous one.
CTimeRateService* installTimeRateService(CTimeRateService* service);
// The world rate of a category mask: getTimeRate of the service, 1.0 without one.
inline float getWorldTimeRate(uint32_t mask) {
  const CTimeRateService* service = timeRateService();
  return service != nullptr ? getTimeRate(service->rates, mask) : 1.0f;
}

// What a character gives the time service for its time scale.
struct ChrTimeRateInputs {
  float overrideScale = -1.0f;  // 0 or more: the character's override
  bool decaying = false;        // the decaying timed parameter stands in for everything
  float decayValue = 1.0f;      // that parameter's value
  int32_t sideRelation = 1;     // 1 the player's side, 2 the other
  // The product of the character's timed parameters for a category.
  float (*scaleProduct)(const void* chr, uint32_t mask, bool includeState, bool includeAction, bool exclude) = nullptr;
  const void* chr = nullptr;
};
// getChrTimeRate (below) with the character's answers given as callables,
// asked only when the rule needs them: product(mask, exclude) for the scale
// product and sideRelation() for the side relation (the inputs' scaleProduct
// and sideRelation are not used). A character asks it several times a frame;
// inline, the whole rule costs no call.
template <class Product, class SideRelation>
float getChrTimeRateWith(uint32_t mask, const ChrTimeRateInputs& chr, bool exclude, Product&& product,
                         SideRelation&& sideRelation) {
  const CTimeRateService* service = timeRateService();
  if (chr.overrideScale >= 0.0f && mask != 0x20000u) [[unlikely]] {
    float rate = chr.overrideScale;
    if (service != nullptr) {
      for (int32_t i = 2; i <= 3 && i < service->rates.count; ++i)
        if ((service->rates.factors[i].mask & mask) != 0)
          rate *= service->rates.factors[i].factor;
    }
    return rate;
  }
  if (chr.decaying) [[unlikely]]
    return chr.decayValue;
  float rate = (mask & 0xFFFFFu) != 0 && service != nullptr ? getTimeRate(service->rates, mask) : 1.0f;
  if (service != nullptr)
    rate *= service->sideFactors[sideRelation() == 1 ? 0 : 1];
  return rate * product(mask, exclude);
}

// A character's time scale for a category mask: the override times factors 2
// and 3 (not for mask 0x20000); else the decaying parameter; else the world
// rate (for masks with any of bits 0-19) times the side factor times the
// character's scale product.
inline float getChrTimeRate(uint32_t mask, const ChrTimeRateInputs& chr, bool includeState, bool includeAction,
                            bool exclude) {
  // Without a product the rate is multiplied by 1.0, which changes no bit.
  return getChrTimeRateWith(
      mask, chr, exclude,
      [&](uint32_t m, bool ex) {
        return chr.scaleProduct != nullptr ? chr.scaleProduct(chr.chr, m, includeState, includeAction, ex) : 1.0f;
      },
      [&chr] { return chr.sideRelation; });
}

// Stops the ambient sound layers. There are none yet.
void stopAmbientSe(int32_t layer);
