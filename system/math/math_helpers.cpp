#include "system/math/math_helpers.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kQuarterPi = 0.78539819f;
constexpr float kThreeQuarterPi = 2.3561945f;

__m128 load(const float4& v) { return _mm_load_ps(&v.x); }
float4 stored(__m128 value) {
  float4 out;
  _mm_store_ps(&out.x, value);
  return out;
}
__m128 constantBits(uint32_t bits) { return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(bits))); }
// b where mask is set, a elsewhere.
__m128 select(__m128 a, __m128 b, __m128 mask) { return _mm_or_ps(_mm_andnot_ps(mask, a), _mm_and_ps(mask, b)); }
__m128 absBits(__m128 v) { return _mm_and_ps(v, constantBits(0x7fffffffu)); }
__m128 signBits(__m128 v) { return _mm_and_ps(v, constantBits(0x80000000u)); }

// 1/a: the estimate and `steps` Newton steps r <- r (2 - a r).
__m128 rcpRefined(__m128 a, int32_t steps) {
  __m128 r = _mm_rcp_ps(a);
  for (int32_t i = 0; i < steps; ++i)
    r = _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(a, r)));
  return r;
}
float rcpRefined(float a, int32_t steps) { return _mm_cvtss_f32(rcpRefined(_mm_set_ss(a), steps)); }

// 1/sqrt(a): the estimate and two steps r <- 0.5 r (3 - a r^2).
__m128 rsqrtRefined(__m128 a) {
  __m128 r = _mm_rsqrt_ps(a);
  for (int32_t i = 0; i < 2; ++i)
    r = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), r), _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(a, _mm_mul_ps(r, r))));
  return r;
}
float rsqrtRefined(float a) { return _mm_cvtss_f32(rsqrtRefined(_mm_set_ss(a))); }

// sqrt(a) = a / sqrt(a); a = 0 (or a zero estimate, a = +inf) returns a.
__m128 sqrtRule(__m128 a) {
  const __m128 r = rsqrtRefined(a);
  const __m128 keep = _mm_or_ps(_mm_cmpeq_ps(a, _mm_setzero_ps()), _mm_cmpeq_ps(r, _mm_setzero_ps()));
  return select(_mm_mul_ps(a, r), a, keep);
}

// atan on [0, 1] (or any |x| <= 1): x + x^3 P(x^2).
__m128 atanPolynomial(__m128 x) {
  const __m128 z = _mm_mul_ps(x, x);
  __m128 p = _mm_set1_ps(0.0028662258f);
  p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(-0.016165737f));
  p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(0.042909615f));
  p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(-0.07528964f));
  p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(0.10656264f));
  p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(-0.142089f));
  p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(0.19993551f));
  p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(-0.33333147f));
  return _mm_add_ps(x, _mm_mul_ps(_mm_mul_ps(x, z), p));
}

__m128 acosLanes(__m128 x) {
  const __m128 ax = absBits(x);
  __m128 p = _mm_set1_ps(-0.0012624911f);
  p = _mm_add_ps(_mm_mul_ps(p, ax), _mm_set1_ps(0.00667009f));
  p = _mm_add_ps(_mm_mul_ps(p, ax), _mm_set1_ps(-0.017088126f));
  p = _mm_add_ps(_mm_mul_ps(p, ax), _mm_set1_ps(0.03089188f));
  p = _mm_add_ps(_mm_mul_ps(p, ax), _mm_set1_ps(-0.050174303f));
  p = _mm_add_ps(_mm_mul_ps(p, ax), _mm_set1_ps(0.08897899f));
  p = _mm_add_ps(_mm_mul_ps(p, ax), _mm_set1_ps(-0.2145988f));
  p = _mm_add_ps(_mm_mul_ps(p, ax), _mm_set1_ps(1.5707963f));
  const __m128 r = _mm_mul_ps(sqrtRule(_mm_sub_ps(_mm_set1_ps(1.0f), ax)), p);
  return select(r, _mm_sub_ps(_mm_set1_ps(kPi), r), _mm_cmplt_ps(x, _mm_setzero_ps()));
}

