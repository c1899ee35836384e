#include "system/math/vec_math.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr double kPi = 3.14159265358979323846;

uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

float4 splat(float v) { return {v, v, v, v}; }

float4 fmodOf(float x, float y) {
  const float4 vx = splat(x), vy = splat(y);
  float4 out;
  EXPECT_EQ(fmodVec4(&out, &vx, &vy), &out);
  return out;
}

// ------------------------------------------------------------ sinCosVec4

TEST(SinCosVec4, MatchesLibraryAcrossRange) {
  // Range reduction loses about one float ulp of q * pi/2 per quadrant, so the
  // bound grows with |x|.
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> dist(-200.0f, 200.0f);
  for (int32_t i = 0; i < 4000; ++i) {
    const float4 x{dist(rng), dist(rng), dist(rng), dist(rng)};
    float4 s, c;
    sinCosVec4(&x, &s, &c);
    const float xs[4] = {x.x, x.y, x.z, x.w};
    const float ss[4] = {s.x, s.y, s.z, s.w};
    const float cs[4] = {c.x, c.y, c.z, c.w};
    for (int32_t lane = 0; lane < 4; ++lane) {
      const double tolerance = 1e-6 + 2e-7 * std::fabs(xs[lane]);
      EXPECT_NEAR(ss[lane], std::sin(static_cast<double>(xs[lane])), tolerance) << xs[lane];
      EXPECT_NEAR(cs[lane], std::cos(static_cast<double>(xs[lane])), tolerance) << xs[lane];
    }
  }
}

TEST(SinCosVec4, QuadrantBoundariesAndSigns) {
  // Multiples of pi/4 in every quadrant, both signs: each lane picks the right
  // polynomial and sign. The float inputs are not exact multiples, so compare
  // with the library at the float input (q * pi/2 is rounded, costing ~2 ulps).
  for (int32_t k = -8; k <= 8; ++k) {
    const float x = static_cast<float>(k * kPi / 4);
    const float4 v = splat(x);
    float4 s, c;
    sinCosVec4(&v, &s, &c);
    EXPECT_NEAR(s.x, std::sin(static_cast<double>(x)), 4e-7) << k;
    EXPECT_NEAR(c.x, std::cos(static_cast<double>(x)), 4e-7) << k;
    EXPECT_EQ(bitsOf(s.x), bitsOf(s.w)) << "every lane computes alike";
  }
  const float4 halfPi = splat(static_cast<float>(kPi / 2));
  float4 s, c;
  sinCosVec4(&halfPi, &s, &c);
  EXPECT_EQ(s.x, 1.0f);
  EXPECT_NEAR(c.x, 0.0f, 1e-7f);
}

TEST(SinCosVec4, ZeroKeepsItsSignInTheSine) {
  EXPECT_EQ(bitsOf(sinFast(0.0f)), bitsOf(0.0f));
  EXPECT_EQ(bitsOf(sinFast(-0.0f)), bitsOf(-0.0f));
  const float4 x{0.0f, -0.0f, 0.0f, -0.0f};
  float4 s, c;
  sinCosVec4(&x, &s, &c);
  EXPECT_TRUE(std::signbit(s.y));
  EXPECT_EQ(c.x, 1.0f);
  EXPECT_EQ(c.y, 1.0f);
}

TEST(SinCosVec4, NanAndInfinityLanesDoNotDisturbOthers) {
  // Infinity gives all bits set; NaN stays NaN; a huge finite value saturates
  // the quadrant without undefined behaviour; the ordinary lane is unaffected.
  const float4 x{kInf, kNan, 1e10f, 0.5f};
  float4 s, c;
  sinCosVec4(&x, &s, &c);
  EXPECT_EQ(bitsOf(s.x), 0xFFFFFFFFu);
  EXPECT_EQ(bitsOf(c.x), 0xFFFFFFFFu);
  EXPECT_TRUE(std::isnan(s.y));
  EXPECT_TRUE(std::isnan(c.y));
  EXPECT_NEAR(s.w, std::sin(0.5), 1e-7);
  EXPECT_NEAR(c.w, std::cos(0.5), 1e-7);

  const float4 negInf = splat(-kInf);
  sinCosVec4(&negInf, &s, &c);
  EXPECT_EQ(bitsOf(s.z), 0xFFFFFFFFu);
  EXPECT_EQ(bitsOf(c.z), 0xFFFFFFFFu);
}

