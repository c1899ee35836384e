#include "system/math/math_helpers.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// The refined estimate paths keep about 22 bits: relative 2^-21 against the
// library, or the same absolute error near zero.
constexpr float kRefinedTolerance = 4.8e-7f;

void expectClose(float expected, float actual, float scale, const char* what, float input) {
  const float allowed = kRefinedTolerance * std::fmax(1.0f, std::fabs(scale));
  EXPECT_NEAR(expected, actual, allowed) << what << " of " << input;
}

bool sameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

} // namespace

TEST(MathHelpers, NormalizeThresholdAndLengths) {
  const float4 tiny = vecNormalize3({0.00003f, 0.0f, 0.0f, 5.0f});
  EXPECT_TRUE(tiny.x == 0.0f && tiny.y == 0.0f && tiny.z == 1.0f && tiny.w == 0.0f);
  // Just above the threshold the vector is scaled, w with it.
  const float4 small = vecNormalize3({0.00006f, 0.00006f, 0.0f, 0.0f});
  EXPECT_NEAR(0.70710677f, small.x, 1e-6f);
  const float4 n = vecNormalize3({3.0f, 0.0f, 4.0f, 10.0f});
  EXPECT_NEAR(0.6f, n.x, 1e-6f);
  EXPECT_NEAR(0.8f, n.z, 1e-6f);
  EXPECT_NEAR(2.0f, n.w, 1e-6f);
  EXPECT_EQ(0.0f, vecLength3({0, 0, 0, 7}).x);
  EXPECT_EQ(0.0f, vecLength3({1e-20f, 0, 0, 0}).x);  // squared length below the smallest normal
  EXPECT_NEAR(5.0f, vecLength3({3, 0, 4, 9}).y, 1e-6f);
  EXPECT_NEAR(5.0f, vecLength2({3, 4, 100, 0}).x, 1e-6f);
  const float4 exact = normalize3Exact({0, 0, 0, 3});
  EXPECT_EQ(3.0f, exact.w);  // zero returned unchanged
  EXPECT_EQ(0.0f, normalize3Exact({2, 0, 0, 3}).w);
  EXPECT_EQ(0.0f, fastSqrtf(0.0f));
  EXPECT_NEAR(25.0f, distanceSqXZ({1, 50, 1, 0}, {4, -3, 5, 0}).z, 0.0f);
}

TEST(MathHelpers, Atan2SpecialCases) {
  const float pi = 3.1415927f, halfPi = 1.5707964f;
  struct Case {
    float y, x, expected;
  } cases[] = {
      {1.0f, 0.0f, halfPi},        {0.0f, -1.0f, pi},          {-0.0f, -1.0f, -pi},       {0.0f, 1.0f, 0.0f},
      {-0.0f, 1.0f, -0.0f},        {0.0f, 0.0f, 0.0f},         {-1.0f, 0.0f, -halfPi},    {3.0f, kInf, 0.0f},
      {-3.0f, kInf, -0.0f},        {3.0f, -kInf, pi},          {-3.0f, -kInf, -pi},       {kInf, 2.0f, halfPi},
      {-kInf, -2.0f, -halfPi},     {kInf, kInf, 0.78539819f},  {kInf, -kInf, 2.3561945f}, {-kInf, -kInf, -2.3561945f},
      {1.0f, 1.0f, 0.78539819f},
  };
  for (const Case& c : cases) {
    const float got = fastAtan2f(c.y, c.x);
    if (c.y == 1.0f && c.x == 1.0f)
      EXPECT_NEAR(c.expected, got, 2e-7f);
    else
      EXPECT_TRUE(sameBits(c.expected, got)) << c.y << ", " << c.x << " gave " << got;
  }
  EXPECT_TRUE(std::isnan(fastAtan2f(kNan, 1.0f)));
  EXPECT_TRUE(std::isnan(fastAtan2f(1.0f, kNan)));
  // Four lanes at once, each on its own.
  const float4 r = vecAtan2({1.0f, -0.0f, kNan, 2.0f}, {0.0f, -1.0f, 1.0f, 2.0f});
  EXPECT_EQ(1.5707964f, r.x);
  EXPECT_EQ(-3.1415927f, r.y);
  EXPECT_TRUE(std::isnan(r.z));
  EXPECT_NEAR(0.78539819f, r.w, 2e-7f);
  const float4 a = vecAtan({0.0f, kInf, -kInf, -0.0f});
  EXPECT_EQ(0.0f, a.x);
  EXPECT_EQ(1.5707964f, a.y);
  EXPECT_EQ(-1.5707964f, a.z);
  EXPECT_TRUE(sameBits(-0.0f, a.w));
  EXPECT_EQ(0.0f, yawOfVector({0, 0, 1, 0}));
  EXPECT_NEAR(1.5707964f, yawOfVector({1, 0, 0, 0}), 0.0f);
}