float4 sinCosOf(float4 angles, float4* cosOut) {
  float4 s;
  sinCosVec4(&angles, &s, cosOut);
  return s;
}

uint32_t bitsOf(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}
float floatOf(uint32_t b) {
  float x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

float& lane(float4& v, uint32_t i) { return (&v.x)[i & 3u]; }

float log2Lane(float x) {
  const uint32_t bits = bitsOf(x);
  if (x != x || bits == 0x7f800000u)
    return x;
  if ((bits & 0x7fffffffu) == 0)
    return -INFINITY;
  if ((bits & 0x80000000u) != 0)
    return floatOf(0xffffffffu);
  int32_t exponentBias = 0;
  uint32_t b = bits;
  if ((b >> 23) == 0) {  // subnormal: scale by 2^23 first
    b = bitsOf(x * 8388608.0f);
    exponentBias = -23;
  }
  float exponent = static_cast<float>(static_cast<int32_t>(b >> 23) - 126 + exponentBias);
  float m = floatOf((b & 0x007fffffu) | 0x3f000000u);
  if (m < 0.70710677f) {
    m = m + m;
    exponent = exponent - 1.0f;
  }
  const float d = m - 1.0f;
  const float t = d * rcpRefined(m + 1.0f, 1);
  const float t2 = t * t;
  const float series = d + t2 * (-0.66666794f + t2 * (-0.39976552f - 0.298844f * t2));
  return exponent + d * 1.442695f + d * 1.925963e-8f - 1.442695f * t * series;
}

// 2^k for an integer k in -149..128 (0 below, +inf above).
float exp2Int(int32_t k) {
  if (k > 127)
    return INFINITY;
  if (k >= -126)
    return floatOf(static_cast<uint32_t>(k + 127) << 23);
  if (k >= -149)
    return floatOf(1u << (k + 149));
  return 0.0f;
}

bool isOddInteger(float y) {
  const float a = y < 0.0f ? -y : y;
  if (!(a < 16777216.0f))
    return false;
  const int32_t i = static_cast<int32_t>(a);
  return static_cast<float>(i) == a && (i & 1) != 0;
}

float powLane(float x, float y) {
  if (x != x)
    return x;
  if (y != y)
    return y;
  float p = y == 0.0f ? 0.0f : y * log2Lane(x < 0.0f ? -x : x);
  float result;
  if (p < -126.0f) {
    result = 0.0f;
  } else if (p > 128.99998f) {
    result = INFINITY;
  } else {
    const float up = ceilScalar(p);
    const int32_t i = static_cast<int32_t>(up);
    const float f = (up - p) * 0.6931472f;
    const float f2 = f * f;
    const float poly = 1.0f - f + 0.4999999f * f2 - 0.1666653f * f2 * f +
                       f2 * f2 * (0.041657347f - 0.00830136f * f + 0.001329882f * f2 - 0.0001413161f * f2 * f);
    result = poly * 2.0f * exp2Int(i - 1);
  }
  if (x < 0.0f && x != -INFINITY && isOddInteger(y))
    result = -result;
  return result;
}

// Column-convention rotation element (row r, column c) of q: the transpose of
// the row-vector matrix of matrixFromQuaternionTranslation.
void rotationOf(const float4& q, float m[3][3]) {
  mat44 rows;
  mat33FromQuaternion(&rows, q);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      m[r][c] = lane(rows.rows[c], static_cast<uint32_t>(r));
}

// Axes of each order code, in the order they are applied.
constexpr int32_t kOrderAxes[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {1, 0, 2}, {2, 1, 0}};

float4 hamilton(const float4& a, const float4& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

} // namespace

// ---- Lane references and component arithmetic -----------------------------

VecLaneRef makeLaneRef(float4* v, uint32_t laneIndex) { return VecLaneRef{v, laneIndex & 3u}; }
void makeLaneRef(VecLaneRef* out, float4* v, uint32_t laneIndex) { *out = makeLaneRef(v, laneIndex); }
float getLane(const VecLaneRef& ref) { return lane(*ref.vec, ref.lane); }
float vecSetComponent(const VecLaneRef& ref, float x) { return lane(*ref.vec, ref.lane) = x; }
float4 vecSetComponentFromVec(const VecLaneRef& ref, const float4& src) {
  lane(*ref.vec, ref.lane) = src.x;
  return src;
}
float4 vecCopyComponent(const VecLaneRef& ref, const VecLaneRef& src) {
  const float x = getLane(src);
  lane(*ref.vec, ref.lane) = x;
  return vecSplat(x);
}
float4 vecAddComponent(const VecLaneRef& ref, float x) {
  float& l = lane(*ref.vec, ref.lane);
  l = l + x;
  return vecSplat(l);
}
float4 vecAddComponentVec(const VecLaneRef& ref, const float4& v) {
  float& l = lane(*ref.vec, ref.lane);
  const float old = l;
  l = old + v.x;
  return vecAdd(vecSplat(old), v);
}
float4 vecSubComponent(const VecLaneRef& ref, float x) {
  float& l = lane(*ref.vec, ref.lane);
  l = l - x;
  return vecSplat(l);
}

float4 vecSplat(float x) { return {x, x, x, x}; }
float4 vecSplatX(const float4& v) { return vecSplat(v.x); }
float4 vecSplatY(const float4& v) { return vecSplat(v.y); }
float4 vecSplatZ(const float4& v) { return vecSplat(v.z); }
float4 vecMake(float x, float y, float z, float w) { return {x, y, z, w}; }
float4 vecMake3W(const float4& v, float w) { return {v.x, v.y, v.z, w}; }
float4 vecCopy(const float4& v) { return v; }
float4 vecAdd(const float4& a, const float4& b) { return stored(_mm_add_ps(load(a), load(b))); }
float4 vecSub(const float4& a, const float4& b) { return stored(_mm_sub_ps(load(a), load(b))); }
float4 vecMulScalar(const float4& v, float x) { return stored(_mm_mul_ps(load(v), _mm_set1_ps(x))); }
float4 vecScale(const float4& v, const float4& s) { return vecMulScalar(v, s.x); }
float4 vecDivScalar(const float4& v, const float4& s) {
  const __m128 d = _mm_set1_ps(s.x);
  const __m128 r = rcpRefined(d, 1);
  const __m128 a = load(v);
  const __m128 q = _mm_mul_ps(a, r);
  return stored(_mm_add_ps(q, _mm_mul_ps(r, _mm_sub_ps(a, _mm_mul_ps(d, q)))));
}
float4 vecDot3(const float4& a, const float4& b) { return vecSplat(a.x * b.x + a.y * b.y + a.z * b.z); }
float4 vecLengthSq3(const float4& v) { return vecDot3(v, v); }
float4 vecLength3(const float4& v) {
  const float lsq = v.x * v.x + v.y * v.y + v.z * v.z;
  return vecSplat(lsq > FLT_MIN ? fastSqrtf(lsq) : 0.0f);
}
float4 vecLength2(const float4& v) {
  const float lsq = v.x * v.x + v.y * v.y;
  return vecSplat(lsq > FLT_MIN ? fastSqrtf(lsq) : 0.0f);
}
float4 distanceSqXZ(const float4& a, const float4& b) {
  const float dx = b.x - a.x;
  const float dz = b.z - a.z;
  return vecSplat(dx * dx + dz * dz);
}
float yawOfVector(const float4& v) { return fastAtan2f(v.x, v.z); }
float4 vecNormalize3(const float4& v) {
  const float sum = std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z);
  if (sum < 0.0001f)
    return {0.0f, 0.0f, 1.0f, 0.0f};
  return vecMulScalar(v, rsqrtRefined(v.x * v.x + v.y * v.y + v.z * v.z));
}
float4 normalize3Exact(const float4& v) {
  const float lsq = v.x * v.x + v.y * v.y + v.z * v.z;
  if (lsq == 0.0f)
    return v;
  const float length = std::sqrt(lsq);
  return {v.x / length, v.y / length, v.z / length, 0.0f};
}
bool readOptionalPosition(const float* xyz, float4* out) {
  if (!(xyz[0] >= -9999.0f && xyz[1] >= -9999.0f && xyz[2] >= -9999.0f))
    return false;
  *out = {xyz[0], xyz[1], xyz[2], 0.0f};
  return true;
}

