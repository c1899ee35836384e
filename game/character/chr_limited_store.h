// The character's clamping stores: narrow fields (bytes, 16-bit values,
// factors) are written through these so that a value out of the field's range
// is replaced by a bound or a given substitute. Each store describes a
// replacement with the range report of game/data/limited_value.h, formatted
// only while a debug sink listens; nothing else reads it.
#pragma once

#include <cstdint>

#include "game/data/limited_value.h"

// float, min..max: a value below stores min, above stores max (the report
// prints the four values with "%.3f"). NaN is in range and stored as it is.
inline float* assignLimitedFloat(float* field, float value, float max, float min) {
  const bool below = value < min;
  const bool above = value > max;
  if (limitReportSink != nullptr) [[unlikely]] {
    if (below || above)
      reportLimitValueOverFloat(LimitReportKind::F32, *field, value, min, max, '=', below ? '<' : '>');
  }
  *field = below ? min : above ? max : value;
  return field;
}