TEST(MathHelpers, AcosEndsAndAngles) {
  const float4 a = vecAcos({1.0f, -1.0f, 0.0f, 0.5f});
  EXPECT_EQ(0.0f, a.x);
  EXPECT_EQ(3.1415927f, a.y);
  EXPECT_NEAR(1.5707963f, a.z, 1e-7f);
  EXPECT_EQ(3.1415927f, acosClamped(-7.0f));
  EXPECT_EQ(0.0f, acosClamped(7.0f));
  EXPECT_NEAR(1.5707963f, angleBetween({0, 0, 0, 0}, {1, 0, 0, 0}), 1e-7f);
  EXPECT_NEAR(1.5707963f, angleBetween({2, 0, 0, 0}, {0, 0, 3, 0}), 1e-6f);
  EXPECT_NEAR(3.1415927f, angleBetween({2, 0, 0, 0}, {-5, 0, 0, 0}), 1e-6f);
}

TEST(MathHelpers, AccuracyAgainstTheLibrary) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> wide(-1000.0f, 1000.0f);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_real_distribution<float> positive(1e-30f, 1e30f);
  std::uniform_real_distribution<float> small(0.001f, 10.0f);
  for (int i = 0; i < 20000; ++i) {
    const float y = i % 4 == 0 ? unit(rng) : wide(rng);
    const float x = i % 3 == 0 ? unit(rng) : wide(rng);
    expectClose(std::atan2(y, x), fastAtan2f(y, x), 3.2f, "atan2", y);
    const float t = wide(rng);
    expectClose(std::atan(t), vecAtan(vecSplat(t)).x, 1.6f, "atan", t);
    const float c = unit(rng);
    expectClose(std::acos(c), vecAcos(vecSplat(c)).x, 3.2f, "acos", c);
    const float p = i % 2 == 0 ? positive(rng) : small(rng);
    expectClose(std::log2(p), vecLog2(vecSplat(p)).x, std::log2(p), "log2", p);
    const float s = i % 2 == 0 ? positive(rng) : small(rng);
    EXPECT_NEAR(std::sqrt(s), fastSqrtf(s), std::sqrt(s) * kRefinedTolerance) << s;
    const float base = small(rng);
    const float exponent = unit(rng) * 8.0f;
    const float expected = std::pow(base, exponent);
    // The log's error is scaled by the exponent: relative error grows with |y log2 x|.
    const float magnitude = std::fabs(exponent * std::log2(base));
    EXPECT_NEAR(expected, vecPow(vecSplat(base), vecSplat(exponent)).x, expected * (1e-6f + 1.5e-7f * magnitude))
        << base << "^" << exponent;
  }
}

TEST(MathHelpers, LogAndPowSpecialCases) {
  const float4 l = vecLog2({0.0f, -1.0f, kInf, 1.0f});
  EXPECT_EQ(-kInf, l.x);
  EXPECT_TRUE(std::isnan(l.y));
  EXPECT_EQ(kInf, l.z);
  EXPECT_NEAR(0.0f, l.w, 1e-7f);
  EXPECT_NEAR(-130.0f, vecLog2(vecSplat(std::ldexp(1.0f, -130))).x, 1e-5f);  // subnormal input
  const float4 p = vecPow({-2.0f, -2.0f, 2.0f, 2.0f}, {3.0f, 2.0f, -200.0f, 200.0f});
  EXPECT_NEAR(-8.0f, p.x, 1e-5f);
  EXPECT_NEAR(4.0f, p.y, 1e-5f);
  EXPECT_EQ(0.0f, p.z);
  EXPECT_EQ(kInf, p.w);
  EXPECT_NEAR(1.0f, vecPow(vecSplat(123.0f), vecSplat(0.0f)).x, 1e-6f);
  EXPECT_TRUE(std::isnan(vecPow(vecSplat(kNan), vecSplat(2.0f)).x));
  EXPECT_EQ(kInf, vecPow(vecSplat(-kInf), vecSplat(3.0f)).x);  // infinite x keeps the positive result
  EXPECT_NEAR(-1.0f, fastCosf(3.1415927f), 1e-6f);
  EXPECT_NEAR(1.0f, fastFmodf(7.0f, 3.0f), 1e-6f);
}

