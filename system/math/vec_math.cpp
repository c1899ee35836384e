#include "system/math/vec_math.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace {

__m128 constantBits(uint32_t bits) { return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(bits))); }

// Picks b where mask is set, a elsewhere.
__m128 select(__m128 a, __m128 b, __m128 mask) { return _mm_or_ps(_mm_andnot_ps(mask, a), _mm_and_ps(mask, b)); }

__m128 load(const float4* v) { return _mm_load_ps(&v->x); }
void store(float4* v, __m128 value) { _mm_store_ps(&v->x, value); }

// Lanes whose integer has every bit of mask set, as a float mask.
__m128 bitSet(__m128i q, int32_t mask) {
  const __m128i b = _mm_set1_epi32(mask);
  return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(q, b), b));
}

// Quadrant choice: the sine polynomial for even q, the cosine one for odd q,
// negated when bit 1 of q is set.
__m128 quadrantValue(__m128i q, __m128 s, __m128 c) {
  const __m128 chosen = select(s, c, bitSet(q, 0x1));
  return _mm_xor_ps(chosen, _mm_and_ps(bitSet(q, 0x2), constantBits(0x80000000u)));
}

float rsqrtEstimate(float a) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(a))); }

// 1/sqrt(a) from the estimate and the given number of Newton-Raphson steps.
float rsqrtRefined(float a, int32_t steps) {
  float y = rsqrtEstimate(a);
  for (int32_t i = 0; i < steps; ++i) y = y * (1.5f - 0.5f * a * y * y);
  return y;
}

struct Vec3 {
  float x, y, z;
};

Vec3 cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float lengthSq(const Vec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
Vec3 scaled(const Vec3& v, float f) { return {v.x * f, v.y * f, v.z * f}; }

// A squared length the estimate path can normalise: a normal float that does
// not overflow (zero, denormals and infinity would turn into NaN).
bool usableLengthSq(float lsq) { return lsq >= FLT_MIN && lsq <= FLT_MAX; }

// Squared sine of the angle between forward and up below which the two count as
// parallel: the side axis would be rounding noise.
constexpr float kParallelSinSq = 1e-10f;

} // namespace

void sinCosVec4(const float4* x, float4* sinOut, float4* cosOut) {
  const __m128 v = load(x);
  const __m128 signBit = constantBits(0x80000000u);

  // x * 2/pi rounded half away from zero. The truncating conversion is the SSE
  // instruction, defined for every input: NaN and out-of-range lanes give
  // INT32_MIN and are overwritten below or carry no meaningful result.
  const __m128 halfWithSign = _mm_or_ps(_mm_set1_ps(0.5f), _mm_and_ps(v, signBit));
  const __m128i q = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, constantBits(0x3F22F983u)), halfWithSign));
  const __m128 qf = _mm_cvtepi32_ps(q);

  // r = x - q * pi/2, with pi/2 in two parts to keep the low bits.
  __m128 r = _mm_sub_ps(v, _mm_mul_ps(qf, constantBits(0x3FC90FDAu)));
  r = _mm_sub_ps(r, _mm_mul_ps(qf, constantBits(0x33A22168u)));
  const __m128 z = _mm_mul_ps(r, r);

  __m128 ps = _mm_add_ps(_mm_mul_ps(constantBits(0xB94C8C6Eu), z), constantBits(0x3C088342u));
  ps = _mm_add_ps(_mm_mul_ps(ps, z), constantBits(0xBE2AAAA1u));
  const __m128 s = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(ps, z), r), r);

  __m128 pc = _mm_add_ps(_mm_mul_ps(constantBits(0xBAB24993u), z), constantBits(0x3D2AA036u));
  pc = _mm_add_ps(_mm_mul_ps(pc, z), constantBits(0xBEFFFFDFu));
  const __m128 c = _mm_add_ps(_mm_mul_ps(pc, z), _mm_set1_ps(1.0f));

  // The cosine is the sine a quarter turn on (lane adds wrap, no overflow).
  const __m128i q1 = _mm_add_epi32(q, _mm_set1_epi32(1));
  __m128 sinV = quadrantValue(q, s, c);
  __m128 cosV = quadrantValue(q1, s, c);

  // Sine of +-0 keeps the zero's sign.
  sinV = select(sinV, v, _mm_cmpeq_ps(v, _mm_setzero_ps()));
  // NaN propagates; infinity gives a lane with all bits set.
  const __m128 isNan = _mm_cmpunord_ps(v, v);
  sinV = select(sinV, v, isNan);
  cosV = select(cosV, v, isNan);
  const __m128 isInf = _mm_cmpeq_ps(_mm_andnot_ps(signBit, v), constantBits(0x7F800000u));
  sinV = _mm_or_ps(sinV, isInf);
  cosV = _mm_or_ps(cosV, isInf);

  store(sinOut, sinV);
  store(cosOut, cosV);
}

