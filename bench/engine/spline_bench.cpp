// Distance lookups on a measured spline: getPointAtDistance (wrap, table
// position, two segment evaluations, transform) against the same two
// evaluations, blend and transform at a known table position. Also the cost
// of measuring a spline, reported per segment.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/gameplay/spline.h"
#include "engine/scene/world_matrix.h"

namespace {

using namespace Radad;
using Radad::PGameplay::PSpline;

// A wavy open spline of 16 points, placed by a translated matrix.
struct Fixture {
  Fixture() {
    spline.m_controlPoints.resize(16);
    for (uint32_t i = 0; i < 16; ++i) {
      spline.m_controlPoints[i].m_elements[0] = static_cast<float>(i) * 2.0f;
      spline.m_controlPoints[i].m_elements[1] = std::sin(static_cast<float>(i));
      spline.m_controlPoints[i].m_elements[2] = std::cos(static_cast<float>(i) * 0.5f);
    }
    matrix.m_matrix[2][0] = 3.0f;
    matrix.m_matrix[2][2] = -1.0f;
    spline.m_localToWorldMatrix = &matrix;
    spline.rebuildDistanceTable();
  }
  PWorldMatrix matrix;
  PSpline spline;
};

void BM_SplinePointAtDistance(benchmark::State& state) {
  Fixture f;
  const float length = f.spline.getLength();
  float d = 0.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.spline.getPointAtDistance(d));
    d += 0.37f;
    if (d > length) {
      d -= length;
    }
  }
}
BENCHMARK(BM_SplinePointAtDistance);

void BM_SplinePointAtDistanceReference(benchmark::State& state) {
  Fixture f;
  const uint32_t n = f.spline.m_distanceTable.count();
  uint32_t m = 0;
  const auto& r = f.matrix.m_matrix;
  for (auto _ : state) {
    const auto& a = f.spline.m_distanceTable[m];
    const auto& b = f.spline.m_distanceTable[m + 1];
    const Vector3 pa = f.spline.evaluateSegment(static_cast<int32_t>(a.segment), a.t);
    const Vector3 pb = f.spline.evaluateSegment(static_cast<int32_t>(b.segment), b.t);
    float p[3];
    for (int k = 0; k < 3; ++k) {
      p[k] = pa.m_elements[k] + 0.5f * (pb.m_elements[k] - pa.m_elements[k]);
    }
    Vector3 out;
    for (int k = 0; k < 3; ++k) {
      out.m_elements[k] = p[0] * r[k][3] + p[1] * r[0][k] + p[2] * r[1][k] + r[2][k];
    }
    benchmark::DoNotOptimize(out);
    m = m + 2 < n ? m + 1 : 0;
  }
}
BENCHMARK(BM_SplinePointAtDistanceReference);

// One rebuild of the 15-segment fixture; the counter gives the time per segment.
void BM_SplineRebuildDistanceTable(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    f.spline.rebuildDistanceTable();
    benchmark::DoNotOptimize(f.spline.m_distanceTable.data());
  }
  state.counters["segments"] = static_cast<double>(f.spline.getSegmentCount());
  // Seconds per segment.
  state.counters["per_segment"] = benchmark::Counter(
      static_cast<double>(f.spline.getSegmentCount()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SplineRebuildDistanceTable)->Unit(benchmark::kMillisecond);

} // namespace
