#include "system/ui/ui_curve.h"

#include <cmath>

namespace {

float chord(const float4& a, const float4& b) {
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// One lane of the uniform Catmull-Rom segment from p1 to p2 at u.
float segmentLane(float p0, float p1, float p2, float p3, float u) {
  const float u2 = u * u, u3 = u2 * u;
  return 0.5f * (2.0f * p1 + (p2 - p0) * u + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * u2 +
                 (3.0f * p1 - p0 - 3.0f * p2 + p3) * u3);
}

float4 segment(const float4& p0, const float4& p1, const float4& p2, const float4& p3, float u) {
  return float4{segmentLane(p0.x, p1.x, p2.x, p3.x, u), segmentLane(p0.y, p1.y, p2.y, p3.y, u),
                segmentLane(p0.z, p1.z, p2.z, p3.z, u), segmentLane(p0.w, p1.w, p2.w, p3.w, u)};
}

}  // namespace

void catmullRomThroughThree(float4* out, const float4& first, const float4& middle, const float4& last, float t) {
  const float a = chord(first, middle), b = chord(middle, last);
  const float total = a + b;
  if (!(total > 0.0f)) {
    *out = middle;
    return;
  }
  const float share = a / total;
  if (t < share || share >= 1.0f) {
    const float u = share > 0.0f ? t / share : 0.0f;
    *out = segment(first, first, middle, last, u);
  } else {
    *out = segment(first, middle, last, last, (t - share) / (1.0f - share));
  }
}
