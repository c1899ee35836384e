#include "engine/gameplay/spline.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/cluster/cluster.h"
#include "engine/core/tty.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/cluster_create.h"
#include "engine/scene/world_matrix.h"

namespace Radad::PGameplay {
namespace {

Vector3 v(float x, float y, float z) {
  Vector3 r;
  r.m_elements[0] = x;
  r.m_elements[1] = y;
  r.m_elements[2] = z;
  return r;
}

void setPoints(PSpline& s, std::initializer_list<Vector3> points) {
  ASSERT_EQ(s.m_controlPoints.resize(static_cast<uint32_t>(points.size())), 0u);
  uint32_t i = 0;
  for (const Vector3& p : points) {
    s.m_controlPoints[i++] = p;
  }
}

void expectNear(const Vector3& a, float x, float y, float z, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.m_elements[0], x, tolerance);
  EXPECT_NEAR(a.m_elements[1], y, tolerance);
  EXPECT_NEAR(a.m_elements[2], z, tolerance);
}

class CountingSink : public PTTYCallback {
public:
  int32_t print(uint32_t, const char* text) override {
    last = text;
    ++count;
    return 0;
  }
  std::string last;
  int count = 0;
};

TEST(Spline, OnePointHasNoSegmentsAndKeepsTheOldLength) {
  PSpline s;
  setPoints(s, {v(1, 2, 3)});
  s.m_length = 5.0f;
  EXPECT_EQ(s.getSegmentCount(), 0u);
  EXPECT_EQ(s.lengthOfSegment(0), 0.0f);
  EXPECT_EQ(s.approxLength(), 0.0f);
  s.rebuildDistanceTable();
  EXPECT_EQ(s.m_distanceTable.count(), 0u);
  EXPECT_EQ(s.getLength(), 5.0f);
  expectNear(s.getPointAtDistance(2.0f), 1, 2, 3);
}

TEST(Spline, TwoOpenPointsMakeAUniformStraightLine) {
  PSpline s;
  setPoints(s, {v(0, 0, 0), v(4, 0, 0)});
  EXPECT_EQ(s.getSegmentCount(), 1u);
  for (float t : {0.0f, 0.25f, 0.5f, 0.8f, 1.0f}) {
    expectNear(s.evaluateSegment(0, t), 4.0f * t, 0, 0);
  }
  EXPECT_NEAR(s.approxLength(), 4.0f, 1e-5f);
  s.rebuildDistanceTable();
  // Each recorded sample adds its carried residual as well, so the measure
  // runs a little over the true length.
  EXPECT_NEAR(s.getLength(), 4.0f, 0.05f);
  const uint32_t n = s.m_distanceTable.count();
  ASSERT_GE(n, 40u);
  EXPECT_EQ(s.m_distanceTable[n - 1].t, 1.0f) << "an open spline ends with its end sample";
  // The length wraps to the start.
  expectNear(s.getPointAtDistance(s.getLength()), 0, 0, 0);
  const Vector3 back = s.getPointAtDistance(-0.5f);
  const Vector3 fromEnd = s.getPointAtDistance(s.getLength() - 0.5f);
  expectNear(back, fromEnd.m_elements[0], fromEnd.m_elements[1], fromEnd.m_elements[2]);
  expectNear(s.getPointAtDistance(s.getLength() + 1.0f), 1.0f, 0, 0, 0.02f);
  expectNear(s.getPointAtDistance(2.0f), 2.0f, 0, 0, 0.02f);
  expectNear(s.getTangentAtDistance(1.0f), 1, 0, 0);
}

TEST(Spline, TwoLoopedPointsGoThereAndBackEasingInAndOut) {
  PSpline s;
  setPoints(s, {v(0, 0, 0), v(4, 0, 0)});
  s.m_isLoop = true;
  EXPECT_EQ(s.getSegmentCount(), 2u);
  expectNear(s.evaluateSegment(0, 0.5f), 2, 0, 0);
  // Zero tangents: 3t^2 - 2t^3.
  expectNear(s.evaluateSegment(0, 0.25f), 0.625f, 0, 0);
  expectNear(s.evaluateSegment(1, 0.25f), 4.0f - 0.625f, 0, 0);
  s.rebuildDistanceTable();
  EXPECT_NEAR(s.getLength(), 8.0f, 0.1f);
  expectNear(s.getPointAtDistance(s.getLength() * 0.5f), 4, 0, 0, 0.15f);
}

TEST(Spline, TensionOneMakesStraightEasedSegments) {
  PSpline s;
  setPoints(s, {v(0, 0, 0), v(2, 0, 0), v(2, 2, 0)});
  s.m_tension = 1.0f;
  expectNear(s.evaluateSegment(0, 0.5f), 1, 0, 0);
  expectNear(s.evaluateSegment(0, 0.25f), 2.0f * 0.15625f, 0, 0);
  expectNear(s.evaluateSegment(1, 0.5f), 2, 1, 0);
}

// The distance lookup written out plainly from public parts: wrap, table
// position, two independent segment evaluations, blend, transform.
Vector3 plainPointAtDistance(const PSpline& s, float distance) {
  float fx[3] = {1, 0, 0}, fy[3] = {0, 1, 0}, fz[3] = {0, 0, 1}, ft[3] = {0, 0, 0};
  if (const PWorldMatrix* m = s.getLocalToWorldMatrix()) {
    const auto& r = m->m_matrix;
    for (int k = 0; k < 3; ++k) {
      fx[k] = r[k][3];
      fy[k] = r[0][k];
      fz[k] = r[1][k];
      ft[k] = r[2][k];
    }
  }
  auto place = [&](const Vector3& p) {
    Vector3 out;
    for (int k = 0; k < 3; ++k) {
      out.m_elements[k] = p.m_elements[0] * fx[k] + p.m_elements[1] * fy[k] + p.m_elements[2] * fz[k] + ft[k];
    }
    return out;
  };
  const uint32_t n = s.m_distanceTable.count();
  const float l = s.getLength();
  if (n == 0 || l == 0.0f || !std::isfinite(distance)) {
    return place(s.evaluateSegment(0, 0.0f));
  }
  const float u = (distance - std::floor(distance / l) * l) / l;
  const float f = u * static_cast<float>(n - 1);
  float floorF = std::floor(f);
  if (!(floorF >= 0.0f)) {
    floorF = 0.0f;
  }
  const uint32_t m = floorF < static_cast<float>(n) ? static_cast<uint32_t>(floorF) : n - 1;
  uint32_t o = m + 1;
  if (o >= n) {
    o = s.getIsLooped() ? 0 : m;
  }
  const float weight = f - floorF;
  const Vector3 pa = s.evaluateSegment(static_cast<int32_t>(s.m_distanceTable[m].segment), s.m_distanceTable[m].t);
  const Vector3 pb = s.evaluateSegment(static_cast<int32_t>(s.m_distanceTable[o].segment), s.m_distanceTable[o].t);
  Vector3 p;
  for (int k = 0; k < 3; ++k) {
    p.m_elements[k] = pa.m_elements[k] + weight * (pb.m_elements[k] - pa.m_elements[k]);
  }
  return place(p);
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// One Hermite segment written out plainly from getControlPoint.
Vector3 plainSegment(const PSpline& s, int32_t segment, float t) {
  float p[4][3];
  for (int i = 0; i < 4; ++i) {
    const Vector3 c = s.getControlPoint(segment - 1 + i);
    for (int k = 0; k < 3; ++k) {
      p[i][k] = c.m_elements[k];
    }
  }
  auto length = [](const float* d) {
    const float sq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    return sq <= FLT_MIN ? 0.0f : std::sqrt(sq);
  };
  auto tangent = [&](const float* previous, const float* point, const float* next, float* out) {
    float d[3];
    for (int k = 0; k < 3; ++k) {
      d[k] = 0.5f * ((point[k] - previous[k]) + (next[k] - point[k]));
    }
    const float l = length(d);
    for (int k = 0; k < 3; ++k) {
      out[k] = l == 0.0f ? 0.0f : ((1.0f - s.m_tension) / l) * d[k];
    }
  };
  float t1[3], t2[3], chord[3];
  tangent(p[0], p[1], p[2], t1);
  tangent(p[1], p[2], p[3], t2);
  for (int k = 0; k < 3; ++k) {
    chord[k] = p[2][k] - p[1][k];
  }
  const float w = length(chord);
  const float t2s = t * t;
  const float t3 = t2s * t;
  Vector3 out;
  for (int k = 0; k < 3; ++k) {
    out.m_elements[k] = (2.0f * t3 - 3.0f * t2s + 1.0f) * p[1][k] + ((t3 - 2.0f * t2s + t) * w) * t1[k] +
                        (3.0f * t2s - 2.0f * t3) * p[2][k] + ((t3 - t2s) * w) * t2[k];
  }
  return out;
}

TEST(Spline, PointLookupMatchesThePlainFormBitForBit) {
  PWorldMatrix placed;
  placed.m_matrix[0][0] = 0.8f;
  placed.m_matrix[0][2] = 0.6f;
  placed.m_matrix[1][1] = 1.0f;
  placed.m_matrix[0][3] = 0.6f;
  placed.m_matrix[2][3] = -0.8f;
  placed.m_matrix[2][0] = 3.0f;
  placed.m_matrix[2][2] = -1.0f;
  struct Case {
    const char* name;
    int points;
    bool loop;
    float tension;
    bool matrix;
  };
  const Case cases[] = {
      {"two points, open", 2, false, 0.0f, false},
      {"two points, looped", 2, true, 0.0f, true},
      {"wavy, open, placed", 16, false, 0.0f, true},
      {"wavy, looped, tension", 9, true, 0.3f, true},
      {"wavy, open, tension one", 5, false, 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PSpline s;
    ASSERT_EQ(s.m_controlPoints.resize(static_cast<uint32_t>(c.points)), 0u);
    for (int i = 0; i < c.points; ++i) {
      s.m_controlPoints[static_cast<uint32_t>(i)] =
          v(static_cast<float>(i) * 2.0f, std::sin(static_cast<float>(i)), std::cos(static_cast<float>(i) * 0.5f));
    }
    s.m_isLoop = c.loop;
    s.m_tension = c.tension;
    s.m_localToWorldMatrix = c.matrix ? &placed : nullptr;
    s.rebuildDistanceTable();
    const float l = s.getLength();
    ASSERT_GT(l, 0.0f);
    std::vector<float> distances = {0.0f, -0.0f, l, -l, l * 2.0f, l + 0.01f, -0.01f, -l * 3.5f, 1.0e6f,
                                    std::nextafter(l, 0.0f), std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::quiet_NaN()};
    for (int i = 0; i <= 4000; ++i) {
      distances.push_back(l * (static_cast<float>(i) / 2000.0f - 0.5f));
    }
    for (int32_t segment = -1; segment <= static_cast<int32_t>(s.getSegmentCount()); ++segment) {
      for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
        const Vector3 fast = s.evaluateSegment(segment, t);
        const Vector3 plain = plainSegment(s, segment, t);
        for (int k = 0; k < 3; ++k) {
          ASSERT_TRUE(sameBits(fast.m_elements[k], plain.m_elements[k])) << "segment " << segment << " t " << t;
        }
      }
    }
    for (float d : distances) {
      const Vector3 fast = s.getPointAtDistance(d);
      const Vector3 plain = plainPointAtDistance(s, d);
      for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(sameBits(fast.m_elements[k], plain.m_elements[k]))
            << "distance " << d << " axis " << k << ": " << fast.m_elements[k] << " vs " << plain.m_elements[k];
      }
    }
  }
}

TEST(Spline, PointLookupSpreadsOverNMinusOneAndRotationOverN) {
  PSpline s;
  setPoints(s, {v(0, 0, 0), v(4, 0, 0)});
  ASSERT_EQ(s.m_distanceTable.resize(3), 0u);
  const float h = std::sqrt(0.5f);
  const float ts[3] = {0.0f, 0.5f, 1.0f};
  for (uint32_t i = 0; i < 3; ++i) {
    s.m_distanceTable[i] = PSplineDistanceSample{0, ts[i], 0.0f, {0.0f, 0.0f, 0.0f, 1.0f}};
  }
  s.m_distanceTable[2].rotation[2] = h; // 90 degrees about z
  s.m_distanceTable[2].rotation[3] = h;
  s.m_length = 3.0f;
  // u = 0.5: the point reads entry (N - 1) * u = 1 exactly, the rotation
  // halfway between entries 1 and 2 (N * u = 1.5).
  expectNear(s.getPointAtDistance(1.5f), 2, 0, 0);
  const Matrix3 r = s.getRotationAtDistance(1.5f);
  EXPECT_NEAR(r.m_elements[0], h, 1e-4f);
  EXPECT_NEAR(r.m_elements[1], h, 1e-4f);
}

TEST(Spline, ParallelTangentWarnsOnlyWithoutKeepUpright) {
  PSpline s;
  setPoints(s, {v(0, 0, 0), v(4, 0, 0)});
  s.rebuildDistanceTable();
  CountingSink sink;
  ttySetCallback(&sink);
  Matrix4 m;
  s.getSplinePointAndRotation(1.0f, m, false);
  EXPECT_EQ(sink.count, 1);
  EXPECT_NE(sink.last.find("Spline tangent and control point X axis are parallel."), std::string::npos);
  // Fallback frame: X = the control point axis, Y = up, Z = the tangent.
  EXPECT_EQ(m.m_elements[0], 1.0f);
  EXPECT_EQ(m.m_elements[5], 1.0f);
  EXPECT_EQ(m.m_elements[8], 1.0f);
  EXPECT_NEAR(m.m_elements[12], 1.0f, 0.02f);
  EXPECT_EQ(m.m_elements[15], 1.0f);
  s.getSplinePointAndRotation(1.0f, m, true);
  EXPECT_EQ(sink.count, 1);
  EXPECT_NEAR(m.m_elements[2], -1.0f, 1e-6f) << "X = up x tangent";
  EXPECT_NEAR(m.m_elements[8], 1.0f, 1e-6f) << "Z = the horizontal tangent";
  ttySetCallback(nullptr);
}

TEST(Spline, VerticalTangentKeptUprightTakesTheWorldXAxis) {
  PSpline s;
  setPoints(s, {v(0, 0, 0), v(0, 4, 0)});
  s.rebuildDistanceTable();
  Matrix4 m;
  s.getSplinePointAndRotation(1.0f, m, true);
  for (float e : m.m_elements) {
    EXPECT_FALSE(std::isnan(e));
  }
  EXPECT_EQ(m.m_elements[0], 1.0f);
  EXPECT_EQ(m.m_elements[10], 1.0f);
}

TEST(Spline, ShortEulerListReadsMissingAnglesAsZero) {
  PSpline s;
  setPoints(s, {v(0, 0, 0), v(1, 0, 0), v(2, 0, 0)});
  ASSERT_EQ(s.m_eulers.resize(1), 0u);
  s.m_eulers[0] = v(0, 0, 90);
  const Quat start = s.getSegmentRotation(0, 0.0f);
  EXPECT_NEAR(start.m_elements[2], std::sqrt(0.5f), 1e-5f);
  const Quat beyond = s.getSegmentRotation(1, 0.5f);
  EXPECT_EQ(beyond.m_elements[2], 0.0f);
  EXPECT_EQ(beyond.m_elements[3], 1.0f);
  s.rebuildDistanceTable();
  EXPECT_GT(s.m_distanceTable.count(), 10u);
}

TEST(Spline, UnsampledLoopAnswersAsAnEmptyTable) {
  PSpline s;
  setPoints(s, {v(0, 0, 0), v(1, 0, 0)});
  s.m_isLoop = true;
  s.m_sampleSpacing = 100.0f;
  s.rebuildDistanceTable();
  EXPECT_EQ(s.m_distanceTable.count(), 1u);
  EXPECT_EQ(s.getLength(), 0.0f);
  expectNear(s.getPointAtDistance(0.5f), 0, 0, 0);
  const Vector3 t = s.getTangentAtDistance(0.5f);
  EXPECT_FALSE(std::isnan(t.m_elements[0]));
  EXPECT_EQ(s.getRotationAtDistance(0.5f).m_elements[0], 1.0f);
}

TEST(Spline, ResizedEntriesHoldTheDefaultSample) {
  PArray<PSplineDistanceSample> table;
  ASSERT_EQ(table.resize(2), 0u);
  EXPECT_EQ(table[1].segment, 0u);
  EXPECT_EQ(table[1].rotation[0], 1.0f);
  EXPECT_EQ(table[1].rotation[3], 1.0f);
}

TEST(Spline, EqualPointsGiveAZeroDirection) {
  PSpline s;
  setPoints(s, {v(1, 1, 1), v(1, 1, 1)});
  expectNear(s.getSegmentDirection(0, 0.5f), 0, 0, 0, 0.0f);
}

TEST(Spline, NullMatrixIsTheIdentityAndAMatrixPlacesResults) {
  PSpline s;
  setPoints(s, {v(0, 0, 0), v(4, 0, 0)});
  s.rebuildDistanceTable();
  PWorldMatrix placed;
  placed.m_matrix[2][0] = 10.0f; // translation x
  s.m_localToWorldMatrix = &placed;
  expectNear(s.getPointAtDistance(2.0f), 12.0f, 0, 0, 0.02f);
  expectNear(s.getTangentAtDistance(2.0f), 1, 0, 0);
}

TEST(Spline, CloneCopyTakesEveryMemberAndMeasuresTheCopy) {
  PSpline source;
  setPoints(source, {v(0, 0, 0), v(3, 0, 0), v(3, 3, 0)});
  ASSERT_EQ(source.m_eulers.resize(3), 0u);
  source.m_eulers[2] = v(0, 45, 0);
  source.m_tension = 0.25f;
  source.m_isLoop = true;
  source.rebuildDistanceTable();
  PWorldMatrix matrix;
  PSpline copy;
  copy.m_localToWorldMatrix = &matrix;
  ASSERT_EQ(copy.copyForClone(source), 0u);
  EXPECT_EQ(copy.m_localToWorldMatrix, &matrix);
  EXPECT_EQ(copy.m_eulers.count(), 3u);
  EXPECT_TRUE(copy.m_isLoop);
  EXPECT_EQ(copy.m_tension, 0.25f);
  EXPECT_EQ(copy.getLength(), source.getLength());
  EXPECT_EQ(copy.m_distanceTable.count(), source.m_distanceTable.count());
  PSpline points;
  ASSERT_EQ(points.copyControlPoints(source.m_controlPoints), 0u);
  EXPECT_EQ(points.getControlPointCount(), 3u);
  EXPECT_EQ(points.m_controlPoints[2].m_elements[1], 3.0f);
}

TEST(Spline, LoadedSplinesAreMeasuredByTheFixUpAndReflectTheirMembers) {
  PCluster cluster;
  PSpline* spline = clusterCreate<PSpline>(cluster);
  ASSERT_NE(spline, nullptr);
  setPoints(*spline, {v(0, 0, 0), v(2, 0, 0)});
  PClassDescriptor& d = PSpline::staticClassDescriptor();
  PClusterObjectIterator it(cluster, d);
  ASSERT_TRUE(it.valid());
  EXPECT_EQ(d.fixupInstanceList(it.m_list), 0u);
  EXPECT_GT(spline->m_distanceTable.count(), 10u);
  EXPECT_NEAR(spline->getLength(), 2.0f, 0.1f);
  spline->m_distanceTable.resize(0);
  PSpline::afterLoad(cluster);
  EXPECT_GT(spline->m_distanceTable.count(), 10u);
  for (const char* member : {"m_controlPoints", "m_eulers", "m_localToWorldMatrix", "m_isLoop", "m_tension"}) {
    EXPECT_NE(d.findDataMember(member), nullptr) << member;
  }
  for (const char* method : {"getSplinePoint", "getSplinePointAndRotation", "getLength", "approxLength"}) {
    EXPECT_NE(d.findOwnMethod(method), nullptr) << method;
  }
}

} // namespace
} // namespace Radad::PGameplay