// ---- Transcendental functions ----------------------------------------------

float4 vecSqrt(const float4& x) { return stored(sqrtRule(load(x))); }
float fastSqrtf(float x) { return _mm_cvtss_f32(sqrtRule(_mm_set_ss(x))); }

float4 vecAtan(const float4& x) {
  const __m128 v = load(x);
  const __m128 a = absBits(v);
  const __m128 big = _mm_cmpgt_ps(a, _mm_set1_ps(1.0f));
  const __m128 inverse = rcpRefined(a, 1);
  const __m128 reduced = select(a, inverse, big);
  __m128 r = atanPolynomial(reduced);
  r = select(r, _mm_sub_ps(_mm_set1_ps(kHalfPi), r), big);
  // +-infinity: the reciprocal step would give NaN.
  r = select(r, _mm_set1_ps(kHalfPi), _mm_cmpeq_ps(a, constantBits(0x7f800000u)));
  r = _mm_or_ps(r, signBits(v));
  // NaN stays NaN; 0 keeps its sign through the polynomial.
  return stored(select(r, v, _mm_cmpunord_ps(v, v)));
}

float4 vecAtan2(const float4& yv, const float4& xv) {
  const __m128 y = load(yv);
  const __m128 x = load(xv);
  const __m128 zero = _mm_setzero_ps();
  const __m128 inf = constantBits(0x7f800000u);
  const __m128 ax = absBits(x);
  const __m128 ay = absBits(y);
  const __m128 mn = _mm_min_ps(ax, ay);
  const __m128 mx = _mm_max_ps(ax, ay);
  const __m128 r = atanPolynomial(_mm_mul_ps(mn, rcpRefined(mx, 1)));
  const __m128 xNeg = _mm_cmplt_ps(x, zero);
  const __m128 yBelow = _mm_cmplt_ps(ay, ax);
  const __m128 lowBranch = select(r, _mm_sub_ps(_mm_set1_ps(kPi), r), xNeg);
  const __m128 highBranch = select(_mm_sub_ps(_mm_set1_ps(kHalfPi), r), _mm_add_ps(_mm_set1_ps(kHalfPi), r), xNeg);
  __m128 m = select(highBranch, lowBranch, yBelow);

  const __m128 xInf = _mm_cmpeq_ps(ax, inf);
  const __m128 yInf = _mm_cmpeq_ps(ay, inf);
  // Both infinite: pi/4, or 3pi/4 for x < 0.
  m = select(m, select(_mm_set1_ps(kQuarterPi), _mm_set1_ps(kThreeQuarterPi), xNeg), _mm_and_ps(xInf, yInf));
  // x = 0 or an infinite y with finite x: pi/2.
  m = select(m, _mm_set1_ps(kHalfPi), _mm_or_ps(_mm_cmpeq_ps(x, zero), _mm_andnot_ps(xInf, yInf)));
  // y = 0 or an infinite x with finite y: 0, or pi for x < 0.
  m = select(m, _mm_and_ps(xNeg, _mm_set1_ps(kPi)), _mm_or_ps(_mm_cmpeq_ps(y, zero), _mm_andnot_ps(yInf, xInf)));
  m = _mm_or_ps(m, signBits(y));
  m = select(m, x, _mm_cmpunord_ps(x, x));
  m = select(m, y, _mm_cmpunord_ps(y, y));
  return stored(m);
}