TEST(MathHelpers, HalfFloats) {
  struct Case {
    float in;
    uint16_t bits;
  } cases[] = {{65504.0f, 0x7bff}, {65536.0f, 0x7c00}, {1e-5f, 0x0000}, {-2.0f, 0xc000}, {kNan, 0x7e00},
               {1.0f, 0x3c00},     {-kInf, 0xfc00},    {-1e-5f, 0x8000}, {6.1035156e-5f, 0x0400},
               {1.0009765f, 0x3c00} /* truncated, not rounded */};
  for (const Case& c : cases) EXPECT_EQ(c.bits, floatToHalfBits(c.in)) << c.in;
  EXPECT_EQ(0xfe00, floatToHalfBits(-kNan));
  uint16_t out[4] = {9, 9, 9, 9};
  floatToHalf2(out, 1.0f, -2.0f);
  EXPECT_TRUE(out[0] == 0x3c00 && out[1] == 0xc000 && out[2] == 0 && out[3] == 0);
  floatToHalf3(out, 0.0f, 0.0f, 65504.0f);
  EXPECT_TRUE(out[2] == 0x7bff && out[3] == 0);
  floatToHalf(out, 1.0f);
  EXPECT_TRUE(out[0] == 0x3c00 && out[1] == 0 && out[2] == 0 && out[3] == 0);
}

TEST(MathHelpers, IntegerHelpers) {
  struct Wrap {
    int32_t a, n, s, expected;
  } wraps[] = {{9, 10, 1, 0},   {0, 10, -1, 9},   {3, -4, 0, -1},  {5, 0, 3, 0},   {-7, 0, 1, 0},
               {-25, 10, 3, 8}, {4, 10, 25, 9},   {-5, -4, 1, -4}, {0, -4, -1, -1}, {2147483647, 2, 0, 1},
               {-2147483647 - 1, 3, 0, 1}};
  for (const Wrap& w : wraps) EXPECT_EQ(w.expected, wrapAdd(w.a, w.n, w.s)) << w.a << " " << w.n << " " << w.s;
  struct Rem {
    int32_t a, b, expected;
  } rems[] = {{7, 3, 1},  {-7, 3, -1}, {7, -3, 1}, {0, 5, 0}, {9, 1, 0}, {9, -1, 0},
              {5, 0, 0},  {2147483647, 2, 1},       {-2147483647 - 1, -2147483647 - 1, 0}, {6, 3, 0}};
  for (const Rem& r : rems) EXPECT_EQ(r.expected, intRemainder(r.a, r.b)) << r.a << " % " << r.b;
  struct Trunc {
    float x;
    int32_t expected;
  } truncs[] = {{0.95f * 100.0f, 95}, {-2.9f, -2},         {2147483520.0f, 2147483520}, {2147483648.0f, INT32_MIN},
                {-2147483648.0f, INT32_MIN}, {-3.0e9f, INT32_MIN}, {NAN, INT32_MIN}};
  for (const Trunc& t : truncs) EXPECT_EQ(t.expected, truncToInt(t.x)) << t.x;
  struct TruncWide {
    double x;
    uint64_t unsignedExpected;
    int64_t signedExpected;
  } wides[] = {{-1.0, 0, -1},
               {NAN, 0, 0},
               {1e30, UINT64_MAX, INT64_MAX},
               {-1e30, 0, INT64_MIN},
               {2.9, 2, 2},
               {-2.9, 0, -2},
               {0.0, 0, 0},
               {18446744073709549568.0, 18446744073709549568ull, INT64_MAX},
               {18446744073709551616.0, UINT64_MAX, INT64_MAX},
               {9007199254740993.0, 9007199254740992ull, 9007199254740992ll},
               {INFINITY, UINT64_MAX, INT64_MAX}};
  for (const TruncWide& t : wides) {
    EXPECT_EQ(t.unsignedExpected, truncToUint64(t.x)) << t.x;
    EXPECT_EQ(t.signedExpected, truncToInt64(t.x)) << t.x;
  }
  const uint8_t byte = 0b10110000;
  EXPECT_EQ(0b1011u, readBitField(&byte, 4, 4));
  EXPECT_EQ(0u, readBitField(&byte, 4, 5));
  EXPECT_EQ(0u, readBitField(&byte, 0, 0));
  EXPECT_EQ(0b10110000u, readBitField(&byte, 0, 8));
  EXPECT_EQ(110, getLevelCap());
}