TEST(SinCosVec4, SinFastIsTheSineLane) {
  for (float x : {0.3f, -1.7f, 12.5f, 100.0f}) {
    const float4 v = splat(x);
    float4 s, c;
    sinCosVec4(&v, &s, &c);
    EXPECT_EQ(bitsOf(sinFast(x)), bitsOf(s.x));
  }
}

// ------------------------------------------------------------ fmodVec4

TEST(FmodVec4, TableOfCases) {
  struct Case {
    float x, y, expected;
  };
  const Case cases[] = {
      {-7.0f, 3.0f, -1.0f}, {7.0f, 3.0f, 1.0f},  {7.0f, -3.0f, 1.0f}, {-7.0f, -3.0f, -1.0f},
      {6.0f, 3.0f, 0.0f},   {5.5f, 2.0f, 1.5f},  {1.0f, 3.0f, 1.0f},  {0.75f, 0.25f, 0.0f},
      {1e7f, 3.0f, 0.0f},   // quotient beyond 2^20
      {2.5f, kInf, 2.5f},   // a finite value fits no whole times into infinity
  };
  for (const Case& k : cases) {
    const float4 r = fmodOf(k.x, k.y);
    EXPECT_EQ(r.x, k.expected) << k.x << " mod " << k.y;
  }
}

TEST(FmodVec4, SpecialLanes) {
  EXPECT_EQ(bitsOf(fmodOf(7.0f, 0.0f).x), 0xFFFFFFFFu);
  EXPECT_EQ(bitsOf(fmodOf(kInf, 2.0f).x), 0xFFFFFFFFu);
  EXPECT_EQ(bitsOf(fmodOf(-kInf, kInf).x), 0xFFFFFFFFu);
  EXPECT_EQ(bitsOf(fmodOf(-0.0f, 5.0f).x), bitsOf(-0.0f));
  EXPECT_EQ(bitsOf(fmodOf(0.0f, 5.0f).x), bitsOf(0.0f));
  // NaN is passed through, the divisor's first.
  const float nanX = std::bit_cast<float>(0x7FC00001u);
  const float nanY = std::bit_cast<float>(0x7FC00002u);
  EXPECT_EQ(bitsOf(fmodOf(nanX, 2.0f).x), 0x7FC00001u);
  EXPECT_EQ(bitsOf(fmodOf(2.0f, nanY).x), 0x7FC00002u);
  EXPECT_EQ(bitsOf(fmodOf(nanX, nanY).x), 0x7FC00002u);
  EXPECT_EQ(bitsOf(fmodOf(nanX, 0.0f).x), 0x7FC00001u);
}

TEST(FmodVec4, AgreesWithExactRemainder) {
  // x - n*y is rounded once, so allow a few ulps of x; n itself must be exact,
  // which shows as a result of |x|'s sign that is smaller than |y|.
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> xs(-5000.0f, 5000.0f);
  std::uniform_real_distribution<float> ys(0.01f, 50.0f);
  for (int32_t i = 0; i < 20000; ++i) {
    const float x = xs(rng);
    const float y = (i & 1) ? ys(rng) : -ys(rng);
    if (std::fabs(x / y) >= 1048576.0f) continue;
    const float r = fmodOf(x, y).x;
    const float exact = std::fmod(x, y);
    const float tolerance = std::ldexp(std::fabs(x), -21);
    // Near a multiple the rounded and the exact remainder may sit on either side.
    const bool nearWrap = std::fabs(std::fabs(exact) - std::fabs(y)) <= tolerance || std::fabs(exact) <= tolerance;
    if (!nearWrap) {
      EXPECT_NEAR(r, exact, tolerance) << x << " mod " << y;
      EXPECT_LE(std::fabs(r), std::fabs(y));
    }
  }
}