float fastAtan2f(float y, float x) { return vecAtan2(vecSplat(y), vecSplat(x)).x; }

float4 vecAcos(const float4& x) { return stored(acosLanes(load(x))); }

float acosClamped(float x) {
  const float c = x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x;
  return vecAcos(vecSplat(c)).x;
}

float angleBetween(const float4& a, const float4& b) {
  const float4 na = normalize3Exact(a);
  const float4 nb = normalize3Exact(b);
  return acosClamped(na.x * nb.x + na.y * nb.y + na.z * nb.z);
}

float4 vecLog2(const float4& x) { return {log2Lane(x.x), log2Lane(x.y), log2Lane(x.z), log2Lane(x.w)}; }

float4 vecPow(const float4& x, const float4& y) {
  return {powLane(x.x, y.x), powLane(x.y, y.y), powLane(x.z, y.z), powLane(x.w, y.w)};
}

float fastFmodf(float a, float b) {
  const float4 x = vecSplat(a);
  const float4 y = vecSplat(b);
  float4 out;
  fmodVec4(&out, &x, &y);
  return out.x;
}

float fastCosf(float x) {
  float4 c;
  sinCosOf(vecSplat(x), &c);
  return c.x;
}

// ---- Matrices ---------------------------------------------------------------

void mat44Multiply(const mat44* a, mat44* out, const mat44* b) {
  const __m128 a0 = load(a->rows[0]), a1 = load(a->rows[1]), a2 = load(a->rows[2]), a3 = load(a->rows[3]);
  mat44 result;
  for (int j = 0; j < 4; ++j) {
    const float4& v = b->rows[j];
    __m128 r = _mm_mul_ps(_mm_set1_ps(v.x), a0);
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(v.y), a1));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(v.z), a2));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(v.w), a3));
    result.rows[j] = stored(r);
  }
  *out = result;
}