TEST(MathHelpers, LaneReferences) {
  float4 v{1, 2, 3, 4};
  const VecLaneRef r = makeLaneRef(&v, 6);  // low two bits: lane 2
  EXPECT_EQ(3.0f, getLane(r));
  VecLaneRef written;
  makeLaneRef(&written, &v, 1);
  EXPECT_EQ(9.0f, vecSetComponent(written, 9.0f));
  EXPECT_EQ(9.0f, v.y);
  const float4 added = vecAddComponent(r, 1.5f);
  EXPECT_TRUE(v.z == 4.5f && added.x == 4.5f && added.w == 4.5f);
  const float4 mixed = vecAddComponentVec(r, {1, 10, 20, 30});
  EXPECT_EQ(5.5f, v.z);
  EXPECT_TRUE(mixed.x == 5.5f && mixed.y == 14.5f && mixed.w == 34.5f);
  EXPECT_EQ(0.5f, vecSubComponent(r, 5.0f).y);
  const float4 copied = vecCopyComponent(written, makeLaneRef(&v, 3));
  EXPECT_TRUE(v.y == 4.0f && copied.z == 4.0f);
  const float4 src{7, 8, 9, 10};
  EXPECT_EQ(8.0f, vecSetComponentFromVec(makeLaneRef(&v, 0), src).y);
  EXPECT_EQ(7.0f, v.x);
  const float4 q = vecDivScalar({1, 2, 3, 4}, {3, 0, 0, 0});
  EXPECT_NEAR(1.0f / 3.0f, q.x, 1e-7f);
  EXPECT_NEAR(4.0f / 3.0f, q.w, 2e-7f);
  EXPECT_EQ(6.0f, vecScale({1, 2, 3, 4}, {2, 9, 9, 9}).z);
  float4 pos;
  const float missing[3] = {1.0f, -10000.0f, 2.0f};
  const float present[3] = {1.0f, -9999.0f, 2.0f};
  EXPECT_FALSE(readOptionalPosition(missing, &pos));
  EXPECT_TRUE(readOptionalPosition(present, &pos));
  EXPECT_EQ(-9999.0f, pos.y);
}

namespace {

mat44 axisRotation(int32_t axis, float angle) {
  // Row-vector rotation about one axis through the axis-angle quaternion.
  float4 unitAxis{0, 0, 0, 0};
  (&unitAxis.x)[axis] = 1.0f;
  mat44 m;
  matrixFromQuaternionTranslation(&m, quaternionFromAxisAngle(angle, unitAxis), {0, 0, 0, 0});
  return m;
}

void expectMatrixNear(const mat44& expected, const mat44& actual, float tolerance, int32_t tag) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR((&expected.rows[r].x)[c], (&actual.rows[r].x)[c], tolerance) << "case " << tag << " " << r << c;
}

} // namespace