TEST(FmodVec4, LanesAreIndependent) {
  const float4 x{-7.0f, 7.0f, kNan, 1e7f};
  const float4 y{3.0f, 0.0f, 1.0f, 3.0f};
  float4 r;
  fmodVec4(&r, &x, &y);
  EXPECT_EQ(r.x, -1.0f);
  EXPECT_EQ(bitsOf(r.y), 0xFFFFFFFFu);
  EXPECT_TRUE(std::isnan(r.z));
  EXPECT_EQ(r.w, 0.0f);
}

// ------------------------------------------------------------ wrapAnglePi, ceilScalar

TEST(WrapAnglePi, KnownValuesAndRange) {
  EXPECT_NEAR(wrapAnglePi(7.0f), 0.7168145f, 1e-6f);
  EXPECT_NEAR(wrapAnglePi(-4.0f), 2.2831855f, 1e-6f);
  EXPECT_NEAR(wrapAnglePi(4.0f), -2.2831855f, 1e-6f);
  EXPECT_EQ(wrapAnglePi(1.0f), 1.0f);
  for (float a = -100.0f; a <= 100.0f; a += 0.37f) {
    const float w = wrapAnglePi(a);
    EXPECT_LE(std::fabs(w), 3.1415927f) << a;
    // Same direction: the difference is whole turns.
    EXPECT_NEAR(std::remainder(static_cast<double>(a) - w, 2 * kPi), 0.0, 1e-4) << a;
  }
}

TEST(WrapAnglePi, SameBitsAsTheWrappedVectorRemainder) {
  // The plain form: the vector remainder by 2*pi, then one turn off outside
  // [-pi, pi]. Angles below one turn skip the remainder; every angle must
  // come out bit for bit the same.
  const float twoPi = std::bit_cast<float>(0x40C90FDBu);
  const auto plain = [twoPi](float angle) {
    const float4 a{angle, angle, angle, angle};
    const float4 t{twoPi, twoPi, twoPi, twoPi};
    float4 r;
    fmodVec4(&r, &a, &t);
    if (r.x > 3.1415927f) return r.x - twoPi;
    if (r.x < -3.1415927f) return r.x + twoPi;
    return r.x;
  };
  std::vector<float> angles = {0.0f, -0.0f, 3.1415927f, -3.1415927f, twoPi, -twoPi, kInf, -kInf, kNan,
                               std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::max(), 1048576.0f * twoPi};
  for (float edge : {3.1415927f, twoPi, 2.0f * twoPi}) {
    float up = edge, down = edge;
    for (int32_t i = 0; i < 4; ++i) {
      up = std::nextafter(up, kInf);
      down = std::nextafter(down, 0.0f);
      for (float v : {up, down, -up, -down})
        angles.push_back(v);
    }
  }
  std::mt19937 random(5);
  for (float scale : {1.0f, 4.0f, 7.0f, 100.0f, 1e7f}) {
    std::uniform_real_distribution<float> pick(-scale, scale);
    for (int32_t i = 0; i < 20000; ++i)
      angles.push_back(pick(random));
  }
  int32_t differ = 0;
  for (float a : angles) {
    const float expected = plain(a), got = wrapAnglePi(a);
    if (bitsOf(expected) != bitsOf(got) && !(std::isnan(expected) && std::isnan(got))) {
      if (++differ <= 5)
        ADD_FAILURE() << a << ": " << got << " instead of " << expected;
    }
  }
  EXPECT_EQ(differ, 0);
}

TEST(CeilScalar, TableOfCases) {
  struct Case {
    float x, expected;
  };
  const Case cases[] = {
      {-1.5f, -1.0f}, {2.0f, 2.0f},   {2.1f, 3.0f},   {0.25f, 1.0f},  {-0.25f, 0.0f},
      {-3.0f, -3.0f}, {8388607.5f, 8388608.0f},     {8388609.0f, 8388609.0f},
      {-8388609.0f, -8388609.0f},     {1e30f, 1e30f}, {kInf, kInf},   {-kInf, -kInf},
  };
  for (const Case& k : cases) EXPECT_EQ(ceilScalar(k.x), k.expected) << k.x;
  EXPECT_EQ(bitsOf(ceilScalar(-0.0f)), bitsOf(-0.0f));
  EXPECT_TRUE(std::isnan(ceilScalar(kNan)));
}