void mat44RotationX(mat44* out, float angle) {
  float4 c;
  const float4 s = sinCosOf(vecSplat(angle), &c);
  out->rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
  out->rows[1] = {0.0f, c.x, s.x, 0.0f};
  out->rows[2] = {0.0f, -s.x, c.x, 0.0f};
  out->rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
}

void mat44RotationY(mat44* out, const float4& angle) {
  float4 c;
  const float4 s = sinCosOf(vecSplat(angle.x), &c);
  out->rows[0] = {c.x, 0.0f, -s.x, 0.0f};
  out->rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
  out->rows[2] = {s.x, 0.0f, c.x, 0.0f};
  out->rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
}

void mat44FromEuler(mat44* out, const float4& angles) {
  float4 c;
  const float4 s = sinCosOf({angles.x, angles.y, angles.z, 0.0f}, &c);
  out->rows[0] = {c.y * c.z, c.y * s.z, -s.y, 0.0f};
  out->rows[1] = {s.x * s.y * c.z - c.x * s.z, s.x * s.y * s.z + c.x * c.z, s.x * c.y, 0.0f};
  out->rows[2] = {c.x * s.y * c.z + s.x * s.z, c.x * s.y * s.z - s.x * c.z, c.x * c.y, 0.0f};
  out->rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
}

