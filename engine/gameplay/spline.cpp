#include "engine/gameplay/spline.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/cluster/cluster.h"
#include "engine/cluster/instance_list.h"
#include "engine/core/tty.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/script/callers.h"
#include "engine/scene/world_matrix.h"

namespace Radad::PGameplay {

namespace {

struct V3 {
  float x, y, z;
};

V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(float s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// A length whose square does not exceed the smallest normal float counts as 0.
bool isZeroLength(V3 a) { return dot(a, a) <= FLT_MIN; }
float length(V3 a) { return isZeroLength(a) ? 0.0f : std::sqrt(dot(a, a)); }
// The unit vector, or the zero vector for a zero length.
V3 normalised(V3 a) {
  const float l = length(a);
  return l == 0.0f ? V3{0.0f, 0.0f, 0.0f} : V3{a.x / l, a.y / l, a.z / l};
}

V3 fromVector(const Vector3& v) { return {v.m_elements[0], v.m_elements[1], v.m_elements[2]}; }
Vector3 toVector(V3 a) {
  Vector3 v;
  v.m_elements[0] = a.x;
  v.m_elements[1] = a.y;
  v.m_elements[2] = a.z;
  return v;
}

// Axes of a packed world matrix; the identity for null.
struct Frame {
  V3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1}, t{0, 0, 0};
};
Frame frameOf(const PWorldMatrix* m) {
  Frame f;
  if (m != nullptr) {
    const auto& r = m->m_matrix;
    f.x = {r[0][3], r[1][3], r[2][3]};
    f.y = {r[0][0], r[0][1], r[0][2]};
    f.z = {r[1][0], r[1][1], r[1][2]};
    f.t = {r[2][0], r[2][1], r[2][2]};
  }
  return f;
}
V3 transformDirection(const Frame& f, V3 a) { return a.x * f.x + a.y * f.y + a.z * f.z; }
V3 transformPoint(const Frame& f, V3 a) { return transformDirection(f, a) + f.t; }

struct Q {
  float x, y, z, w;
};
Q multiply(Q a, Q b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Qz(z) Qy(y) Qx(x) of Euler angles in degrees: x is applied first.
Q fromEulerDegrees(V3 degrees) {
  const float k = 0.017453292f * 0.5f;
  const Q qx{std::sin(degrees.x * k), 0.0f, 0.0f, std::cos(degrees.x * k)};
  const Q qy{0.0f, std::sin(degrees.y * k), 0.0f, std::cos(degrees.y * k)};
  const Q qz{0.0f, 0.0f, std::sin(degrees.z * k), std::cos(degrees.z * k)};
  return multiply(multiply(qz, qy), qx);
}

// Spherical interpolation on the shorter arc; plain weights once the
// quaternions are within the threshold; not renormalised.
Q slerp(Q a, Q b, float t) {
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  if (d < 0.0f) {
    a = {-a.x, -a.y, -a.z, -a.w};
    d = -d;
  }
  float wa = 1.0f - t;
  float wb = t;
  if (d < 0.999f) {
    const float theta = std::acos(d);
    const float s = std::sin(theta);
    wa = std::sin((1.0f - t) * theta) / s;
    wb = std::sin(t * theta) / s;
  }
  return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}

Q fromArray(const float (&r)[4]) { return {r[0], r[1], r[2], r[3]}; }

Matrix3 rotationMatrix(Q q) {
  Matrix3 m;
  float* e = m.m_elements;
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  e[0] = 1.0f - 2.0f * (yy + zz);
  e[1] = 2.0f * (xy + wz);
  e[2] = 2.0f * (xz - wy);
  e[4] = 2.0f * (xy - wz);
  e[5] = 1.0f - 2.0f * (xx + zz);
  e[6] = 2.0f * (yz + wx);
  e[8] = 2.0f * (xz + wy);
  e[9] = 2.0f * (yz - wx);
  e[10] = 1.0f - 2.0f * (xx + yy);
  return m;
}

V3 column(const Matrix3& m, int c) { return {m.m_elements[4 * c], m.m_elements[4 * c + 1], m.m_elements[4 * c + 2]}; }

// Table position of a fraction u in [0, 1) spread over `spread` intervals:
// entries m and o and the weight between them.
struct Lookup {
  uint32_t m, o;
  float weight;
};
Lookup lookup(float u, float spread, uint32_t n, bool loop) {
  const float f = u * spread;
  // A positive f below 2^23 floors by truncation, exactly; the rest (zeros,
  // negatives, NaN, huge values) takes the library floor.
  float floorF = f > 0.0f && f < 8388608.0f ? static_cast<float>(static_cast<int32_t>(f)) : std::floor(f);
  if (!(floorF >= 0.0f)) {
    floorF = 0.0f;
  }
  uint32_t m = floorF < static_cast<float>(n) ? static_cast<uint32_t>(floorF) : n - 1;
  uint32_t o = m + 1;
  if (o >= n) {
    o = loop ? 0 : m;
  }
  return {m, o, f - floorF};
}

// (distance - floor(distance / l) * l) / l. For a distance within the first
// length the floor is +0 and the result is the first quotient itself, so the
// floor, the product and the second division are left out there.
[[gnu::always_inline]] inline float wrappedDistance(float distance, float l) {
  const float q = distance / l;
  if (q > 0.0f && q < 1.0f) {
    return q;
  }
  return (distance - std::floor(q) * l) / l;
}

} // namespace

uint32_t PSpline::getSegmentCount() const {
  const uint32_t n = m_controlPoints.count();
  if (n < 2) {
    return 0;
  }
  return m_isLoop ? n : n - 1;
}

namespace {

// The bodies of getControlPoint and evaluateSegment, inlined into the
// distance lookups, which run every frame for every spline follower.
[[gnu::always_inline]] inline V3 controlPoint(const PArray<Vector3>& points, bool loop, int32_t index) {
  const uint32_t n = points.count();
  if (n == 0) {
    return {0.0f, 0.0f, 0.0f};
  }
  if (loop) {
    // Indices run from -1 to n + 1: the remainder is a subtraction but for tiny loops.
    const auto i = static_cast<uint32_t>(index);
    return fromVector(points[index == -1 ? n - 1 : i < n ? i : i - n < n ? i - n : i % n]);
  }
  if (n == 1) {
    return fromVector(points[0]);
  }
  if (index < 0) {
    return 2.0f * fromVector(points[0]) - fromVector(points[1]);
  }
  if (static_cast<uint32_t>(index) >= n) {
    return 2.0f * fromVector(points[n - 1]) - fromVector(points[n - 2]);
  }
  return fromVector(points[static_cast<uint32_t>(index)]);
}

V3 tangent(V3 previous, V3 point, V3 next, float tension) {
  const V3 d = 0.5f * ((point - previous) + (next - point));
  const float l = length(d);
  return l == 0.0f ? V3{0.0f, 0.0f, 0.0f} : ((1.0f - tension) / l) * d;
}

// What a segment's evaluation needs besides t: its end points, their
// tangents and the chord length that scales them.
struct SegmentCurve {
  V3 p1, p2, t1, t2;
  float w;
};

[[gnu::always_inline]] inline SegmentCurve segmentCurve(const PSpline& s, int32_t segment) {
  V3 p0, p1, p2, p3;
  if (segment >= 1 && static_cast<uint32_t>(segment) + 2 < s.m_controlPoints.count()) {
    // An inner segment's four points need neither wrapping nor mirroring.
    const Vector3* p = &s.m_controlPoints[static_cast<uint32_t>(segment) - 1];
    p0 = fromVector(p[0]);
    p1 = fromVector(p[1]);
    p2 = fromVector(p[2]);
    p3 = fromVector(p[3]);
  } else {
    p0 = controlPoint(s.m_controlPoints, s.m_isLoop, segment - 1);
    p1 = controlPoint(s.m_controlPoints, s.m_isLoop, segment);
    p2 = controlPoint(s.m_controlPoints, s.m_isLoop, segment + 1);
    p3 = controlPoint(s.m_controlPoints, s.m_isLoop, segment + 2);
  }
  return {p1, p2, tangent(p0, p1, p2, s.m_tension), tangent(p1, p2, p3, s.m_tension), length(p2 - p1)};
}

[[gnu::always_inline]] inline V3 evaluateCurve(const SegmentCurve& c, float t) {
  const float t2s = t * t;
  const float t3 = t2s * t;
  return (2.0f * t3 - 3.0f * t2s + 1.0f) * c.p1 + ((t3 - 2.0f * t2s + t) * c.w) * c.t1 +
         (3.0f * t2s - 2.0f * t3) * c.p2 + ((t3 - t2s) * c.w) * c.t2;
}

[[gnu::always_inline]] inline V3 evaluate(const PSpline& s, int32_t segment, float t) {
  return evaluateCurve(segmentCurve(s, segment), t);
}

} // namespace

Vector3 PSpline::getControlPoint(int32_t index) const { return toVector(controlPoint(m_controlPoints, m_isLoop, index)); }

Vector3 PSpline::evaluateSegment(int32_t segment, float t) const { return toVector(evaluate(*this, segment, t)); }

float PSpline::lengthOfSegment(uint32_t segment) const {
  if (m_controlPoints.count() < 2) {
    return 0.0f;
  }
  const auto i = static_cast<int32_t>(segment);
  const V3 a = fromVector(getControlPoint(i));
  const V3 b = fromVector(evaluateSegment(i, 1.0f / 3.0f));
  const V3 c = fromVector(evaluateSegment(i, 2.0f / 3.0f));
  const V3 d = fromVector(getControlPoint(i + 1));
  return length(b - a) + length(c - b) + length(d - c);
}

float PSpline::approxLength() const {
  float total = 0.0f;
  const uint32_t segments = getSegmentCount();
  for (uint32_t i = 0; i < segments; ++i) {
    total += lengthOfSegment(i);
  }
  return total;
}

Vector3 PSpline::getSegmentDirection(int32_t segment, float t) const {
  return toVector(normalised(fromVector(evaluateSegment(segment, t + 0.01f)) - fromVector(evaluateSegment(segment, t))));
}

Quat PSpline::getSegmentRotation(int32_t segment, float t) const {
  const uint32_t n = m_controlPoints.count();
  // Loaded data may carry fewer angles than points: missing angles read as zero.
  auto euler = [this](uint32_t i) {
    return i < m_eulers.count() ? fromVector(m_eulers[i]) : V3{0.0f, 0.0f, 0.0f};
  };
  const auto i = static_cast<uint32_t>(segment);
  const uint32_t next = n != 0 ? (i + 1) % n : 0;
  const Q q = slerp(fromEulerDegrees(euler(i)), fromEulerDegrees(euler(next)), t);
  Quat out;
  out.m_elements[0] = q.x;
  out.m_elements[1] = q.y;
  out.m_elements[2] = q.z;
  out.m_elements[3] = q.w;
  return out;
}

void PSpline::rebuildDistanceTable() {
  const float s = m_sampleSpacing;
  const float total = approxLength();
  const float sized = std::floor(total / s) * 2.0f + 1.0f;
  const uint32_t presize = sized >= 1.0f && sized < 1.0e9f ? static_cast<uint32_t>(sized) : 1;
  if (total == 0.0f) {
    m_distanceTable.resize(0);
    return;
  }
  auto sample = [this](uint32_t segment, float t, float chord) {
    PSplineDistanceSample e;
    e.segment = segment;
    e.t = t;
    e.chordLength = chord;
    const Quat q = getSegmentRotation(static_cast<int32_t>(segment), t);
    for (int k = 0; k < 4; ++k) {
      e.rotation[k] = q.m_elements[k];
    }
    return e;
  };
  std::vector<PSplineDistanceSample> samples;
  samples.reserve(presize);
  samples.push_back(sample(0, 0.0f, 0.0f));
  V3 last = fromVector(evaluateSegment(0, 0.0f));
  const float step = s * 0.01f;
  float carried = 0.0f;
  float residual = 0.0f;
  float measured = 0.0f;
  bool recorded = false;
  V3 x = last;
  const uint32_t segments = getSegmentCount();
  for (uint32_t i = 0; i < segments; ++i) {
    const auto seg = static_cast<int32_t>(i);
    x = fromVector(evaluateSegment(seg, carried));
    float t = carried;
    carried = 0.0f;
    while (t < 1.0f) {
      t += step;
      if (t > 1.0f) {
        carried = t - 1.0f;
        break;
      }
      x = fromVector(evaluateSegment(seg, t));
      const float chord = length(x - last);
      const float z = chord + residual;
      if (z >= s) {
        residual = z - s;
        samples.push_back(sample(i, t, chord));
        recorded = true;
        measured += z;
        last = x;
      }
    }
  }
  if (!m_isLoop) {
    const uint32_t endSegment = m_controlPoints.count() - 2;
    const float chord = length(fromVector(evaluateSegment(static_cast<int32_t>(endSegment), 1.0f)) - x);
    samples.push_back(sample(endSegment, 1.0f, chord));
    measured += chord;
  }
  m_length = measured;
  if (recorded || !m_isLoop) {
    if (m_distanceTable.resize(0) != kResultOk ||
        m_distanceTable.resize(static_cast<uint32_t>(samples.size())) != kResultOk) {
      return;
    }
    for (uint32_t k = 0; k < samples.size(); ++k) {
      m_distanceTable[k] = samples[k];
    }
    return;
  }
  // A loop on which no sample was recorded keeps the sized table: entry 0 as
  // written, the others as the resize made them.
  if (m_distanceTable.resize(0) == kResultOk && m_distanceTable.resize(presize) == kResultOk) {
    m_distanceTable[0] = samples[0];
  }
}

Vector3 PSpline::getPointAtDistance(float distance) const {
  const Frame frame = frameOf(m_localToWorldMatrix);
  const uint32_t n = m_distanceTable.count();
  const float l = m_length;
  // Without a table or a measured length the answer comes from the first segment.
  if (n == 0 || l == 0.0f || !std::isfinite(distance)) {
    return toVector(transformPoint(frame, fromVector(evaluateSegment(0, 0.0f))));
  }
  const Lookup at = lookup(wrappedDistance(distance, l), static_cast<float>(n - 1), n, m_isLoop);
  const PSplineDistanceSample& a = m_distanceTable[at.m];
  const PSplineDistanceSample& b = m_distanceTable[at.o];
  // Neighbouring samples mostly lie on one segment: its curve is set up once
  // for both (the same operations as two evaluations, so the same result).
  const SegmentCurve curve = segmentCurve(*this, static_cast<int32_t>(a.segment));
  const V3 pa = evaluateCurve(curve, a.t);
  const V3 pb = b.segment == a.segment ? evaluateCurve(curve, b.t)
                                        : fromVector(evaluateSegment(static_cast<int32_t>(b.segment), b.t));
  return toVector(transformPoint(frame, pa + at.weight * (pb - pa)));
}

namespace {

float wrappedFraction(float distance, float l) {
  const float q = distance / l;
  float u = q - std::trunc(q);
  if (u < 0.0f) {
    u += 1.0f;
  }
  return u;
}

} // namespace

Vector3 PSpline::getTangentAtDistance(float distance) const {
  const Frame frame = frameOf(m_localToWorldMatrix);
  const uint32_t n = m_distanceTable.count();
  const float l = m_length;
  if (n == 0 || l == 0.0f || !std::isfinite(distance)) {
    return toVector(transformDirection(frame, fromVector(getSegmentDirection(0, 0.0f))));
  }
  const Lookup at = lookup(wrappedFraction(distance, l), static_cast<float>(n), n, m_isLoop);
  const PSplineDistanceSample& a = m_distanceTable[at.m];
  const PSplineDistanceSample& b = m_distanceTable[at.o];
  const V3 da = fromVector(getSegmentDirection(static_cast<int32_t>(a.segment), a.t));
  const V3 db = fromVector(getSegmentDirection(static_cast<int32_t>(b.segment), b.t));
  return toVector(transformDirection(frame, da + at.weight * (db - da)));
}

Matrix3 PSpline::getRotationAtDistance(float distance) const {
  const uint32_t n = m_distanceTable.count();
  const float l = m_length;
  if (n == 0 || l == 0.0f || !std::isfinite(distance)) {
    return rotationMatrix(Q{0.0f, 0.0f, 0.0f, 1.0f});
  }
  const Lookup at = lookup(wrappedDistance(distance, l), static_cast<float>(n), n, m_isLoop);
  return rotationMatrix(
      slerp(fromArray(m_distanceTable[at.m].rotation), fromArray(m_distanceTable[at.o].rotation), at.weight));
}

Matrix3 PSpline::getWorldRotationAtDistance(float distance) const {
  const Frame frame = frameOf(m_localToWorldMatrix);
  const Matrix3 local = getRotationAtDistance(distance);
  Matrix3 world;
  for (int c = 0; c < 3; ++c) {
    const V3 axis = transformDirection(frame, column(local, c));
    world.m_elements[4 * c] = axis.x;
    world.m_elements[4 * c + 1] = axis.y;
    world.m_elements[4 * c + 2] = axis.z;
  }
  return world;
}

void PSpline::getSplinePoint(float distance, Matrix4& matrix) const {
  const Vector3 p = getPointAtDistance(distance);
  for (int k = 0; k < 3; ++k) {
    matrix.m_elements[12 + k] = p.m_elements[k];
  }
}

void PSpline::getSplinePointAndRotation(float distance, Matrix4& matrix, bool keepUpright) const {
  const V3 t = fromVector(getTangentAtDistance(distance));
  const V3 up{0.0f, 1.0f, 0.0f};
  V3 x, y, z;
  if (keepUpright) {
    x = normalised(cross(up, t));
    if (x.x == 0.0f && x.y == 0.0f && x.z == 0.0f) {
      x = {1.0f, 0.0f, 0.0f}; // a vertical tangent has no horizontal part
    }
    y = up;
    z = normalised(cross(x, up));
  } else {
    const V3 a = column(getWorldRotationAtDistance(distance), 0);
    if (a.x == t.x && a.y == t.y && a.z == t.z) {
      ttyPrintf(1, "Spline tangent and control point X axis are parallel. This will cause Spline Follower Auto "
                   "update to work incorrectly.");
      x = a;
      y = up;
      z = t;
    } else {
      z = normalised(t);
      y = normalised(cross(t, a));
      x = normalised(cross(y, z));
    }
  }
  const V3 p = fromVector(getPointAtDistance(distance));
  const V3 columns[4] = {x, y, z, p};
  for (int c = 0; c < 4; ++c) {
    matrix.m_elements[4 * c] = columns[c].x;
    matrix.m_elements[4 * c + 1] = columns[c].y;
    matrix.m_elements[4 * c + 2] = columns[c].z;
    matrix.m_elements[4 * c + 3] = c == 3 ? 1.0f : 0.0f;
  }
}

PResult PSpline::copyControlPoints(const PArray<Vector3>& source) {
  const uint32_t n = source.count();
  const PResult r = m_controlPoints.resize(n);
  if (r != kResultOk) {
    return r;
  }
  for (uint32_t i = 0; i < n; ++i) {
    m_controlPoints[i] = source[i];
  }
  return kResultOk;
}

PResult PSpline::copyForClone(const PSpline& source) {
  if (&source == this) {
    return kResultOk;
  }
  PArray<Vector3> eulers(source.m_eulers);
  if (eulers.count() != source.m_eulers.count()) {
    return kResultOutOfMemory;
  }
  const PResult points = copyControlPoints(source.m_controlPoints);
  if (points != kResultOk) {
    return points;
  }
  m_eulers = static_cast<PArray<Vector3>&&>(eulers);
  m_isLoop = source.m_isLoop;
  m_tension = source.m_tension;
  m_length = source.m_length;
  m_sampleSpacing = source.m_sampleSpacing;
  rebuildDistanceTable();
  return kResultOk;
}

namespace {

class PSplineDescriptor final : public PClassDescriptorConcrete<PSpline> {
public:
  PSplineDescriptor();
  // The after-load fix-up: every spline of the loaded list measures itself.
  PResult fixupInstanceList(PInstanceList* list) override {
    if (list == nullptr) {
      return kResultOk;
    }
    PLiveObjectCursor cursor;
    beginLiveObjects(cursor, *list);
    while (cursor.m_remaining > 0) {
      reinterpret_cast<PSpline*>(static_cast<uint8_t*>(cursor.object()) - compiledOffsetToBase<PSpline>())
          ->rebuildDistanceTable();
      advanceLiveObjects(cursor, 1);
    }
    return kResultOk;
  }
};

// "PArray<Vector3>": the engine's array type over 16-byte vectors.
PClassDescriptor& vectorArrayDescriptor() {
  return PClassDescriptorConcrete<PArray<Vector3>>::getInstance("PArray<Vector3>");
}

PWorldMatrix* splineMatrix(PSpline& s) { return s.getLocalToWorldMatrix(); }
void splinePoint(PSpline& s, float d, Matrix4& m) { s.getSplinePoint(d, m); }
void splinePointAndRotation(PSpline& s, float d, Matrix4& m, bool up) { s.getSplinePointAndRotation(d, m, up); }
uint32_t splinePointCount(PSpline& s) { return s.getControlPointCount(); }
uint32_t splineSegmentCount(PSpline& s) { return s.getSegmentCount(); }
bool splineLooped(PSpline& s) { return s.getIsLooped(); }
float splineSegmentLength(PSpline& s, uint32_t i) { return s.lengthOfSegment(i); }
float splineApproxLength(PSpline& s) { return s.approxLength(); }
float splineLength(PSpline& s) { return s.getLength(); }

void addMethodOnce(PClassDescriptor& d, PClassCallable& record, const char* name, PCaller* caller) {
  if (d.findOwnMethod(name) == nullptr) {
    d.addMethod(record, name, caller);
  }
}

void registerSpline(PClassDescriptor& d) {
  static PClassDataMember points(d, vectorArrayDescriptor(), "m_controlPoints",
                                 compiledMemberOffset(&PSpline::m_controlPoints), 0x10);
  static PClassDataMember eulers(d, vectorArrayDescriptor(), "m_eulers", compiledMemberOffset(&PSpline::m_eulers),
                                 0x10);
  static PClassDataMember matrix(d, PWorldMatrix::staticClassDescriptor(), "m_localToWorldMatrix",
                                 compiledMemberOffset(&PSpline::m_localToWorldMatrix), kMemberPointer | 0x10);
  static PClassDataMember loop(d, PTypeDefault<bool>::getType(), "m_isLoop", compiledMemberOffset(&PSpline::m_isLoop),
                               0x10);
  static PClassDataMember tension(d, PTypeDefault<float>::getType(), "m_tension",
                                  compiledMemberOffset(&PSpline::m_tension), 0x10);
  static PMethodCallerConcrete<decltype(&splineMatrix)> c0(&splineMatrix);
  static PMethodCallerConcrete<decltype(&splinePoint)> c1(&splinePoint);
  static PMethodCallerConcrete<decltype(&splinePointAndRotation)> c2(&splinePointAndRotation);
  static PMethodCallerConcrete<decltype(&splinePointCount)> c3(&splinePointCount);
  static PMethodCallerConcrete<decltype(&splineSegmentCount)> c4(&splineSegmentCount);
  static PMethodCallerConcrete<decltype(&splineLooped)> c5(&splineLooped);
  static PMethodCallerConcrete<decltype(&splineSegmentLength)> c6(&splineSegmentLength);
  static PMethodCallerConcrete<decltype(&splineApproxLength)> c7(&splineApproxLength);
  static PMethodCallerConcrete<decltype(&splineLength)> c8(&splineLength);
  static PClassCallable records[9];
  addMethodOnce(d, records[0], "getLocalToWorldMatrix", &c0);
  addMethodOnce(d, records[1], "getSplinePoint", &c1);
  addMethodOnce(d, records[2], "getSplinePointAndRotation", &c2);
  addMethodOnce(d, records[3], "getControlPointCount", &c3);
  addMethodOnce(d, records[4], "getSegmentCount", &c4);
  addMethodOnce(d, records[5], "getIsLooped", &c5);
  addMethodOnce(d, records[6], "lengthOfSegment", &c6);
  addMethodOnce(d, records[7], "approxLength", &c7);
  addMethodOnce(d, records[8], "getLength", &c8);
}

PSplineDescriptor::PSplineDescriptor() : PClassDescriptorConcrete<PSpline>("PSpline", registerSpline) {}

} // namespace

void PSpline::afterLoad(PCluster& cluster) {
  for (PClusterObjectIterator it(cluster, staticClassDescriptor()); it.valid(); it.next()) {
    reinterpret_cast<PSpline*>(static_cast<uint8_t*>(it.object()) - compiledOffsetToBase<PSpline>())
        ->rebuildDistanceTable();
  }
}

PClassDescriptor& PSpline::staticClassDescriptor() {
  static PSplineDescriptor descriptor;
  return descriptor;
}

} // namespace Radad::PGameplay