// ------------------------------------------------------------ vec3Normalize

TEST(Vec3Normalize, ScalesToUnitLengthAndLeavesZeroAlone) {
  float v[4] = {3.0f, 0.0f, -4.0f, 42.0f};
  EXPECT_EQ(vec3Normalize(v), v);
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  EXPECT_FLOAT_EQ(v[1], 0.0f);
  EXPECT_FLOAT_EQ(v[2], -0.8f);
  EXPECT_EQ(v[3], 42.0f);

  float zero[3] = {0.0f, -0.0f, 0.0f};
  vec3Normalize(zero);
  EXPECT_EQ(bitsOf(zero[1]), bitsOf(-0.0f));
  EXPECT_EQ(zero[0], 0.0f);
}

// ------------------------------------------------------------ makeLookAtMatrix

void expectRow(const float4& row, float x, float y, float z, float w, float tolerance) {
  EXPECT_NEAR(row.x, x, tolerance);
  EXPECT_NEAR(row.y, y, tolerance);
  EXPECT_NEAR(row.z, z, tolerance);
  EXPECT_EQ(row.w, w);
}

float dot3(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

TEST(MakeLookAtMatrix, AxisAlignedView) {
  mat44 m;
  makeLookAtMatrix(&m, {0, 0, 5, 1}, {0, 0, 0, 1}, {0, 3, 0, 0});
  constexpr float kTol = 1e-6f;
  expectRow(m.rows[0], 1, 0, 0, 0, kTol);
  expectRow(m.rows[1], 0, 1, 0, 0, kTol);
  expectRow(m.rows[2], 0, 0, 1, 0, kTol);
  expectRow(m.rows[3], 0, 0, 5, 1, 0);
}

TEST(MakeLookAtMatrix, GeneralViewIsOrthonormalAndRightHanded) {
  const float4 eye{1.5f, -2.0f, 7.0f, 0.0f};
  const float4 target{-3.0f, 4.0f, 0.5f, 0.0f};
  mat44 m;
  makeLookAtMatrix(&m, eye, target, {0.2f, 1.0f, 0.1f, 0.0f});
  constexpr float kTol = 2e-6f;
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(dot3(m.rows[i], m.rows[i]), 1.0f, kTol) << i;
    for (int32_t j = i + 1; j < 3; ++j) EXPECT_NEAR(dot3(m.rows[i], m.rows[j]), 0.0f, kTol) << i << j;
  }
  // back points from the target to the eye.
  const float dx = eye.x - target.x, dy = eye.y - target.y, dz = eye.z - target.z;
  const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
  expectRow(m.rows[2], dx / len, dy / len, dz / len, 0, kTol);
  // side x up = back (right-handed rows).
  const float4& s = m.rows[0];
  const float4& u = m.rows[1];
  expectRow({s.y * u.z - s.z * u.y, s.z * u.x - s.x * u.z, s.x * u.y - s.y * u.x, 0}, m.rows[2].x, m.rows[2].y,
            m.rows[2].z, 0, kTol);
  expectRow(m.rows[3], eye.x, eye.y, eye.z, 1, 0);
}