void matrixInverseGeneral(mat44* out, const mat44* m) {
  float a[16];
  std::memcpy(a, m, sizeof a);
  // 2x2 sub-determinants of the upper and lower row pairs.
  const float s0 = a[0] * a[5] - a[4] * a[1];
  const float s1 = a[0] * a[6] - a[4] * a[2];
  const float s2 = a[0] * a[7] - a[4] * a[3];
  const float s3 = a[1] * a[6] - a[5] * a[2];
  const float s4 = a[1] * a[7] - a[5] * a[3];
  const float s5 = a[2] * a[7] - a[6] * a[3];
  const float c5 = a[10] * a[15] - a[14] * a[11];
  const float c4 = a[9] * a[15] - a[13] * a[11];
  const float c3 = a[9] * a[14] - a[13] * a[10];
  const float c2 = a[8] * a[15] - a[12] * a[11];
  const float c1 = a[8] * a[14] - a[12] * a[10];
  const float c0 = a[8] * a[13] - a[12] * a[9];
  const float determinant = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  const float r = rcpRefined(determinant, 2);
  float inv[16];
  inv[0] = (a[5] * c5 - a[6] * c4 + a[7] * c3) * r;
  inv[1] = (-a[1] * c5 + a[2] * c4 - a[3] * c3) * r;
  inv[2] = (a[13] * s5 - a[14] * s4 + a[15] * s3) * r;
  inv[3] = (-a[9] * s5 + a[10] * s4 - a[11] * s3) * r;
  inv[4] = (-a[4] * c5 + a[6] * c2 - a[7] * c1) * r;
  inv[5] = (a[0] * c5 - a[2] * c2 + a[3] * c1) * r;
  inv[6] = (-a[12] * s5 + a[14] * s2 - a[15] * s1) * r;
  inv[7] = (a[8] * s5 - a[10] * s2 + a[11] * s1) * r;
  inv[8] = (a[4] * c4 - a[5] * c2 + a[7] * c0) * r;
  inv[9] = (-a[0] * c4 + a[1] * c2 - a[3] * c0) * r;
  inv[10] = (a[12] * s4 - a[13] * s2 + a[15] * s0) * r;
  inv[11] = (-a[8] * s4 + a[9] * s2 - a[11] * s0) * r;
  inv[12] = (-a[4] * c3 + a[5] * c1 - a[6] * c0) * r;
  inv[13] = (a[0] * c3 - a[1] * c1 + a[2] * c0) * r;
  inv[14] = (-a[12] * s3 + a[13] * s1 - a[14] * s0) * r;
  inv[15] = (a[8] * s3 - a[9] * s1 + a[10] * s0) * r;
  std::memcpy(out, inv, sizeof inv);
}

void mat33FromQuaternion(mat44* out, const float4& q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  out->rows[0] = {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y), 0.0f};
  out->rows[1] = {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x), 0.0f};
  out->rows[2] = {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y), 0.0f};
}

void matrixFromQuaternionTranslation(mat44* out, const float4& q, const float4& t) {
  mat33FromQuaternion(out, q);
  out->rows[3] = {t.x, t.y, t.z, 1.0f};
}

void mat33Copy(mat44* out, const mat44* m) {
  for (int i = 0; i < 3; ++i) {
    out->rows[i].x = m->rows[i].x;
    out->rows[i].y = m->rows[i].y;
    out->rows[i].z = m->rows[i].z;
  }
}

void mat33Multiply(const mat44* a, mat44* out, const mat44* b) {
  mat44 result;
  for (int j = 0; j < 3; ++j) {
    const float4& v = b->rows[j];
    result.rows[j] = {v.x * a->rows[0].x + v.y * a->rows[1].x + v.z * a->rows[2].x,
                      v.x * a->rows[0].y + v.y * a->rows[1].y + v.z * a->rows[2].y,
                      v.x * a->rows[0].z + v.y * a->rows[1].z + v.z * a->rows[2].z, 0.0f};
  }
  result.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
  *out = result;
}

float4 mat33TransformVector(const mat44* m, const float4& v) {
  return {v.x * m->rows[0].x + v.y * m->rows[1].x + v.z * m->rows[2].x,
          v.x * m->rows[0].y + v.y * m->rows[1].y + v.z * m->rows[2].y,
          v.x * m->rows[0].z + v.y * m->rows[1].z + v.z * m->rows[2].z, 0.0f};
}

void mat33RotateY(mat44* m, float angle) {
  float4 c;
  const float4 s = sinCosOf(vecSplat(wrapAnglePi(angle)), &c);
  for (int i = 0; i < 3; ++i) {
    float4& r = m->rows[i];
    const float x = r.x * c.x + r.z * s.x;
    const float z = r.z * c.x - r.x * s.x;
    r.x = x;
    r.z = z;
  }
  m->rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
}

float4 yawToForward(float yaw) {
  mat44 m;
  m.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
  m.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
  m.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
  mat33RotateY(&m, yaw);
  return m.rows[2];
}

// ---- Quaternions --------------------------------------------------------------