float sinFast(float x) {
  const float4 in{x, x, x, x};
  float4 s, c;
  sinCosVec4(&in, &s, &c);
  return s.x;
}

float4* fmodVec4(float4* out, const float4* x, const float4* y) {
  const __m128 vx = load(x);
  const __m128 vy = load(y);
  const __m128 signBit = constantBits(0x80000000u);
  const __m128 ax = _mm_andnot_ps(signBit, vx);
  const __m128 ay = _mm_andnot_ps(signBit, vy);
  const __m128 infinity = constantBits(0x7F800000u);

  // d = 1/y: the estimate and one Newton-Raphson step.
  const __m128 d0 = _mm_rcp_ps(vy);
  const __m128 d = _mm_mul_ps(d0, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(vy, d0)));
  // e = x/y, refined once.
  const __m128 e0 = _mm_mul_ps(vx, d);
  const __m128 e = _mm_add_ps(e0, _mm_mul_ps(d, _mm_sub_ps(vx, _mm_mul_ps(vy, e0))));
  const __m128 ae = _mm_andnot_ps(signBit, e);

  // Whole number of times |y| fits into |x|: truncate the estimate, then correct
  // it by one either way. Lanes that cannot convert are replaced below.
  __m128 n = _mm_cvtepi32_ps(_mm_cvttps_epi32(ae));
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 nUp = _mm_add_ps(n, one);
  const __m128 tooSmall = _mm_cmple_ps(_mm_mul_ps(nUp, ay), ax);
  const __m128 tooLarge = _mm_cmpgt_ps(_mm_mul_ps(n, ay), ax);
  n = select(n, nUp, tooSmall);
  n = select(n, _mm_sub_ps(n, one), tooLarge);
  const __m128 signedN = _mm_or_ps(n, _mm_and_ps(e, signBit));
  __m128 result = _mm_sub_ps(vx, _mm_mul_ps(signedN, vy));

  // Special lanes, the earliest rule winning: applied from the last to the first.
  result = _mm_andnot_ps(_mm_cmpge_ps(ae, _mm_set1_ps(1048576.0f)), result);
  result = select(result, vx, _mm_cmpeq_ps(ay, infinity));
  result = select(result, vx, _mm_cmpeq_ps(vx, _mm_setzero_ps()));
  const __m128 allBits = _mm_or_ps(_mm_cmpeq_ps(vy, _mm_setzero_ps()), _mm_cmpeq_ps(ax, infinity));
  result = _mm_or_ps(result, allBits);
  result = select(result, vx, _mm_cmpunord_ps(vx, vx));
  result = select(result, vy, _mm_cmpunord_ps(vy, vy));

  store(out, result);
  return out;
}

float wrapAnglePi(float angle) {
  constexpr uint32_t kTwoPiBits = 0x40C90FDBu;
  float twoPi;
  std::memcpy(&twoPi, &kTwoPiBits, sizeof twoPi);
  const float4 a{angle, angle, angle, angle};
  const float4 t{twoPi, twoPi, twoPi, twoPi};
  float4 r;
  fmodVec4(&r, &a, &t);
  if (r.x > 3.1415927f) return r.x - twoPi;
  if (r.x < -3.1415927f) return r.x + twoPi;
  return r.x;
}

float ceilScalar(float x) {
  // NaN fails the comparison and is returned as it is.
  if (x == 0.0f || !(std::fabs(x) < 8388608.0f)) return x;
  const float whole = static_cast<float>(static_cast<int32_t>(x));
  return whole < x ? whole + 1.0f : whole;
}

float* vec3Normalize(float* v) {
  const float lsq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (lsq > 0.0f) {
    const float length = std::sqrt(lsq);
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
  }
  return v;
}

