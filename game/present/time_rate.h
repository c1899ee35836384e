// Presentation extras the application and the input actions use: time rates
// by category, and stopping the ambient sound layers.
#pragma once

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

// Stops the ambient sound layers. There are none yet.
void stopAmbientSe(int32_t layer);