float4 matrixToQuaternion(const mat44* m) {
  const float m00 = m->rows[0].x, m01 = m->rows[0].y, m02 = m->rows[0].z;
  const float m10 = m->rows[1].x, m11 = m->rows[1].y, m12 = m->rows[1].z;
  const float m20 = m->rows[2].x, m21 = m->rows[2].y, m22 = m->rows[2].z;
  const float trace = m00 + m11 + m22;
  if (trace > 0.0f) {
    const float a = trace + 1.0f;
    const float k = 0.5f * rsqrtRefined(a);
    return {(m12 - m21) * k, (m20 - m02) * k, (m01 - m10) * k, 0.5f * fastSqrtf(a)};
  }
  if (m00 >= m11 && m00 >= m22) {
    const float a = 1.0f + m00 - m11 - m22;
    const float k = 0.5f * rsqrtRefined(a);
    return {0.5f * fastSqrtf(a), (m01 + m10) * k, (m02 + m20) * k, (m12 - m21) * k};
  }
  if (m11 >= m22) {
    const float a = 1.0f + m11 - m00 - m22;
    const float k = 0.5f * rsqrtRefined(a);
    return {(m01 + m10) * k, 0.5f * fastSqrtf(a), (m12 + m21) * k, (m20 - m02) * k};
  }
  const float a = 1.0f + m22 - m00 - m11;
  const float k = 0.5f * rsqrtRefined(a);
  return {(m02 + m20) * k, (m12 + m21) * k, 0.5f * fastSqrtf(a), (m01 - m10) * k};
}

float4 quaternionFromEuler(const float4& angles, int32_t order) {
  if (order < 0 || order > 5)
    return {0.0f, 0.0f, 0.0f, 1.0f};
  float4 c;
  const float4 s = sinCosOf({angles.x * 0.5f, angles.y * 0.5f, angles.z * 0.5f, 0.0f}, &c);
  const float4 axis[3] = {{s.x, 0.0f, 0.0f, c.x}, {0.0f, s.y, 0.0f, c.y}, {0.0f, 0.0f, s.z, c.z}};
  const int32_t* order3 = kOrderAxes[order];
  // The first axis is applied first: q = q3 q2 q1 as Hamilton products.
  return hamilton(hamilton(axis[order3[2]], axis[order3[1]]), axis[order3[0]]);
}

float4 quaternionToEuler(const float4& q, int32_t order) {
  if (order < 0 || order > 5)
    return {0.0f, 0.0f, 0.0f, 0.0f};
  float m[3][3];
  rotationOf(q, m);
  const int32_t i = kOrderAxes[order][0], j = kOrderAxes[order][1], k = kOrderAxes[order][2];
  // +1 for the cyclic orders x-y-z, y-z-x, z-x-y.
  const float parity = order < 3 ? 1.0f : -1.0f;
  float sb = -parity * m[k][i];
  sb = sb < -1.0f ? -1.0f : sb > 1.0f ? 1.0f : sb;
  const float b = kHalfPi - acosClamped(sb);
  float a, c;
  if (std::fabs(sb) >= 0.99999f) {
    // Gimbal: the first angle takes the whole rotation.
    a = fastAtan2f(-parity * m[j][k], m[j][j]);
    c = 0.0f;
  } else {
    a = fastAtan2f(parity * m[k][j], m[k][k]);
    c = fastAtan2f(parity * m[j][i], m[i][i]);
  }
  float4 out{0.0f, 0.0f, 0.0f, 0.0f};
  lane(out, static_cast<uint32_t>(i)) = a;
  lane(out, static_cast<uint32_t>(j)) = b;
  lane(out, static_cast<uint32_t>(k)) = c;
  return out;
}

float4 quaternionFromAxisAngle(float angle, const float4& axis) {
  float4 c;
  const float4 s = sinCosOf(vecSplat(angle * 0.5f), &c);
  return {axis.x * s.x, axis.y * s.x, axis.z * s.x, c.x};
}

float4 quaternionNormalize(const float4& q) {
  return vecMulScalar(q, rsqrtRefined(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w));
}

float4 quaternionNormalizeSafe(const float4& q) {
  if (std::fabs(q.x) + std::fabs(q.y) + std::fabs(q.z) + std::fabs(q.w) < 0.0001f)
    return {0.0f, 0.0f, 0.0f, 1.0f};
  return quaternionNormalize(q);
}