TEST(MakeLookAtMatrix, DegenerateViewsGiveIdentityAtTheEye) {
  struct Case {
    const char* what;
    float4 target, up;
  };
  const float4 eye{2.0f, 3.0f, 4.0f, 1.0f};
  const Case cases[] = {
      {"eye equals target", eye, {0, 1, 0, 0}},
      {"up along the view", {2, 9, 4, 1}, {0, 1, 0, 0}},
      {"up against the view", {2, 9, 4, 1}, {0, -2, 0, 0}},
      {"up slanted but parallel", {3, 4, 5, 1}, {1, 1, 1, 0}},
      {"zero up", {0, 0, 0, 1}, {0, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    mat44 m;
    makeLookAtMatrix(&m, eye, k.target, k.up);
    SCOPED_TRACE(k.what);
    expectRow(m.rows[0], 1, 0, 0, 0, 0);
    expectRow(m.rows[1], 0, 1, 0, 0, 0);
    expectRow(m.rows[2], 0, 0, 1, 0, 0);
    expectRow(m.rows[3], 2, 3, 4, 1, 0);
  }
}

} // namespace

namespace {

mat44 rowsOf(std::initializer_list<float4> rows) {
  mat44 m{};
  int i = 0;
  for (const float4& r : rows) {
    m.rows[i++] = r;
  }
  return m;
}

TEST(MatrixMultiplyAffine, TurnsAxesAndPlacesTheTranslation) {
  // a: a quarter turn about z (X -> Y, Y -> -X) moved to (10, 0, 0).
  const mat44 a = rowsOf({{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 0, 0, 1}});
  // b: scaled by 2 along x, placed at (1, 2, 3), with stray w values that the product ignores.
  const mat44 b = rowsOf({{2, 0, 0, 5}, {0, 1, 0, 5}, {0, 0, 1, 5}, {1, 2, 3, 7}});
  mat44 out;
  matrixMultiplyAffine(&a, &out, &b);
  const float expected[4][4] = {{0, 2, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {8, 1, 3, 1}};
  for (int r = 0; r < 4; ++r) {
    const float got[4] = {out.rows[r].x, out.rows[r].y, out.rows[r].z, out.rows[r].w};
    for (int c = 0; c < 4; ++c) {
      EXPECT_FLOAT_EQ(expected[r][c], got[c]) << r << "," << c;
    }
  }
  // In place on either operand gives the same product.
  mat44 inPlace = b;
  matrixMultiplyAffine(&a, &inPlace, &inPlace);
  EXPECT_EQ(0, std::memcmp(&inPlace, &out, sizeof out));
}

struct OrthoCase {
  float l, r, b, t, n, f;
  float in[3];
  float out[3];
};

TEST(OrthographicProjection, MapsTheBoxOntoTheUnitCube) {
  const OrthoCase cases[] = {
      {-1, 1, -1, 1, 0, 1, {0.5f, -0.25f, 0.0f}, {0.5f, -0.25f, -1.0f}},
      {-1, 1, -1, 1, 0, 1, {0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 1.0f}},
      {-10, 10, -5, 5, 1, 101, {10.0f, -5.0f, -1.0f}, {1.0f, -1.0f, -1.0f}},
      {-10, 10, -5, 5, 1, 101, {-10.0f, 5.0f, -101.0f}, {-1.0f, 1.0f, 1.0f}},
      {2, 6, 1, 3, 0.5f, 3.5f, {4.0f, 2.0f, -2.0f}, {0.0f, 0.0f, 0.0f}},
  };
  for (const OrthoCase& c : cases) {
    mat44 m;
    orthographicProjection(&m, c.l, c.r, c.b, c.t, c.n, c.f);
    // Rows hold the columns: p' = sum over columns of p[i] * column i.
    const float p[4] = {c.in[0], c.in[1], c.in[2], 1.0f};
    const float4* col = m.rows;
    const float x = p[0] * col[0].x + p[1] * col[1].x + p[2] * col[2].x + p[3] * col[3].x;
    const float y = p[0] * col[0].y + p[1] * col[1].y + p[2] * col[2].y + p[3] * col[3].y;
    const float z = p[0] * col[0].z + p[1] * col[1].z + p[2] * col[2].z + p[3] * col[3].z;
    EXPECT_NEAR(c.out[0], x, 1e-6f);
    EXPECT_NEAR(c.out[1], y, 1e-6f);
    EXPECT_NEAR(c.out[2], z, 1e-6f);
    EXPECT_EQ(1.0f, col[3].w);
  }
}

} // namespace