void makeLookAtMatrix(mat44* out, const float4& eye, const float4& target, const float4& up) {
  out->rows[3] = {eye.x, eye.y, eye.z, 1.0f};

  const Vec3 toTarget{target.x - eye.x, target.y - eye.y, target.z - eye.z};
  const Vec3 upIn{up.x, up.y, up.z};
  const float forwardLsq = lengthSq(toTarget);
  const float upLsq = lengthSq(upIn);
  if (usableLengthSq(forwardLsq) && usableLengthSq(upLsq)) {
    const Vec3 forward = scaled(toTarget, rsqrtRefined(forwardLsq, 1));
    const Vec3 upN = scaled(upIn, rsqrtRefined(upLsq, 1));
    const Vec3 sideRaw = cross(forward, upN);
    const float sideLsq = lengthSq(sideRaw);
    if (sideLsq >= kParallelSinSq) {
      const Vec3 side = scaled(sideRaw, rsqrtRefined(sideLsq, 1));
      const Vec3 upRaw = cross(side, forward);
      const Vec3 upOut = scaled(upRaw, rsqrtRefined(lengthSq(upRaw), 2));
      out->rows[0] = {side.x, side.y, side.z, 0.0f};
      out->rows[1] = {upOut.x, upOut.y, upOut.z, 0.0f};
      out->rows[2] = {-forward.x, -forward.y, -forward.z, 0.0f};
      return;
    }
  }
  // No orientation can be derived: keep the identity rather than fill the
  // matrix with NaNs from normalising a zero vector.
  out->rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
  out->rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
  out->rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
}

namespace {

float rcpRefined(float a, int32_t steps) {
  float r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(a)));
  for (int32_t i = 0; i < steps; ++i) r = r * (2.0f - a * r);
  return r;
}

void sinCos3(const float4& angles, float scale, float4* s, float4* c) {
  const float4 x{angles.x * scale, angles.y * scale, angles.z * scale, 0.0f};
  sinCosVec4(&x, s, c);
}

// acos on [0, 1] by the classic four-term polynomial times sqrt(1 - x)
// (absolute error below 7e-5).
float acosPolynomial(float x) {
  const float p = ((-0.0187293f * x + 0.0742610f) * x - 0.2121144f) * x + 1.5707288f;
  return std::sqrt(1.0f - x) * p;
}

} // namespace

float4 eulerToQuaternion(const float4& angles, int order) {
  if (order != 0) {
    return {0.0f, 0.0f, 0.0f, 1.0f};
  }
  float4 s, c;
  sinCos3(angles, 0.5f, &s, &c);
  return {s.x * c.y * c.z - c.x * s.y * s.z, c.x * s.y * c.z + s.x * c.y * s.z, c.x * c.y * s.z - s.x * s.y * c.z,
          c.x * c.y * c.z + s.x * s.y * s.z};
}

void mat44FromEuler(mat44* out, const float4& angles) {
  float4 s, c;
  sinCos3(angles, 1.0f, &s, &c);
  out->rows[0] = {c.z * c.y, s.z * c.y, -s.y, 0.0f};
  out->rows[1] = {c.z * s.y * s.x - s.z * c.x, s.z * s.y * s.x + c.z * c.x, c.y * s.x, 0.0f};
  out->rows[2] = {c.z * s.y * c.x + s.z * s.x, s.z * s.y * c.x - c.z * s.x, c.y * c.x, 0.0f};
  out->rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
}

void mat44Multiply(const mat44* a, mat44* out, const mat44* b) {
  mat44 result;
  for (int j = 0; j < 4; ++j) {
    const float4& v = b->rows[j];
    float4& r = result.rows[j];
    r.x = a->rows[0].x * v.x + a->rows[1].x * v.y + a->rows[2].x * v.z + a->rows[3].x * v.w;
    r.y = a->rows[0].y * v.x + a->rows[1].y * v.y + a->rows[2].y * v.z + a->rows[3].y * v.w;
    r.z = a->rows[0].z * v.x + a->rows[1].z * v.y + a->rows[2].z * v.z + a->rows[3].z * v.w;
    r.w = a->rows[0].w * v.x + a->rows[1].w * v.y + a->rows[2].w * v.z + a->rows[3].w * v.w;
  }
  *out = result;
}

void matrixInverseGeneral(mat44* out, const mat44* m) {
  float a[16];
  std::memcpy(a, m, sizeof a);
  float inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  const float determinant = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  const float r = rcpRefined(determinant, 2);
  for (float& e : inv) e *= r;
  std::memcpy(out, inv, sizeof inv);
}

float4 quaternionSlerp(float t, const float4& q0, const float4& q1, float threshold) {
  const float d = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
  const float ad = std::fabs(d);
  float w0 = 1.0f - t;
  float w1 = t;
  if (ad < threshold) {
    const float theta = acosPolynomial(ad);
    const float4 angles{(1.0f - t) * theta, t * theta, theta, 0.0f};
    float4 s, c;
    sinCosVec4(&angles, &s, &c);
    const float r = rcpRefined(s.z, 2);
    w0 = s.x * r;
    w1 = s.y * r;
  }
  if (d < 0.0f) w0 = -w0;
  return {w0 * q0.x + w1 * q1.x, w0 * q0.y + w1 * q1.y, w0 * q0.z + w1 * q1.z, w0 * q0.w + w1 * q1.w};
}