void quaternionSlerp(float4* out, float t, const float4& q1, const float4& q2, float threshold) {
  const float d = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
  const float ad = std::fabs(d);
  float w1 = 1.0f - t;
  float w2 = t;
  if (ad < threshold) {
    const float theta = vecAcos(vecSplat(ad)).x;
    float4 c;
    const float4 s = sinCosOf({(1.0f - t) * theta, t * theta, theta, 0.0f}, &c);
    const float r = rcpRefined(s.z, 2);
    w1 = s.x * r;
    w2 = s.y * r;
  }
  if (d < 0.0f)
    w1 = -w1;
  *out = {w1 * q1.x + w2 * q2.x, w1 * q1.y + w2 * q2.y, w1 * q1.z + w2 * q2.z, w1 * q1.w + w2 * q2.w};
}

// ---- Half floats ----------------------------------------------------------------

uint16_t floatToHalfBits(float x) {
  const uint32_t bits = bitsOf(x);
  const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
  const uint32_t e = (bits >> 23) & 0xffu;
  const uint32_t m = bits & 0x7fffffu;
  if (e == 255 && m != 0)
    return static_cast<uint16_t>(sign | 0x7e00u);
  if (e > 142)
    return static_cast<uint16_t>(sign | 0x7c00u);
  if (e < 113)
    return sign;
  return static_cast<uint16_t>(sign | (e - 112) << 10 | m >> 13);
}

void floatToHalf(uint16_t out[4], float x) {
  out[0] = floatToHalfBits(x);
  out[1] = out[2] = out[3] = 0;
}
void floatToHalf2(uint16_t out[4], float x, float y) {
  out[0] = floatToHalfBits(x);
  out[1] = floatToHalfBits(y);
  out[2] = out[3] = 0;
}
void floatToHalf3(uint16_t out[4], float x, float y, float z) {
  out[0] = floatToHalfBits(x);
  out[1] = floatToHalfBits(y);
  out[2] = floatToHalfBits(z);
  out[3] = 0;
}

// ---- Integer helpers and game rule -----------------------------------------------

int32_t truncToInt(float x) {
  if (x > -2147483904.0f && x < 2147483648.0f)
    return static_cast<int32_t>(x);
  return INT32_MIN;
}

uint64_t truncToUint64(double x) {
  if (!(x > 0.0))
    return 0;
  if (x >= 18446744073709551616.0)
    return UINT64_MAX;
  return static_cast<uint64_t>(x);
}

int64_t truncToInt64(double x) {
  if (std::isnan(x))
    return 0;
  if (x >= 9223372036854775808.0)
    return INT64_MAX;
  if (x < -9223372036854775808.0)
    return INT64_MIN;
  return static_cast<int64_t>(x);
}

int32_t wrapAdd(int32_t a, int32_t n, int32_t s) {
  const int64_t lo = n < 0 ? n : 0;
  const int64_t size = n < 0 ? -static_cast<int64_t>(n) : n;
  if (size == 0)
    return static_cast<int32_t>(lo);
  int64_t value = a;
  if (value < lo)
    value += ((lo - value + size - 1) / size) * size;  // raised by size until >= lo
  int64_t step = s;
  if (step < 0)
    step += size;
  // Repeated subtraction (or addition) of size toward zero is the truncating remainder.
  const int64_t r = (step + value - lo) % size;
  return static_cast<int32_t>(lo + r);
}

int32_t intRemainder(int32_t a, int32_t b) {
  const int64_t m = b < 0 ? -static_cast<int64_t>(b) : b;
  if (a == 0 || m <= 1)
    return 0;
  return static_cast<int32_t>(static_cast<int64_t>(a) % m);
}

uint32_t readBitField(const uint8_t* p, uint32_t offset, uint32_t width) {
  if (width == 0 || offset + width > 8)
    return 0;
  return (static_cast<uint32_t>(*p) >> offset) & ((1u << width) - 1u);
}

int32_t getLevelCap() { return 110; }