// The quaternion of Euler angles applies the order's first axis first: with
// Hamilton products that is q = q3 q2 q1, and for order 0 its matrix is
// mat44FromEuler's.
TEST(MathHelpers, QuaternionFromEulerMatchesTheEulerMatrix) {
  const float4 triples[] = {{0.3f, -1.1f, 2.0f, 0}, {1.5707964f, 0.2f, -0.4f, 0}, {-2.5f, 1.2f, 0.7f, 0}, {0, 0, 0, 0}};
  constexpr int32_t kAxes[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {1, 0, 2}, {2, 1, 0}};
  int32_t tag = 0;
  for (const float4& a : triples) {
    mat44 euler;
    mat44FromEuler(&euler, a);
    mat44 fromQuaternion;
    matrixFromQuaternionTranslation(&fromQuaternion, quaternionFromEuler(a, kEulerXYZ), {0, 0, 0, 0});
    expectMatrixNear(euler, fromQuaternion, 2e-6f, tag++);
    for (int32_t order = 0; order < 6; ++order) {
      // Row vectors: applying R1, then R2, then R3 is R1 x R2 x R3 = mat44Multiply(R3, out, mat44Multiply(R2, R1)).
      mat44 composed = axisRotation(kAxes[order][0], (&a.x)[kAxes[order][0]]);
      for (int k = 1; k < 3; ++k) {
        const mat44 next = axisRotation(kAxes[order][k], (&a.x)[kAxes[order][k]]);
        mat44Multiply(&next, &composed, &composed);
      }
      mat44 q;
      matrixFromQuaternionTranslation(&q, quaternionFromEuler(a, order), {1, 2, 3, 0});
      composed.rows[3] = {1, 2, 3, 1};
      expectMatrixNear(composed, q, 2e-6f, order);
      // Back to angles for the same order and forward again.
      const float4 back = quaternionToEuler(quaternionFromEuler(a, order), order);
      mat44 again;
      matrixFromQuaternionTranslation(&again, quaternionFromEuler(back, order), {1, 2, 3, 0});
      expectMatrixNear(q, again, 2e-5f, 100 + order);
    }
  }
}

TEST(MathHelpers, QuaternionToEulerGimbalPutsTheTurnInTheFirstAngle) {
  const float4 a{0.4f, 1.5707964f, 0.3f, 0};
  const float4 q = quaternionFromEuler(a, kEulerXYZ);
  const float4 back = quaternionToEuler(q, kEulerXYZ);
  EXPECT_EQ(0.0f, back.z);
  EXPECT_NEAR(1.5707964f, back.y, 5e-3f);
  mat44 m1, m2;
  matrixFromQuaternionTranslation(&m1, q, {0, 0, 0, 0});
  matrixFromQuaternionTranslation(&m2, quaternionFromEuler(back, kEulerXYZ), {0, 0, 0, 0});
  expectMatrixNear(m1, m2, 5e-3f, 0);
}

TEST(MathHelpers, MatrixToQuaternionAllBranches) {
  // Rotations whose trace is positive, and ones dominated by each diagonal element.
  const float4 quaternions[] = {quaternionNormalize({0.1f, 0.2f, 0.3f, 0.9f}), quaternionNormalize({0.9f, 0.2f, 0.1f, 0.1f}),
                                quaternionNormalize({0.1f, 0.9f, 0.3f, 0.05f}), quaternionNormalize({0.2f, 0.1f, 0.9f, 0.1f})};
  for (const float4& q : quaternions) {
    mat44 m;
    matrixFromQuaternionTranslation(&m, q, {5, 6, 7, 0});
    const float4 back = matrixToQuaternion(&m);
    const float sign = back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(q.x, sign * back.x, 1e-6f);
    EXPECT_NEAR(q.y, sign * back.y, 1e-6f);
    EXPECT_NEAR(q.z, sign * back.z, 1e-6f);
    EXPECT_NEAR(q.w, sign * back.w, 1e-6f);
  }
}

