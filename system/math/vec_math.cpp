#include "system/math/vec_math.h"

#include <bit>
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
  // Below one turn in size the remainder is the angle itself (the vector
  // remainder's count of whole turns corrects to 0 and subtracts nothing),
  // so the common case skips it.
  float r = angle;
  if (!(std::fabs(angle) < twoPi)) {
    const float4 a{angle, angle, angle, angle};
    const float4 t{twoPi, twoPi, twoPi, twoPi};
    float4 v;
    fmodVec4(&v, &a, &t);
    r = v.x;
  }
  if (r > 3.1415927f) return r - twoPi;
  if (r < -3.1415927f) return r + twoPi;
  return r;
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

void matrixMultiplyAffine(const mat44* a, mat44* out, const mat44* b) {
  const float4 ax = a->rows[0];
  const float4 ay = a->rows[1];
  const float4 az = a->rows[2];
  const float4 at = a->rows[3];
  mat44 result;
  for (int i = 0; i < 4; ++i) {
    const float4 r = b->rows[i];
    const float w = i == 3 ? 1.0f : 0.0f;
    result.rows[i] = {r.x * ax.x + r.y * ay.x + r.z * az.x + w * at.x,
                      r.x * ax.y + r.y * ay.y + r.z * az.y + w * at.y,
                      r.x * ax.z + r.y * ay.z + r.z * az.z + w * at.z, w};
  }
  *out = result;
}

namespace {

// The reciprocal as an estimate of 12 significant bits (as a hardware
// reciprocal estimate gives), refined by two Newton steps.
float reciprocalRefined(float x) {
  uint32_t bits = std::bit_cast<uint32_t>(1.0f / x);
  if ((bits & 0x7F800000u) != 0x7F800000u) {
    bits &= ~0x7FFu;
  }
  float e = std::bit_cast<float>(bits);
  e = e * (2.0f - x * e);
  e = e * (2.0f - x * e);
  return e;
}

} // namespace

void orthographicProjection(mat44* out, float left, float right, float bottom, float top, float nearPlane,
                            float farPlane) {
  const float rw = reciprocalRefined(right - left);
  const float rh = reciprocalRefined(top - bottom);
  const float rd = reciprocalRefined(nearPlane - farPlane);
  out->rows[0] = {2.0f * rw, 0.0f, 0.0f, 0.0f};
  out->rows[1] = {0.0f, 2.0f * rh, 0.0f, 0.0f};
  out->rows[2] = {0.0f, 0.0f, 2.0f * rd, 0.0f};
  out->rows[3] = {-(right + left) * rw, -(top + bottom) * rh, (nearPlane + farPlane) * rd, 1.0f};
}