TEST(MathHelpers, QuaternionNormalizeAndSlerpEdges) {
  const float4 safe = quaternionNormalizeSafe({0.00001f, 0, 0, 0.00002f});
  EXPECT_TRUE(safe.x == 0.0f && safe.w == 1.0f);
  EXPECT_TRUE(std::isnan(quaternionNormalize({0, 0, 0, 0}).x));  // no zero guard
  const float4 q1 = quaternionFromEuler({0, 0, 0.2f, 0}, 0);
  const float4 q2 = quaternionFromEuler({0, 0, 1.4f, 0}, 0);
  const float4 neg2{-q2.x, -q2.y, -q2.z, -q2.w};
  float4 out;
  quaternionSlerp(&out, 0.0f, q1, q2, 0.9995f);
  EXPECT_NEAR(q1.z, out.z, 1e-6f);
  EXPECT_NEAR(q1.w, out.w, 1e-6f);
  quaternionSlerp(&out, 0.0f, q1, neg2, 0.9995f);  // negative dot: q1 comes back negated
  EXPECT_NEAR(-q1.z, out.z, 1e-6f);
  EXPECT_NEAR(-q1.w, out.w, 1e-6f);
  quaternionSlerp(&out, 0.25f, q1, q2, 0.1f);  // |d| above the threshold: the linear mix
  EXPECT_EQ(0.75f * q1.z + 0.25f * q2.z, out.z);
  EXPECT_EQ(0.75f * q1.w + 0.25f * q2.w, out.w);
}

TEST(MathHelpers, YawRotations) {
  const float4 f = yawToForward(1.5707964f);
  EXPECT_NEAR(1.0f, f.x, 1e-6f);
  EXPECT_NEAR(0.0f, f.z, 1e-6f);
  EXPECT_NEAR(yawToForward(0.5f).x, yawToForward(0.5f + 6.2831853f).x, 1e-5f);  // wrapped
  mat44 y;
  mat44RotationY(&y, {0.7f, 99, 99, 99});
  EXPECT_NEAR(yawToForward(0.7f).x, y.rows[2].x, 1e-6f);
  EXPECT_NEAR(yawToForward(0.7f).z, y.rows[2].z, 1e-6f);
  mat44 x;
  mat44RotationX(&x, 0.7f);
  expectMatrixNear(axisRotation(0, 0.7f), x, 1e-6f, 0);
  expectMatrixNear(axisRotation(1, 0.7f), y, 1e-6f, 1);
  // mat33RotateY of a rotation about X turns after it; mat33Multiply agrees.
  mat44 m = x;
  m.rows[3] = {9, 9, 9, 9};
  mat33RotateY(&m, 0.7f);
  mat44 product;
  mat33Multiply(&y, &product, &x);
  expectMatrixNear(product, m, 1e-6f, 2);
  const float4 v = mat33TransformVector(&y, {0, 0, 1, 5});
  EXPECT_NEAR(f.x * 0 + yawToForward(0.7f).x, v.x, 1e-6f);
  EXPECT_EQ(0.0f, v.w);
  mat44 copy{};
  mat33Copy(&copy, &y);
  EXPECT_EQ(y.rows[2].x, copy.rows[2].x);
  EXPECT_EQ(0.0f, copy.rows[3].w);
}
namespace {

// Rotates v by the unit quaternion q (x, y, z, w).
float4 rotateByQuaternion(const float4& q, const float4& v) {
  // t = 2 * cross(q.xyz, v); v' = v + w * t + cross(q.xyz, t)
  const float tx = 2 * (q.y * v.z - q.z * v.y);
  const float ty = 2 * (q.z * v.x - q.x * v.z);
  const float tz = 2 * (q.x * v.y - q.y * v.x);
  return {v.x + q.w * tx + (q.y * tz - q.z * ty), v.y + q.w * ty + (q.z * tx - q.x * tz),
          v.z + q.w * tz + (q.x * ty - q.y * tx), 0.0f};
}

float4 applyColumns(const mat44& m, const float4& v) {
  return {m.rows[0].x * v.x + m.rows[1].x * v.y + m.rows[2].x * v.z + m.rows[3].x * v.w,
          m.rows[0].y * v.x + m.rows[1].y * v.y + m.rows[2].y * v.z + m.rows[3].y * v.w,
          m.rows[0].z * v.x + m.rows[1].z * v.y + m.rows[2].z * v.z + m.rows[3].z * v.w,
          m.rows[0].w * v.x + m.rows[1].w * v.y + m.rows[2].w * v.z + m.rows[3].w * v.w};
}

} // namespace

TEST(RotationHelpers, EulerMatrixAndQuaternionAgreeAndApplyXFirst) {
  const float4 angles[] = {{0.3f, -1.1f, 2.0f, 9.0f}, {1.5707964f, 0, 0, 0}, {0, 0, 1.5707964f, 0}, {0, 0, 0, 0}};
  const float4 probe{0.2f, -0.7f, 1.3f, 0.0f};
  for (const float4& a : angles) {
    mat44 m;
    mat44FromEuler(&m, a);
    EXPECT_EQ(1.0f, m.rows[3].w);
    EXPECT_EQ(0.0f, m.rows[0].w);
    const float4 q = quaternionFromEuler(a, 0);
    const float4 byMatrix = applyColumns(m, {probe.x, probe.y, probe.z, 0.0f});
    const float4 byQuaternion = rotateByQuaternion(q, probe);
    EXPECT_NEAR(byMatrix.x, byQuaternion.x, 1e-5f);
    EXPECT_NEAR(byMatrix.y, byQuaternion.y, 1e-5f);
    EXPECT_NEAR(byMatrix.z, byQuaternion.z, 1e-5f);
  }
  // x first: (0, 1, 0) turned 90 degrees about x is (0, 0, 1), then 90 about z leaves it.
  mat44 m;
  mat44FromEuler(&m, {1.5707964f, 0, 1.5707964f, 0});
  const float4 turned = applyColumns(m, {0, 1, 0, 0});
  EXPECT_NEAR(0.0f, turned.x, 1e-6f);
  EXPECT_NEAR(0.0f, turned.y, 1e-6f);
  EXPECT_NEAR(1.0f, turned.z, 1e-6f);
  const float4 identity = quaternionFromEuler({1, 2, 3, 0}, 6);
  EXPECT_EQ(1.0f, identity.w);
}

TEST(RotationHelpers, ProductsAndInverses) {
  mat44 translate{};
  mat44 scale{};
  for (int i = 0; i < 4; ++i) {
    (&translate.rows[i].x)[i] = 1.0f;
    (&scale.rows[i].x)[i] = i < 3 ? 2.0f : 1.0f;
  }
  translate.rows[3] = {1, 2, 3, 1};
  mat44 product;
  mat44Multiply(&translate, &product, &scale);  // scale first, then translate
  const float4 moved = applyColumns(product, {1, 1, 1, 1});
  EXPECT_EQ(3.0f, moved.x);
  EXPECT_EQ(4.0f, moved.y);
  EXPECT_EQ(5.0f, moved.z);
  EXPECT_EQ(1.0f, moved.w);

  mat44 rotation;
  mat44FromEuler(&rotation, {0.4f, 0.9f, -1.3f, 0});
  mat44 m;
  mat44Multiply(&product, &m, &rotation);
  mat44 inverse;
  matrixInverseGeneral(&inverse, &m);
  mat44 back;
  mat44Multiply(&m, &back, &inverse);
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      EXPECT_NEAR(c == r ? 1.0f : 0.0f, (&back.rows[c].x)[r], 2e-6f) << c << r;
    }
  }
}

TEST(RotationHelpers, SlerpEndsAndTakesTheShorterArc) {
  const float4 a = quaternionFromEuler({0, 0, 0.2f, 0}, 0);
  const float4 b = quaternionFromEuler({0, 0, 1.4f, 0}, 0);
  const float4 negB{-b.x, -b.y, -b.z, -b.w};
  struct Case {
    float t;
    float4 q1;
    float threshold;
    float angle;  // expected rotation about z (quaternion sign may flip)
  } cases[] = {{0.0f, b, 0.9995f, 0.2f}, {1.0f, b, 0.9995f, 1.4f}, {0.5f, b, 0.9995f, 0.8f},
               {0.25f, b, 0.9995f, 0.5f}, {0.5f, negB, 0.9995f, 0.8f}};
  for (const Case& c : cases) {
    float4 q;
    quaternionSlerp(&q, c.t, a, c.q1, c.threshold);
    const float angle = 2.0f * std::atan2(q.z, q.w);
    const float wrapped = std::remainder(angle - c.angle, 6.2831853f);
    EXPECT_NEAR(0.0f, wrapped, 2e-4f) << c.t;
    EXPECT_NEAR(1.0f, std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w), 2e-4f);
  }
  // Above the threshold the weights are linear and the result is not renormalised.
  float4 linear;
  quaternionSlerp(&linear, 0.5f, a, b, 0.1f);
  EXPECT_NEAR(0.5f * (a.w + b.w), linear.w, 1e-6f);
}
